/*
 * Keeps logger data files, their parsed facts and samples, and an audit trail in an SQLite
 * database through Qt SQL, under one named connection per Archive object. open() must run first:
 * it checks the file header, opens the connection, refuses a newer schema, configures the database
 * and migrates it, and only then sets open_. Every write goes writable() → begin() → statements →
 * commit(), and any failed step calls rollback(), so a write lands whole or not at all. Failures
 * are recorded by fail() in failure_ and error_, which message() turns into text; once a Damaged
 * failure is recorded, damaged_ stays set and writes are refused. Each audit row stores the hash
 * of the row before it, so verifyAudit() can walk the chain in seq order.
 */
#include "archive/archive.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "archive/recordfacts.h"
#include "archive/samplecolumns.h"
#include "archive/sqlite.h"
#include "core/record/store.h"
#include "core/timezone/timetext.h"

namespace yavlo::archive {

namespace {

// The order here is the order recordFrom() reads and the order of the values file() binds, so all
// three must change together. There are 32 columns; the insert drops the leading id, leaving 31.
const char* const kRecordColumns =
    "id, sha256, logger, model, device_type, interval_s, unit, total_records, samples,"
    " first_local, last_local, zone, utc_offset_s, source_kind, source_port, source_time_utc,"
    " path, complete, filed_utc, host, login, alarm_channel, alarm_high, alarm_low,"
    " alarm_condition, alarm_errors, alarm_samples, alarm_events, alarm_first_local,"
    " alarm_longest, alarm_seconds, note";

// 13 columns, matching the 13 placeholders in insertAudit() and the fixed indices 0 to 12 in
// auditRowFrom().
const char* const kAuditColumns =
    "seq, time_utc, login, host, program, version, action, logger, record_sha256, path,"
    " details, previous_hash, row_hash";

// An empty optional becomes a null QVariant typed as T, which binds as SQL NULL rather than as a
// default value such as 0.
template <typename T> QVariant orNull(const std::optional<T>& v) {
    return v ? QVariant::fromValue(*v) : QVariant(QMetaType::fromType<T>());
}
// Both a null and an empty-but-not-null string become NULL, so an optional text column never holds
// "".
QVariant textOrNull(const QString& s) {
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}
// Text for a NOT NULL column: Qt binds a null QString as NULL.
QVariant text(const QString& s) {
    // A non-null empty QString is built from "" so that the NOT NULL column receives an empty
    // text.
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}
// A NULL column gives nullopt; any other value is converted to T, with Qt's default for T when it
// cannot convert.
template <typename T> std::optional<T> optionalOf(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.value<T>();
}

// UTC in one fixed-width ISO 8601 form with milliseconds, so comparing these strings as text
// compares the times; auditRows() filters time_utc with ">=" on that basis.
QString utcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Every kind other than Download is stored as "file"; recordFrom() reads every text other than
// "download" back as File.
const char* sourceKindKey(Source::Kind kind) {
    return kind == Source::Kind::Download ? "download" : "file";
}

// Reads the row through a running column index: each call of next() takes the next column in
// kRecordColumns order, so a skipped column must still advance c.
RecordSummary recordFrom(const QSqlQuery& q) {
    RecordSummary r;
    int c = 0;
    const auto next = [&] { return q.value(c++); };
    r.id = next().toLongLong();
    r.sha256 = next().toString();
    r.logger = next().toString();
    r.model = next().toString();
    r.deviceType = next().toInt();
    // Columns that may be NULL go through optionalOf(), so a NULL stays distinguishable from 0.
    r.intervalSeconds = optionalOf<int>(next());
    r.unit = next().toString();
    r.totalRecords = optionalOf<int>(next());
    r.samples = next().toInt();
    r.first = next().toString();
    r.last = next().toString();
    r.zone = optionalOf<QString>(next());
    r.utcOffsetSeconds = optionalOf<int>(next());
    r.source.kind = next().toString() == QLatin1String("download") ? Source::Kind::Download
                                                                   : Source::Kind::File;
    r.source.port = next().toString();
    // source.time stays an invalid QDateTime when the column is NULL.
    if (const QVariant t = next(); !t.isNull())
        r.source.time = QDateTime::fromString(t.toString(), Qt::ISODateWithMs);
    r.source.path = next().toString();
    // A NULL in complete leaves source.complete unset; 0 or 1 set it to false or true.
    if (const QVariant v = next(); !v.isNull()) r.source.complete = v.toInt() != 0;
    // There is no column for the source's model, so the record's model stands in for it.
    r.source.model = r.model;
    r.filedUtc = next().toString();
    r.host = next().toString();
    r.login = next().toString();
    // A NULL alarm_channel means the record has no alarm facts; the other alarm columns are then
    // read only to be skipped.
    if (const QVariant channel = next(); !channel.isNull()) {
        AlarmRecord a;
        a.channel = channel.toInt();
        a.high = optionalOf<double>(next());
        a.low = optionalOf<double>(next());
        a.condition = next().toInt();
        a.errors = next().toInt() != 0;
        a.samples = next().toInt();
        a.events = next().toInt();
        a.first = next().toString();
        a.longest = next().toInt();
        a.seconds = next().toLongLong();
        r.alarm = a;
    } else {
        // Steps over the nine alarm columns after alarm_channel (alarm_high to alarm_seconds), so
        // that note is still read from the last column.
        c += 9;
    }
    r.note = next().toString();
    return r;
}

// Takes each column by its fixed index in kAuditColumns; logger, record_sha256 and path may be
// NULL and become nullopt.
AuditRow auditRowFrom(const QSqlQuery& q) {
    AuditRow r;
    r.seq = q.value(0).toLongLong();
    r.timeUtc = q.value(1).toString();
    r.login = q.value(2).toString();
    r.host = q.value(3).toString();
    r.program = q.value(4).toString();
    r.version = q.value(5).toString();
    r.action = q.value(6).toString();
    r.logger = optionalOf<QString>(q.value(7));
    r.recordSha256 = optionalOf<QString>(q.value(8));
    r.path = optionalOf<QString>(q.value(9));
    r.details = q.value(10).toString();
    r.previousHash = q.value(11).toString();
    r.rowHash = q.value(12).toString();
    return r;
}

// "\" , "%" and "_" taken literally by LIKE ... ESCAPE '\'.
QString likeLiteral(const QString& text) {
    // For example "a_b%" becomes "a\_b\%", so the LIKE pattern matches that text literally.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The WHERE clause of a record filter and its values. False when the text holds no word to
// search for (nothing can match).
bool recordConditions(const RecordFilter& f, QString& where, QVariantList& values) {
    // Each condition gets its values appended in the same order as its "?" placeholders, and all
    // conditions are joined with AND.
    QStringList conditions;
    if (!f.logger.isEmpty()) {
        conditions << QStringLiteral("logger = ?");
        values << f.logger;
    }
    if (!f.model.isEmpty()) {
        // The model column is treated as a list of names separated by "/": wrapping both sides in
        // "/" matches only whole names. With model "T1/T2" and filter "T2", "/T1/T2/" is tested
        // against "%/T2/%" and matches; filter "T" would not.
        conditions << QStringLiteral("'/' || model || '/' LIKE ? ESCAPE '\\'");
        values << QStringLiteral("%/") + likeLiteral(f.model) + QStringLiteral("/%");
    }
    if (!f.from.isEmpty()) {
        // from and to select records whose span overlaps the range: a record is kept when it ends
        // at or after from and begins at or before to. They are compared as text.
        conditions << QStringLiteral("last_local >= ?");
        values << f.from;
    }
    if (!f.to.isEmpty()) {
        conditions << QStringLiteral("first_local <= ?");
        values << f.to;
    }
    // Only records with at least one alarm sample; a record without alarm facts has NULL there and
    // is left out.
    if (f.withAlarm) conditions << QStringLiteral("alarm_samples > 0");
    if (!f.text.trimmed().isEmpty()) {
        const QString query = sqlite::textQuery(f.text);
        if (query.isEmpty()) return false;
        conditions << QLatin1String(sqlite::kTextCondition);
        values << query;
    }
    // With no condition, where stays as the caller passed it, normally empty, and the whole table
    // is selected.
    if (!conditions.isEmpty()) where = QStringLiteral(" WHERE ") + conditions.join(" AND ");
    return true;
}

// Accepts only lowercase hex digits, so callers lower the text first; an empty string passes, so
// emptiness is checked apart.
bool isHex(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

} // namespace

// Fills in who is acting for the audit trail: the program name, the build's version and the host
// name.
Actor Actor::current(const QString& program) {
    Actor a;
    a.program = program;
    a.version = QStringLiteral(YAVLO_VERSION);
#ifndef _WIN32
    // Outside Windows the login comes from the password entry of the effective user id.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        a.login = QString::fromLocal8Bit(pw->pw_name);
#endif
    // When that gives nothing, as on Windows, the USER variable is used, and USERNAME when USER is
    // not set.
    if (a.login.isEmpty()) a.login = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    a.host = QSysInfo::machineHostName();
    return a;
}

// A downloaded source: port, the time the download ended, whether it was complete, and the
// logger's model; path stays empty.
Source Source::download(const QString& port, const QDateTime& ended, bool complete,
                        const QString& model) {
    Source s;
    s.kind = Kind::Download;
    s.port = port;
    s.time = ended;
    s.complete = complete;
    s.model = model;
    return s;
}

// A source read from a file: only the path is set, and complete and time stay unset.
Source Source::file(const QString& path) {
    Source s;
    s.kind = Kind::File;
    s.path = path;
    return s;
}

// These keys are what the audit table's action column holds; lastClockSetting() looks rows up by
// the SetClock key, so a key must not change once rows carry it.
QString auditActionKey(AuditAction action) {
    switch (action) {
    case AuditAction::Download:
        return QStringLiteral("download");
    case AuditAction::ProgramLogger:
        return QStringLiteral("program-logger");
    case AuditAction::SetClock:
        return QStringLiteral("set-clock");
    case AuditAction::SetIdentifier:
        return QStringLiteral("set-identifier");
    case AuditAction::Calibrate:
        return QStringLiteral("calibrate");
    case AuditAction::Open:
        return QStringLiteral("open");
    case AuditAction::Save:
        return QStringLiteral("save");
    case AuditAction::Export:
        return QStringLiteral("export");
    case AuditAction::Print:
        return QStringLiteral("print");
    case AuditAction::Sign:
        return QStringLiteral("sign");
    case AuditAction::Note:
        return QStringLiteral("note");
    case AuditAction::File:
        return QStringLiteral("file");
    case AuditAction::Verify:
        return QStringLiteral("verify");
    }
    // Reached only for a value outside the listed enumerators, giving an empty key.
    return {};
}

// The command bytes are turned into text as Latin-1, which maps each byte to one character; each
// entry also records whether the logger acknowledged it.
QJsonObject commandDetails(const std::vector<SentCommand>& commands) {
    QJsonArray list;
    for (const SentCommand& c : commands)
        list.append(QJsonObject{{QStringLiteral("sent"), QString::fromLatin1(c.bytes)},
                                {QStringLiteral("acknowledged"), c.acknowledged}});
    return QJsonObject{{QStringLiteral("commands"), list}};
}

// Adds the zone name and the offset as text; clockBasisOf() reads these two keys back.
void addClockBasis(QJsonObject& details, const timezone::TimeBasis& basis) {
    details.insert(QStringLiteral("zone"), QString::fromStdString(basis.zoneName));
    details.insert(QStringLiteral("offset"),
                   QString::fromStdString(timezone::offsetText(basis.offset)));
}

// Rebuilds a time basis from audit details, or nullopt when the zone is missing, the offset does
// not parse, or any listed command was not acknowledged. Details without "commands" give an empty
// array and pass that test.
std::optional<timezone::TimeBasis> clockBasisOf(const QJsonObject& details) {
    const QString zone = details.value(QStringLiteral("zone")).toString();
    const std::optional<timezone::seconds> offset =
        timezone::parseOffset(details.value(QStringLiteral("offset")).toString().toStdString());
    if (zone.isEmpty() || !offset) return std::nullopt;
    // A clock command the logger did not acknowledge may not have set it.
    for (const QJsonValue c : details.value(QStringLiteral("commands")).toArray())
        if (!c.toObject().value(QStringLiteral("acknowledged")).toBool()) return std::nullopt;
    return timezone::TimeBasis{zone.toStdString(), *offset, false};
}

// The name is made from the object's address, so two Archive objects in one process never share a
// Qt connection.
Archive::Archive()
    : connection_(QStringLiteral("yavlo-archive-%1").arg(reinterpret_cast<quintptr>(this))) {}

Archive::~Archive() {
    {
        // The handle lives in its own block so it is gone before removeDatabase(), which Qt warns
        // about when a handle to the connection is still alive.
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        if (d.isOpen()) d.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

// YAVLO_HOME, when set, holds the folder; otherwise a "yavlo" folder under the platform's generic
// data location. The file is archive.sqlite in either.
QString Archive::defaultPath() {
    const QString home = qEnvironmentVariable("YAVLO_HOME");
    const QString folder =
        !home.isEmpty() ? home
                        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/yavlo");
    return QDir(folder).filePath(QStringLiteral("archive.sqlite"));
}

// Returns false always, so callers can write "return fail(...)". A Damaged failure also sets
// damaged_, which nothing here clears and which makes writable() refuse every later write.
bool Archive::fail(Failure failure, const QString& error) {
    failure_ = failure;
    error_ = error;
    if (failure == Failure::Damaged) damaged_ = true;
    return false;
}

// A driver error that sqlite::failureOf() does not classify counts as Other. The text is "what:
// reason", or only the reason when what is empty.
bool Archive::failSql(const QSqlError& error, const QString& what) {
    Failure f = sqlite::failureOf(error);
    if (f == Failure::None) f = Failure::Other;
    const QString reason = error.text().trimmed();
    return fail(f, what.isEmpty() ? reason : what + QStringLiteral(": ") + reason);
}

// Builds the user's message from the last failure, the archive's path and the recorded error; with
// no failure it is empty.
QString Archive::message() const {
    const QString p = QDir::toNativeSeparators(path_);
    switch (failure_) {
    case Failure::None:
        return {};
    // The wait is shown in seconds: a busy timeout of 5000 ms shows as 5.
    case Failure::Locked:
        return QStringLiteral("The archive %1 is in use by another program; waited %2 s for it "
                              "(%3). Try again when that program is done.")
            .arg(p)
            .arg(busyTimeoutMs_ / 1000.0)
            .arg(error_);
    case Failure::Damaged:
        return QStringLiteral(
                   "The archive %1 is damaged (%2). It is left as it is and nothing is written "
                   "into it; Yavlo works on without it. To recover: quit every Yavlo program and "
                   "move %1 (with %1-wal and %1-shm, when there) to another folder; a new archive "
                   "is made at the next start. \"sqlite3 OLD-FILE .recover | sqlite3 NEW-FILE\" "
                   "may save what the old one held.")
            .arg(p, error_);
    case Failure::NotWritten:
        return QStringLiteral("The archive %1 could not be written (%2). Is the disk full, or "
                              "may this user not write there? Nothing of this was kept; the "
                              "archive is as it was.")
            .arg(p, error_);
    case Failure::NewerSchema:
        return QStringLiteral("The archive %1 was made by a newer version of Yavlo (%2); this "
                              "version leaves it alone.")
            .arg(p, error_);
    case Failure::NotADataFile:
    // For these the recorded error already is the whole message, without the path.
    case Failure::NotFound:
    case Failure::Ambiguous:
        return error_;
    case Failure::Other:
        break;
    }
    return QStringLiteral("The archive %1: %2").arg(p, error_);
}

bool Archive::open(const OpenOptions& options) {
    // An empty path means the default one. The failure state is reset so a message from an earlier
    // attempt does not linger.
    path_ = options.path.isEmpty() ? defaultPath() : options.path;
    actor_ = options.actor;
    busyTimeoutMs_ = options.busyTimeoutMs;
    failure_ = Failure::None;
    error_.clear();
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(sqlite::kDriver)))
        return fail(Failure::Other,
                    QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)"));
    // The folder is made first, so a new archive can be created in a folder that does not exist
    // yet.
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(Failure::NotWritten, QStringLiteral("cannot make the folder %1")
                                             .arg(QDir::toNativeSeparators(info.absolutePath())));
    // Looked at before SQLite touches it, and checked before anything is written.
    if (const QString fault = sqlite::headerFault(path_); !fault.isEmpty())
        return fail(Failure::Damaged, fault);
    // From here on SQLite holds the file; the busy timeout given to the connection is also the
    // wait message() reports for Locked.
    QSqlDatabase d = QSqlDatabase::addDatabase(QLatin1String(sqlite::kDriver), connection_);
    d.setDatabaseName(path_);
    d.setConnectOptions(sqlite::connectOptions(busyTimeoutMs_));
    if (!d.open()) return failSql(d.lastError(), QStringLiteral("cannot be opened"));
    Failure damage = Failure::None;
    // The quick damage check runs only when asked for, and before the schema version is read.
    if (options.checkFirst)
        if (const QString problem = sqlite::quickDamage(d, damage); damage != Failure::None)
            return fail(damage, problem);
    // A newer program's archive is not touched at all, its settings included.
    const std::optional<int> version = schemaVersion();
    // A nullopt version has already recorded its failure.
    if (!version) return false;
    if (*version > sqlite::kSchemaVersion) return newerSchema(*version);
    // configure() runs only after the version check, so a newer archive keeps its settings
    // untouched.
    if (const QSqlError e = sqlite::configure(d); e.isValid()) return failSql(e, {});
    // open_ is set before migrate() and cleared again if migration fails, so a failed migration
    // leaves the archive closed.
    open_ = true;
    if (!migrate()) {
        open_ = false;
        return false;
    }
    return true;
}

// Gives 0 both when the schema_version table does not exist, as in a new file, and when it has no
// row; nullopt only when the read fails, with the failure recorded.
std::optional<int> Archive::schemaVersion() {
    QSqlDatabase d = QSqlDatabase::database(connection_, false);
    if (!d.tables().contains(QStringLiteral("schema_version"))) return 0;
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version"))) {
        failSql(q.lastError(), QStringLiteral("cannot read the schema version"));
        return std::nullopt;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

bool Archive::newerSchema(int version) {
    return fail(Failure::NewerSchema, QStringLiteral("schema %1; this version knows up to %2")
                                          .arg(version)
                                          .arg(sqlite::kSchemaVersion));
}

// Brings an older schema up to sqlite::kSchemaVersion in one write transaction; any failed step
// rolls back, leaving the schema as it was.
bool Archive::migrate() {
    std::optional<int> v = schemaVersion();
    if (!v) return false;
    if (*v == sqlite::kSchemaVersion) return true;
    if (!begin()) return false;
    v = schemaVersion(); // another program may have done it meanwhile
    if (!v || *v > sqlite::kSchemaVersion) {
        rollback();
        // A newer version found inside the transaction is refused like one found by open(); a
        // nullopt has already recorded its failure.
        return v ? newerSchema(*v) : false;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    QStringList steps;
    // A new file first gets the version table with version 0, so the later UPDATE has a row to
    // change.
    if (*v == 0)
        steps << QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")
              << QStringLiteral("INSERT INTO schema_version (version) VALUES (0)");
    // One migration step per version, in order: from version 2 to a kSchemaVersion of 4,
    // migrationTo(3) then migrationTo(4).
    for (int to = *v + 1; to <= sqlite::kSchemaVersion; ++to) steps << sqlite::migrationTo(to);
    for (const QString& step : steps) {
        if (!q.exec(step)) {
            const QSqlError e = q.lastError();
            rollback();
            return failSql(e, QStringLiteral("cannot bring the schema up to date"));
        }
    }
    q.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
    q.addBindValue(sqlite::kSchemaVersion);
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        rollback();
        return failSql(e, QStringLiteral("cannot bring the schema up to date"));
    }
    return commit();
}

bool Archive::writable() {
    // When the archive is not open but a failure is already recorded, as after a failed open(),
    // that failure and its message are kept instead of "not open".
    if (!open_) return failure_ != Failure::None ? false : fail(Failure::Other, "not open");
    // Re-records the damage with the error text already held, so message() still names the
    // original cause.
    if (damaged_) return fail(Failure::Damaged, error_);
    return true;
}

bool Archive::begin() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Opens the write transaction that every write path here starts with.
    if (q.exec(QLatin1String(sqlite::kBeginWrite))) return true;
    return failSql(q.lastError(), {});
}

void Archive::rollback() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The result is ignored: this runs only on paths that record their own failure.
    q.exec(QStringLiteral("ROLLBACK"));
}

// A failed COMMIT is rolled back so no transaction stays open; the error is taken before the
// rollback.
bool Archive::commit() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(QStringLiteral("COMMIT"))) return true;
    const QSqlError e = q.lastError();
    rollback();
    return failSql(e, {});
}

