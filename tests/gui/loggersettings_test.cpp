// The logger-setting and calibration windows against the simulated logger on a pseudo-terminal
// (with a fast tick): the lists each model gets, the refusals, the commands each OK puts on the
// line (as the simulator logs them), the live clock, the identifier and sleep mode, calibration
// read / write / read-back, and the presets.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <sstream>

#include "app/windows/calibrationdialogs.h"
#include "app/windows/loggersettingsdialog.h"
#include "appfixture.h"
#include "core/clock.h"
#include "core/linkstate.h"
#include "core/setup/presets.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

// Collects every entry text in order, so a whole list can be compared against the expected one in
// one step.
QStringList itemsOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Reads the Base palette colour. The window paints a field yellow while its typed value is unsent
// and white again once it is accepted or cancelled.
QColor baseOf(const QLineEdit* field) {
    return field->palette().color(QPalette::Base);
}

const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

class LoggerSettingsTest : public AppFixture {
protected:
    // The demo's simulator of `model`, logging every command it receives.
    Application& startSim(const QString& model, QStringList simArgs = {}) {
        // The simulator logs each command it receives to sim.log in the test home. Extra arguments
        // follow the log option.
        AppOptions o;
        o.demo = true;
        o.demoModel = model;
        o.tickMs = 50;
        o.simArguments =
            QStringList{"--log", QString::fromStdString(home.path("sim.log"))} + simArgs;
        return start(o);
    }

    // Opens the window once the logger's settings are unlocked.
    LoggerSettingsDialog& open() {
        // Command button 4 becomes enabled only once the logger reports unlocked settings. Only
        // then does the click open the dialog held by the main window.
        EXPECT_TRUE(waitFor([&] { return win().commandButton(4)->isEnabled(); }, 10000));
        QTest::mouseClick(win().commandButton(4), Qt::LeftButton);
        LoggerSettingsDialog* d = win().loggerSettingsDialog();
        EXPECT_TRUE(d && d->isVisible());
        return *d;
    }

    // The commands the simulator received, one per line, without the identification.
    std::vector<std::string> commands() const {
        // The whole log is reread on every call. I, M and t are dropped because the application
        // sends them on its own while polling, so tests count only what the windows send.
        std::vector<std::string> out;
        std::istringstream in(home.read("sim.log"));
        std::string line;
        while (std::getline(in, line))
            if (line != "I" && line != "M" && line != "t") out.push_back(line);
        return out;
    }
    bool waitForCommands(std::size_t n, int timeoutMs = 10000) {
        // Polls by rereading the log until at least n commands have been logged or the timeout
        // passes.
        return waitFor([&] { return commands().size() >= n; }, timeoutMs);
    }
    // A while of ticks in which a command would have gone out.
    void idleTicks() { runFor(600); }

