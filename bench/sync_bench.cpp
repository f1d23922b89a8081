// The sync to a central PostgreSQL server (a throwaway one on loopback, started here), each
// measure beside its reference:
//
//   BM_Sync100Records       sending 100 records of 16000 samples (their rows, files and samples)
//                           into an empty schema; goal: at most 2 x BM_PsqlCopy100Records
//   BM_PsqlCopy100Records   psql's \copy of the same rows into tables of the same shape
//   BM_SyncNothingNew10000  a sync that finds all of 10,000 records and their 10,000 audit rows
//                           already there; goal: at most 100 ms
//   BM_SamplesQtDriver100Records  the same 1.6 million sample rows through Qt's PostgreSQL
//                           driver, its fastest way in (arrays the server unnests, one statement
//                           per record): why the sync uses libpq and COPY
//
// Every sync here goes over TCP to 127.0.0.1 with a password login, as a PC's would.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "archive/fleetsync.h"
#include "archive/postgres.h"
#include "archive/serverschema.h"
#include "core/clock.h"
#include "pgserver.h"

namespace {

using namespace yavlo;

// kFullRecords records of 16000 samples each make 1.6 million sample rows; kSmallRecords records
// are kept tiny (24 samples) so that run measures the check for what is already there.
constexpr int kFullRecords = 100;
constexpr int kSmallRecords = 10000;
// This login and password are created as a role in main, and PGPASSWORD carries the password to
// psql.
constexpr const char* kLogin = "bench";
constexpr const char* kPassword = "bench-secret";

// A type-1 record of `samples` samples a minute apart from `start`, its identifier `id`.
std::string recordText(const char* id, uint32_t start, int samples) {
    // The record is a type-1 data file: a header, then one line per sample with its number, date,
    // time and value. The value is 20.0 + 15.0 * ((i * 37) % 200) / 200, so i=1 gives 22.775,
    // written as "22.8".
    std::string text = std::string("   #1\r\nDate: 2026-12-14\r\nID= ") + id +
                       "\r\nSample_Rate= 00:01:00\r\nTotal_Records= " + std::to_string(samples) +
                       "\r\nUnit: C\r\n";
    char line[96];
    std::string date, time;
    for (int i = 0; i < samples; ++i) {
        // Converts the sample's seconds into date and time strings in year-month-day order.
        cRtc2Rtc(start + 60u * static_cast<uint32_t>(i), kYearMonthDay, date, time);
        const double v = 20.0 + 15.0 * ((i * 37) % 200) / 200.0;
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                      time.c_str(), v);
        text += line;
    }
    return text;
}

// Scratch holds everything the benchmarks share: the temporary folder, the PostgreSQL server and
// the two archive paths. main keeps the one instance on its stack and publishes it through
// `scratch`.
struct Scratch {
    QTemporaryDir dir;
    test::PgServer server;
    QString fullArchive, smallArchive; // made on first use
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QString url(const char* db) const { return QString::fromStdString(server.url(kLogin, db)); }
};
Scratch* scratch = nullptr;

// Files `count` records of `samples` samples into a new archive at `path`.
bool makeArchive(const QString& path, int count, int samples, bool audited) {
    archive::Archive a;
    archive::OpenOptions o;
    o.path = path;
    o.actor = archive::Actor::current(QStringLiteral("sync_bench"));
    if (!a.open(o)) return false;
    for (int i = 0; i < count; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "S%07d", i);
        archive::Filing f;
        f.bytes = QByteArray::fromStdString(
            recordText(id, 852544800u + static_cast<uint32_t>(i) * 9000u, samples));
        f.source =
            archive::Source::file(QStringLiteral("/data/site%1/run%2.txt").arg(i % 7).arg(i));
        f.dateOrder = kYearMonthDay;
        if (audited) f.auditAction = archive::AuditAction::File;
        if (!a.file(f).ok()) return false;
    }
    return true;
}

// The full archive is built on the first call and reused by the three benchmarks that need the 100
// large records.
const QString& fullArchive() {
    if (scratch->fullArchive.isEmpty()) {
        scratch->fullArchive = scratch->path("full.sqlite");
        makeArchive(scratch->fullArchive, kFullRecords, 16000, true);
    }
    return scratch->fullArchive;
}