// Runs only inside a transaction the caller opened with begin(); the caller rolls back when this
// returns false.
bool Archive::insertAudit(AuditAction action, const AuditObject& object,
                          const QJsonObject& details) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    AuditRow row;
    row.timeUtc = utcNow();
    row.login = actor_.login;
    row.host = actor_.host;
    row.program = actor_.program;
    row.version = actor_.version;
    row.action = auditActionKey(action);
    // Empty names in the audited object are stored as NULL.
    const auto optionalText = [](const QString& s) {
        return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    };
    row.logger = optionalText(object.logger);
    row.recordSha256 = optionalText(object.recordSha256);
    row.path = optionalText(object.path);
    row.details = QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
    // The new row takes the next seq after the last one and carries that row's hash as its
    // previous hash; an empty trail starts at seq 1 with kAuditFirstPrevious.
    if (!q.exec(QStringLiteral("SELECT seq, row_hash FROM audit ORDER BY seq DESC LIMIT 1")))
        return failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
    if (q.next()) {
        row.seq = q.value(0).toLongLong() + 1;
        row.previousHash = q.value(1).toString();
    } else {
        row.seq = 1;
        row.previousHash = kAuditFirstPrevious;
    }
    // Releases the SELECT before the same query object is prepared again.
    q.finish();
    // The row hash is computed only after every other field of the row is set.
    row.rowHash = auditRowHash(row);
    q.prepare(QStringLiteral("INSERT INTO audit (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
                  .arg(QLatin1String(kAuditColumns)));
    // Bound in kAuditColumns order; the NOT NULL text columns go through text() so a null string
    // is not stored as NULL.
    for (const QVariant& v :
         {QVariant(row.seq), QVariant(row.timeUtc), text(row.login), text(row.host),
          text(row.program), text(row.version), QVariant(row.action), orNull(row.logger),
          orNull(row.recordSha256), orNull(row.path), text(row.details), QVariant(row.previousHash),
          QVariant(row.rowHash)})
        q.addBindValue(v);
    if (!q.exec()) return failSql(q.lastError(), QStringLiteral("cannot write the audit trail"));
    return true;
}

