/*
 * Reads the records and audit trails that sites have synced to a PostgreSQL server, offering the
 * local archive's listing, counting and text search by site, plus per-site chain verification.
 * open connects and reads the schema version, and accepts only 0 (nothing sent yet) or the known
 * version. With no schema, every read returns an empty result without querying. Each read runs
 * inside reading(), one repeatable-read, read-only transaction, so a query sees a single snapshot.
 * conditions emits numbered placeholders and their Params in step, and recordFrom reads columns by
 * a running index in recordColumns' order.
 */
#include "archive/fleetarchive.h"

#include <QRegularExpression>

#include "archive/serverschema.h"

namespace yavlo::archive {

namespace {

using postgres::Params;
using postgres::Result;

// Gives wall-clock text in the "YYYY-MM-DD HH:MM:SS" form that RecordSummary and RecordFilter use.
constexpr const char* kWallClock = "'YYYY-MM-DD HH24:MI:SS'";
// Rows per audit query; a full page prompts another, so a trail whose length is an exact multiple
// costs one final empty query.
constexpr int kAuditPage = 5000;

// The local list's columns in its order, times written as the local archive writes them, and the
// site last.
QString recordColumns() {
    const QString wall = QLatin1String(kWallClock);
    // The local archive's UTC text with milliseconds and a trailing Z; each timestamp is first
    // converted AT TIME ZONE 'UTC', so the session's zone cannot shift it.
    const QString utc = QStringLiteral("'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'");
    return QStringLiteral(
               "id, sha256, logger, model, device_type, interval_s, unit, total_records, samples,"
               " to_char(first_local, %1), to_char(last_local, %1), zone, utc_offset_s,"
               " source_kind, source_port, to_char(source_time_utc AT TIME ZONE 'UTC', %2),"
               " path, complete, to_char(filed_utc AT TIME ZONE 'UTC', %2), host, login,"
               " alarm_channel, alarm_high, alarm_low, alarm_condition, alarm_errors,"
               " alarm_samples, alarm_events, to_char(alarm_first_local, %1), alarm_longest,"
               " alarm_seconds, note, site")
        .arg(wall, utc);
}

FleetRecord recordFrom(const Result& q, int row) {
    FleetRecord out;
    RecordSummary& r = out.record;
    // Every read advances c, so the order of reads here must match recordColumns exactly.
    int c = 0;
    const auto optionalInt = [&](int column) -> std::optional<int> {
        if (const auto v = q.optionalInteger(row, column)) return static_cast<int>(*v);
        return std::nullopt;
    };
    r.id = q.integer(row, c++);
    r.sha256 = q.text(row, c++);
    r.logger = q.text(row, c++);
    r.model = q.text(row, c++);
    r.deviceType = static_cast<int>(q.integer(row, c++));
    r.intervalSeconds = optionalInt(c++);
    r.unit = q.text(row, c++);
    r.totalRecords = optionalInt(c++);
    r.samples = static_cast<int>(q.integer(row, c++));
    r.first = q.text(row, c++);
    r.last = q.text(row, c++);
    r.zone = q.optionalText(row, c++);
    r.utcOffsetSeconds = optionalInt(c++);
    // Any source_kind other than "download" reads as File.
    r.source.kind =
        q.text(row, c++) == QLatin1String("download") ? Source::Kind::Download : Source::Kind::File;
    r.source.port = q.text(row, c++);
    if (const auto t = q.optionalText(row, c++))
        r.source.time = QDateTime::fromString(*t, Qt::ISODateWithMs);
    r.source.path = q.text(row, c++);
    r.source.complete = q.optionalBoolean(row, c++);
    // The server row has one model column, so the source's model is taken from the record's.
    r.source.model = r.model;
    r.filedUtc = q.text(row, c++);
    r.host = q.text(row, c++);
    r.login = q.text(row, c++);
    // A NULL alarm_channel means the record was filed without an alarm check.
    if (const auto channel = optionalInt(c++)) {
        AlarmRecord a;
        a.channel = *channel;
        a.high = q.optionalReal(row, c++);
        a.low = q.optionalReal(row, c++);
        a.condition = optionalInt(c++).value_or(0);
        a.errors = q.optionalBoolean(row, c++).value_or(false);
        a.samples = optionalInt(c++).value_or(0);
        a.events = optionalInt(c++).value_or(0);
        a.first = q.text(row, c++);
        a.longest = optionalInt(c++).value_or(0);
        a.seconds = q.optionalInteger(row, c++).value_or(0);
        r.alarm = a;
    } else {
        // Skips the nine alarm columns after the channel (high through seconds), keeping c aligned
        // with note and site.
        c += 9;
    }
    r.note = q.text(row, c++);
    out.site = q.text(row, c++);
    return out;
}

// Backslash-escapes \, % and _ so the model code matches literally under ESCAPE '\': "A_1" becomes
// "A\_1".
QString likeLiteral(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The WHERE clause of a filter and its values; false when the text search can match nothing.
bool conditions(const FleetFilter& filter, QString& where, Params& p, int& n) {
    const RecordFilter& f = filter.records;
    QStringList c;
    // Placeholders are numbered from n+1 in the order values are pushed into p, so each condition
    // must push its value right after naming it.
    const auto next = [&] { return QStringLiteral("$%1").arg(++n); };
    if (!filter.site.isEmpty()) {
        c << QStringLiteral("site = ") + next();
        p.text(filter.site);
    }
    if (!f.logger.isEmpty()) {
        c << QStringLiteral("logger = ") + next();
        p.text(f.logger);
    }
    if (!f.model.isEmpty()) {
        // Matches one whole code in a slash-joined list: model "T1/T2" becomes "/T1/T2/", which
        // matches "%/T2/%" but not "%/T/%".
        c << QStringLiteral("'/' || model || '/' LIKE %1 ESCAPE '\\'").arg(next());
        p.text(QStringLiteral("%/") + likeLiteral(f.model) + QStringLiteral("/%"));
    }
    if (!f.from.isEmpty()) {
        // Keeps records whose sample span overlaps [from, to]; a record with NULL bounds fails
        // both comparisons and is left out once either bound is set.
        c << QStringLiteral("last_local >= %1::timestamp").arg(next());
        p.text(f.from);
    }
    if (!f.to.isEmpty()) {
        c << QStringLiteral("first_local <= %1::timestamp").arg(next());
        p.text(f.to);
    }
    if (f.withAlarm) c << QStringLiteral("alarm_samples > 0");
    // Text of only spaces adds no condition; text whose words hold no letters or digits yields an
    // empty query, and false makes callers return no rows instead of all.
    if (!f.text.trimmed().isEmpty()) {
        const QString query = serverTextQuery(f.text);
        if (query.isEmpty()) return false;
        // The 'simple' configuration does no stemming and drops no stop words.
        c << QStringLiteral("words @@ to_tsquery('simple', %1)").arg(next());
        p.text(query);
    }
    if (!c.isEmpty()) where = QStringLiteral(" WHERE ") + c.join(QStringLiteral(" AND "));
    return true;
}

// Column positions follow the SELECT in verifySite.
AuditRow auditRowFrom(const Result& q, int row) {
    AuditRow r;
    r.seq = q.integer(row, 0);
    r.timeUtc = q.text(row, 1);
    r.login = q.text(row, 2);
    r.host = q.text(row, 3);
    r.program = q.text(row, 4);
    r.version = q.text(row, 5);
    r.action = q.text(row, 6);
    r.logger = q.optionalText(row, 7);
    r.recordSha256 = q.optionalText(row, 8);
    r.path = q.optionalText(row, 9);
    r.details = q.text(row, 10);
    r.previousHash = q.text(row, 11);
    r.rowHash = q.text(row, 12);
    return r;
}

} // namespace

// Each whitespace-separated word becomes a phrase of its letter-and-digit runs, lowercased, with
// adjacent pieces and the last one prefix-matched; words are joined with AND. "Freezer-2 north"
// gives "freezer <-> 2:* & north:*"; other characters never reach to_tsquery.
QString serverTextQuery(const QString& text) {
    QStringList words;
    for (const QString& word :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QStringList pieces;
        QString piece;
        for (const QChar c : word) {
            if (c.isLetterOrNumber()) {
                piece += c.toLower();
            } else if (!piece.isEmpty()) {
                pieces << piece;
                piece.clear();
            }
        }
        if (!piece.isEmpty()) pieces << piece;
        if (pieces.isEmpty()) continue;
        words << pieces.join(QStringLiteral(" <-> ")) + QStringLiteral(":*");
    }
    return words.join(QStringLiteral(" & "));
}

bool ServerArchive::fail(Failure failure, const QString& message) {
    failure_ = failure;
    message_ = message;
    return false;
}

// Every server error becomes Unavailable, naming the server as shown to the user.
bool ServerArchive::failed(const Result& r) {
    return fail(Failure::Unavailable,
                QStringLiteral("the server %1: %2").arg(address_.shown, r.error()));
}

// Runs body in one snapshot; when body returns false it has already set the failure, and the
// transaction is only rolled back; a failed commit reports its own error.
template <typename Body> bool ServerArchive::reading(Body&& body) {
    if (const Result r =
            server_.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        !r.ok())
        return failed(r);
    if (!body()) {
        server_.rollback();
        return false;
    }
    if (const Result r = server_.commit(); !r.ok()) return failed(r);
    return true;
}

bool ServerArchive::open(const ServerAddress& server, const QString& program) {
    address_ = server;
    failure_ = Failure::None;
    message_.clear();
    if (!server_.open(server.url, program))
        return fail(Failure::Unavailable,
                    QStringLiteral("cannot reach %1: %2").arg(server.shown, server_.error()));
    QString error;
    const std::optional<int> v = serverschema::version(server_, error);
    if (!v)
        return fail(Failure::Unavailable,
                    QStringLiteral("the server %1: %2").arg(server.shown, error));
    // Version 0 means the schema was never created and is accepted; an older version is refused
    // until a sync upgrades it.
    if (*v != 0 && *v != serverschema::kVersion)
        return fail(Failure::Unavailable,
                    *v > serverschema::kVersion
                        ? QStringLiteral("the server %1 holds schema yavlo version %2, newer than "
                                         "this Yavlo knows (%3): update Yavlo on this computer")
                              .arg(server.shown)
                              .arg(*v)
                              .arg(serverschema::kVersion)
                        : QStringLiteral("the server %1 holds schema yavlo version %2: a sync "
                                         "brings it up to date")
                              .arg(server.shown)
                              .arg(*v));
    hasSchema_ = *v != 0;
    return true;
}

bool ServerArchive::list(const FleetFilter& filter, std::vector<FleetRecord>& out) {
    out.clear();
    if (!hasSchema_) return true; // nothing was ever sent
    QString where;
    Params p;
    int n = 0;
    if (!conditions(filter, where, p, n)) return true;
    // Newest samples first, records without samples last, with id as a tie-break so LIMIT/OFFSET
    // pages do not overlap or skip rows.
    QString sql = QStringLiteral("SELECT %1 FROM yavlo.records%2 ORDER BY first_local DESC NULLS "
                                 "LAST, id DESC")
                      .arg(recordColumns(), where);
    // A limit of -1 lists all; otherwise the two placeholders follow the filter's last one.
    if (filter.records.limit >= 0) {
        sql += QStringLiteral(" LIMIT $%1 OFFSET $%2").arg(n + 1).arg(n + 2);
        p.integer(filter.records.limit).integer(filter.records.offset);
    }
    return reading([&] {
        const Result r = server_.exec(sql, p);
        if (!r.ok()) return failed(r);
        out.reserve(static_cast<std::size_t>(r.rows()));
        for (int i = 0; i < r.rows(); ++i) out.push_back(recordFrom(r, i));
        return true;
    });
}

std::optional<int> ServerArchive::count(const FleetFilter& filter) {
    if (!hasSchema_) return 0;
    QString where;
    Params p;
    int n = 0;
    if (!conditions(filter, where, p, n)) return 0;
    // Set only inside a successful query, so a failed read leaves it without value while "nothing
    // sent" and "matches nothing" give 0.
    std::optional<int> counted;
    reading([&] {
        const Result r =
            server_.exec(QStringLiteral("SELECT count(*) FROM yavlo.records") + where, p);
        if (!r.ok() || r.rows() != 1) return failed(r);
        counted = static_cast<int>(r.integer(0, 0));
        return true;
    });
    return counted;
}

bool ServerArchive::sites(QStringList& out) {
    out.clear();
    if (!hasSchema_) return true;
    return reading([&] { return readSites(out); });
}

bool ServerArchive::readSites(QStringList& out) {
    // A site counts once it is registered or has records or audit rows; UNION drops duplicates,
    // and ORDER BY 1 sorts by name.
    const Result r = server_.exec(
        QStringLiteral("SELECT site FROM yavlo.sites UNION SELECT DISTINCT site FROM yavlo.records"
                       " UNION SELECT DISTINCT site FROM yavlo.audit ORDER BY 1"));
    if (!r.ok()) return failed(r);
    for (int i = 0; i < r.rows(); ++i) out << r.text(i, 0);
    return true;
}

// An empty site checks every site, each in its own transaction; a broken chain is reported in the
// verdict, and only a read failure stops the loop and returns false.
bool ServerArchive::verify(const QString& site, std::vector<SiteVerdict>& out) {
    out.clear();
    QStringList all;
    if (!sites(all)) return false;
    if (!site.isEmpty() && !all.contains(site))
        return fail(Failure::NotFound,
                    all.isEmpty()
                        ? QStringLiteral("no site has synced to %1 yet").arg(address_.shown)
                        : QStringLiteral("%1 holds no site \"%2\" (its sites: %3)")
                              .arg(address_.shown, site, all.join(QStringLiteral(", "))));
    for (const QString& s : site.isEmpty() ? all : QStringList{site}) {
        SiteVerdict v;
        if (!reading([&] { return verifySite(s, v); })) return false;
        out.push_back(v);
    }
    return true;
}

bool ServerArchive::verifySite(const QString& site, SiteVerdict& out) {
    out.site = site;
    // The last row the site had sent at its last finished sync: it must still be there.
    const Result sent = server_.exec(
        QStringLiteral("SELECT audit_last_seq, audit_last_hash FROM yavlo.sites WHERE site = $1"),
        Params().text(site));
    if (!sent.ok()) return failed(sent);
    // A site without a sites row has sentSeq 0, so no sent row is checked for.
    const qint64 sentSeq = sent.rows() ? sent.integer(0, 0) : 0;
    const QString sentHash = sent.rows() ? sent.text(0, 1) : QString();
    AuditChainCheck check;
    // The last seq that passed, used as the cursor for the next page.
    qint64 after = 0;
    for (bool more = true; more;) {
        const Result r = server_.exec(
            QStringLiteral("SELECT seq, time_utc, login, host, program, version, action, logger,"
                           " record_sha256, path, details, previous_hash, row_hash"
                           " FROM yavlo.audit WHERE site = $1 AND seq > $2 ORDER BY seq LIMIT $3"),
            Params().text(site).integer(after).integer(kAuditPage));
        if (!r.ok()) return failed(r);
        more = r.rows() == kAuditPage;
        for (int i = 0; i < r.rows(); ++i) {
            const AuditRow row = auditRowFrom(r, i);
            if (!check.add(row)) {
                out.verdict = check.verdict();
                return true;
            }
            // A tail rewritten with a new chain of its own still differs here.
            if (row.seq == sentSeq && row.rowHash != sentHash) {
                out.verdict = check.verdict();
                out.verdict.finding = AuditVerdict::Finding::Changed;
                out.verdict.seq = out.verdict.lastSeq = row.seq;
                out.verdict.headHash.clear();
                return true;
            }
            after = row.seq;
        }
    }
    out.verdict = check.verdict();
    // With sentSeq 40 and rows ending at 35, rows 36 to 40 are reported removed.
    if (after < sentSeq) { // rows the site had sent are gone from the end
        out.verdict.finding = AuditVerdict::Finding::Removed;
        out.verdict.seq = after + 1;
        out.verdict.lastSeq = sentSeq;
        out.verdict.headHash.clear();
    }
    return true;
}

} // namespace yavlo::archive
