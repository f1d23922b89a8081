// The sync and the fleet view as the desktop program calls them: progress after every batch, a
// cancel between batches that keeps what was sent, and the server's records paged through.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>

#include "archive/fleetarchive.h"
#include "archive/fleetsync.h"
#include "fleettest.h"

namespace {

using namespace yavlo;
using namespace yavlo::test;
using Stage = archive::SyncProgress::Stage;

// Fixture that files kRecords records into a fresh local archive before each test, so the sync
// always has exactly five records and five audit rows to send to the test's own database.
class FleetSync : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // The in-process sync takes the password from PGPASSWORD, the same way the yavlo-cli runs
        // in Pc::start get it, because the server address never carries one.
        qputenv("PGPASSWORD", kSitePassword);
        archive::Archive a;
        archive::OpenOptions o;
        o.path = archivePath;
        o.actor = archive::Actor::current(QStringLiteral("fleetsync_test"));
        ASSERT_TRUE(a.open(o)) << a.message().toStdString();
        for (int i = 0; i < kRecords; ++i) {
            archive::Filing f;
            // Gives each record its own logger and date, from R0 on 2026-12-10 to R4 on
            // 2026-12-14. The day is built by appending i, so it stays a valid date only while
            // kRecords is at most 10. The paging test relies on these dates to expect R4 first.
            f.bytes = oneChannel("R" + std::to_string(i), "2026-12-1" + std::to_string(i),
                                 {1.0 * i, 2.0});
            f.source = archive::Source::file(QStringLiteral("/data/r%1.txt").arg(i));
            f.auditAction = archive::AuditAction::File;
            ASSERT_TRUE(a.file(f).ok()) << a.message().toStdString();
        }
    }
    // Uses EXPECT rather than ASSERT because the helper returns a value. If the address is
    // refused, the request keeps a default server and the sync that uses it fails.
    archive::SyncRequest request() {
        QString error;
        const auto server = archive::ServerAddress::from(url(), QStringLiteral("test"), error);
        EXPECT_TRUE(server) << error.toStdString();
        archive::SyncRequest r;
        if (server) r.server = *server;
        r.site = QStringLiteral("Desk");
        r.archivePath = archivePath;
        r.actor = archive::Actor::current(QStringLiteral("fleetsync_test"));
        // One record per batch means a progress report follows every record, so a cancel can land
        // between any two of them.
        r.batchRecords = 1;
        return r;
    }

    static constexpr int kRecords = 5;
    QTemporaryDir dir;
    // Built from dir at construction, which works because dir is declared first and is therefore
    // constructed first.
    QString archivePath = dir.filePath(QStringLiteral("archive.sqlite"));
};

TEST_F(FleetSync, ProgressComesPerBatchAndACancelKeepsWhatWasSent) {
    // The flag is read by the sync between batches. Setting it from inside the callback stops the
    // run after the batch that was just reported.
    std::atomic<bool> cancel{false};
    std::vector<archive::SyncProgress> seen;
    const archive::SyncReport stopped = archive::synchronise(
        request(),
        [&](const archive::SyncProgress& p) {
            seen.push_back(p);
            // With one record per batch, a recordsDone of 2 is reported right after the second
            // record reaches the server.
            if (p.stage == Stage::Records && p.recordsDone == 2) cancel = true;
        },
        &cancel);
    EXPECT_EQ(stopped.outcome, archive::SyncReport::Outcome::Cancelled);
    EXPECT_EQ(stopped.recordsSent, 2);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 2);
    // Audit rows are sent only after all records, so a run cancelled during the record stage
    // leaves no audit rows on the server.
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.audit"), 0);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().stage, Stage::Connecting);
    // recordsToSend counts all five records, even though the run stopped after two.
    EXPECT_EQ(seen.back().recordsToSend, kRecords);

    seen.clear();
    // The second run sends only what the server lacks. The two records already sent are skipped,
    // which leaves 5 - 2 = 3 to send.
    const archive::SyncReport done =
        archive::synchronise(request(), [&](const archive::SyncProgress& p) { seen.push_back(p); });
    ASSERT_TRUE(done.ok()) << done.message.toStdString();
    EXPECT_EQ(done.recordsSent, kRecords - 2);
    EXPECT_EQ(done.auditRowsSent, kRecords);
    EXPECT_TRUE(done.finishedUtc.isValid());
    std::vector<qint64> recordsDone;
    for (const archive::SyncProgress& p : seen)
        if (p.stage == Stage::Records) recordsDone.push_back(p.recordsDone);
    // The counts are for this run only: one report before the first batch, then one after each of
    // the three batches, giving 0, 1, 2, 3.
    EXPECT_EQ(recordsDone, (std::vector<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(seen.back().stage, Stage::Finishing);
    EXPECT_EQ(seen.back().auditDone, kRecords);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), kRecords);
}

TEST_F(FleetSync, TheFleetViewPagesThroughTheServersRecords) {
    ASSERT_TRUE(archive::synchronise(request()).ok());
    archive::ServerArchive server;
    ASSERT_TRUE(server.open(request().server, QStringLiteral("fleetsync_test")))
        << server.message().toStdString();
    archive::FleetFilter filter;
    EXPECT_EQ(server.count(filter), kRecords);
    QStringList seen;
    // Offsets 0, 2 and 4 with a limit of 2 give pages of 2, 2 and 1 records, which together cover
    // all five exactly once.
    for (int offset = 0; offset < kRecords; offset += 2) {
        filter.records.limit = 2;
        filter.records.offset = offset;
        std::vector<archive::FleetRecord> page;
        ASSERT_TRUE(server.list(filter, page)) << server.message().toStdString();
        for (const archive::FleetRecord& r : page) {
            EXPECT_EQ(r.site, "Desk");
            seen << r.record.logger;
        }
    }
    // Newest first, each once.
    EXPECT_EQ(seen, (QStringList{"R4", "R3", "R2", "R1", "R0"}));
    std::vector<archive::SiteVerdict> verdicts;
    // An empty site set returns one verdict per site on the server. Only "Desk" has synced, so
    // there is a single verdict.
    ASSERT_TRUE(server.verify({}, verdicts));
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(verdicts[0].verdict.isIntact()) << verdicts[0].verdict.text().toStdString();
}

} // namespace

// The environment is registered after GoogleTest parses its flags and before any test runs, so the
// server is up for the first test.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    addServerEnvironment();
    return RUN_ALL_TESTS();
}