    static void type(QLineEdit* field, const QString& text) {
        // Selecting everything first makes the keystrokes replace the field's text rather than add
        // to it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(LoggerSettingsTest, ListsFollowTheModel) {
    settings();
    struct Case {
        const char* model;
        QStringList samples;
        int startModes;
        int channels;
        bool channelList, calibration;
        int units;
    };
    // The memory sizes count values; each entry says what they are in samples.
    const QStringList twoChannels = {
        "16000 values = 8000 samples of 2 channels", "12000 values = 6000 samples of 2 channels",
        "8000 values = 4000 samples of 2 channels",  "4000 values = 2000 samples of 2 channels",
        "2000 values = 1000 samples of 2 channels",  "1000 values = 500 samples of 2 channels"};
    // K1010 has one channel and four plain sizes. K1200 gets only the last four two-channel sizes
    // (twoChannels.mid(2)). Only K1200 and K1310 enable the alarm channel list and the calibration
    // button.
    const Case cases[] = {
        {"K1010",
         {"8000 samples", "4000 samples", "2000 samples", "1000 samples"},
         3,
         1,
         false,
         false,
         2},
        {"K104", twoChannels, 3, 2, false, false, 4},
        {"K1200", twoChannels.mid(2), 5, 2, true, true, 2},
        {"K1310", twoChannels, 5, 2, true, true, 2},
    };
    // Each model gets its own application, dropped at the end of the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        startSim(c.model);
        LoggerSettingsDialog& d = open();
        EXPECT_EQ(d.windowTitle(), "Logger Settings");
        EXPECT_EQ(itemsOf(d.samplePointsList()), c.samples);
        EXPECT_EQ(d.startModeList()->count(), c.startModes);
        EXPECT_EQ(d.startModeList()->itemText(0), "Immediately");
        EXPECT_FALSE(d.startDateField()->isEnabled()) << "dimmed unless mode 0";
        // Start mode 1 is the first one that needs a date and time, so both fields become enabled.
        d.startModeList()->setCurrentIndex(1);
        EXPECT_TRUE(d.startDateField()->isEnabled());
        EXPECT_TRUE(d.startTimeField()->isEnabled());
        EXPECT_EQ(d.alarmChannelList()->count(), c.channels);
        EXPECT_EQ(d.alarmChannelList()->isEnabled(), c.channelList);
        EXPECT_EQ(d.unitList()->count(), c.units);
        EXPECT_EQ(d.calibrationButton()->isEnabled(), c.calibration);
        // The defaults of local.ini, and the interval the logger reports.
        EXPECT_DOUBLE_EQ(d.highField()->value(), 25.5);
        // Besides the local.ini defaults, the three interval fields together equal the logger's
        // interval in seconds. For example, 0 h 10 min 0 s is 600.
        EXPECT_DOUBLE_EQ(d.lowField()->value(), -3.0);
        EXPECT_EQ(d.hoursField()->value() * 3600 + d.minutesField()->value() * 60 +
                      d.secondsField()->value(),
                  s().logger.interval);
        // Opening the window starts the live clock.
        EXPECT_TRUE(s().link.clockLive);
        app.reset();
    }
}

TEST_F(LoggerSettingsTest, RefusalsSayWhyAndSendNothing) {
    settings();
    startSim("K111");
    LoggerSettingsDialog& d = open();
    const QString title = warn(Warn::LoggerSettingsTitle);
    struct Case {
        const char* what;
        std::function<void()> edit;
        Warn message;
    };
    // Each case makes one bad edit. The expected warning is always shown under the window's own
    // title, and the window stays open.
    const Case cases[] = {
        {"no interval",
         [&] {
             d.minutesField()->setValue(0);
             d.secondsField()->setValue(0);
         },
         Warn::BadInterval},
        {"more than 12 hours",
         [&] {
             // 12 h 0 min 1 s is 43201 s, one second past the allowed span.
             d.hoursField()->setValue(12);
             d.secondsField()->setValue(1);
         },
         Warn::BadInterval},
        {"a start date that does not exist",
         [&] {
             d.startModeList()->setCurrentIndex(1); // at date and time
             // February 30 does not exist, so the date is refused even though its form is right.
             type(d.startDateField(), "2030-02-30");
         },
         Warn::BadDate},
        {"a date in another order",
         [&] {
             d.startModeList()->setCurrentIndex(1);
             // The same day written day first is refused; the field takes year-month-day only.
             type(d.startDateField(), "03-01-2030");
         },
         Warn::BadDate},
        {"24 o'clock",
         [&] {
             d.startModeList()->setCurrentIndex(1);
             // The hour 24 is refused even with zero minutes and seconds.
             type(d.startTimeField(), "24:00:00");
         },
         Warn::BadTime},
        {"low limit above the high limit",
         [&] {
             d.highField()->setValue(10.0);
             d.lowField()->setValue(20.0);
         },
         Warn::LowAboveHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popups.clear();
        // Rebuilding the window for each case stops one case's edit from leaking into the next.
        d.openWindow(); // a rebuilt window: the logger's interval, start at once
        c.edit();
        // Even for values about to be refused, the span line shows text.
        EXPECT_FALSE(d.spanLine()->text().isEmpty());
        click(d.okButton());
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, title);
        EXPECT_EQ(popups[0].text, warn(c.message));
        EXPECT_TRUE(d.isVisible());
    }
    // Switching the channel with the limits the wrong way round: refused, back to channel 0.
    popups.clear();
    d.openWindow();
    d.highField()->setValue(10.0);
    d.lowField()->setValue(20.0);
    // Switching channels triggers the limit check. On refusal the list returns to channel 0, but
    // the typed limit stays in the field.
    d.alarmChannelList()->setCurrentIndex(1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, warn(Warn::LowAboveHigh));
    EXPECT_EQ(d.alarmChannelList()->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(d.lowField()->value(), 20.0) << "the field keeps what was typed";

    // After all the refusals, idle ticks give any queued command time to go out. None may be
    // logged, and no preset file may be written.
    idleTicks();
    EXPECT_TRUE(commands().empty()) << commands().front();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.path("YavloSetting.ini"))));
}

