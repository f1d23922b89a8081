// yavlo-cli sync, archive list --server and audit verify --server against a real PostgreSQL
// server: PCs (YAVLO_HOMEs) sending their archives to one database, a sync killed half-way, a
// server that is down or refuses, an older and a newer schema, and a trail changed on the server.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

#include "archive/auditchain.h"
#include "archive/fleetsettings.h"
#include "fleettest.h"

namespace {

using namespace yavlo::test;

// Runs yavlo-cli as separate processes through Pc and inspects the server afterwards through the
// superuser session of this test's database.
class CliSync : public FleetTest {
protected:
    // The rows of every table the sync writes.
    std::string tableCounts() {
        // Joins the row counts of the five tables into one string, so a single comparison can show
        // that a repeat sync wrote nothing anywhere.
        std::string out;
        for (const char* t : {"records", "record_files", "samples", "audit", "sites"})
            out += std::string(t) + "=" +
                   std::to_string(count(std::string("SELECT count(*) FROM yavlo.") + t)) + " ";
        return out;
    }
    // A failed run is recorded but still returns. Output that is not a JSON array parses to an
    // empty array, so a following size check fails instead of crashing.
    QJsonArray json(const Pc& pc, const QStringList& args) {
        const Outcome r = pc.cli(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    QJsonArray serverList(const Pc& pc, const QStringList& filters = {}) {
        return json(pc, QStringList{"archive", "list", "--json", "--server", url()} + filters);
    }
};

TEST_F(CliSync, TwoPcsAddUpOnTheServerAndASecondSyncChangesNothing) {
    Pc a(QStringLiteral("Lab A")), b(QStringLiteral("Warehouse B"));
    // The same bytes are filed on both PCs to show that the server keeps one record per hash.
    const QByteArray shared = oneChannel("SHARED", "2026-12-10", {5.0, 6.0});
    a.file({kThreeChannels, fullRecord(1), shared});
    b.file({oneChannel("B1", "2026-12-12", {1.0, 2.0, 3.0}), shared});
    syncs(a);
    syncs(b);

    // The record both filed is there once, under the site that sent it first.
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 4);
    // Each record's samples are counted once: 3 (three-channel file) + 16000 (full record) + 2
    // (shared) + 3 (B1). The shared record's 2 are not doubled.
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.samples"), 3 + 16000 + 2 + 3);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records WHERE samples <>"
                    " (SELECT count(*) FROM yavlo.samples AS s WHERE s.record_id = id)"),
              0);
    // Every stored file hashes back to its record's sha256, and exactly four files are stored, one
    // per record.
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.record_files AS f JOIN yavlo.records AS r"
                    " ON r.id = f.record_id WHERE encode(sha256(f.bytes), 'hex') = r.sha256"),
              4);
    EXPECT_EQ(admin()->scalar("SELECT site FROM yavlo.records WHERE logger = 'SHARED'"), "Lab A");
    // B filing the shared record still produces an audit row under B, even though its record row
    // went to Lab A.
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.audit WHERE site = 'Lab A'"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.audit WHERE site = 'Warehouse B'"), 2);
    // A sample as an SQL user reads it: the error code E03 of the first temperature as 10003.
    EXPECT_EQ(admin()->scalar("SELECT concat_ws(' ', time_local, temperature, temperature2,"
                              " humidity) FROM yavlo.samples AS s JOIN yavlo.records AS r"
                              " ON r.id = s.record_id WHERE r.logger = 'COLD4' AND s.n = 2"),
              "2026-12-14 10:01:00 10003 -4.1 45.3");

    const std::string before = tableCounts();
    for (const Pc* pc : {&a, &b}) {
        const Outcome again = sync(*pc);
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
        // Each PC's second run finds everything already on the server and reports zero records,
        // samples and audit rows.
        EXPECT_TRUE(again.out.contains("0 records (0 samples) and 0 audit rows sent"))
            << again.out.toStdString();
    }
    EXPECT_EQ(tableCounts(), before);
    EXPECT_TRUE(
        yavlo::archive::readSyncSettings(a.path("Yavlo.ini").toStdString()).lastSync.isValid());

    // The server's list holds what the local one does, with the site; the same filters apply.
    const QJsonArray local = json(a, {"archive", "list", "--json", "--logger", "COLD4"});
    // Removing "site" leaves the server entry, which must then equal the local entry field for
    // field.
    QJsonObject fromServer = serverList(a, {"--logger", "COLD4"}).at(0).toObject();
    EXPECT_EQ(fromServer.take("site").toString(), "Lab A");
    EXPECT_EQ(fromServer, local.at(0).toObject());
    const struct {
        QStringList filters;
        int records;
    } filters[] = {
        {{}, 4},
        {{"--site", "Warehouse B"}, 1}, // the shared record went to Lab A
        {{"--alarm"}, 1},
        {{"--model", "K113"}, 1},
        {{"--from", "2026-12-13"}, 2},
        {{"--to", "2026-12-11"}, 1},
        {{"--text", "shar"}, 1},
        {{"--text", "in2 txt"}, 1}, // A's full record: the shared one keeps A's path, in3.txt
        {{"--text", "nothing-like-it"}, 0},
    };
    // The list runs on B, so the filters are checked against what the server holds from both PCs,
    // not against B's own archive.
    for (const auto& f : filters)
        EXPECT_EQ(serverList(b, f.filters).size(), f.records) << f.filters.join(' ').toStdString();

    // A note made after the record was sent reaches the server with its audit row.
    ASSERT_EQ(a.cli({"archive", "note", sha256Of(kThreeChannels), "probe moved"}).code, 0);
    // The note's audit row goes out with this sync, which is why A's trail on the server grows to
    // 4 rows (three filings plus the note).
    syncs(a);
    EXPECT_EQ(serverList(b, {"--text", "probe"}).size(), 1);
    const Outcome verified = b.cli({"audit", "verify", "--server", url()});
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains("site \"Lab A\": intact: 4 rows"))
        << verified.out.toStdString();
    EXPECT_TRUE(verified.out.contains("site \"Warehouse B\": intact: 2 rows"))
        << verified.out.toStdString();
}

