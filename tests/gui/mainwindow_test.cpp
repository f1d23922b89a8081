// The desktop program's windows, offscreen but real: start-up from the settings folder, clearing,
// cursor drags, open and save through the dialogs, the port-settings window, the close box and
// the hidden commands, and the popups holding the link.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include "app/chart/chartwidget.h"
#include "app/windows/portsettingsdialog.h"
#include "appfixture.h"
#include "core/config/localisation.h"
#include "core/link/portsetup.h"
#include "core/linkstate.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "serial/qtserialline.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;
using namespace yavlo::app;
using namespace yavlo::serial;

namespace yavlo::test {
namespace {

using Axis = ChartWidget::Axis;

// Anchors the pattern at both ends, so the whole text must match; a date followed by any further
// characters fails, unlike a bare search.
bool matches(const QString& text, const char* pattern) {
    return QRegularExpression(QString("^") + pattern + "$").match(text).hasMatch();
}

// Looks the key up in the main-window captions and passes the stored text through ui.text, so the
// expected string goes through the same ui conversion as the window's captions. A missing key
// gives a null QString, and a comparison against it then expects an empty caption.
QString caption(Session& s, QtUi& ui, const char* key) {
    const std::string* v = findCaption(s.texts.mainWindow, key);
    return v ? ui.text(*v) : QString();
}

// Objects released with deleteLater are destroyed only when their DeferredDelete events are
// processed. Flushing those events lets the port-settings checks see the window's pointer cleared
// after the dialog goes.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using StartupTest = AppFixture;

// The values checked below are what the default settings() content must yield: Fahrenheit for both
// the setting and the logger, and limits of 25.5 and -3.0 on all three channels.
TEST_F(StartupTest, DefaultsComeFromLocalIniAndTheWindowIsCaptioned) {
    settings();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    startOn(pty);

    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(win().isVisible());
    EXPECT_TRUE(s().link.portOpen);
    EXPECT_EQ(s().setting.unit, 'F');
    EXPECT_EQ(s().logger.unit, 'F');
    // high and low are indexed with std::size_t, hence the cast of the channel counter.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_DOUBLE_EQ(s().setting.high[static_cast<std::size_t>(ch)], 25.5);
        EXPECT_DOUBLE_EQ(s().setting.low[static_cast<std::size_t>(ch)], -3.0);
    }
    // With local.ini present, the date is year-first. The start-up without it expects
    // month-day-year instead.
    EXPECT_TRUE(matches(win().dateText(), "\\d{4}-\\d\\d-\\d\\d"))
        << win().dateText().toStdString();
    EXPECT_TRUE(matches(win().timeText(), "\\d\\d:\\d\\d:\\d\\d"));
    // Button 4 stays disabled until something unlocks it; clearing the data disables it again.
    EXPECT_FALSE(win().commandButton(4)->isEnabled()) << "logger settings locked at start-up";

    QtUi& ui = app->ui();
    EXPECT_EQ(win().windowTitle(), caption(s(), ui, "MainTitle"));
    // The captions Menu1 to Menu9 belong to command buttons 1 to 9 in the same order.
    for (int i = 1; i <= 9; ++i) {
        const std::string key = "Menu" + std::to_string(i);
        EXPECT_EQ(win().commandButton(i)->text(), caption(s(), ui, key.c_str())) << key;
    }
    EXPECT_EQ(win().startButton()->text(), caption(s(), ui, "CMDStart"));
    // Before the first redraw the window readouts name what they will show.
    EXPECT_EQ(win().windowStartText(), "[" + text(s().texts.wDate) + " & " + text(s().texts.wTime));
}

// The first popup is titled with the local.ini path and carries error 601. The loop then counts
// 601 and 610 so that neither error may be reported twice.
TEST_F(StartupTest, WithoutLocalIniTheErrorIsShownOnceAndCelsiusDefaultsApply) {
    settings("");
    PtyPair pty;
    startOn(pty);

    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, QString::fromStdString(home.path("local.ini")));
    EXPECT_EQ(popups[0].text, "ERROR 601: Error reading ini file !");
    int e601 = 0, e610 = 0;
    for (const auto& p : popups) {
        e601 += p.text.startsWith("ERROR 601") ? 1 : 0;
        e610 += p.text == "ERROR 610: Error reading ini file !" ? 1 : 0;
    }
    EXPECT_EQ(e601, 1);
    EXPECT_EQ(e610, 1);