// Returns nullopt only when the server address cannot be made from the URL; otherwise it returns
// the sync's report, whether or not the sync succeeded.
std::optional<archive::SyncReport> syncArchive(const QString& archivePath, const char* db) {
    QString error;
    const auto server =
        archive::ServerAddress::from(scratch->url(db), QStringLiteral("bench"), error);
    if (!server) return std::nullopt;
    archive::SyncRequest r;
    r.server = *server;
    r.site = QStringLiteral("bench");
    r.archivePath = archivePath;
    r.actor = archive::Actor::current(QStringLiteral("sync_bench"));
    return archive::synchronise(r);
}

// Runs statements as the superuser on `db`; false when they fail.
bool admin(const char* db, const std::string& sql) {
    // Runs as the superuser; any error text goes to stderr, and an empty text means success.
    test::PgSession s(scratch->server.adminConninfo(db));
    const std::string e = s.exec(sql);
    if (!e.empty()) std::fprintf(stderr, "%s\n", e.c_str());
    return e.empty();
}

// An empty schema yavlo in `db`, as a first sync finds it after making it.
bool emptySchema(const char* db) {
    // CASCADE drops the tables with the schema; prepare then creates the schema again and must
    // report it Ready.
    if (!admin(db, "DROP SCHEMA IF EXISTS yavlo CASCADE")) return false;
    archive::postgres::Connection c;
    if (!c.open(scratch->url(db), QStringLiteral("sync_bench"))) return false;
    QString error;
    return archive::serverschema::prepare(c, error) == archive::serverschema::Readiness::Ready;
}

void BM_Sync100Records(benchmark::State& state) {
    const QString& local = fullArchive();
    for (auto _ : state) {
        // Emptying the schema is paused out of the timing, so each timed sync sends all 100
        // records into empty tables.
        state.PauseTiming();
        if (!emptySchema("fleet100")) {
            state.SkipWithError("no schema");
            return;
        }
        state.ResumeTiming();
        const auto r = syncArchive(local, "fleet100");
        // Anything but exactly kFullRecords sent counts as a failure, including a sync that found
        // some records already there.
        if (!r || !r->ok() || r->recordsSent != kFullRecords) {
            state.SkipWithError(r ? r->message.toUtf8().constData() : "no address");
            return;
        }
    }
    // Each iteration moves 100 x 16000 = 1,600,000 sample rows.
    state.SetItemsProcessed(state.iterations() * kFullRecords * 16000);
    // What the server keeps, for sizing: bytes per sample row (with its key) and per data file.
    test::PgSession s(scratch->server.adminConninfo("fleet100"));
    s.exec("VACUUM ANALYZE yavlo.samples");
    // pg_total_relation_size counts the table with its indexes and TOAST storage, divided here
    // over the 1.6 million rows.
    state.counters["server_bytes_per_sample"] =
        static_cast<double>(s.count("SELECT pg_total_relation_size('yavlo.samples')")) /
        (kFullRecords * 16000.0);
    state.counters["server_bytes_per_file"] =
        static_cast<double>(s.count("SELECT pg_total_relation_size('yavlo.record_files')")) /
        kFullRecords;
    // The average stored length of a data file, in bytes.
    state.counters["file_bytes"] =
        static_cast<double>(s.count("SELECT avg(length(bytes))::bigint FROM yavlo.record_files"));
}