TEST_F(LoggerSettingsTest, AnAcceptedOkSendsAlarmsThenSettingsAndTheWindowCloses) {
    settings();
    startSim("K111");
    LoggerSettingsDialog& d = open();
    // Index 1 is the 4000-value entry. That is 2000 samples of two channels, as the span line
    // below shows.
    d.samplePointsList()->setCurrentIndex(1); // 4000
    // Worked span: 2000 samples every 600 s is 1,200,000 s. That is 13 days (1,123,200 s) plus
    // 76,800 s, which is 21 h 20 min.
    d.secondsField()->setValue(0);
    d.minutesField()->setValue(10);
    // 4000 readings of two temperatures are 2000 samples.
    EXPECT_TRUE(d.spanLine()->text().startsWith("2000 samples every 00:10:00: 13 days 21 h"))
        << d.spanLine()->text().toStdString();
    // These limits go to channel 0. The switch to channel 1 keeps them, and the next two values
    // become channel 1's limits.
    d.highField()->setValue(30.0);
    d.lowField()->setValue(-5.0);
    d.alarmChannelList()->setCurrentIndex(1);
    d.highField()->setValue(40.0);
    d.lowField()->setValue(0.5);
    click(d.okButton());
    EXPECT_TRUE(popups.empty());
    // The live clock stops on the accepted click, before any answer arrives.
    EXPECT_FALSE(s().link.clockLive) << "an accepted OK stops the live clock";

    // The window hides only after the setting answer's period ends, so this waits rather than
    // checking at once.
    ASSERT_TRUE(waitFor([&] { return !d.isVisible(); }, 10000))
        << "hidden at the end of the setting answer's period";
    // Alarms go first, then settings. The limits go out in tenths: 30.0 and -5.0 become 300 and
    // -50, and 40.0 and 0.5 become 400 and 5. The 600 is ten minutes in seconds.
    EXPECT_EQ(commands(), (std::vector<std::string>{"A 300 -50 400 5", "S 600 C 20 2"}));
    EXPECT_EQ(win().statusText(), msg(Msg::SettingsAccepted));

    // The preset of this model (device type 9).
    const std::optional<setup::Preset> p =
        setup::loadPreset(home.path("YavloSetting.ini"), s().logger.deviceType);
    // The preset is stored under the device type the logger reported, and it keeps both channels'
    // limits.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->samplePointsPosition, 1);
    EXPECT_EQ(p->minutes, 10);
    EXPECT_EQ(p->alarmChannelPosition, 1);
    EXPECT_EQ(p->high[0], 30.0);
    EXPECT_EQ(p->low[1], 0.5);
}

