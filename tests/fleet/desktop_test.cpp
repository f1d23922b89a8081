// The desktop program's side of the fleet, against a real server: File > Synchronise sends the
// archive on its worker thread and keeps the time of the sync, and the archive window shows the
// server's records of every site, read only, with their site.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "app/archivetexts.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/archivewindow.h"
#include "app/windows/syncdialog.h"
#include "archive/fleetsettings.h"
#include "core/clock.h"
#include "core/session.h"
#include "fleettest.h"
#include "serial/qtserialline.h"

namespace {

using namespace yavlo;
using namespace yavlo::test;

// Runs the event loop until `done` holds or `timeoutMs` has passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    // Polls `done` every 10 ms inside a local event loop, which also serves the dialog's signals.
    // The loop quits when `done` holds or on timeout. Both timers belong to this call, so a
    // timeout left pending dies with `loop` on return. When `done` already holds, the loop never
    // runs.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

// Each test gets a server from the base class and a PC whose sync settings name that server and
// site Desk. The PC has three filed records of two, one and three samples. The program's home and
// the database password come through the environment.
class DesktopFleet : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        pc.setSync(QStringLiteral("Server = %1\nSite = Desk").arg(url()));
        pc.file({oneChannel("R0", "2026-12-10", {1.0, 2.0}), oneChannel("R1", "2026-12-11", {3.0}),
                 oneChannel("R2", "2026-12-12", {4.0, 5.0, 6.0})});
        qputenv("YAVLO_HOME", pc.home.path().toLocal8Bit());
        qputenv("PGPASSWORD", kSitePassword);
        // The session's folder ends in a slash.
        s.paths.folder = pc.home.path().toStdString() + "/";
    }
    void TearDown() override {
        // Only YAVLO_HOME is removed; PGPASSWORD stays set for later tests.
        qunsetenv("YAVLO_HOME");
        FleetTest::TearDown();
    }

    Pc pc{QStringLiteral("Desk")};
    serial::QtSerialLine serial{serial::PortMap{}};
    app::QtUi ui;
    SystemClock clock;
    // The session holds references to the line, UI and clock declared above it. The keeper
    // likewise refers to the session, UI and texts. This declaration order is what builds them
    // first.
    Session s{serial, ui, clock};
    app::ArchiveTexts texts;
    app::RecordKeeper keeper{s, ui, texts};
};

// The dialog starts out with the server and site from the settings. It syncs on a worker thread,
// and the time it reports is the one saved in Yavlo.ini. Then the window, in server mode, lists
// all three records with their site and can filter them by logger.
TEST_F(DesktopFleet, SynchroniseSendsTheArchiveAndTheWindowShowsTheServersRecords) {
    app::SyncDialog dialog(s, ui, texts);
    EXPECT_EQ(dialog.serverField()->text(), url());
    EXPECT_EQ(dialog.siteField()->text(), "Desk");
    QDateTime synced;
    QObject::connect(&dialog, &app::SyncDialog::synced, [&](const QDateTime& t) { synced = t; });
    dialog.start();
    EXPECT_TRUE(dialog.isRunning());
    ASSERT_TRUE(waitFor([&] { return !dialog.isRunning(); }, 120000));
    EXPECT_TRUE(dialog.statusText().startsWith("Synchronised: 3 records"))
        << dialog.statusText().toStdString();
    EXPECT_TRUE(synced.isValid());
    EXPECT_EQ(
        archive::readSyncSettings(pc.path(QStringLiteral("Yavlo.ini")).toStdString()).lastSync,
        synced);
    EXPECT_EQ(count("SELECT count(*) FROM yavlo.records"), 3);

    app::ArchiveWindow window(s, ui, texts, keeper, {});
    window.showServer(true);
    ASSERT_EQ(window.model()->total(), 3) << window.statusText().toStdString();
    EXPECT_EQ(window.model()->record(0).site, "Desk");
    EXPECT_FALSE(window.view()->isColumnHidden(app::ArchiveModel::Site));
    window.loggerField()->setText("R1");
    window.refresh();
    ASSERT_EQ(window.model()->rowCount(), 1);
    window.view()->selectRow(0);
    // A server record cannot be opened, since the window shows those records read only.
    EXPECT_FALSE(window.findChild<QPushButton*>("archiveOpen")->isEnabled());
}

// Port 1 on the local host is expected to refuse. The status names the host, and no sync time is
// saved.
TEST_F(DesktopFleet, AServerThatCannotBeReachedIsSaidAndNothingIsSent) {
    app::SyncDialog dialog(s, ui, texts);
    dialog.serverField()->setText(QStringLiteral("postgresql://site@127.0.0.1:1/nothing"));
    dialog.start();
    ASSERT_TRUE(waitFor([&] { return !dialog.isRunning(); }, 60000));
    EXPECT_TRUE(dialog.statusText().contains("127.0.0.1")) << dialog.statusText().toStdString();
    EXPECT_FALSE(archive::readSyncSettings(pc.path(QStringLiteral("Yavlo.ini")).toStdString())
                     .lastSync.isValid());
}

} // namespace

int main(int argc, char** argv) {
    // Unless a platform is already chosen, widgets are drawn offscreen so the test needs no
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs after gtest has taken its own arguments and before any test starts.
    addServerEnvironment();
    return RUN_ALL_TESTS();
}