// Killed while sending, the next sync completes it: every record whole, nothing twice.
TEST_F(CliSync, AKillDuringASyncIsCompletedByTheNext) {
    // Forty records of 16000 samples each keep the sync running long enough to be killed partway
    // through.
    constexpr int kRecords = 40;
    Pc pc(QStringLiteral("Lab A"));
    std::vector<QByteArray> files;
    for (int i = 0; i < kRecords; ++i) files.push_back(fullRecord(i));
    pc.file(files);

    QProcess p;
    // Started rather than run through cli() so the test can watch the database and kill the
    // process mid-run.
    pc.start(p, {"sync", "--to", url()});
    ASSERT_TRUE(p.waitForStarted());
    {
        // Polls every 2 ms until the first record shows up, the process ends, or 120 s have
        // passed. The watch session is opened once, outside the loop.
        auto watch = admin();
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && waited.elapsed() < 120000 &&
               watch->count("SELECT count(*) FROM yavlo.records") < 1)
            QThread::msleep(2);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "the sync ended before the kill";
    const long long sentBefore = count("SELECT count(*) FROM yavlo.records");
    EXPECT_GE(sentBefore, 1);
    EXPECT_LT(sentBefore, kRecords);

    const Outcome resumed = sync(pc);
    ASSERT_EQ(resumed.code, 0) << resumed.err.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), kRecords);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.record_files"), kRecords);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.samples"), kRecords * 16000LL);
    // Every record has all 16000 samples numbered 1 to 16000, so no half-written record survived
    // the kill or was sent twice.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT record_id FROM yavlo.samples GROUP BY record_id"
                    " HAVING count(*) = 16000 AND min(n) = 1 AND max(n) = 16000) AS whole"),
              kRecords);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.audit"), kRecords); // a row for each filed
    EXPECT_EQ(pc.cli({"audit", "verify", "--server", url()}).code, 0);
}