    // Both ini errors still leave the window up, with Celsius and zero limits in place of the
    // file's values.
    EXPECT_TRUE(win().isVisible());
    EXPECT_EQ(s().setting.unit, 'C');
    EXPECT_DOUBLE_EQ(s().setting.high[0], 0.0);
    EXPECT_DOUBLE_EQ(s().setting.low[2], 0.0);
    // Month-day-year without local.ini.
    EXPECT_TRUE(matches(win().dateText(), "\\d\\d-\\d\\d-\\d{4}"))
        << win().dateText().toStdString();
    // Without texts the window keeps its own captions rather than going blank.
    EXPECT_FALSE(win().commandButton(1)->text().isEmpty());
}

// Each case writes the same encoded caption into the title, Menu1, the WARN9 message and the
// Others section, so every section must be decoded with the encoding named on the language file's
// first line.
TEST_F(StartupTest, CaptionsInBig5AndGb2312ShowAsTheirCharacters) {
    struct Case {
        const char* encoding;
        std::string menu1; // "open file" in that encoding
        const char16_t* expected;
    };
    // The Big5 text has "}" as a trail byte: a byte-wise reading would break it.
    const Case cases[] = {
        {"Big5", "\xb6\x7d\xb1\xd2\xc0\xc9\xae\xd7", u"開啟檔案"},
        {"GB2312", "\xb4\xf2\xbf\xaa\xb5\xb5\xb0\xb8", u"打开档案"},
    };
    // Both files are rewritten on each pass, so a case never reads the previous case's encoding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        popups.clear();
        home.write("local.ini", "[General]\r\nLanguage File = Zh.lng\r\n[TableProcess]\r\n"
                                "defaultHigh = 1\r\n");
        home.write("Zh.lng", std::string("; encoding=") + c.encoding +
                                 "\r\n[MainWindow]\r\nMainTitle = Yavlo " + c.menu1 +
                                 "\r\nMenu1 = " + c.menu1 +
                                 "\r\n[Commands]\r\nCMDOk = OK\r\n"
                                 "[Message]\r\nWARN9 = " +
                                 c.menu1 + "\r\n[Others]\r\nFile = " + c.menu1 + "\r\n");
        PtyPair pty;
        startOn(pty);
        // The message after << is built only if the expectation fails, which is when popups is not
        // empty, so popups[0] exists whenever it is read.
        EXPECT_TRUE(popups.empty()) << popups[0].text.toStdString();
        const QString expected = QString::fromUtf16(c.expected);
        EXPECT_EQ(win().commandButton(1)->text(), expected);
        EXPECT_EQ(win().windowTitle(), "Yavlo " + expected);
        // WARN9 is the only message in the file, and ProgramTitle must come back as its decoded
        // text.
        EXPECT_EQ(warn(Warn::ProgramTitle), expected) << "messages decode the same way";
        // Destroying the application lets the next case start one that reads the rewritten files.
        app.reset();
    }
}

// The simulator path points at a file that does not exist. Start-up must therefore report one
// popup, leave the simulator device empty and the port closed, and still show the window.
TEST_F(StartupTest, ADemoWithoutItsSimulatorSaysSoAndScansNothing) {
    settings();
    AppOptions o;
    o.demo = true;
    o.simPath = QString::fromStdString(home.path("no-such-yavlo-sim"));
    EXPECT_TRUE(start(o).simDevice().isEmpty());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups[0].text.contains("could not be started")) << popups[0].text.toStdString();
    EXPECT_FALSE(s().link.portOpen);
    EXPECT_TRUE(win().isVisible());
}

using WindowTest = AppFixture;

