// What users of desktop tools expect of the main window: access keys and shortcuts, commands
// that say why they are dimmed, questions that default to the safe answer, a title that names
// the record, Qt's own texts in the user's language, the data folder, zooming and panning the
// chart, exports that say what they show, and help without a help file.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QWheelEvent>

#include "app/chart/chartwidget.h"
#include "app/translations.h"
#include "app/windows/helpwindow.h"
#include "appfixture.h"
#include "core/config/localisation.h"
#include "core/linkstate.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

using Axis = ChartWidget::Axis;
using UsabilityTest = AppFixture;

// Looks the key up in the main window's caption table and converts it through the UI's text
// function; an unknown key yields an empty QString. QString::contains with an empty string is
// true, which is why the TipLocked check asserts the caption is non-empty before relying on it.
QString mainCaption(Session& s, QtUi& ui, const char* key) {
    const std::string* v = config::findCaption(s.texts.mainWindow, key);
    return v ? ui.text(*v) : QString();
}

// Each menu bar entry needs an access key that no other bar entry shares. Each non-separator entry
// inside a menu needs one unique within that menu. The test then checks that F5 and Esc drive a
// download and that the dimmed buttons say why.
TEST_F(UsabilityTest, MenusHaveAccessKeysAndDownloadsHaveShortcuts) {
    settings();
    PtyPair pty;
    startOn(pty);
    win().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));

    QList<QKeySequence> barKeys;
    for (QAction* a : win().menuBar()->actions()) {
        // QKeySequence::mnemonic turns the letter after '&' in the text into Alt+letter, or gives
        // an empty sequence when the text has no marker.
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
        EXPECT_FALSE(barKeys.contains(key)) << a->text().toStdString();
        barKeys << key;
        // This list is rebuilt for every menu, so two different menus may reuse the same letter;
        // only clashes within one menu fail.
        QList<QKeySequence> entryKeys;
        for (QAction* e : a->menu()->actions()) {
            if (e->isSeparator()) continue;
            const QKeySequence k = QKeySequence::mnemonic(e->text());
            EXPECT_FALSE(k.isEmpty() || entryKeys.contains(k)) << e->text().toStdString();
            entryKeys << k;
        }
    }
    ASSERT_FALSE(barKeys.isEmpty());
    // Each bar key was already checked, so this only pins the first menu's letter.
    EXPECT_EQ(barKeys.first(), QKeySequence(Qt::ALT | Qt::Key_F)) << "Alt+F opens File";

    // F5 starts, Esc stops; Start and Get ID wait while a download runs, and say why.
    EXPECT_TRUE(win().startButton()->isEnabled());
    EXPECT_FALSE(win().endButton()->isEnabled());
    // The key goes to the main window, which starts a download over the pty and sets
    // s().link.downloading. From then on Start, its menu action and Get ID stay disabled, and
    // Start's tooltip carries the TipDownloading caption.
    QTest::keyClick(&win(), Qt::Key_F5);
    EXPECT_TRUE(s().link.downloading);
    EXPECT_FALSE(win().startButton()->isEnabled());
    EXPECT_FALSE(win().startAction()->isEnabled());
    EXPECT_FALSE(win().getIdButton()->isEnabled());
    EXPECT_TRUE(
        win().startButton()->toolTip().contains(mainCaption(s(), app->ui(), "TipDownloading")))
        << win().startButton()->toolTip().toStdString();
    EXPECT_TRUE(win().endButton()->isEnabled());
    // Esc only requests a stop: stopping is set while End is disabled at once, so a second Esc
    // cannot send another request. Its tooltip then names TipNoDownload.
    QTest::keyClick(&win(), Qt::Key_Escape);
    EXPECT_TRUE(s().link.stopping);
    EXPECT_FALSE(win().endButton()->isEnabled()) << "already stopping";
    EXPECT_TRUE(
        win().endButton()->toolTip().contains(mainCaption(s(), app->ui(), "TipNoDownload")));
}