// Nothing reaches the server, the local archive stays as it was, and the message says why
// without a password.
TEST_F(CliSync, RefusedSyncsSayWhyAndLeaveBothSidesAlone) {
    Pc pc(QStringLiteral("Lab A"));
    pc.file({kThreeChannels});
    // Snapshots of the local list and trail, which each case compares against to show the local
    // archive is untouched.
    const QString localBefore = pc.cli({"archive", "list", "--json"}).out;
    const QString trailBefore = pc.cli({"audit", "list", "--json"}).out;
    const QString port = QString::number(server().port());
    const QString withPassword =
        QStringLiteral("postgresql://site:%1@127.0.0.1:%2/%3")
            .arg(QLatin1String(kSitePassword), port, QString::fromStdString(database));
    // Exit code 2 is expected where a connection was tried and the server failed or refused. Code
    // 1 is expected where the command refuses before connecting. Environment entries without "="
    // remove that variable, so "no server named" cannot take a server from PGHOST or PGDATABASE.
    const struct {
        const char* what;
        QStringList args;
        QString yavloIni; // [Sync] lines
        QStringList environment;
        std::string serverSetUp; // run as the site login first
        int code;
        const char* message;
    } cases[] = {
        {"wrong password",
         {"sync", "--to", url()},
         {},
         {"PGPASSWORD=not-the-password"},
         {},
         2,
         "password authentication failed"},
        {"server down",
         {"sync", "--to", QStringLiteral("postgresql://site@127.0.0.1:1/fleet")},
         {},
         {},
         {},
         2,
         "Connection refused"},
        {"newer schema",
         {"sync", "--to", url()},
         {},
         {},
         "CREATE SCHEMA yavlo; CREATE TABLE yavlo.schema_version (version integer NOT NULL);"
         " INSERT INTO yavlo.schema_version VALUES (99)",
         2,
         "newer than this Yavlo knows"},
        {"password on the command line",
         {"sync", "--to", withPassword},
         {},
         {},
         {},
         1,
         "holds a password"},
        {"password in Yavlo.ini",
         {"sync"},
         "Server = " + withPassword,
         {},
         {},
         1,
         "Yavlo.ini [Sync] Server holds a password"},
        {"no server named",
         {"sync"},
         "Site = Lab A",
         {"PGHOST", "PGDATABASE"},
         {},
         1,
         "no server named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs as the site login, so the schema it creates is as the sync would meet it.
        if (!c.serverSetUp.empty()) {
            PgSession site(server().conninfo(kSiteLogin, kSitePassword, database));
            ASSERT_EQ(site.exec(c.serverSetUp), "");
        }
        // Each case rewrites Yavlo.ini, so a Server line from one case does not carry over into
        // the next.
        pc.setSync(c.yavloIni.isEmpty() ? QStringLiteral("Site = Lab A") : c.yavloIni);
        const Outcome r = pc.cli(c.args, c.environment);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String(kSitePassword))) << r.err.toStdString();
        // For server failures the message names the address given. In these cases that is the last
        // argument, which holds no password.
        if (c.code == 2) {
            EXPECT_TRUE(r.err.contains(c.args.last())) << r.err.toStdString();
        }
        EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'yavlo'"
                        " AND tablename = 'records'"),
                  0);
        EXPECT_EQ(pc.cli({"archive", "list", "--json"}).out, localBefore);
        EXPECT_EQ(pc.cli({"audit", "list", "--json"}).out, trailBefore);
        // Removes whatever a case left on the server, such as the newer schema, so the next case
        // starts from an empty database.
        admin()->exec("DROP SCHEMA IF EXISTS yavlo CASCADE");
    }
    EXPECT_EQ(pc.cli({"audit", "verify"}).code, 0);
}

// A data file changed in the archive behind its back no longer matches the hash it is known by:
// it is not sent, and the sync says which record it is.
TEST_F(CliSync, ADamagedRecordIsNotSent) {
    Pc pc(QStringLiteral("Lab A"));
    pc.file({kThreeChannels});
    const QString sha = sha256Of(kThreeChannels);
    QProcess shell;
    // The UPDATE runs only after record_files_no_update is dropped. It replaces every stored file
    // with bytes that no longer match their hash.
    shell.start(QStringLiteral("sqlite3"),
                {pc.archivePath(), "DROP TRIGGER record_files_no_update;"
                                   " UPDATE record_files SET bytes = CAST('junk' AS BLOB);"});
    ASSERT_TRUE(shell.waitForFinished());
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const Outcome r = sync(pc);
    // Exit code 5 comes with the record's hash and the word "damaged", and nothing at all reaches
    // the server.
    EXPECT_EQ(r.code, 5);
    EXPECT_TRUE(r.err.contains(sha + " in the archive")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 0);
}