TEST_F(WindowTest, ClearingAsksOnlyWhenThereAreData) {
    settings();
    const std::string file = home.write("rec.txt", dataFile(1, 'C', ramp(50)));
    struct Case {
        bool withData;
        bool answer;
        bool questionAsked;
        int lengthAfter;
    };
    // There are three outcomes. Without data, no question is asked and the length stays 0. With
    // data and No, the question is asked and all 50 samples stay. With data and Yes, the data are
    // cleared.
    const Case cases[] = {{false, true, false, 0}, {true, false, true, 50}, {true, true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "data " << c.withData << " answer " << c.answer);
        popups.clear();
        PtyPair pty;
        startOn(pty);
        if (c.withData) {
            ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
        }
        const QString idBefore = win().idText();
        const int tracesBefore = win().chart()->traceCount();
        // answers queues the reply given to the next confirmation popup.
        answers = {c.answer};

        // A click on the title label is what starts clearing.
        QTest::mouseClick(win().titleLabel(), Qt::LeftButton);

        // Only the confirmation is titled with the program title, so this counts whether the
        // question was asked.
        EXPECT_EQ(popupsTitled(warn(Warn::ProgramTitle)), c.questionAsked ? 1 : 0);
        EXPECT_EQ(s().record.samples.loggedLength, c.lengthAfter);
        if (c.lengthAfter == 0) {
            EXPECT_EQ(win().chart()->traceCount(), 0);
            EXPECT_EQ(win().idText(), "ID=");
            EXPECT_TRUE(win().scheduleText().isEmpty());
            EXPECT_FALSE(win().commandButton(4)->isEnabled());
        } else {
            EXPECT_EQ(win().chart()->traceCount(), tracesBefore);
            EXPECT_EQ(win().idText(), idBefore);
        }
        // Each case needs a fresh application; the next startOn builds it.
        app.reset();
    }
}