TEST_F(UsabilityTest, EveryButtonHasATooltipAndADimmedOneSaysWhy) {
    settings();
    PtyPair pty;
    startOn(pty);
    // Hidden buttons are skipped; each visible one must have some tooltip.
    for (QPushButton* b : win().findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    }
    // Command button 4 starts disabled in this setup, and its tooltip appends the TipLocked
    // reason.
    QPushButton* logger = win().commandButton(4);
    ASSERT_FALSE(logger->isEnabled());
    const QString why = mainCaption(s(), app->ui(), "TipLocked");
    ASSERT_FALSE(why.isEmpty());
    EXPECT_TRUE(logger->toolTip().contains(why)) << logger->toolTip().toStdString();
    // Whoever enables the button, the reason goes.
    logger->setEnabled(true);
    EXPECT_FALSE(logger->toolTip().contains(why));
    // The Open shortcut is compared in the platform's native text, so the check holds on any
    // desktop.
    EXPECT_TRUE(win().commandButton(1)->toolTip().contains(
        QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
}

TEST_F(UsabilityTest, TabLeavesTheChartAfterTheSecondCursor) {
    settings();
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(50)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));
    win().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
    ChartWidget* chart = win().chart();

    // Entering with TabFocusReason puts the chart on its first cursor (index 0). The first Tab
    // moves to cursor 2; only the second Tab passes the focus on.
    chart->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(chart->hasFocus());
    EXPECT_EQ(chart->activeCursor(), 0);
    QTest::keyClick(chart, Qt::Key_Tab);
    EXPECT_TRUE(chart->hasFocus());
    EXPECT_EQ(chart->activeCursor(), 1);
    QTest::keyClick(chart, Qt::Key_Tab);
    EXPECT_FALSE(chart->hasFocus()) << "the chart let the focus go";

    // Shift+Tab comes back in at cursor 2 and leaves after cursor 1.
    chart->setFocus(Qt::BacktabFocusReason);
    // Entering with BacktabFocusReason starts at the last cursor (index 1), so Shift+Tab walks the
    // cursors in reverse before leaving.
    EXPECT_EQ(chart->activeCursor(), 1);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, and the test sends it the same
    // way.
    QTest::keyClick(chart, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(chart->hasFocus());
    EXPECT_EQ(chart->activeCursor(), 0);
    QTest::keyClick(chart, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(chart->hasFocus());
}

TEST_F(UsabilityTest, QuestionsDefaultToTheSafeAnswer) {
    settings();
    PtyPair pty;
    startOn(pty);
    // Clearing both hooks makes confirmBox and saveQuestion show real QMessageBox dialogs instead
    // of the fixture's canned answers.
    app->ui().popupHook = nullptr;
    app->ui().saveQuestionHook = nullptr;
    struct Seen {
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    } seen;
    // Presses Enter on the real box: whatever it defaults to is the answer.
    auto pressEnter = [&] {
        // A zero-delay timer fires only once the next modal box is running its own event loop.
        // pressEnter must therefore be armed just before each question, and it acts on whatever
        // box is active at that moment.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // This records the button that Return will trigger, so the test can check the default
            // as well as the returned answer.
            seen.defaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
    };
    pressEnter();
    // Return picks the default, so a false result shows that confirmBox defaults to No.
    // saveQuestion must likewise land on Cancel.
    EXPECT_FALSE(app->ui().confirmBox("Yavlo", "Replace the file?"));
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);
    pressEnter();
    EXPECT_EQ(app->ui().saveQuestion("Exit", "Save?"), SaveChoice::Cancel);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Cancel);
}

TEST_F(UsabilityTest, TheTitleNamesTheFileAndALongNameIsElidedInTheMiddle) {
    settings();
    // A 120-character folder name makes the full path too long for the schedule field, which
    // forces the middle elision.
    const std::string folder = std::string(120, 'd');
    std::filesystem::create_directories(docs.path(folder));
    const std::string rec =
        docs.write(folder + "/the-record-of-the-cold-room.txt", dataFile(1, 'C', ramp(20)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));
    // The call is made only for its side effect of refreshing the title; the returned text is
    // ignored.
    win().statusText(); // brings the title up to date
    // Qt shows "[*]" as an asterisk only while windowModified is set. A freshly opened file must
    // not be marked modified.
    EXPECT_EQ(win().windowTitle(),
              "the-record-of-the-cold-room.txt[*] - " + mainCaption(s(), app->ui(), "MainTitle"));
    EXPECT_FALSE(win().isWindowModified());

    // The whole path is kept; the field shows its start and its end.
    EXPECT_TRUE(win().scheduleText().endsWith(QString::fromStdString(rec)))
        << win().scheduleText().toStdString();
    const QString shown = win().scheduleShownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("cold-room.txt")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(win().scheduleText().left(12))) << shown.toStdString();
    auto* field = win().findChild<QLineEdit*>("scheduleLine");
    ASSERT_NE(field, nullptr);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width());
    EXPECT_EQ(field->toolTip(), win().scheduleText());
}