TEST_F(LoggerSettingsTest, TheClockFollowsThePcUntilTypedAndItsOkSendsIt) {
    settings();
    startSim("K111");
    LoggerSettingsDialog& d = open();
    // Following: every tick writes the PC's date and time into both clocks alike.
    const QString before = win().timeText();
    // A change in the main window's time proves a tick has passed. After that, both dialog fields
    // must match the main window exactly.
    ASSERT_TRUE(waitFor([&] { return win().timeText() != before; }, 3000));
    EXPECT_EQ(d.clockDateField()->text(), win().dateText());
    EXPECT_EQ(d.clockTimeField()->text(), win().timeText());

    // OK at once sends the PC's time of the last tick.
    uint32_t shown = 0;
    // The shown date and time are turned into the logger's clock count. A nonzero return fails the
    // test before the count is used.
    ASSERT_EQ(rtc2CRtc(d.clockDateField()->text().toStdString(),
                       d.clockTimeField()->text().toStdString(), kYearMonthDay, shown),
              0);
    click(d.clockOkButton());
    ASSERT_TRUE(waitForCommands(1));
    // The command carries the count of the time shown at the last tick, not a new reading taken at
    // the click.
    EXPECT_EQ(commands()[0], "C " + std::to_string(shown));

    // A click into the field stops the following; typing turns both fields yellow.
    QTest::mouseClick(d.clockTimeField(), Qt::LeftButton);
    // A click into either clock field stops the following for both.
    EXPECT_FALSE(s().link.clockLive);
    type(d.clockDateField(), "2031-07-04");
    type(d.clockTimeField(), "06:05:04");
    EXPECT_EQ(baseOf(d.clockDateField()), kYellow);
    EXPECT_EQ(baseOf(d.clockTimeField()), kYellow);
    // If the following were still on, 200 ms of 50 ms ticks would have overwritten the typed time.
    runFor(200);
    EXPECT_EQ(d.clockTimeField()->text(), "06:05:04") << "no longer overwritten by the ticks";

    type(d.clockTimeField(), "24:00:00");
    // An hour of 24 is refused here too, and the fields stay yellow.
    click(d.clockOkButton());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, warn(Warn::BadTime));
    EXPECT_EQ(baseOf(d.clockTimeField()), kYellow) << "refused: still not accepted";

    type(d.clockTimeField(), "06:05:04");
    click(d.clockOkButton());
    // Both fields turn white on the click, before the command appears in the log.
    EXPECT_EQ(baseOf(d.clockDateField()), kWhite);
    EXPECT_EQ(baseOf(d.clockTimeField()), kWhite);
    ASSERT_TRUE(waitForCommands(2));
    uint32_t typed = 0;
    ASSERT_EQ(rtc2CRtc("2031-07-04", "06:05:04", kYearMonthDay, typed), 0);
    EXPECT_EQ(commands()[1], "C " + std::to_string(typed));
    // The ClockSet status arrives only after the logger has answered, so it is awaited.
    ASSERT_TRUE(waitFor([&] { return win().statusText() == msg(Msg::ClockSet); }, 3000));

    // Cancel: back to the PC clock at the next tick.
    type(d.clockTimeField(), "01:02:03");
    // Cancel turns the following back on and clears the yellow at once. The text catches up at the
    // next tick.
    click(d.clockCancelButton());
    EXPECT_TRUE(s().link.clockLive);
    EXPECT_EQ(baseOf(d.clockTimeField()), kWhite);
    ASSERT_TRUE(waitFor([&] { return d.clockTimeField()->text() == win().timeText(); }, 3000));

    // Closing the window stops the following and requests nothing.
    d.close();
    // Closing the window stops the following. The count stays at two, so closing sends nothing.
    EXPECT_FALSE(s().link.clockLive);
    idleTicks();
    EXPECT_EQ(commands().size(), 2u);
}

TEST_F(LoggerSettingsTest, IdentifierAndSleepModeGoOutTogether) {
    settings();
    startSim("K111");
    LoggerSettingsDialog& d = open();
    // The field starts with the identifier the simulator reports.
    EXPECT_EQ(d.identifierField()->text(), "YS000001") << "the logger's identifier";

    // Blanks would split the command: refused, nothing sent.
    type(d.identifierField(), "ROOM 7");
    EXPECT_EQ(baseOf(d.identifierField()), kYellow);
    // The blank would split the command, so it is refused with a popup and nothing reaches the
    // log.
    click(d.idOkButton());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, warn(Warn::UnsafeIdentifier));

    type(d.identifierField(), "ROOM7");
    // The sleep switch's position goes out in the same command as the identifier, as the 1 after
    // ROOM7 shows.
    d.sleepSwitch(1)->setChecked(true);
    click(d.idOkButton());
    EXPECT_EQ(baseOf(d.identifierField()), kWhite);
    // This status is set synchronously on the click, before the command is sent.
    EXPECT_EQ(win().statusText(), msg(Msg::SendingIdentifier)) << "at once, before sending";
    ASSERT_TRUE(waitForCommands(1));
    EXPECT_EQ(commands()[0], "J ROOM7 1");

    // Cancel puts the dashes in; the sleep OK sends the field and the switch, without the
    // message.
    click(d.idCancelButton());
    // Cancel fills the field with eight dashes and requests nothing from the logger.
    EXPECT_EQ(d.identifierField()->text(), "--------");
    idleTicks();
    EXPECT_EQ(commands().size(), 1u) << "Cancel requests nothing";
    // Clearing the status first lets the check at the end show that the sleep OK did not post the
    // sending message.
    win().setStatus("", false);
    d.sleepSwitch(0)->setChecked(true);
    click(d.sleepOkButton());
    ASSERT_TRUE(waitForCommands(2));
    // The sleep OK sends the field as it stands, dashes included, together with switch 0.
    EXPECT_EQ(commands()[1], "J -------- 0");
    EXPECT_NE(win().statusText(), msg(Msg::SendingIdentifier));
}