TEST_F(WindowTest, DraggingACursorAndMovingTheWindowChangeTheReadouts) {
    settings();
    const std::string file = home.write("rec.txt", dataFile(1, 'C', ramp(50)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
    ChartWidget* chart = win().chart();
    ASSERT_EQ(chart->pointCount(), 50);
    // Maps a sample index to a widget pixel on the left axis, keeping only the x coordinate and
    // using the plot's vertical centre. The 20.0 passed as y is discarded.
    auto pixelOf = [&](double x) {
        return QPointF(chart->mapToWidget(Axis::Left, x, 20.0).x(), chart->plotRect().center().y())
            .toPoint();
    };
    // The readout prints the sample number 1-based, right-aligned in five places. A cursor at x 0
    // reads "#    1 T=".
    const int c1 = static_cast<int>(chart->cursorX(0));
    EXPECT_TRUE(win().cursorText(0).startsWith(QString("#%1 T=").arg(c1 + 1, 5)))
        << win().cursorText(0).toStdString();

    // The drag starts on the cursor itself and passes through 25 before ending at 30. The cursor
    // and the stored cursor1X must both follow it to 30.
    QTest::mousePress(chart, Qt::LeftButton, {}, pixelOf(c1));
    QTest::mouseMove(chart, pixelOf(25));
    QTest::mouseMove(chart, pixelOf(30));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, pixelOf(30));

    ASSERT_EQ(chart->cursorX(0), 30.0);
    EXPECT_EQ(s().view.cursor1X, 30);
    const QString r1 = win().cursorText(0);
    // Sample index 30 shows as number 31. Its 23.0, and 24.0 at index 40, fit a ramp rising by 0.1
    // per sample from 20.0.
    EXPECT_TRUE(r1.startsWith("#   31 T= 23.0")) << r1.toStdString();
    EXPECT_TRUE(r1.endsWith("2026-12-14 10:30:00")) << r1.toStdString();
    // The start and end readouts give the times of samples 0 and 49, forty-nine minutes apart: one
    // minute per sample.
    EXPECT_EQ(win().windowStartText(), "[2026-12-14 10:00:00");
    EXPECT_EQ(win().windowEndText(), "2026-12-14 10:49:00]");

    // The same cursor over a window that starts ten samples later denotes sample 41.
    win().startField()->setValue(10);
    EXPECT_EQ(win().windowStartText(), "[2026-12-14 10:10:00");
    EXPECT_TRUE(win().cursorText(0).startsWith("#   41 T= 24.0"))
        << win().cursorText(0).toStdString();
    EXPECT_EQ(chart->pointCount(), 40);

    // A window that ends before the cursor: the cursor keeps its place, its readout is empty
    // (it names no sample), and it comes back when the window reaches it again.
    win().startField()->setValue(30);
    EXPECT_EQ(chart->pointCount(), 20);
    EXPECT_EQ(chart->cursorX(0), 30.0);
    EXPECT_TRUE(win().cursorText(0).isEmpty()) << win().cursorText(0).toStdString();
    win().startField()->setValue(0);
    EXPECT_TRUE(win().cursorText(0).startsWith("#   31 T= 23.0"))
        << win().cursorText(0).toStdString();
}

TEST_F(WindowTest, SaveThenOpenThroughTheDialogs) {
    settings();
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(50)));
    PtyPair pty;
    startOn(pty);
    // This folder is where the open and save dialogs must start.
    const QString dataFolder = QDir::cleanPath(QString::fromStdString(docs.folder()) + "/Yavlo");

    // Open.
    dialogs.answers = {QString::fromStdString(rec)};
    QTest::mouseClick(win().commandButton(1), Qt::LeftButton);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_FALSE(dialogs.calls[0].save);
    EXPECT_EQ(dialogs.calls[0].title, text(s().texts.wRetrieveFile));
    EXPECT_EQ(QDir::cleanPath(dialogs.calls[0].folder), dataFolder);
    EXPECT_EQ(dialogs.calls[0].filter, "ASCII files(*.txt)");
    EXPECT_EQ(s().record.samples.loggedLength, 50);
    EXPECT_EQ(win().chart()->traceCount(), 1);
    EXPECT_TRUE(win().scheduleText().startsWith("File name: "));

    // Save to a new file: no question.
    const QString out = QString::fromStdString(docs.path("out.txt"));
    dialogs.answers = {out};
    QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_TRUE(dialogs.calls[1].save);
    EXPECT_EQ(dialogs.calls[1].title, text(s().texts.wSaveFile));
    // The default name offered for saving comes from the file last opened.
    EXPECT_EQ(dialogs.calls[1].defaultName, "rec.txt") << "an opened file keeps its name";
    EXPECT_TRUE(popups.empty());
    const std::string written = docs.read("out.txt");
    // The saved file must equal dataFileText rendered from the current session.
    EXPECT_EQ(written, dataFileText(s()));
    EXPECT_EQ(win().statusText(), msg(Msg::DataSaved));

    // The same path again: refused, then accepted; cancelled does nothing.
    docs.write("out.txt", "keep me");
    dialogs.answers = {out};
    answers = {false};
    QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::Confirm);
    EXPECT_EQ(popups[0].title, warn(Warn::ProgramTitle));
    EXPECT_EQ(popups[0].text, warn(Warn::TheFile) + " " + out + " " + warn(Warn::AlreadyExists));
    EXPECT_EQ(docs.read("out.txt"), "keep me");
    EXPECT_EQ(win().scheduleText(), out);

    dialogs.answers = {out};
    answers = {true};
    QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
    EXPECT_EQ(docs.read("out.txt"), written);

    // An empty answer stands for a cancelled dialog. The popup count stays at 2: the refused
    // question and the accepted one.
    dialogs.answers = {QString()};
    QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
    EXPECT_EQ(popups.size(), 2u);

    // Clear, then open what was saved.
    answers = {true};
    QTest::mouseClick(win().titleLabel(), Qt::LeftButton);
    ASSERT_EQ(s().record.samples.loggedLength, 0);
    dialogs.answers = {out};
    QTest::mouseClick(win().commandButton(1), Qt::LeftButton);
    EXPECT_EQ(s().record.samples.loggedLength, 50);
    EXPECT_NEAR(s().record.samples.temperature[49], 24.9, 1e-6);
    EXPECT_EQ(win().chart()->traceCount(), 1);
    // The file just opened goes to the front of the recent list as an absolute path.
    EXPECT_EQ(win().recentFiles().value(0), QFileInfo(out).absoluteFilePath());
}

TEST_F(WindowTest, AFileThatCannotBeOpenedChangesNothing) {
    settings();
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(20)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));
    // The popup text is the path, a newline and the system's message for ENOENT. The 20 samples
    // already loaded and their trace stay.
    const QString missing = QString::fromStdString(home.path("missing.txt"));
    dialogs.answers = {missing};
    QTest::mouseClick(win().commandButton(1), Qt::LeftButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "File Open Error! ");
    EXPECT_EQ(popups[0].text, missing + "\n" + std::strerror(ENOENT));
    EXPECT_EQ(s().record.samples.loggedLength, 20);
    EXPECT_EQ(win().chart()->traceCount(), 1);
}