TEST_F(UsabilityTest, QtsOwnTextsFollowTheLanguageFile) {
    // local.ini selects the German language file. While the program runs, Qt's own button texts
    // must follow it.
    home.write("local.ini", "[General]\r\nLanguage File = Deutsch.lng\r\n[TableProcess]\r\n"
                            "defaultHigh = 1\r\n");
    home.write("Deutsch.lng", readSourceFile("lang/Deutsch.lng"));
    auto yesText = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes);
        return box.button(QMessageBox::Yes)->text();
    };
    // The English text is taken before any program starts, so it is Qt's untranslated default.
    const QString english = yesText();
    {
        PtyPair pty;
        startOn(pty);
        EXPECT_EQ(yesText(), "&Ja");
        // The app is reset inside the block so the pty still exists while the program shuts down.
        // After that, Qt's texts must be English again.
        app.reset();
    }
    EXPECT_EQ(yesText(), english) << "the catalogue goes with the program";

    // Where a language file names no locale, its encoding or its name tells.
    struct Case {
        const char* locale;   // the Locale key, or empty
        const char* encoding; // of the file
        const char* file;
        const char* expected;
    };
    // A Locale key wins whenever present, even in Deutsch.lng. Without one, Big5 gives zh_TW and
    // GB2312 gives zh_CN; failing both, the file name decides, as deutsch2.lng gives de. With none
    // of these the result is empty.
    const Case cases[] = {{"fr", "UTF-8", "Deutsch.lng", "fr"},
                          {"", "Big5", "Mine.lng", "zh_TW"},
                          {"", "GB2312", "Mine.lng", "zh_CN"},
                          {"", "UTF-8", "deutsch2.lng", "de"},
                          {"", "UTF-8", "Mine.lng", ""}};
    for (const Case& c : cases) {
        config::Texts t;
        t.encoding = c.encoding;
        // The Locale entry is added only when the case gives one.
        if (*c.locale) t.mainWindow.emplace_back("Locale", c.locale);
        EXPECT_EQ(qtLocaleOf(t, c.file), c.expected) << c.file << " " << c.encoding;
    }
}

TEST_F(UsabilityTest, TheDataFolderIsCreatedWithItsParents) {
    settings();
    // A new account: not even the documents folder exists yet.
    const QString documents = QString::fromStdString(docs.path("new-user/Documents"));
    // The documents folder is pointed at a path whose parents do not exist yet. Opening the file
    // dialog must create documents/Yavlo and open the dialog there.
    qputenv("XDG_DOCUMENTS_DIR", documents.toLocal8Bit());
    PtyPair pty;
    startOn(pty);
    dialogs.answers = {QString()};
    QTest::mouseClick(win().commandButton(1), Qt::LeftButton);
    // The dialog double records every call with its starting folder, so exactly one call means one
    // dialog was shown.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(QDir::cleanPath(dialogs.calls[0].folder), documents + "/Yavlo");
    EXPECT_TRUE(QFileInfo(documents + "/Yavlo").isDir());
}

class ChartViewTest : public AppFixture {
protected:
    void openRecord(int samples, int deviceType = 1) {
        settings();
        const std::string rec = home.write("rec.txt", dataFile(deviceType, 'C', ramp(samples)));
        startOn(pty);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
        ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));
    }
    // span() reads the item data of the span list's current entry, and first() reads the start
    // field.
    int span() const { return app->window().spanRing()->currentData().toInt(); }
    int first() const { return app->window().startField()->value(); }
    void wheel(const QPointF& at, int notches) {
        // Qt's wheel convention is 120 units of angle delta per notch. Positive values zoom in
        // here, and the event goes straight to the chart without the window system.
        QWheelEvent e(at, win().chart()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(win().chart(), &e);
    }
    PtyPair pty;
};