// Packs the samples into one row of columns; a channel packSamples() leaves empty is stored as
// NULL. It runs inside file()'s transaction.
bool Archive::insertSamples(qint64 id, const record::SampleStore& st) {
    const SampleColumns c = packSamples(st);
    const auto column = [](const std::optional<QByteArray>& v) {
        return v ? QVariant(*v) : QVariant(QMetaType::fromType<QByteArray>());
    };
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO samples (record_id, sample_count, time_local, "
                             "temperature, temperature2, humidity) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v : {QVariant(id), QVariant(c.count), QVariant(c.timeLocal),
                              column(c.temperature), column(c.temperature2), column(c.humidity)})
        q.addBindValue(v);
    if (!q.exec()) return failSql(q.lastError(), QStringLiteral("cannot store the samples"));
    return true;
}

std::optional<ArchivedSamples> Archive::samples(qint64 id) {
    // Unlike the write paths, reads need only an open archive, so they also work after damage has
    // been recorded.
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT sample_count, time_local, temperature, temperature2, "
                             "humidity FROM samples WHERE record_id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        failSql(q.lastError(), QStringLiteral("cannot read the samples"));
        return std::nullopt;
    }
    // A record without a samples row reports NotFound, as does an unknown id.
    if (!q.next()) {
        fail(Failure::NotFound, QStringLiteral("no record %1").arg(id));
        return std::nullopt;
    }
    SampleColumns c;
    c.count = q.value(0).toInt();
    c.timeLocal = q.value(1).toByteArray();
    c.temperature = optionalOf<QByteArray>(q.value(2));
    c.temperature2 = optionalOf<QByteArray>(q.value(3));
    c.humidity = optionalOf<QByteArray>(q.value(4));
    ArchivedSamples out;
    // Columns that cannot be unpacked count as damage, which also blocks every later write through
    // damaged_.
    if (!unpackSamples(c, out)) {
        fail(Failure::Damaged, QStringLiteral("the samples of record %1 do not add up").arg(id));
        return std::nullopt;
    }
    return out;
}