TEST_F(WindowTest, ScalingMenuOnlyForTwoTemperatureModels) {
    settings();
    // The fourth ramp argument gives the file two traces, as the trace count checked below
    // confirms.
    const std::string two = home.write("two.txt", dataFile(9, 'C', ramp(30, 20.0, 0.1, 2)));
    const std::string one = home.write("one.txt", dataFile(1, 'C', ramp(30)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
    QMenu* menu = win().scaleMenu();
    // Returns the checked state of the menu's first three actions, in order.
    auto checks = [&] {
        const auto a = menu->actions();
        return std::vector<bool>{a[0]->isChecked(), a[1]->isChecked(), a[2]->isChecked()};
    };

    ASSERT_TRUE(win().openDataFile(QString::fromStdString(one)));
    // With a single trace, a right click opens no menu.
    QTest::mouseClick(win().chart(), Qt::RightButton);
    EXPECT_FALSE(menu->isVisible());

    ASSERT_TRUE(win().openDataFile(QString::fromStdString(two)));
    EXPECT_EQ(win().chart()->traceCount(), 2);
    // After a two-trace file opens, the third entry is the checked one.
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    QTest::mouseClick(win().chart(), Qt::RightButton);
    EXPECT_TRUE(menu->isVisible());
    menu->actions()[0]->trigger();
    // Triggering an action does not close the popup menu, so it is hidden by hand.
    menu->hide();
    EXPECT_EQ(s().view.leftAxisMode, 0);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    // Choosing the checked entry again leaves it checked.
    menu->actions()[0]->trigger();
    EXPECT_EQ(s().view.leftAxisMode, 0);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    // The third entry stores 255 in leftAxisMode and takes the check back from the first.
    menu->actions()[2]->trigger();
    EXPECT_EQ(s().view.leftAxisMode, 255);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
}

TEST_F(WindowTest, ADroppedFileOpensAndTheChartExports) {
    settings();
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(40)));
    PtyPair pty;
    startOn(pty);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(rec))});
    // The drop carries one local file URL as a copy action.
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // Straight to the window (the application would want a drag in progress first).
    static_cast<QObject&>(win()).event(&drop);
    // The open may finish on a later event, so the check polls until all 40 samples arrive.
    ASSERT_TRUE(waitFor([&] { return s().record.samples.loggedLength == 40; }));
    EXPECT_EQ(win().chart()->traceCount(), 1);

    struct Case {
        const char* name;
        QByteArray magic;
    };
    // The magic values are the standard PNG, XML and PDF file signatures. The answered name is all
    // that changes between cases, so the format follows from the extension.
    const Case cases[] = {{"chart.png", "\x89PNG"}, {"chart.svg", "<?xml"}, {"chart.pdf", "%PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answers = {QString::fromStdString(docs.path(c.name))};
        win().exportChart();
        QFile f(QString::fromStdString(docs.path(c.name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(c.magic.size()) == c.magic);
    }
    EXPECT_TRUE(popups.empty());
}

TEST_F(WindowTest, ChartControlsHintInTheStatusLineWhileFocused) {
    settings();
    PtyPair pty;
    startOn(pty);
    struct Case {
        QWidget* widget;
        Msg hint;
    };
    const Case cases[] = {{win().chart(), Msg::ChartHint},
                          {win().startField(), Msg::StartFieldHint},
                          {win().spanRing(), Msg::SpanHint}};
    // Focus events are sent directly, without moving real focus. Focus-in must put the widget's
    // hint in blue in the status line, and focus-out must empty it.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hint));
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(c.widget, &in);
        EXPECT_EQ(win().statusText(), msg(c.hint));
        EXPECT_EQ(win().statusColour(), QColor(0x00, 0x00, 0xFF));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(c.widget, &out);
        EXPECT_TRUE(win().statusText().isEmpty());
    }
}

TEST(CommandLine, OptionsAndTheOptionalDemoModel) {
    struct Case {
        QStringList args;
        ParseResult result;
        bool demo;
        const char* model;
        const char* port;
        int tickMs;
        const char* file;
    };
    // The tick interval defaults to 1000 ms. It is rejected at 0 or when not a number, as are
    // --demo with --port, two data files and unknown options. --help returns text to show instead
    // of running. After --demo, K1220 and K1220V2.2 are read as the model and a.txt as the data
    // file; "--demo=K113" gives the model inline.
    const Case cases[] = {
        {{"--demo"}, ParseResult::Run, true, "", "", 1000, ""},
        {{"--demo", "K1220"}, ParseResult::Run, true, "K1220", "", 1000, ""},
        {{"--demo", "K1220V2.2", "a.txt"}, ParseResult::Run, true, "K1220V2.2", "", 1000, "a.txt"},
        {{"--demo", "a.txt"}, ParseResult::Run, true, "", "", 1000, "a.txt"},
        {{"--demo=K113", "--tick-ms", "20"}, ParseResult::Run, true, "K113", "", 20, ""},
        {{"--port", "/dev/ttyUSB0", "b.txt"},
         ParseResult::Run,
         false,
         "",
         "/dev/ttyUSB0",
         1000,
         "b.txt"},
        {{"--tick-ms", "0"}, ParseResult::Error, false, "", "", 0, ""},
        {{"--tick-ms", "fast"}, ParseResult::Error, false, "", "", 0, ""},
        {{"--demo", "--port", "/dev/ttyS0"}, ParseResult::Error, false, "", "", 0, ""},
        {{"a.txt", "b.txt"}, ParseResult::Error, false, "", "", 0, ""},
        {{"--bogus"}, ParseResult::Error, false, "", "", 0, ""},
        {{"--help"}, ParseResult::ShowText, false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        AppOptions o;
        QString text;
        // The program name is prepended, as argv would carry it.
        const ParseResult r = parseCommandLine(QStringList{"yavlo"} + c.args, o, text);
        ASSERT_EQ(r, c.result) << text.toStdString();
        // Each outcome other than Run must come with text to show.
        if (r != ParseResult::Run) {
            EXPECT_FALSE(text.isEmpty());
            continue;
        }
        EXPECT_EQ(o.demo, c.demo);
        EXPECT_EQ(o.demoModel, c.model);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.tickMs, c.tickMs);
        EXPECT_EQ(o.dataFile, c.file);
    }
}

// The ring starts with the standard entries plus up to three extras. From the loop's indices, the
// standard list has six entries.
TEST(SpanRing, AdaptsToTheDeviceType) {
    struct Case {
        int deviceType;
        int entriesBefore;
        int entriesAfter;
        int startMax;
    };
    const Case cases[] = {
        {1, 6, 7, 7500},  {1, 9, 7, 7500},  {24, 7, 7, 7500}, {5, 7, 6, 3000}, {15, 9, 6, 3000},
        {3, 6, 9, 15000}, {3, 7, 9, 15000}, {3, 9, 9, 15000}, {2, 9, 9, 0},
    };
    const char* const extras[] = {"8k", "12k", "16k"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.deviceType << " from " << c.entriesBefore);
        QComboBox ring;
        for (int v : kSpanRingStandard) ring.addItem(QString::number(v), v);
        for (int i = 6; i < c.entriesBefore; ++i)
            ring.addItem(extras[i - 6], (i - 6 == 0 ? 8000 : i - 6 == 1 ? 12000 : 16000));
        EXPECT_EQ(adaptSpanRing(ring, c.deviceType), c.startMax);
        ASSERT_EQ(ring.count(), c.entriesAfter);
        for (int i = 6; i < ring.count(); ++i) {
            EXPECT_EQ(ring.itemText(i), extras[i - 6]);
            // Every extra entry left or added must have data equal to its label's number times
            // 1000; "12k" gives 12000.
            EXPECT_EQ(ring.itemData(i).toInt(), QString(extras[i - 6]).chopped(1).toInt() * 1000);
        }
    }
}

