// The records archive in the desktop program, offscreen but real: downloads and opened files
// filed by themselves (and not when turned off), the archive window listing, filtering and
// opening records, the audit trail window, and signatures made through the signing windows and
// shown when a file is opened, in red once a byte of the file was changed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include "../archive/archivetest.h"
#include "app/archivetexts.h"
#include "app/recordkeeper.h"
#include "app/windows/archivewindow.h"
#include "app/windows/audittrailwindow.h"
#include "app/windows/signingdialogs.h"
#include "appfixture.h"
#include "archive/archive.h"
#include "core/contexts.h"
#include "core/setup/loggerform.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

// The trail's actions in order.
QStringList auditActions() {
    archive::Archive a;
    archive::OpenOptions o;
    o.actor = archive::Actor::current(QStringLiteral("test"));
    QStringList out;
    std::vector<archive::AuditRow> rows;
    if (!a.open(o) || !a.auditRows({}, rows)) return {QStringLiteral("unreadable")};
    for (const archive::AuditRow& r : rows) out << r.action;
    return out;
}

int recordCount() {
    archive::Archive a;
    archive::OpenOptions o;
    o.actor = archive::Actor::current(QStringLiteral("test"));
    return a.open(o) ? a.count({}).value_or(-1) : -1;
}

class ArchiveTest : public AppFixture {
protected:
    PtyPair pty;

    void SetUp() override {
        AppFixture::SetUp();
        settings();
        ASSERT_TRUE(pty.ok());
        startOn(pty);
    }
    // A data file of `n` samples of one temperature rising from `first` (limits 25.5 and -3).
    QString write(const std::string& name, const std::string& id, int n, double first) {
        return QString::fromStdString(docs.write(name, dataFile(1, 'C', ramp(n, first, 0.1), id)));
    }
    ArchiveWindow* openArchive() {
        win().showArchive();
        return win().archiveWindow();
    }
};

TEST_F(ArchiveTest, AFileOpenedIsFiledOnceAndNotWhenTurnedOff) {
    const QString path = write("cold.txt", "COLD1", 20, 2.0);
    ASSERT_TRUE(win().openDataFile(path));
    ASSERT_TRUE(win().openDataFile(path));
    EXPECT_EQ(recordCount(), 1);
    EXPECT_EQ(auditActions(), QStringList({"open", "open"}));

    win().fileAutomaticallyAction()->setChecked(false);
    ASSERT_TRUE(win().openDataFile(write("warm.txt", "WARM1", 20, 20.0)));
    EXPECT_EQ(recordCount(), 1);
    EXPECT_EQ(auditActions().size(), 2);
    EXPECT_TRUE(popups.empty());
}

// The archive's faults never stop the work: the file opens, the user is told why it was not
// filed; a damaged archive is said once and never written into.
TEST_F(ArchiveTest, ALockedOrDamagedArchiveIsSaidAndTheWorkGoesOn) {
    const QString archivePath = archive::Archive::defaultPath();
    ASSERT_TRUE(win().openDataFile(write("first.txt", "COLD1", 20, 2.0)));
    {
        LockHolder other(archivePath);
        ASSERT_TRUE(win().openDataFile(write("locked.txt", "COLD2", 20, 3.0)));
        EXPECT_EQ(s().record.id, "COLD2");
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups.back().title, "Records Archive");
        EXPECT_TRUE(popups.back().text.contains("in use by another program"))
            << popups.back().text.toStdString();
    }
    EXPECT_EQ(recordCount(), 1);

    // The program's own connection goes with the window; then the file is damaged.
    app.reset();
    popups.clear();
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(archivePath + end);
    QByteArray garbage(40000, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 251);
    writeBytes(archivePath, garbage);
    startOn(pty);
    for (const char* name : {"a.txt", "b.txt"})
        ASSERT_TRUE(win().openDataFile(write(name, name, 20, 2.0)));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups.back().text.contains("damaged") && popups.back().text.contains("To recover"))
        << popups.back().text.toStdString();
    EXPECT_EQ(readBytes(archivePath), garbage);
}

