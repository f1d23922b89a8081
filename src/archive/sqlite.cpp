#include "archive/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>
#include <algorithm>

namespace yavlo::archive::sqlite {

namespace {

// The size of the SQLite file header; headerFault needs all of it, because the fields it reads
// reach as far as offset 92.
constexpr qint64 kHeaderBytes = 100;

// The first rows of a check: "ok" alone when sound.
QString checkResult(QSqlQuery& q, const QString& statement, Failure& failure) {
    // When the check cannot even run, anything but a lock is treated as damage, so the caller
    // refuses the archive rather than reading it.
    if (!q.exec(statement)) {
        failure = failureOf(q.lastError());
        if (failure != Failure::Locked) failure = Failure::Damaged;
        return q.lastError().text();
    }
    QStringList problems;
    // Only the first three complaints are kept, and stepping stops once they are in. Example: five
    // bad rows give the first three joined by "; ", and rows of "ok" alone give an empty string.
    while (q.next() && problems.size() < 3) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok")) problems << line;
    }
    // next() returning false means either the end of the rows or an error part way through;
    // lastError tells the two apart, and an error is mapped as at exec.
    if (q.lastError().isValid()) {
        failure = failureOf(q.lastError());
        if (failure != Failure::Locked) failure = Failure::Damaged;
        return q.lastError().text();
    }
    // finish releases the statement so that the same query object can run the next check, as
    // quickDamage does once per table.
    q.finish();
    // failure is only ever raised here, never reset, so the callers set it to None first and test
    // it after each call.
    if (!problems.isEmpty()) failure = Failure::Damaged;
    return problems.join(QStringLiteral("; "));
}

} // namespace

// A missing or empty file gives an empty result, since it becomes a new archive. A file that
// cannot be opened returns Qt's own error text rather than a verdict on its content.
QString headerFault(const QString& path) {
    QFile f(path);
    if (!f.exists() || f.size() == 0) return {};
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    // Fewer than 100 bytes, or a wrong 16-byte magic string (its final NUL included in the
    // literal's length), means the file is something else.
    const QByteArray h = f.read(kHeaderBytes);
    const qint64 size = f.size();
    if (h.size() < kHeaderBytes || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("it is not an SQLite database");
    // Header integers are big-endian; the lambdas read them at byte offsets into h, which by now
    // is known to hold at least 100 bytes.
    const auto u16 = [&](int at) { return qFromBigEndian<quint16>(h.constData() + at); };
    const auto u32 = [&](int at) { return qFromBigEndian<quint32>(h.constData() + at); };
    // The page-size field stores 1 for 65536, which does not fit in 16 bits. Any value must be a
    // power of two of at least 512. Example: 16384 passes, while 1000 fails because 1000 & 999 is
    // 992, not zero.
    const quint32 pageSize = u16(16) == 1 ? 65536u : u16(16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("its header is damaged");
    // The page count in the header holds when the change counter says so. While a write-ahead
    // log is beside the file another program may be growing the file page by page: only the
    // log's owner can tell then, and the quick check reads what matters.
    const bool countValid = u32(28) != 0 && u32(24) == u32(92);
    // The file must be a whole number of pages and at least count × page size bytes; qint64 keeps
    // that product from overflowing. Example: 10 pages of 4096 need 40960 bytes, so a 36864-byte
    // file reports "36864 bytes of 40960".
    if (countValid && !QFileInfo::exists(path + QStringLiteral("-wal")) &&
        (size % pageSize != 0 || size < qint64{u32(28)} * pageSize))
        return QStringLiteral("it is truncated (%1 bytes of %2)")
            .arg(size)
            .arg(qint64{u32(28)} * pageSize);
    return {};
}

// The Qt SQLite driver takes this option as its busy wait in milliseconds. Example: 5000 gives
// "QSQLITE_BUSY_TIMEOUT=5000".
QString connectOptions(int busyTimeoutMs) {
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
}

// The schema table is read first. After that, only those of the listed tables that exist are
// quick-checked, and the function returns at the first table with a problem. A table absent from
// the archive is skipped, not reported.
QString quickDamage(QSqlDatabase& db, Failure& failure) {
    failure = Failure::None;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The schema first: a damaged first page shows here.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) || !q.next()) {
        // If exec worked but no row came back, lastError is invalid and failureOf gives None; the
        // next line still turns that into Damaged.
        failure = failureOf(q.lastError());
        if (failure != Failure::Locked) failure = Failure::Damaged;
        return q.lastError().text();
    }
    q.finish();
    // The tables every command reads; the samples are checked in full by fullDamage.
    for (const char* table : {"schema_version", "records", "audit"}) {
        // db.tables() is asked afresh for each name; the check runs only on tables the archive
        // actually has.
        if (!db.tables().contains(QLatin1String(table))) continue;
        const QString problem = checkResult(
            q, QStringLiteral("PRAGMA quick_check(%1)").arg(QLatin1String(table)), failure);
        // checkResult only raises failure, so testing it after each table stops at the first table
        // that is unsound or locked.
        if (failure != Failure::None) return problem;
    }
    return {};
}