TEST_F(WindowTest, CloseResetAndExitSettleYavloIni) {
    settings();
    enum Action { Close, Reset, Exit, CloseWithPortWindow };
    struct Case {
        Action action;
        bool answer;
        const char* title; // of the question; null: no question
        bool quits;
        bool iniKept;
        int baudAfter;
    };
    // Close with Yes quits and removes Yavlo.ini, and with No quits and keeps it. Reset quits and
    // removes it only after Yes, and stays open after No. Exit asks nothing and keeps it. Closing
    // with the port window open keeps the 19200 edited there.
    const Case cases[] = {
        {Close, true, "WARN30", true, false, 0},
        {Close, false, "WARN30", true, true, 4800},
        {Reset, true, "Reset", true, false, 0},
        {Reset, false, "Reset", false, true, 4800}, // only Yes resets and quits
        {Exit, true, nullptr, true, true, 4800},
        {CloseWithPortWindow, false, "WARN30", true, true, 19200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " answer " << c.answer);
        // Each case starts from a Yavlo.ini with port 3 at 4800 baud.
        PortSettings saved;
        saved.portNo = 3;
        saved.baudRate = 4800;
        ASSERT_TRUE(savePortSettings(home.path("Yavlo.ini"), saved));
        popups.clear();
        quitRequests = 0;
        answers = {c.answer};
        PtyPair pty;
        startOn(pty);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));

        switch (c.action) {
        case Close:
            win().close();
            break;
        case Reset:
            // A right double-click on the time field is the hidden reset.
            QTest::mouseDClick(win().timeField(), Qt::RightButton);
            break;
        case Exit:
            QTest::mouseClick(win().exitButton(), Qt::LeftButton);
            break;
        case CloseWithPortWindow:
            QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
            ASSERT_NE(win().portSettingsDialog(), nullptr);
            win().portSettingsDialog()->baudField()->setCurrentText("19200");
            win().close();
            break;
        }

        // The fixture counts quit requests, so a quit shows as a hidden window rather than an
        // ended process.
        EXPECT_EQ(quitRequests, c.quits ? 1 : 0);
        EXPECT_EQ(win().isVisible(), !c.quits);
        if (c.title) {
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0].kind, PopupKind::Confirm);
            if (std::string(c.title) == "WARN30") {
                EXPECT_EQ(popups[0].title, warn(Warn::ExitTitle));
                EXPECT_EQ(popups[0].text, warn(Warn::ForgetPortSettings));
            } else {
                EXPECT_EQ(popups[0].title, "Reset");
                EXPECT_EQ(popups[0].text, "Software reset ? ");
            }
        } else {
            EXPECT_TRUE(popups.empty());
        }
        PortSettings after;
        // loadPortSettings fails once the file is gone, which is how a removed ini shows.
        EXPECT_EQ(loadPortSettings(home.path("Yavlo.ini"), after), c.iniKept);
        if (c.iniKept) {
            EXPECT_EQ(after.baudRate, c.baudAfter);
        }
        app.reset();
    }
}