// Parses the data file, then in one transaction files it unless a record with the same SHA-256
// already exists, adds an audit row when asked, and commits. On a failure after begin() everything
// is rolled back, and the result carries the failure and its message.
FilingResult Archive::file(const Filing& f) {
    FilingResult r;
    // Copies the recorded failure and its full message into the result; sha256, samples and logger
    // stay filled once parsing succeeded.
    const auto failed = [&] {
        r.failure = failure_;
        r.error = message();
        return r;
    };
    if (!writable()) return failed();
    record::SampleStore samples;
    RecordFacts facts;
    QString error;
    if (!readRecordFacts(f.bytes, f.dateOrder, f.alarms, facts, samples, error)) {
        fail(Failure::NotADataFile, error);
        return failed();
    }
    r.sha256 = facts.sha256;
    r.samples = facts.samples;
    r.logger = facts.logger;
    if (!begin()) return failed();
    const auto abandon = [&] {
        rollback();
        return failed();
    };
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT id FROM records WHERE sha256 = ?"));
    q.addBindValue(facts.sha256);
    if (!q.exec()) {
        failSql(q.lastError(), QStringLiteral("cannot read the records"));
        return abandon();
    }
    // The same bytes filed again give the existing id and added stays false; no record, file or
    // samples rows are written.
    if (q.next()) {
        r.id = q.value(0).toLongLong();
        q.finish();
    } else {
        q.finish();
        const Source& s = f.source;
        const std::optional<AlarmFacts>& a = facts.alarm;
        // A null int when the file has no alarm facts, otherwise the value the getter takes from
        // them.
        const auto alarmValue = [&](auto get) -> QVariant {
            return a ? QVariant::fromValue(get(*a)) : QVariant(QMetaType::fromType<int>());
        };
        // One value per column of kRecordColumns after id, in that order: 31 values.
        QVariantList values{
            facts.sha256,
            text(facts.logger),
            text(s.model.isEmpty() ? facts.model : s.model),
            facts.deviceType,
            orNull(facts.intervalSeconds),
            textOrNull(facts.unit),
            orNull(facts.totalRecords),
            facts.samples,
            facts.firstClock ? QVariant(wallClockText(*facts.firstClock)) : textOrNull({}),
            facts.lastClock ? QVariant(wallClockText(*facts.lastClock)) : textOrNull({}),
            textOrNull({}),                       // zone: not in the data file yet
            QVariant(QMetaType::fromType<int>()), // its offset from UTC
            QString::fromLatin1(sourceKindKey(s.kind)),
            textOrNull(s.port),
            s.time.isValid() ? QVariant(s.time.toUTC().toString(Qt::ISODateWithMs))
                             : textOrNull({}),
            textOrNull(s.path),
            s.complete ? QVariant(*s.complete ? 1 : 0) : QVariant(QMetaType::fromType<int>()),
            utcNow(),
            text(actor_.host),
            text(actor_.login),
            alarmValue([](const AlarmFacts& x) { return x.settings.channel; }),
            a && a->settings.highEnabled ? QVariant(a->settings.high)
                                         : QVariant(QMetaType::fromType<double>()),
            a && a->settings.lowEnabled ? QVariant(a->settings.low)
                                        : QVariant(QMetaType::fromType<double>()),
            alarmValue([](const AlarmFacts& x) { return x.settings.condition; }),
            alarmValue([](const AlarmFacts& x) { return x.settings.errorsEnabled ? 1 : 0; }),
            alarmValue([](const AlarmFacts& x) { return x.summary.samples; }),
            alarmValue([](const AlarmFacts& x) { return x.summary.events; }),
            a && a->summary.firstIndex >= 0 ? QVariant(wallClockText(a->summary.firstTime))
                                            : textOrNull({}),
            alarmValue([](const AlarmFacts& x) { return x.summary.longestRun; }),
            alarmValue([](const AlarmFacts& x) {
                return static_cast<qint64>(x.summary.timeInAlarmSeconds);
            }),
            text(f.note),
        };
        QString columns = QLatin1String(kRecordColumns);
        // Removes "id," from the front; the leading space that remains does no harm in SQL.
        columns.remove(0, columns.indexOf(QLatin1Char(',')) + 1); // all but id
        // One "?" plus 30 copies of ",?" gives 31 placeholders, one per value; RETURNING gives the
        // new id in the same statement.
        q.prepare(QStringLiteral("INSERT INTO records (%1) VALUES (?%2) RETURNING id")
                      .arg(columns, QStringLiteral(",?").repeated(values.size() - 1)));
        for (const QVariant& v : values) q.addBindValue(v);
        if (!q.exec() || !q.next()) {
            failSql(q.lastError(), QStringLiteral("cannot file the record"));
            return abandon();
        }
        r.id = q.value(0).toLongLong();
        r.added = true;
        q.finish();
        // The data file's own bytes are kept, and fileBytes() returns them as they were filed.
        q.prepare(QStringLiteral("INSERT INTO record_files (record_id, bytes) VALUES (?, ?)"));
        q.addBindValue(r.id);
        q.addBindValue(f.bytes);
        if (!q.exec()) {
            failSql(q.lastError(), QStringLiteral("cannot file the record"));
            return abandon();
        }
        if (!insertSamples(r.id, samples)) return abandon();
    }
    if (f.auditAction) {
        QJsonObject details = f.auditDetails;
        details.insert(QStringLiteral("new_record"), r.added);
        // The path is audited only for a file source; a download has none.
        const AuditObject object{facts.logger, facts.sha256,
                                 f.source.kind == Source::Kind::File ? f.source.path : QString()};
        if (!insertAudit(*f.auditAction, object, details)) return abandon();
    }
    if (!commit()) return failed();
    return r;
}