TEST_F(ChartViewTest, TheSpanListEndsWithTheWholeRecord) {
    // Device type 3 gives ten span entries ending with All. Choosing All resets the start to 0 and
    // plots all 12000 samples, while chartGain takes the model's 16000.
    openRecord(12000, 3); // a model of 16000 samples
    QComboBox* ring = win().spanRing();
    ASSERT_EQ(ring->count(), 10) << "six entries, 8k, 12k, 16k and All";
    EXPECT_EQ(ring->itemText(9), mainCaption(s(), app->ui(), "SWRangeAll"));
    win().startField()->setValue(3000);
    ring->setCurrentIndex(9);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(win().chart()->pointCount(), 12000);
    EXPECT_EQ(s().view.chartGain, 16000);
    // A model whose list ends at 8k keeps All last.
    const std::string other = home.write("k.txt", dataFile(1, 'C', ramp(100)));
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(other)));
    EXPECT_EQ(ring->count(), 8);
    EXPECT_EQ(ring->itemData(7).toInt(), kWholeRecordSpan);
    EXPECT_EQ(ring->currentIndex(), 7) << "still the whole record";
    EXPECT_EQ(win().chart()->pointCount(), 100);
}

TEST_F(ChartViewTest, TheWheelZoomsAroundThePointer) {
    openRecord(3000);
    ChartWidget* chart = win().chart();
    ASSERT_EQ(span(), 1000);
    win().startField()->setValue(1000);
    const QRectF plot = chart->plotRect();
    // The pointer three quarters across the plot: over sample 1000 + 749.
    const QPointF at(plot.left() + plot.width() * 0.75, plot.center().y());
    // Worked: with 1000 points from 1000, the pointer at 0.75 lies over 1000 + 0.75 × 999 =
    // 1749.25. Zooming to 500 keeps that sample at the same fraction, so the start becomes 1749.25
    // − 0.75 × 499 = 1375, give or take one.
    const double anchor = 1000 + 0.75 * 999;

    wheel(at, 1); // in
    EXPECT_EQ(span(), 500);
    EXPECT_NEAR(first(), anchor - 0.75 * 499, 1.0);
    // The sample that was under the pointer still is.
    EXPECT_NEAR(chart->mapToWidget(Axis::Left, anchor - first(), 0).x(), at.x(), 2.0);

    // Out near the end: the window stays inside the record.
    win().spanRing()->setCurrentIndex(3);
    // From a start of 2000, doubling the span to 2000 would run past the 3000-sample record. The
    // start is therefore pulled back to 3000 − 2000 = 1000.
    win().startField()->setValue(2000);
    wheel(at, -1);
    EXPECT_EQ(span(), 2000);
    EXPECT_EQ(first(), 1000) << "3000 samples, 2000 shown";
    // Ten notches at once go straight to the whole record, and a further notch out leaves it
    // there.
    wheel(at, -10); // many notches at once
    EXPECT_EQ(span(), kWholeRecordSpan);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(chart->pointCount(), 3000);
    wheel(at, -1);
    EXPECT_EQ(span(), kWholeRecordSpan) << "nothing beyond the whole record";
}

TEST_F(ChartViewTest, AMiddleOrShiftDragPansTheWindow) {
    openRecord(3000);
    ChartWidget* chart = win().chart();
    win().startField()->setValue(1000);
    const int cursor = s().view.cursor1X;
    const QRectF plot = chart->plotRect();
    // 1000 shown samples span 999 intervals across the plot. A drag of dx pixels moves the start
    // by −dx / pixelsPerPoint, so −200 pixels brings later samples in.
    const double pixelsPerPoint = plot.width() / 999.0;
    const QPoint from = plot.center().toPoint();
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int dx;
    };
    // Dragging to the left brings later samples in.
    for (const Case& c :
         {Case{Qt::MiddleButton, {}, -200}, Case{Qt::LeftButton, Qt::ShiftModifier, 100}}) {
        SCOPED_TRACE(c.button);
        const int before = first();
        QTest::mousePress(chart, c.button, c.modifiers, from);
        // The small vertical offsets show that only horizontal motion pans.
        QTest::mouseMove(chart, from + QPoint(c.dx / 2, 3));
        QTest::mouseMove(chart, from + QPoint(c.dx, 5));
        QTest::mouseRelease(chart, c.button, c.modifiers, from + QPoint(c.dx, 5));
        EXPECT_NEAR(first(), before - c.dx / pixelsPerPoint, 1.0);
        EXPECT_EQ(span(), 1000);
        // Panning moves the window, not the samples under the cursors, so cursor1X keeps its
        // value.
        EXPECT_EQ(s().view.cursor1X, cursor) << "a pan is not a cursor drag";
    }
    // Never past the record's ends.
    QTest::mousePress(chart, Qt::MiddleButton, {}, from);
    QTest::mouseMove(chart, from + QPoint(-100000, 0));
    QTest::mouseRelease(chart, Qt::MiddleButton, {}, from + QPoint(-100000, 0));
    EXPECT_EQ(first(), 2000);
    QTest::mousePress(chart, Qt::MiddleButton, {}, from);
    QTest::mouseMove(chart, from + QPoint(100000, 0));
    QTest::mouseRelease(chart, Qt::MiddleButton, {}, from + QPoint(100000, 0));
    EXPECT_EQ(first(), 0);
}