TEST_F(WindowTest, VersionOnARightDoubleClickOfTheDate) {
    settings();
    PtyPair pty;
    startOn(pty);
    // Only the right button's double-click shows the version; the left one must show nothing.
    QTest::mouseDClick(win().dateField(), Qt::LeftButton);
    EXPECT_TRUE(popups.empty());
    QTest::mouseDClick(win().dateField(), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::Message);
    EXPECT_EQ(popups[0].title, "MiniVersion");
    EXPECT_EQ(popups[0].text, "Version 3.5.28");
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(WindowTest, APopupHoldsTicksAndSerialCallbacksUntilItCloses) {
    settings();
    PtyPair pty;
    // The 5 is the tick period in milliseconds, which makes runFor(100) twenty ticks' worth.
    startOn(pty, 5);
    ASSERT_TRUE(waitFor([&] { return s().link.ticks > 2; }));
    const int port = s().port.portNo;
    // The starting values differ, so if the popup hook never runs, ticksIn and ticksOut stay
    // unequal and the expectation fails.
    int ticksIn = -1, ticksOut = -2, queuedIn = -1;
    bool suspended = false;
    // duringPopup runs while the version popup is open. It sends a line on the link, waits for it
    // to reach the input queue, and lets the event loop run for 100 ms.
    duringPopup = [&] {
        ticksIn = s().link.ticks;
        suspended = app->serial().callbacksSuspended();
        pty.send("i YS000077 K113\r");
        waitFor([&] { return app->serial().GetInQLen(port) > 0; }, 2000);
        runFor(100); // twenty ticks' worth
        queuedIn = app->serial().GetInQLen(port);
        ticksOut = s().link.ticks;
    };
    QTest::mouseDClick(win().dateField(), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(suspended);
    EXPECT_EQ(ticksIn, ticksOut) << "no tick ran while the popup was open";
    EXPECT_GT(queuedIn, 0) << "the line waited in the queue";
    // Once the popup closes, serial callbacks resume, the queued line is read, and the tick count
    // moves again.
    EXPECT_FALSE(app->serial().callbacksSuspended());
    // Afterwards the held line is read and the ticks go on.
    EXPECT_TRUE(waitFor([&] { return app->serial().GetInQLen(port) == 0; }));
    EXPECT_TRUE(waitFor([&] { return s().link.ticks != ticksOut; }));
}

using PortSettingsTest = AppFixture;

TEST_F(PortSettingsTest, OkWithAnUnavailableDeviceReportsAndStaysOpen) {
    settings();
    PtyPair pty;
    startOn(pty);
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    PortSettingsDialog* dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Port Settings");
    // The window opens on port 1 with the device field showing the pseudo-terminal in use.
    EXPECT_EQ(dialog->portField()->value(), 1);
    EXPECT_EQ(dialog->deviceField()->text(), pty.slave());

    // A missing device makes OK report PortUnavailable. Even after deferred deletes are flushed,
    // the dialog is still the same object and still shown. The link stays closed and the port
    // number is unchanged.
    dialog->deviceField()->setText("/nonexistent/ttyYAVLO");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::PortUnavailable));
    EXPECT_FALSE(popups[0].text.isEmpty());
    deleteDeferred();
    ASSERT_EQ(win().portSettingsDialog(), dialog) << "the window stays for another try";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(s().link.portOpen) << "the old port stays closed";
    EXPECT_EQ(s().port.portNo, 1);

    // Another device that exists: applied, the window goes, the link starts over.
    PtyPair other;
    dialog->deviceField()->setText(other.slave());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    deleteDeferred();
    EXPECT_EQ(win().portSettingsDialog(), nullptr);
    EXPECT_TRUE(s().link.portOpen);
    EXPECT_EQ(win().statusText(), "COM1 " + msg(Msg::PortOpened));
    EXPECT_EQ(win().idText(), "ID=");
    PortSettings saved;
    ASSERT_TRUE(loadPortSettings(home.path("Yavlo.ini"), saved));
    EXPECT_EQ(saved.devices[0], other.slavePath());
}