TEST_F(LoggerSettingsTest, TemperatureCalibrationIsReadWrittenAndReadBack) {
    settings();
    startSim("K1200");
    LoggerSettingsDialog& d = open();
    click(d.calibrationButton());
    // The calibration window stays hidden until the logger answers the read (the "r" command).
    EXPECT_FALSE(d.tempCalibration()->isVisible()) << "not before the logger answers";
    ASSERT_TRUE(waitFor([&] { return d.tempCalibration()->isVisible(); }, 5000));
    TempCalibrationDialog& cal = *d.tempCalibration();
    EXPECT_EQ(cal.windowTitle(), "Temperature Calibration");
    EXPECT_EQ(cal.setButton()->text(), "Write");
    // What the simulated logger holds.
    EXPECT_EQ(cal.pointField(0)->value(), 1000);
    EXPECT_EQ(cal.pointField(1)->value(), 2000);
    EXPECT_EQ(cal.pointField(2)->value(), 3000);

    cal.pointField(0)->setValue(1100);
    // Write sends the edited points and then reads them back straight away.
    click(cal.setButton());
    ASSERT_TRUE(
        waitFor([&] { return win().statusText() == msg(Msg::CalibrationVerified); }, 10000));
    // A verified calibration is reported in blue.
    EXPECT_EQ(win().statusColour(), QColor(0x00, 0x00, 0xFF));
    const std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "r");
    // The edited first point, 1100, goes out with the unchanged 2000 and 3000.
    EXPECT_EQ(sent[1], "R 330 1100 2000 3000 4667");
    EXPECT_EQ(sent[2], "r") << "read back at once";
    EXPECT_TRUE(popups.empty()) << "answered commands report no failure";

    // Recall reloads the fields from the logger.
    cal.pointField(0)->setValue(0);
    // Recall reads from the logger again, so the zeroed field returns to the 1100 written above.
    click(cal.recallButton());
    ASSERT_TRUE(waitFor([&] { return cal.pointField(0)->value() == 1100; }, 5000));
    click(cal.exitButton());
    EXPECT_FALSE(cal.isVisible());
}

TEST_F(LoggerSettingsTest, HumidityCalibrationIsCheckedBeforeItIsWritten) {
    settings();
    startSim("K1310");
    LoggerSettingsDialog& d = open();
    click(d.calibrationButton());
    ASSERT_TRUE(waitFor([&] { return d.rhCalibration() && d.rhCalibration()->isVisible(); }));
    RhCalibrationDialog& cal = *d.rhCalibration();
    // These start values come from the simulator's answer to the read.
    EXPECT_EQ(cal.zField()->text(), "-3.5");
    EXPECT_EQ(cal.sField()->text(), "10.0");

    type(cal.sField(), "15.1");
    // The out-of-range value is refused before sending: the command list later holds only one
    // write.
    click(cal.setButton());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, warn(Warn::BadHumidityCalibration));

    type(cal.zField(), "-2");
    type(cal.sField(), "11.5");
    click(cal.setButton());
    ASSERT_TRUE(
        waitFor([&] { return win().statusText() == msg(Msg::CalibrationVerified); }, 10000));
    // Only the accepted write reaches the log, between the initial read and the read-back. The
    // refused try left only its popup.
    EXPECT_EQ(commands(), (std::vector<std::string>{"r", "R -2 11.5", "r"}));
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(LoggerSettingsTest, AnUnansweredCalibrationReadOpensNothingAndSaysSo) {
    settings();
    // --silent r makes the simulator ignore the read command, so the read never gets an answer.
    startSim("K1200", {"--silent", "r"});
    LoggerSettingsDialog& d = open();
    click(d.calibrationButton());
    ASSERT_TRUE(
        waitFor([&] { return win().statusText() == warn(Warn::NoCalibrationAnswer); }, 10000));
    // No window opens. The flag that routes the answer to a window is cleared and no request is
    // left queued.
    EXPECT_FALSE(d.tempCalibration()->isVisible());
    EXPECT_FALSE(s().link.calibrationForWindow);
    EXPECT_TRUE(s().link.requests.empty());
}