// Fills out with the records the filter selects, newest first_local first, records without one
// last, ties by higher id first. A filter that can match nothing gives an empty list and true.
bool Archive::list(const RecordFilter& filter, std::vector<RecordSummary>& out) {
    out.clear();
    if (!open_) return fail(Failure::Other, QStringLiteral("not open"));
    QString where;
    QVariantList values;
    if (!recordConditions(filter, where, values)) return true;
    QString sql = QStringLiteral("SELECT %1 FROM records%2 ORDER BY first_local DESC NULLS LAST, "
                                 "id DESC")
                      .arg(QLatin1String(kRecordColumns), where);
    // A negative limit means every row; otherwise LIMIT and OFFSET are bound after the filter's
    // values, as they follow its placeholders.
    if (filter.limit >= 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values << filter.limit << filter.offset;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return failSql(q.lastError(), QStringLiteral("cannot read the records"));
    while (q.next()) out.push_back(recordFrom(q));
    // An error while stepping through rows is caught here, after the loop, not by exec().
    if (q.lastError().isValid())
        return failSql(q.lastError(), QStringLiteral("cannot read the records"));
    return true;
}

// Counts with the same conditions as list(), without order or limit; a filter that can match
// nothing counts 0.
std::optional<int> Archive::count(const RecordFilter& filter) {
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QString where;
    QVariantList values;
    if (!recordConditions(filter, where, values)) return 0;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM records") + where);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        failSql(q.lastError(), QStringLiteral("cannot read the records"));
        return std::nullopt;
    }
    return q.value(0).toInt();
}