TEST_F(PortSettingsTest, CloseBoxKeepsTheValuesWithoutApplyingCancelForgetsThem) {
    settings();
    PtyPair pty;
    startOn(pty);
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    PortSettingsDialog* dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->baudField()->setCurrentText("19200");
    // Cancel drops the edited 19200 and writes no Yavlo.ini.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    deleteDeferred();
    EXPECT_EQ(win().portSettingsDialog(), nullptr);
    PortSettings saved;
    EXPECT_FALSE(loadPortSettings(home.path("Yavlo.ini"), saved)) << "Cancel saves nothing";

    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->baudField()->setCurrentText("19200");
    dialog->parityField()->setCurrentIndex(2);
    // The close box saves the edited baud and parity to Yavlo.ini without applying them. The open
    // port stays at 9600.
    dialog->close();
    deleteDeferred();
    EXPECT_EQ(win().portSettingsDialog(), nullptr);
    ASSERT_TRUE(loadPortSettings(home.path("Yavlo.ini"), saved));
    EXPECT_EQ(saved.baudRate, 19200);
    EXPECT_EQ(saved.parity, 2);
    EXPECT_EQ(s().port.baudRate, 9600) << "not applied to the open port";
    EXPECT_TRUE(s().link.portOpen);

    // The next opening shows what was kept.
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    ASSERT_NE(win().portSettingsDialog(), nullptr);
    EXPECT_EQ(win().portSettingsDialog()->baudField()->currentText(), "19200");
}

TEST_F(PortSettingsTest, SearchSavesWhatTheWindowShows) {
    settings();
    PtyPair pty;
    startOn(pty);
    // The no-op hook skips the scan's pauses.
    app->ui().waitHook = [](double) {}; // the scan's pauses
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    PortSettingsDialog* dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->baudField()->setCurrentText("19200");
    dialog->parityField()->setCurrentIndex(2);
    // The search writes the baud and parity shown in the window, not those in force. The port
    // field then shows the port found, and nothing reaches the open port before OK.
    QTest::mouseClick(dialog->autoButton(), Qt::LeftButton);
    PortSettings saved;
    ASSERT_TRUE(loadPortSettings(home.path("Yavlo.ini"), saved));
    EXPECT_EQ(saved.baudRate, 19200) << "the edited value, not the one in force";
    EXPECT_EQ(saved.parity, 2);
    EXPECT_EQ(saved.portNo, dialog->portField()->value()) << "the window shows the port found";
    EXPECT_EQ(dialog->baudField()->currentText(), "19200");
    EXPECT_EQ(s().port.baudRate, 9600) << "nothing applied before OK";
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // The Qt platform is chosen when QApplication is built, so offscreen has to be set first. A
    // platform already set in the environment is left as it is.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