TEST_F(LoggerSettingsTest, PresetsComeBackForTheirModelOnly) {
    settings();
    startSim("K111");
    {
        // Stores a K111 preset: 4000 values, 10 minutes, limits 30.0 and -5.0.
        LoggerSettingsDialog& d = open();
        d.samplePointsList()->setCurrentIndex(1);
        d.secondsField()->setValue(0);
        d.minutesField()->setValue(10);
        d.highField()->setValue(30.0);
        d.lowField()->setValue(-5.0);
        click(d.okButton());
        ASSERT_TRUE(waitFor([&] { return !d.isVisible(); }, 10000));
    }
    app.reset();

    // Another model: its own defaults, with the logger's interval.
    startSim("K1010");
    {
        // K1010 is a different device type. It shows its own defaults, the logger's ten minutes,
        // and a disabled last-used button.
        LoggerSettingsDialog& d = open();
        EXPECT_EQ(d.samplePointsList()->currentIndex(), 0);
        EXPECT_EQ(d.minutesField()->value(), 10) << "the demo logger's ten minutes";
        EXPECT_DOUBLE_EQ(d.highField()->value(), 25.5);
        EXPECT_FALSE(d.lastUsedButton()->isEnabled());
    }
    app.reset();

    // The same device type again (another model code of it), whatever the defaults say now.
    std::string local = kTestLocalIni;
    // The 18 characters replaced are exactly "defaultHigh = 25.5". Changing the default proves the
    // 30.0 seen below comes from the preset.
    local.replace(local.find("defaultHigh = 25.5"), 18, "defaultHigh = 50.0");
    home.write("local.ini", local);
    // K112 shares the device type of K111, so it gets K111's preset.
    startSim("K112");
    {
        LoggerSettingsDialog& d = open();
        EXPECT_EQ(d.samplePointsList()->currentText(), "4000 values = 2000 samples of 2 channels");
        EXPECT_DOUBLE_EQ(d.highField()->value(), 30.0);
        EXPECT_DOUBLE_EQ(d.lowField()->value(), -5.0);
        // The logger's own interval, and the preset's one button away.
        d.hoursField()->setValue(2);
        // The typed 2 hours give way to the preset's 0:10:00.
        QTest::mouseClick(d.lastUsedButton(), Qt::LeftButton);
        EXPECT_EQ(d.hoursField()->value(), 0);
        EXPECT_EQ(d.minutesField()->value(), 10);
        EXPECT_EQ(d.secondsField()->value(), 0);
    }
}