// The reference: the rows the sync wrote, taken out as text files once, then loaded by psql's
// \copy into tables of the same shape (columns, keys, indexes).
void BM_PsqlCopy100Records(benchmark::State& state) {
    // One sync fills the schema, so the rows to export are exactly those the sync writes.
    if (!emptySchema("fleet100") || !syncArchive(fullArchive(), "fleet100")) {
        state.SkipWithError("no rows to copy");
        return;
    }
    const std::string psql = test::PgServer::binFolder() + "/psql";
    const QString port = QString::number(scratch->server.port());
    // -X skips any psqlrc, and ON_ERROR_STOP=1 makes psql exit non-zero when a command fails,
    // which `run` checks.
    const QStringList connection{"-q", "-X",        "-v", "ON_ERROR_STOP=1",
                                 "-h", "127.0.0.1", "-p", port,
                                 "-U", kLogin,      "-d", "fleet100"};
    const QString records = scratch->path("records.copy"), files = scratch->path("files.copy"),
                  samples = scratch->path("samples.copy");
    // The same explicit column list is used for export and import, so the order of the text
    // columns matches in both directions.
    const QString recordColumns =
        "id, sha256, site, logger, model, device_type, interval_s, unit, total_records, samples,"
        " first_local, last_local, zone, utc_offset_s, source_kind, source_port,"
        " source_time_utc, path, complete, filed_utc, host, login, alarm_channel, alarm_high,"
        " alarm_low, alarm_condition, alarm_errors, alarm_samples, alarm_events,"
        " alarm_first_local, alarm_longest, alarm_seconds, note";
    // Each command goes to psql as its own -c; QProcess::execute returns psql's exit code.
    const auto run = [&](const QStringList& commands) {
        QStringList args = connection;
        for (const QString& c : commands) args << "-c" << c;
        return QProcess::execute(QString::fromStdString(psql), args) == 0;
    };
    if (!run({QStringLiteral("\\copy (SELECT %1 FROM yavlo.records) TO '%2'")
                  .arg(recordColumns, records),
              QStringLiteral("\\copy yavlo.record_files TO '%1'").arg(files),
              QStringLiteral("\\copy yavlo.samples TO '%1'").arg(samples)})) {
        state.SkipWithError("psql could not write the rows out");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // LIKE ... INCLUDING ALL copies columns, defaults, constraints and indexes, so the
        // reference tables carry the same keys and index maintenance as the sync's. The grants let
        // the bench login load them. All of this is paused out of the timing.
        admin("fleet100",
              "DROP SCHEMA IF EXISTS reference CASCADE; CREATE SCHEMA reference;"
              " CREATE TABLE reference.records (LIKE yavlo.records INCLUDING ALL);"
              " CREATE TABLE reference.record_files (LIKE yavlo.record_files INCLUDING ALL);"
              " CREATE TABLE reference.samples (LIKE yavlo.samples INCLUDING ALL);"
              " GRANT ALL ON SCHEMA reference TO bench;"
              " GRANT ALL ON ALL TABLES IN SCHEMA reference TO bench");
        state.ResumeTiming();
        // The three loads run in one psql process per iteration, so its start-up counts in the
        // timing.
        if (!run({QStringLiteral("\\copy reference.records (%1) FROM '%2'")
                      .arg(recordColumns, records),
                  QStringLiteral("\\copy reference.record_files FROM '%1'").arg(files),
                  QStringLiteral("\\copy reference.samples FROM '%1'").arg(samples)})) {
            state.SkipWithError("psql failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFullRecords * 16000);
}

void BM_SyncNothingNew10000(benchmark::State& state) {
    // The first run files 10,000 audited records and syncs them once, untimed; later runs reuse
    // that archive and server state.
    if (scratch->smallArchive.isEmpty()) {
        scratch->smallArchive = scratch->path("small.sqlite");
        if (!makeArchive(scratch->smallArchive, kSmallRecords, 24, true) ||
            !syncArchive(scratch->smallArchive, "fleet10000")) {
            state.SkipWithError("no archive of 10,000 records on the server");
            return;
        }
    }
    for (auto _ : state) {
        const auto r = syncArchive(scratch->smallArchive, "fleet10000");
        // A sync that sends any record or audit row fails the check, since everything is meant to
        // be on the server already.
        if (!r || !r->ok() || r->recordsSent != 0 || r->auditRowsSent != 0)
            state.SkipWithError("the sync did not find everything there");
    }
}

void BM_SamplesQtDriver100Records(benchmark::State& state) {
    // The connection is named "qt", apart from the default connection, and logs in with the same
    // password over TCP.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("qt"));
    d.setHostName(QStringLiteral("127.0.0.1"));
    d.setPort(scratch->server.port());
    d.setUserName(QLatin1String(kLogin));
    d.setPassword(QLatin1String(kPassword));
    d.setDatabaseName(QStringLiteral("fleet100"));
    if (!d.open()) {
        state.SkipWithError(d.lastError().text().toUtf8().constData());
        return;
    }
    // The samples of the 100 records as the sync reads them, once.
    archive::Archive a;
    archive::OpenOptions o;
    o.path = fullArchive();
    if (!a.open(o)) return state.SkipWithError("no archive");
    std::vector<archive::ArchivedSamples> all;
    std::vector<archive::RecordKey> keys;
    a.recordKeys(keys);
    // Each record's samples are read from the archive once, outside the loop, so only the sending
    // is timed.
    for (const archive::RecordKey& k : keys) all.push_back(*a.samples(k.id));
    for (auto _ : state) {
        state.PauseTiming();
        admin("fleet100", "DROP SCHEMA IF EXISTS reference CASCADE; CREATE SCHEMA reference;"
                          " CREATE TABLE reference.samples (LIKE yavlo.samples INCLUDING ALL);"
                          " GRANT ALL ON SCHEMA reference TO bench;"
                          " GRANT ALL ON ALL TABLES IN SCHEMA reference TO bench");
        state.ResumeTiming();
        QSqlQuery q(d);
        // One prepared statement inserts a whole record: three array parameters the server unnests
        // into rows.
        q.prepare(QStringLiteral(
            "INSERT INTO reference.samples (record_id, n, time_local, temperature)"
            " SELECT ?::bigint, n, t, v FROM unnest(?::int[], ?::timestamp[], ?::float8[])"
            " AS s (n, t, v)"));
        d.transaction();
        for (std::size_t r = 0; r < all.size(); ++r) {
            const archive::ArchivedSamples& s = all[r];
            // The arrays are built as PostgreSQL array literals in text, for example "{1,2,3}" for
            // the sample numbers.
            QString n = "{", t = "{", v = "{";
            for (std::size_t i = 0; i < s.timeLocal.size(); ++i) {
                if (i) n += ',', t += ',', v += ',';
                n += QString::number(i + 1);
                // Formatting in UTC writes the stored seconds as wall-clock text without shifting
                // them by a local zone.
                t += QLatin1Char('"') +
                     QDateTime::fromSecsSinceEpoch(s.timeLocal[i], Qt::UTC)
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QLatin1Char('"');
                // 17 significant digits are enough for every double to be read back as the same
                // value.
                v += QString::number(s.temperature[i], 'g', 17);
            }
            // Record ids run from 1 to 100, one per record in archive order.
            q.addBindValue(static_cast<qint64>(r + 1));
            q.addBindValue(n + '}');
            q.addBindValue(t + '}');
            q.addBindValue(v + '}');
            if (!q.exec()) return state.SkipWithError(q.lastError().text().toUtf8().constData());
        }
        // All 100 records go in one transaction per iteration.
        d.commit();
    }
    state.SetItemsProcessed(state.iterations() * kFullRecords * 16000);
}

// The server does most of the work: rates are per second of real time.
BENCHMARK(BM_Sync100Records)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Three iterations each, since one of them moves 1.6 million rows.
BENCHMARK(BM_PsqlCopy100Records)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SyncNothingNew10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplesQtDriver100Records)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The Scratch object lives for the whole run; the global pointer lets the benchmark functions
    // reach it.
    Scratch s;
    scratch = &s;
    std::string error;
    if (!s.server.start(error)) {
        std::fprintf(stderr, "sync_bench: no PostgreSQL server: %s\n", error.c_str());
        return 1;
    }
    // psql processes started later inherit this variable and log in with the bench password.
    qputenv("PGPASSWORD", kPassword);
    // Both databases are created before the role; a failure to create one ends the run.
    for (const char* db : {"fleet100", "fleet10000"})
        if (!admin("postgres", std::string("CREATE DATABASE ") + db)) return 1;
    admin("postgres", std::string("CREATE ROLE ") + kLogin + " LOGIN PASSWORD '" + kPassword + "'");
    for (const char* db : {"fleet100", "fleet10000"})
        admin("postgres", std::string("ALTER DATABASE ") + db + " OWNER TO " + kLogin);
    benchmark::Initialize(&argc, argv);
    // An argument the benchmark library does not recognise ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