TEST_F(ChartViewTest, ExportsSayWhatTheyShowAndPngHasTwiceThePixels) {
    openRecord(40);
    const QSize chartSize = win().chart()->size();
    dialogs.answers = {QString::fromStdString(docs.path("chart.svg"))};
    win().exportChart();
    const std::string svg = docs.read("chart.svg");
    // The SVG must name the file and the first and last sample times. With 40 samples a minute
    // apart, these are 10:00 and 10:39.
    for (const char* part : {"rec.txt", "2026-12-14 10:00:00", "2026-12-14 10:39:00"})
        EXPECT_NE(svg.find(part), std::string::npos) << part;

    dialogs.answers = {QString::fromStdString(docs.path("chart.png"))};
    win().exportChart();
    const QImage png(QString::fromStdString(docs.path("chart.png")));
    // The PNG is rendered at twice the widget's size, and neither export may raise a popup.
    EXPECT_EQ(png.size(), chartSize * 2);
    EXPECT_TRUE(popups.empty());
}

TEST_F(UsabilityTest, HelpWithoutAHelpFileShowsTheReadmesUserSection) {
    settings();
    TempDir program("yavlo-program");
    // The user section runs from "## The desktop program" up to the next "## " heading. Text
    // before and after it must not appear, and the bold markup renders as plain words.
    program.write("README.md", "# Yavlo\n\nFor developers.\n\n## The desktop program\n\n"
                               "Start **downloads** the record.\n\n## The programs\n\n"
                               "Not for users.\n");
    PtyPair pty;
    AppOptions o;
    o.port = pty.slave();
    o.programDir = QString::fromStdString(program.folder());
    // start(o) is used instead of startOn so that the program folder can be set.
    start(o);
    QTest::mouseClick(win().commandButton(9), Qt::LeftButton);
    ASSERT_NE(win().helpWindow(), nullptr);
    EXPECT_TRUE(win().helpWindow()->isVisible());
    auto* browser = win().helpWindow()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    const QString shown = browser->toPlainText();
    EXPECT_TRUE(shown.contains("Start downloads the record.")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Not for users."));
    EXPECT_FALSE(shown.contains("For developers."));
    EXPECT_EQ(win().helpWindow()->windowTitle(), win().commandButton(9)->text());
    // The first program is shut down before the second start. o is reused with only its folder
    // changed, so both starts share the same port.
    app.reset();

    // Nothing beside the program: the status line says so.
    TempDir empty("yavlo-empty");
    o.programDir = QString::fromStdString(empty.folder());
    start(o);
    QTest::mouseClick(win().commandButton(9), Qt::LeftButton);
    // Without a README, no help window is created and the status line shows the NoHelp warning
    // instead.
    EXPECT_EQ(win().helpWindow(), nullptr);
    EXPECT_EQ(win().statusText(), warn(Warn::NoHelp));
}

TEST(UserGuide, TheUserSectionOfTheShippedReadme) {
    const QString readme = QString::fromStdString(readSourceFile("README.md"));
    // The section taken from the shipped README must be a single level-two section that explains
    // the shortcuts. Text without any headings comes back whole.
    const QString section = userSection(readme);
    EXPECT_TRUE(section.startsWith("## The desktop program"));
    EXPECT_FALSE(section.contains("\n## "));
    EXPECT_TRUE(section.contains("F5")) << "the shortcuts are explained";
    EXPECT_EQ(userSection("no headings here"), "no headings here");
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // The offscreen platform is used unless one is already set. QApplication is created before the
    // tests run so every test shares one application object.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