TEST_F(LoggerSettingsTest, AStoredStartInThePastIsNotPutBack) {
    settings();
    // Seconds on the program's clock. Adding or subtracting 86400 gives a start a day ahead or a
    // day behind.
    const uint32_t now = SystemClock().now();
    struct Case {
        const char* what;
        uint32_t stored;
        bool restored;
    };
    const Case cases[] = {{"yesterday", now - 86400, false}, {"tomorrow", now + 86400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A preset under [#9], the K111's device type, that holds start mode 1 and the stored
        // start time.
        home.write("YavloSetting.ini",
                   "[#9]\r\nMode = 1\r\nSchedule = " + std::to_string(c.stored) + "\r\n");
        startSim("K111");
        LoggerSettingsDialog& d = open();
        EXPECT_EQ(d.startModeList()->currentIndex(), 1);
        EXPECT_TRUE(d.startDateField()->isEnabled());
        const std::string storedDate = dateText(c.stored, kYearMonthDay);
        // Only a future start date is restored. A past one is replaced, but the mode stays 1.
        EXPECT_EQ(d.startDateField()->text().toStdString() == storedDate, c.restored);
        if (!c.restored) {
            // Its replacement is today's date, taken when the window was prepared.
            EXPECT_EQ(d.startDateField()->text().toStdString(),
                      dateStr(SystemClock().now(), kYearMonthDay))
                << "the present moment the window was prepared with";
        }
        app.reset();
    }
}

// A logger played by the test on the master side of a pseudo-terminal: identity, schedule and
// status at once, a prompt for anything else.
class PlayedLogger {
public:
    // Holds only a reference, so the pseudo-terminal must outlive the played logger.
    explicit PlayedLogger(PtyPair& pty) : pty_(pty) {}
    std::string model = "K111";
    // Answers until `done` holds.
    bool serveUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        // On each poll, reads whatever the master side yields and appends it to the pending text.
        return waitFor(
            [&] {
                char buf[256];
                ssize_t n;
                while ((n = ::read(pty_.masterFd(), buf, sizeof buf)) > 0)
                    pending_.append(buf, static_cast<std::size_t>(n));
                // Commands end at CR. A partial command stays pending for the next poll.
                for (std::size_t cr; (cr = pending_.find('\r')) != std::string::npos;) {
                    const std::string cmd = pending_.substr(0, cr);
                    pending_.erase(0, cr + 1);
                    if (cmd == "I")
                        pty_.send("i LOG1 " + model + "\r");
                    else if (cmd == "M")
                        pty_.send("m 100 60 C 0 0\r");
                    else if (cmd == "t")
                        pty_.send("t 0\r");
                    else if (!cmd.empty())
                        pty_.send(">\r");
                }
                // The condition is checked after each round of answers.
                return done();
            },
            timeoutMs);
    }

private:
    PtyPair& pty_;
    // Holds bytes received but not yet ended by CR, across polls.
    std::string pending_;
};

TEST_F(LoggerSettingsTest, AnotherModelRebuildsTheOpenWindowAndTheLockFollowsTheLogger) {
    settings();
    // A preset under [#1] that the K1010 window picks up below. POINTS = 2 selects the third
    // entry, 2000 samples, while the interval still comes from the logger.
    home.write("YavloSetting.ini", "[#1]\r\nPOINTS = 2\r\nRate_Hour = 3\r\n");
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    startOn(pty, 50);
    PlayedLogger logger(pty);
    // The button enables only after the played logger's t 0 has been handled.
    ASSERT_TRUE(logger.serveUntil([&] { return win().commandButton(4)->isEnabled(); }));
    LoggerSettingsDialog& d = open();
    EXPECT_EQ(d.startModeList()->count(), 5);
    EXPECT_TRUE(d.alarmChannelList()->isEnabled());

    // The logger is replaced by one of another model while the window is open.
    pty.send("i LOG2 K1010\r");
    // An unasked identity of another model rebuilds the open window: three start modes and no
    // channel list.
    ASSERT_TRUE(logger.serveUntil([&] { return d.startModeList()->count() == 3; }));
    EXPECT_FALSE(d.alarmChannelList()->isEnabled());
    EXPECT_EQ(d.samplePointsList()->currentText(), "2000 samples") << "its preset";
    // The played logger's schedule answer carries 60, which shows as 0 h 1 min.
    EXPECT_EQ(d.hoursField()->value(), 0) << "the interval the logger reports";
    EXPECT_EQ(d.minutesField()->value(), 1);

    // The same model again: nothing is rebuilt, what was typed stays.
    d.hoursField()->setValue(5);
    // Same model, new identifier: the window is not rebuilt, so the typed 5 hours stay.
    pty.send("i LOG3 K1010\r");
    ASSERT_TRUE(logger.serveUntil([&] { return s().logger.id == "LOG3"; }));
    EXPECT_EQ(d.hoursField()->value(), 5);

    // Locked settings dim the OK buttons, but not the sleep OK.
    pty.send("t 1\r");
    // t 1 locks the settings. The OK, clock OK and identifier OK buttons dim, and only the sleep
    // OK stays enabled.
    ASSERT_TRUE(logger.serveUntil([&] { return !d.okButton()->isEnabled(); }));
    EXPECT_FALSE(d.clockOkButton()->isEnabled());
    EXPECT_FALSE(d.idOkButton()->isEnabled());
    EXPECT_TRUE(d.sleepOkButton()->isEnabled());
    pty.send("t 0\r");
    // t 0 unlocks them again.
    ASSERT_TRUE(logger.serveUntil([&] { return d.okButton()->isEnabled(); }));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // Offscreen is used unless the environment names a platform. QApplication must exist before
    // any dialog is built.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