// The file named on the command line is filed while the window paints: in the archive as any
// file opened (before any later row), in the recent files, and a fault said as always.
TEST_F(ArchiveTest, TheFileNamedAtStartIsFiledWhileTheWindowPaints) {
    const QString path = write("start.txt", "START1", 20, 2.0);
    const QString laterPath = write("later.txt", "START2", 20, 2.0);
    app.reset();
    AppOptions o;
    o.port = pty.slave();
    o.dataFile = path;
    start(o);
    EXPECT_EQ(s().record.id, "START1");
    EXPECT_TRUE(s().link.portOpen);
    // The next use of the archive comes after it: the window lists it, its row comes first.
    ArchiveWindow* w = openArchive();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->model()->rowCount(), 1);
    ASSERT_TRUE(win().openDataFile(laterPath));
    app.reset();
    EXPECT_EQ(recordCount(), 2);
    EXPECT_EQ(auditActions(), QStringList({"open", "open"}));
    const QSettings kept(QString::fromStdString(home.path("yavlo-window.conf")),
                         QSettings::IniFormat);
    EXPECT_EQ(
        kept.value("recent/files").toStringList(),
        QStringList({QFileInfo(laterPath).absoluteFilePath(), QFileInfo(path).absoluteFilePath()}));
    EXPECT_TRUE(popups.empty());

    // A damaged archive is said once the filing has ended, and left as it is.
    const QString archivePath = archive::Archive::defaultPath();
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(archivePath + end);
    const QByteArray garbage(40000, '\x5a');
    writeBytes(archivePath, garbage);
    start(o);
    EXPECT_EQ(s().record.id, "START1");
    QTRY_COMPARE_WITH_TIMEOUT(popups.size(), std::size_t{1}, 10000);
    EXPECT_TRUE(popups.back().text.contains("damaged")) << popups.back().text.toStdString();
    app.reset();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(readBytes(archivePath), garbage);
}

TEST_F(ArchiveTest, TheArchiveWindowListsFiltersAndOpensRecords) {
    // Three loggers; the warm one crosses the high limit.
    for (const auto& [name, id, first] :
         {std::tuple{"a.txt", "COLD1", 2.0}, std::tuple{"b.txt", "COLD2", 4.0},
          std::tuple{"c.txt", "WARM1", 24.0}})
        ASSERT_TRUE(win().openDataFile(write(name, id, 60, first)));

    ArchiveWindow* w = openArchive();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Records Archive");
    EXPECT_EQ(w->model()->rowCount(), 3);
    EXPECT_EQ(w->loggerField()->accessibleName(), "Identifier");

    struct Filter {
        const char* what;
        std::function<void()> set;
        QStringList loggers;
    };
    const Filter filters[] = {
        {"identifier", [&] { w->loggerField()->setText("COLD2"); }, {"COLD2"}},
        {"alarms", [&] { w->alarmBox()->setChecked(true); }, {"WARM1"}},
        {"words", [&] { w->searchField()->setText("cold"); }, {"COLD1", "COLD2"}},
        {"dates", [&] { w->fromField()->setText("2026-12-15"); }, {}},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.what);
        w->loggerField()->clear();
        w->alarmBox()->setChecked(false);
        w->searchField()->clear();
        w->fromField()->clear();
        f.set();
        w->refresh();
        QStringList loggers;
        for (int row = 0; row < w->model()->rowCount(); ++row)
            loggers << w->model()->record(row).record.logger;
        loggers.sort();
        EXPECT_EQ(loggers, f.loggers);
        EXPECT_EQ(w->model()->total(), f.loggers.size());
    }
    w->fromField()->setText("14.12.2026");
    w->refresh();
    EXPECT_EQ(w->statusText(), "Dates are written YYYY-MM-DD.");

    // Opening a record puts it in the main window.
    w->fromField()->clear();
    w->loggerField()->setText("WARM1");
    w->refresh();
    ASSERT_EQ(w->model()->rowCount(), 1);
    w->view()->selectRow(0);
    w->openSelected();
    EXPECT_EQ(s().record.id, "WARM1");
    EXPECT_EQ(s().record.sampleCount(), 60);
    EXPECT_TRUE(popups.empty()) << popups.front().title.toStdString() << ": "
                                << popups.front().text.toStdString();

    // Exported byte for byte as filed.
    const QString out = QString::fromStdString(docs.path("exported.txt"));
    dialogs.answers = {out};
    w->exportFiles();
    EXPECT_EQ(docs.read("exported.txt"), docs.read("c.txt"));
    EXPECT_TRUE(auditActions().endsWith("export"));
}

// A command sent to a logger is in the trail once the logger took it: as sent, acknowledged.
TEST_F(ArchiveTest, ANewIdentifierIsAuditedAsSentOnceTheLoggerTookIt) {
    app.reset();
    AppOptions o;
    o.demo = true;
    o.demoModel = "K1220";
    o.tickMs = 50;
    start(o);
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    ASSERT_EQ(setup::acceptIdForm(setupContext(s()), "ROOM9", 0, false),
              setup::FormResult::Accepted);
    ASSERT_TRUE(waitFor([&] { return auditActions().contains("set-identifier"); }, 20000));
    archive::Archive a;
    archive::OpenOptions options;
    options.actor = archive::Actor::current(QStringLiteral("test"));
    std::vector<archive::AuditRow> rows;
    ASSERT_TRUE(a.open(options) && a.auditRows({}, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].program, "yavlo");
    EXPECT_TRUE(rows[0].details.contains("ROOM9")) << rows[0].details.toStdString();
    EXPECT_TRUE(rows[0].details.contains("\"acknowledged\":true")) << rows[0].details.toStdString();
}