// Runs integrity_check over the whole database. When the records table exists, it then runs the
// FTS5 'integrity-check' command, which compares records_text with the records it indexes; a
// failure there is prefixed "the text index: ".
QString fullDamage(QSqlDatabase& db, Failure& failure) {
    failure = Failure::None;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString problem = checkResult(q, QStringLiteral("PRAGMA integrity_check"), failure);
    // migrationTo creates records and records_text together, so an archive without records has no
    // text index to check either.
    if (failure != Failure::None || !db.tables().contains(QStringLiteral("records")))
        return problem;
    // The text index against the records it was made from.
    if (!q.exec(
            QStringLiteral("INSERT INTO records_text(records_text) VALUES('integrity-check')"))) {
        // FTS5 reports an index mismatch as an error of this INSERT rather than as result rows, so
        // only the exec result is looked at.
        failure = failureOf(q.lastError());
        if (failure != Failure::Locked) failure = Failure::Damaged;
        return QStringLiteral("the text index: ") + q.lastError().text();
    }
    return {};
}

QSqlError configure(QSqlDatabase& db) {
    QSqlQuery q(db);
    // Pages of 16 KiB (taken by a new archive only): a full record is a quarter of the page
    // writes it takes at the default 4 KiB, and filing it costs two fifths less.
    // A commit is durable against a crash of the program at once and against a power loss from
    // the next checkpoint on; the data file written beside it is no more durable than that.
    for (const char* pragma : {"PRAGMA page_size=16384", "PRAGMA journal_mode=WAL",
                               "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (!q.exec(QLatin1String(pragma))) return q.lastError();
        // journal_mode returns a result row; finish releases it before the next exec on the same
        // query.
        q.finish();
    }
    return {};
}

QStringList migrationTo(int version) {
    // Only version 1 has statements; any other number, zero included, gives an empty list.
    if (version != 1) return {};
    // The order matters: indexes and triggers name tables created earlier in the list.
    // record_files and samples use records.id as their own key, so each record has at most one of
    // each. records_keep_facts lists every column but note, so an UPDATE of note alone still runs.
    // records_text is an external-content FTS5 table, so its update trigger must hand the old
    // values to 'delete' before inserting the new ones.
    return {
        QStringLiteral("CREATE TABLE records ("
                       " id INTEGER PRIMARY KEY,"
                       " sha256 TEXT NOT NULL UNIQUE,"
                       " logger TEXT NOT NULL,"
                       " model TEXT NOT NULL,"
                       " device_type INTEGER NOT NULL,"
                       " interval_s INTEGER,"
                       " unit TEXT,"
                       " total_records INTEGER,"
                       " samples INTEGER NOT NULL,"
                       " first_local TEXT,"
                       " last_local TEXT,"
                       " zone TEXT,"
                       " utc_offset_s INTEGER,"
                       " source_kind TEXT NOT NULL,"
                       " source_port TEXT,"
                       " source_time_utc TEXT,"
                       " path TEXT,"
                       " complete INTEGER,"
                       " filed_utc TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " login TEXT NOT NULL,"
                       " alarm_channel INTEGER,"
                       " alarm_high REAL,"
                       " alarm_low REAL,"
                       " alarm_condition INTEGER,"
                       " alarm_errors INTEGER,"
                       " alarm_samples INTEGER,"
                       " alarm_events INTEGER,"
                       " alarm_first_local TEXT,"
                       " alarm_longest INTEGER,"
                       " alarm_seconds INTEGER,"
                       " note TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE INDEX records_logger ON records(logger)"),
        QStringLiteral("CREATE INDEX records_first ON records(first_local)"),
        QStringLiteral("CREATE INDEX records_last ON records(last_local)"),
        QStringLiteral("CREATE TABLE record_files ("
                       " record_id INTEGER PRIMARY KEY REFERENCES records(id),"
                       " bytes BLOB NOT NULL)"),
        // The samples of a record, a column each (see samplecolumns.h for the layout).
        QStringLiteral("CREATE TABLE samples ("
                       " record_id INTEGER PRIMARY KEY REFERENCES records(id),"
                       " sample_count INTEGER NOT NULL,"
                       " time_local BLOB NOT NULL,"
                       " temperature BLOB,"
                       " temperature2 BLOB,"
                       " humidity BLOB)"),
        QStringLiteral("CREATE TABLE audit ("
                       " seq INTEGER PRIMARY KEY,"
                       " time_utc TEXT NOT NULL,"
                       " login TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " program TEXT NOT NULL,"
                       " version TEXT NOT NULL,"
                       " action TEXT NOT NULL,"
                       " logger TEXT,"
                       " record_sha256 TEXT,"
                       " path TEXT,"
                       " details TEXT NOT NULL,"
                       " previous_hash TEXT NOT NULL,"
                       " row_hash TEXT NOT NULL UNIQUE)"),
        QStringLiteral("CREATE INDEX audit_logger ON audit(logger)"),
        QStringLiteral("CREATE INDEX audit_time ON audit(time_utc)"),
        // The trail is append-only; a filed record keeps everything but its note.
        QStringLiteral("CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit BEGIN"
                       " SELECT RAISE(ABORT, 'the audit trail is append-only'); END"),
        QStringLiteral("CREATE TRIGGER audit_no_delete BEFORE DELETE ON audit BEGIN"
                       " SELECT RAISE(ABORT, 'the audit trail is append-only'); END"),
        QStringLiteral(
            "CREATE TRIGGER records_keep_facts BEFORE UPDATE OF id, sha256, logger, model,"
            " device_type, interval_s, unit, total_records, samples, first_local, last_local,"
            " zone, utc_offset_s, source_kind, source_port, source_time_utc, path, complete,"
            " filed_utc, host, login, alarm_channel, alarm_high, alarm_low, alarm_condition,"
            " alarm_errors, alarm_samples, alarm_events, alarm_first_local, alarm_longest,"
            " alarm_seconds ON records BEGIN"
            " SELECT RAISE(ABORT, 'a filed record keeps its facts; only its note changes'); END"),
        QStringLiteral("CREATE TRIGGER records_no_delete BEFORE DELETE ON records BEGIN"
                       " SELECT RAISE(ABORT, 'filed records are kept'); END"),
        QStringLiteral("CREATE TRIGGER record_files_no_update BEFORE UPDATE ON record_files"
                       " BEGIN SELECT RAISE(ABORT, 'filed records are kept'); END"),
        QStringLiteral("CREATE TRIGGER record_files_no_delete BEFORE DELETE ON record_files"
                       " BEGIN SELECT RAISE(ABORT, 'filed records are kept'); END"),
        QStringLiteral("CREATE TRIGGER samples_no_update BEFORE UPDATE ON samples BEGIN"
                       " SELECT RAISE(ABORT, 'filed records are kept'); END"),
        QStringLiteral("CREATE TRIGGER samples_no_delete BEFORE DELETE ON samples BEGIN"
                       " SELECT RAISE(ABORT, 'filed records are kept'); END"),
        // The text index reads the records table itself and follows its changes.
        QStringLiteral("CREATE VIRTUAL TABLE records_text USING fts5(logger, path, note,"
                       " content='records', content_rowid='id',"
                       " tokenize='unicode61 remove_diacritics 2')"),
        QStringLiteral("CREATE TRIGGER records_text_insert AFTER INSERT ON records BEGIN"
                       " INSERT INTO records_text(rowid, logger, path, note)"
                       " VALUES (new.id, new.logger, new.path, new.note); END"),
        QStringLiteral("CREATE TRIGGER records_text_update AFTER UPDATE OF note ON records BEGIN"
                       " INSERT INTO records_text(records_text, rowid, logger, path, note)"
                       " VALUES ('delete', old.id, old.logger, old.path, old.note);"
                       " INSERT INTO records_text(rowid, logger, path, note)"
                       " VALUES (new.id, new.logger, new.path, new.note); END"),
    };
}

// Turns control characters and surrogate halves into blanks and splits the text at whitespace.
// Each word is then wrapped in quotes with its inner quotes doubled, and a trailing * makes it a
// prefix. Example: cold "room" - gives "cold"* """room"""*, and the lone - is dropped.
QString textQuery(const QString& text) {
    // Control characters (a NUL ends the index's query text) separate words as blanks do.
    QString cleaned = text;
    for (QChar& c : cleaned)
        if (c.category() == QChar::Other_Control || c.isSurrogate()) c = QLatin1Char(' ');
    QStringList terms;
    for (QString word :
         cleaned.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // The unicode61 tokenizer drops punctuation, so a word with no letter or digit has nothing
        // to match and is left out.
        if (std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        word.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QLatin1Char('"') + word + QStringLiteral("\"*");
    }
    // FTS5 ANDs terms separated by blanks, so every word must occur; when no word is left the
    // result is an empty string.
    return terms.join(QLatin1Char(' '));
}

// An invalid error means success. nativeErrorCode holds SQLite's extended result code as text, and
// masking with 0xFF keeps the primary code. Example: 261 & 0xFF is 5, so it lands on Locked. Text
// that is not a number gives Other.
Failure failureOf(const QSqlError& error) {
    if (!error.isValid()) return Failure::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    if (!ok) return Failure::Other;
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Failure::Locked;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return Failure::Damaged;
    case 8:  // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 13: // SQLITE_FULL
    case 14: // SQLITE_CANTOPEN
        return Failure::NotWritten;
    default:
        return Failure::Other;
    }
}

} // namespace yavlo::archive::sqlite