// A server a first version of the sync made is brought up to date; what it held stays, and its
// sites' trails check out.
TEST_F(CliSync, AnOlderServerSchemaIsMigrated) {
    // The older schema is created as the site login, as a first version of the sync would have
    // left it.
    QFile schema(QStringLiteral(YAVLO_SOURCE_DIR "/tests/fleet/schema-v1.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    PgSession site(server().conninfo(kSiteLogin, kSitePassword, database));
    ASSERT_EQ(site.exec(schema.readAll().toStdString()), "");
    // What a PC called "Old PC" had sent: one record with its samples and file, one audit row.
    const QByteArray old = oneChannel("OLD1", "2025-06-01", {4.0, 4.5});
    const QString sha = sha256Of(old);
    // The row is chained from kAuditFirstPrevious and hashed with auditRowHash, so a verify on the
    // server can find it intact.
    yavlo::archive::AuditRow row;
    row.seq = 1;
    row.timeUtc = QStringLiteral("2025-06-01T12:00:00.000Z");
    row.login = row.host = QStringLiteral("old");
    row.program = QStringLiteral("yavlo-cli");
    row.version = QStringLiteral("3.5.0");
    row.action = QStringLiteral("file");
    row.logger = QStringLiteral("OLD1");
    row.recordSha256 = sha;
    row.details = QStringLiteral("{\"new_record\":true}");
    row.previousHash = yavlo::archive::kAuditFirstPrevious;
    row.rowHash = yavlo::archive::auditRowHash(row);
    // The id takes the first 16 hex digits of the hash as a 64-bit integer and clears its sign bit
    // with 9223372036854775807. The other inserts then key off that id through SELECT.
    ASSERT_EQ(site.exec(QStringLiteral(
                            "INSERT INTO yavlo.records (id, sha256, site, logger, model,"
                            " device_type, samples, first_local, last_local, source_kind,"
                            " filed_utc, host, login) VALUES (('x' || substr('%1', 1, 16))"
                            "::bit(64)::bigint & 9223372036854775807, '%1', 'Old PC', 'OLD1', "
                            "'K100', 1, 2, '2025-06-01 10:00:00',"
                            " '2025-06-01 10:10:00', 'file', '2025-06-01T12:00:00Z', 'old', 'old');"
                            "INSERT INTO yavlo.record_files SELECT id, '\\x%2' FROM yavlo.records;"
                            "INSERT INTO yavlo.samples SELECT id, n, t, v, NULL, NULL FROM"
                            " yavlo.records, (VALUES (1, '2025-06-01 10:00:00'::timestamp, 4.0),"
                            " (2, '2025-06-01 10:10:00', 4.5)) AS s (n, t, v);"
                            "INSERT INTO yavlo.audit (site, seq, time_utc, login, host, program,"
                            " version, action, logger, record_sha256, details, previous_hash,"
                            " row_hash) VALUES ('Old PC', 1, '%3', 'old', 'old', 'yavlo-cli',"
                            " '3.5.0', 'file', 'OLD1', '%1', '%4', '%5', '%6')")
                            .arg(sha, QString::fromLatin1(old.toHex()), row.timeUtc, row.details,
                                 row.previousHash, row.rowHash)
                            .toStdString()),
              "");

    Pc pc(QStringLiteral("Lab A"));
    pc.file({kThreeChannels});
    syncs(pc);
    EXPECT_EQ(admin()->scalar("SELECT version FROM yavlo.schema_version"), "2");
    // Each site's last sequence is 1: Old PC from its inserted row, Lab A from its single filing.
    EXPECT_EQ(admin()->scalar("SELECT string_agg(site || ':' || audit_last_seq, ',' ORDER BY site)"
                              " FROM yavlo.sites"),
              "Lab A:1,Old PC:1");
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.samples"), 2 + 3);
    const QJsonArray oldOnes = serverList(pc, {"--site", "Old PC"});
    ASSERT_EQ(oldOnes.size(), 1);
    EXPECT_EQ(oldOnes[0].toObject()["sha256"].toString(), sha);
    const Outcome verified = pc.cli({"audit", "verify", "--server", url()});
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains("site \"Old PC\": intact: 1 rows"))
        << verified.out.toStdString();
}

// A row changed or taken out on the server, behind its triggers' back, is found and named; a
// sync puts back rows cut off the end, never a changed row.
TEST_F(CliSync, VerifyOnTheServerFindsRowsChangedOrRemoved) {
    // Two filings and one note make three audit rows, seq 1 to 3, for the cases below to change.
    Pc pc(QStringLiteral("Lab A"));
    pc.file({kThreeChannels, oneChannel("B1", "2026-12-12", {1.0})});
    ASSERT_EQ(pc.cli({"archive", "note", sha256Of(kThreeChannels), "first"}).code, 0);
    syncs(pc);
    // A plain UPDATE on the audit table must return an error, because the server refuses changes
    // to audit rows.
    EXPECT_NE(admin()->exec("UPDATE yavlo.audit SET details = '{}' WHERE seq = 2"), "")
        << "the server lets an audit row be changed";
    // An unknown site gives exit code 1, and the message lists the sites the server does have.
    const Outcome unknown = pc.cli({"audit", "verify", "--server", url(), "--site", "Lab Z"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("its sites: Lab A")) << unknown.err.toStdString();

    const struct {
        const char* change;
        const char* finding;
        bool putBackBySync;
    } cases[] = {
        {"UPDATE yavlo.audit SET details = '{\"new\":\"frist\",\"old\":\"\"}' WHERE seq = 3",
         "row 3 was changed", false},
        {"DELETE FROM yavlo.audit WHERE seq = 2", "row 2 was removed", false},
        {"DELETE FROM yavlo.audit WHERE seq = 3", "row 3 was removed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // In PostgreSQL, session_replication_role = replica stops ordinary triggers from firing,
        // so the change gets past the ones guarding the audit table.
        ASSERT_EQ(admin()->exec(std::string("SET session_replication_role = replica; ") + c.change),
                  "");
        const Outcome broken = pc.cli({"audit", "verify", "--server", url(), "--site", "Lab A"});
        EXPECT_EQ(broken.code, 4);
        EXPECT_TRUE(broken.err.contains(
            QStringLiteral("site \"Lab A\": the audit trail is broken: ") + c.finding))
            << broken.err.toStdString();
        // The sync re-sends only rows past the server's last one. A removed last row (seq 3) comes
        // back, while a changed row or a gap at seq 2 stays broken.
        syncs(pc);
        EXPECT_EQ(pc.cli({"audit", "verify", "--server", url()}).code, c.putBackBySync ? 0 : 4);
        // Dropping the schema and syncing again rebuilds the intact three rows, so each case
        // starts from the same trail.
        ASSERT_EQ(admin()->exec("SET session_replication_role = replica;"
                                " DROP SCHEMA yavlo CASCADE"),
                  "");
        syncs(pc);
    }
}

// Two archives under one site name would mix two trails into one: the second is refused until it
// has a name of its own.
TEST_F(CliSync, ASiteNameTakenByAnotherArchiveIsRefused) {
    Pc first(QStringLiteral("Lab A")), second(QStringLiteral("Lab A"));
    first.file({kThreeChannels});
    second.file({oneChannel("B1", "2026-12-12", {1.0})});
    syncs(first);
    const Outcome refused = sync(second);
    // The second archive is refused before it sends anything, so the server still holds only the
    // first archive's record and audit row.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("is not this archive's")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Site in [Sync] of Yavlo.ini")) << refused.err.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.audit"), 1);

    // Once the second archive has a site name of its own, it syncs and its trail verifies.
    second.setSync(QStringLiteral("Site = Lab B"));
    syncs(second);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 2);
    EXPECT_EQ(second.cli({"audit", "verify", "--server", url()}).code, 0);
}

} // namespace

// The environment is registered after GoogleTest parses its flags, so the server starts before the
// first test and stops after the last.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    addServerEnvironment();
    return RUN_ALL_TESTS();
}