// A download is in the archive as soon as it ends, before anybody saved it.
TEST_F(ArchiveTest, ADownloadIsFiledAsItEndsBeforeAnySave) {
    app.reset();
    AppOptions o;
    o.demo = true;
    o.demoModel = "K1010";
    o.tickMs = 50;
    o.simArguments = {"--samples", "30", "--pace", "0", "--id", "DEMO9"};
    start(o);
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return s().record.samples.loggedLength == 30 && !s().link.downloading; }, 20000));
    EXPECT_FALSE(s().record.isSaved());
    ArchiveWindow* w = openArchive();
    ASSERT_EQ(w->model()->rowCount(), 1);
    const archive::RecordSummary& r = w->model()->record(0).record;
    EXPECT_EQ(r.logger, "DEMO9");
    EXPECT_EQ(r.samples, 30);
    EXPECT_EQ(r.source.kind, archive::Source::Kind::Download);
    EXPECT_EQ(auditActions(), QStringList({"download"}));
}

TEST_F(ArchiveTest, TheListIsFetchedAsItIsScrolled) {
    for (int i = 0; i < ArchiveModel::kPageRows + 30; ++i) {
        archive::Archive a;
        archive::OpenOptions o;
        o.actor = archive::Actor::current(QStringLiteral("test"));
        ASSERT_TRUE(a.open(o));
        archive::Filing f;
        f.bytes =
            QByteArray::fromStdString(dataFile(1, 'C', ramp(3, i, 0.1), "L" + std::to_string(i)));
        f.source = archive::Source::file(QStringLiteral("/nowhere/%1.txt").arg(i));
        f.dateOrder = 2;
        ASSERT_TRUE(a.file(f).ok());
    }
    ArchiveWindow* w = openArchive();
    EXPECT_EQ(w->model()->total(), ArchiveModel::kPageRows + 30);
    EXPECT_EQ(w->model()->rowCount(), ArchiveModel::kPageRows);
    w->view()->scrollToBottom();
    ASSERT_TRUE(waitFor([&] { return w->model()->rowCount() == ArchiveModel::kPageRows + 30; }));
}

TEST_F(ArchiveTest, TheAuditTrailWindowShowsTheRowsAndChecksTheChain) {
    const QString path = write("cold.txt", "COLD1", 20, 2.0);
    ASSERT_TRUE(win().openDataFile(path));
    win().showAuditTrail();
    AuditTrailWindow* w = win().auditTrailWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Audit Trail");
    ASSERT_EQ(w->model()->rowCount(), 1);
    EXPECT_EQ(w->model()->data(w->model()->index(0, AuditModel::Action), Qt::DisplayRole), "open");
    w->verify();
    EXPECT_TRUE(w->statusText().startsWith("The chain is intact")) << w->statusText().toStdString();
}

// Signed through the signing windows, then opened: valid signatures say who and when; one byte
// changed turns the line red.
TEST_F(ArchiveTest, OneChangedByteShowsTheRedLine) {
    const QString path = write("signed.txt", "COLD1", 20, 2.0);
    ASSERT_TRUE(win().openDataFile(path));
    {
        SigningKeyDialog key(s(), app->ui(), win().archiveTexts(), &win());
        EXPECT_EQ(key.signerField()->accessibleName(), "Signer's name");
        key.signerField()->setText("Ada Quality");
        key.noPassphraseBox()->setChecked(true);
        key.make();
        ASSERT_TRUE(waitFor([&] { return !key.isWorking(); }, 20000));
        EXPECT_EQ(key.result(), QDialog::Accepted) << key.statusText().toStdString();
    }
    for (const char* meaning : {"reviewed", "approved"}) {
        SignDialog sign(
            s(), app->ui(), win().archiveTexts(), win().recordKeeper(),
            [this]() -> FileDialogs* { return &dialogs; }, &win());
        EXPECT_EQ(sign.file(), path);
        sign.meaningField()->setEditText(meaning);
        sign.sign();
        ASSERT_TRUE(waitFor([&] { return !sign.isWorking(); }, 20000));
        EXPECT_EQ(sign.result(), QDialog::Accepted) << sign.statusText().toStdString();
    }
    ASSERT_TRUE(win().openDataFile(path));
    QLabel* line = win().signatureLine();
    EXPECT_TRUE(line->isVisibleTo(&win()));
    const QString text = line->text();
    EXPECT_TRUE(text.startsWith("Signed: ") && text.contains("reviewed by Ada Quality on ") &&
                text.contains(", ") && text.contains("approved by Ada Quality on "))
        << text.toStdString();
    EXPECT_NE(line->palette().color(QPalette::WindowText), QColor(Qt::red));

    QByteArray bytes = QByteArray::fromStdString(docs.read("signed.txt"));
    const qsizetype at = bytes.lastIndexOf("2.");
    ASSERT_GT(at, 0);
    bytes[at] = '3';
    docs.write("signed.txt", bytes.toStdString());
    ASSERT_TRUE(win().openDataFile(path));
    EXPECT_EQ(line->text(), "This file was changed after it was signed");
    EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(auditActions().contains("sign"));
    EXPECT_TRUE(auditActions().contains("verify"));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