// Gives every record's id and hash in id order, skipping the first skip records; SQLite reads
// LIMIT -1 as no limit, which is needed for OFFSET.
bool Archive::recordKeys(std::vector<RecordKey>& out, qint64 skip) {
    out.clear();
    if (!open_) return fail(Failure::Other, QStringLiteral("not open"));
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, sha256 FROM records ORDER BY id LIMIT -1 OFFSET ?"));
    q.addBindValue(skip);
    if (!q.exec()) return failSql(q.lastError(), QStringLiteral("cannot read the records"));
    while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    if (q.lastError().isValid())
        return failSql(q.lastError(), QStringLiteral("cannot read the records"));
    return true;
}

std::optional<RecordSummary> Archive::record(qint64 id) {
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT %1 FROM records WHERE id = ?").arg(QLatin1String(kRecordColumns)));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        // A failed query records the SQL error; a query that ran but found no row records
        // NotFound.
        if (q.lastError().isValid())
            failSql(q.lastError(), QStringLiteral("cannot read the records"));
        else
            fail(Failure::NotFound, QStringLiteral("no record %1").arg(id));
        return std::nullopt;
    }
    return recordFrom(q);
}

std::optional<RecordSummary> Archive::find(const QString& prefix) {
    // The prefix is trimmed and lowered before the checks, so upper-case hex is accepted.
    const QString p = prefix.trimmed().toLower();
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    // At most 64 characters, the length of a SHA-256 in hex.
    if (p.isEmpty() || p.size() > 64 || !isHex(p)) {
        fail(Failure::NotFound, QStringLiteral("not a record hash: \"%1\"").arg(prefix));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Every hash that begins with p lies in [p, p + "g"): "g" follows every hex digit.
    q.prepare(QStringLiteral("SELECT %1 FROM records WHERE sha256 >= ? AND sha256 < ? "
                             "ORDER BY sha256 LIMIT 2")
                  .arg(QLatin1String(kRecordColumns)));
    q.addBindValue(p);
    q.addBindValue(p + QLatin1Char('g'));
    if (!q.exec()) {
        failSql(q.lastError(), QStringLiteral("cannot read the records"));
        return std::nullopt;
    }
    if (!q.next()) {
        if (q.lastError().isValid())
            failSql(q.lastError(), QStringLiteral("cannot read the records"));
        else
            fail(Failure::NotFound, QStringLiteral("no record's hash begins with %1").arg(p));
        return std::nullopt;
    }
    RecordSummary r = recordFrom(q);
    if (q.next()) {
        fail(Failure::Ambiguous,
             QStringLiteral("more than one record's hash begins with %1: give more of it").arg(p));
        return std::nullopt;
    }
    return r;
}

// Returns the bytes stored when the record was filed; a missing row gives NotFound.
std::optional<QByteArray> Archive::fileBytes(qint64 id) {
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT bytes FROM record_files WHERE record_id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        failSql(q.lastError(), QStringLiteral("cannot read the record's file"));
        return std::nullopt;
    }
    if (!q.next()) {
        fail(Failure::NotFound, QStringLiteral("no record %1").arg(id));
        return std::nullopt;
    }
    return q.value(0).toByteArray();
}

// Changes a record's note and writes a Note audit row with the old and new text, all in one
// transaction; any failed step rolls back.
bool Archive::setNote(qint64 id, const QString& note) {
    if (!writable() || !begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT sha256, logger, note FROM records WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        if (q.lastError().isValid())
            failSql(q.lastError(), QStringLiteral("cannot read the record"));
        else
            fail(Failure::NotFound, QStringLiteral("no record %1").arg(id));
        rollback();
        return false;
    }
    // The audited object names the record by logger and hash, with no path.
    const AuditObject object{q.value(1).toString(), q.value(0).toString(), {}};
    const QString old = q.value(2).toString();
    q.finish();
    q.prepare(QStringLiteral("UPDATE records SET note = ? WHERE id = ?"));
    q.addBindValue(text(note));
    q.addBindValue(id);
    if (!q.exec()) {
        failSql(q.lastError(), QStringLiteral("cannot write the note"));
        rollback();
        return false;
    }
    const QJsonObject details{{QStringLiteral("old"), old}, {QStringLiteral("new"), note}};
    if (!insertAudit(AuditAction::Note, object, details)) {
        rollback();
        return false;
    }
    return commit();
}

// Writes one audit row in a transaction of its own.
bool Archive::appendAudit(AuditAction action, const AuditObject& object,
                          const QJsonObject& details) {
    if (!writable() || !begin()) return false;
    if (!insertAudit(action, object, details)) {
        rollback();
        return false;
    }
    return commit();
}

// Gives audit rows in ascending seq, filtered by logger, by time at or after since (compared as
// text), and by seq after afterSeq; a negative limit means no limit.
bool Archive::auditRows(const AuditFilter& filter, std::vector<AuditRow>& out) {
    out.clear();
    if (!open_) return fail(Failure::Other, QStringLiteral("not open"));
    QStringList conditions;
    QVariantList values;
    if (!filter.logger.isEmpty()) {
        conditions << QStringLiteral("logger = ?");
        values << filter.logger;
    }
    if (!filter.since.isEmpty()) {
        conditions << QStringLiteral("time_utc >= ?");
        values << filter.since;
    }
    // afterSeq of 0 or less adds no condition.
    if (filter.afterSeq > 0) {
        conditions << QStringLiteral("seq > ?");
        values << filter.afterSeq;
    }
    QString limit;
    if (filter.limit >= 0) {
        limit = QStringLiteral(" LIMIT ?");
        values << filter.limit;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM audit%2 ORDER BY seq%3")
                  .arg(QLatin1String(kAuditColumns),
                       conditions.isEmpty() ? QString()
                                            : QStringLiteral(" WHERE ") + conditions.join(" AND "),
                       limit));
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
    while (q.next()) out.push_back(auditRowFrom(q));
    if (q.lastError().isValid())
        return failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
    return true;
}

// The clock basis from the newest SetClock audit row for this logger. Every failure here,
// including a closed archive or a failed query, gives nullopt without recording a failure.
std::optional<timezone::TimeBasis> Archive::lastClockSetting(const QString& logger) {
    if (!open_ || logger.isEmpty()) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT details FROM audit WHERE logger = ? AND action = ?"
                             " ORDER BY seq DESC LIMIT 1"));
    q.addBindValue(logger);
    q.addBindValue(auditActionKey(AuditAction::SetClock));
    if (!q.exec() || !q.next()) return std::nullopt;
    // Details that do not parse as JSON give an empty object, for which clockBasisOf() returns
    // nullopt.
    return clockBasisOf(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
}

// Gives 0 for an empty trail, through coalesce.
std::optional<qint64> Archive::lastAuditSeq() {
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT coalesce(max(seq), 0) FROM audit")) || !q.next()) {
        failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Feeds the rows to AuditChainCheck in seq order and stops reading once add() returns false; its
// verdict is the result.
std::optional<AuditVerdict> Archive::verifyAudit() {
    if (!open_) {
        fail(Failure::Other, QStringLiteral("not open"));
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM audit ORDER BY seq")
                    .arg(QLatin1String(kAuditColumns)))) {
        failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
        return std::nullopt;
    }
    AuditChainCheck check;
    while (q.next() && check.add(auditRowFrom(q))) {
    }
    if (q.lastError().isValid()) {
        failSql(q.lastError(), QStringLiteral("cannot read the audit trail"));
        return std::nullopt;
    }
    return check.verdict();
}

// Runs the full damage check; a failure it finds is recorded, and Damaged also sets damaged_,
// which blocks every later write.
bool Archive::check() {
    if (!open_) return fail(Failure::Other, QStringLiteral("not open"));
    QSqlDatabase d = QSqlDatabase::database(connection_, false);
    Failure failure = Failure::None;
    const QString problems = sqlite::fullDamage(d, failure);
    if (failure != Failure::None) return fail(failure, problems);
    return true;
}

} // namespace yavlo::archive
