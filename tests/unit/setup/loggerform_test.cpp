// The logic behind the logger-setting window's OK buttons: validation, integer limits, the
// alarm channel and unit switching, the identifier guard and the calibration arithmetic.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/link/encoder.h"
#include "core/setup/loggerform.h"
#include "fakes.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;

namespace {

// Test fixture on top of the shared session fixture, whose session s and collected ui output every
// test reads; the constructor fills the texts so popups compare as short codes such as W11|W18,
// and picks a year-month-day date format.
class LoggerForm : public ::testing::Test, public yavlo::test::SessionFixture {
protected:
    LoggerForm() {
        yavlo::test::numberTexts(s.texts);
        // Under this format 2017-06-01 is accepted while 06-01-2017 is refused with W12, in both
        // the start-time and the clock cases.
        s.local.dateFormat = kYearMonthDay;
    }

    // Sets the interval from the three parts; limits 30 and 0 keep low at or below high, so a case
    // is refused only for what it sets itself.
    RecordingForm form(int h, int m, int sec) const {
        RecordingForm f;
        f.hours = h;
        f.minutes = m;
        f.seconds = sec;
        f.high = 30.0;
        f.low = 0.0;
        return f;
    }
    // Built once from s before the constructor body runs; tests change s afterwards (device type,
    // limits, texts) and expect the form functions to see those changes through it.
    const SetupContext sc = setupContext(s);

    // An empty request queue is how a refused form shows it raised nothing for the link.
    bool nothingRaised() const { return s.link.requests.empty(); }
    // The request of this type waiting in the queue (a default one, and a failure, when none).
    template <typename T> T queued() const {
        const T* r = s.link.requests.find<T>();
        // A missing request fails the test here; the default value returned lets later field
        // checks run instead of dereferencing null.
        EXPECT_NE(r, nullptr);
        return r ? *r : T{};
    }
    // Each loop case must start with an empty queue and no messages; otherwise a request or popup
    // left by the previous case would satisfy or break the next case's checks.
    void reset() {
        s.link = LinkState{};
        ui.popups.clear();
        ui.userMessages.clear();
        ui.warnMessages.clear();
    }
    // The one popup shown, as "title|text" ("" when none).
    std::string popup() const {
        if (ui.popups.empty()) return "";
        // More than one popup is a failure, though the last one is still returned for comparison.
        EXPECT_EQ(ui.popups.size(), 1u);
        return ui.popups.back().title + "|" + ui.popups.back().text;
    }
};

// --- Recording and alarm OK ------------------------------------------------------------------

TEST_F(LoggerForm, IntervalBounds) {
    struct Case {
        int h, m, sec;
        bool accepted;
    };
    // One second up to exactly twelve hours is accepted; 12:00:01, zero, a negative part and
    // INT_MAX hours or minutes are refused, the last two showing that huge parts do not wrap back
    // into range.
    const Case cases[] = {
        {12, 0, 0, true}, {0, 0, 1, true},   {0, 1, 30, true},       {12, 0, 1, false},
        {0, 0, 0, false}, {0, 0, -5, false}, {INT_MAX, 0, 0, false}, {0, INT_MAX, 0, false},
    };
    for (const Case& c : cases) {
        reset();
        const FormResult r = acceptRecordingForm(sc, form(c.h, c.m, c.sec));
        EXPECT_EQ(r == FormResult::Accepted, c.accepted) << c.h << ":" << c.m << ":" << c.sec;
        if (c.accepted) {
            EXPECT_EQ(popup(), "");
            EXPECT_TRUE(s.link.requests.has<SetAlarmLimits>());
            // The interval travels in seconds, e.g. 0:1:30 gives 60 + 30 = 90.
            EXPECT_EQ(queued<SetRecording>().interval, c.h * 3600 + c.m * 60 + c.sec);
        } else {
            // Every interval refusal shows the same W11 title with W18 text and queues nothing.
            EXPECT_EQ(popup(), "W11|W18");
            EXPECT_TRUE(nothingRaised());
        }
    }
}

TEST_F(LoggerForm, StartModeAndStartTime) {
    struct Case {
        int mode;
        const char *date, *time;
        const char* popup;
        uint32_t schedule;
    };
    // Only start mode 0 reads the date and time: 2017-06-01 00:00:00 becomes code 549590400 and
    // 00:01:05 adds 65 seconds to give 549590465; an impossible or misordered date gives W12, a
    // bad or empty time W13, and modes 20 and 3 send their own number with the fields ignored.
    const Case cases[] = {
        {0, "2017-06-01", "00:00:00", "", 549590400u},
        {0, "2017-06-01", "00:01:05", "", 549590465u},
        {0, "2017-02-30", "00:00:00", "W11|W12", 0},
        {0, "06-01-2017", "00:00:00", "W11|W12", 0}, // wrong order for Y-M-D
        {0, "2017-06-01", "24:00:00", "W11|W13", 0},
        {0, "2017-06-01", "", "W11|W13", 0},
        {20, "junk", "junk", "", 20u}, // other modes ignore the fields
        {3, "", "", "", 3u},
    };
    for (const Case& c : cases) {
        reset();
        RecordingForm f = form(0, 1, 0);
        f.startMode = c.mode;
        f.startDate = c.date;
        f.startTime = c.time;
        const FormResult r = acceptRecordingForm(sc, f);
        EXPECT_EQ(popup(), c.popup) << c.date << " " << c.time;
        EXPECT_EQ(r == FormResult::Accepted, std::string(c.popup).empty());
        // The chosen start mode is kept in the setting whether or not the form was accepted.
        EXPECT_EQ(s.setting.startMode, c.mode);
        if (r == FormResult::Refused) {
            EXPECT_TRUE(nothingRaised());
        } else {
            EXPECT_EQ(queued<SetRecording>().start, c.schedule) << c.date << " " << c.time;
        }
    }
}

// On type 9 with channel 1 selected, low 25 above high 20 is refused with W14, yet the stored low
// is already pulled down to equal the high.
TEST_F(LoggerForm, LowAboveHighIsRefused) {
    s.logger.deviceType = 9;
    s.setting.alarmChannel = 1;
    RecordingForm f = form(0, 0, 10);
    f.high = 20.0;
    f.low = 25.0;
    EXPECT_EQ(acceptRecordingForm(sc, f), FormResult::Refused);
    EXPECT_EQ(popup(), "W11|W14");
    EXPECT_TRUE(nothingRaised());
    EXPECT_DOUBLE_EQ(s.setting.high[1], 20.0);
    EXPECT_DOUBLE_EQ(s.setting.low[1], 20.0) << "low set equal to high";

    reset();
    f.low = 20.0; // equal limits are fine
    EXPECT_EQ(acceptRecordingForm(sc, f), FormResult::Accepted);
    // Accepted limits go out in tenths: 20.0 becomes 200.
    EXPECT_EQ(queued<SetAlarmLimits>().high[1], 200);
    EXPECT_EQ(queued<SetAlarmLimits>().low[1], 200);
}

TEST(IntegerLimit, ByDeviceTypeAndUnit) {
    struct Case {
        int type, channel;
        double t;
        char unit;
        int32_t expected;
    };
    // Limits become integers in tenths, truncated toward zero: 25.37 gives 253 and -5.55 gives
    // -55; on types 3 and 4, channel 0, an 'F' or 'f' value is converted, so 50 gives 100 and 100
    // gives 377, while channel 2 of type 4 keeps 55.5 'f' as 555; type 1 maps 25 'C' and 77 'F' to
    // the same 703; plus or minus 1e12 saturates at the int32 ends.
    const Case cases[] = {
        {3, 0, 50.0, 'F', 100},     {3, 0, 100.0, 'F', 377},     {3, 0, 32.5, 'F', 0},
        {4, 0, 50.0, 'f', 100},     {3, 0, 25.37, 'C', 253},     {4, 2, 55.5, 'f', 555},
        {3, 0, -40.0, 'F', -400},   {5, 0, 25.37, 'C', 253},     {24, 2, -5.55, 'F', -55},
        {12, 1, -5.55, 'C', -55},   {1, 0, 25.0, 'C', 703},      {1, 0, 77.0, 'F', 703},
        {5, 0, 1e12, 'C', INT_MAX}, {5, 0, -1e12, 'C', INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(integerLimit(c.type, c.channel, c.t, c.unit), c.expected)
            << "type " << c.type << " channel " << c.channel << " " << c.t << c.unit;
    }
    struct Converted {
        int type, channel;
        bool converted;
    };
    // hasIntegerLimit tells which channels a type converts at all: type 1 only channel 0, type 2
    // not even channel 0, type 3 not channel 1, and the out-of-table types 0 and 25 none.
    const Converted conv[] = {{1, 0, true},  {1, 1, false}, {1, 2, false}, {2, 0, false},
                              {3, 1, false}, {4, 2, true},  {5, 1, true},  {24, 2, true},
                              {0, 0, false}, {25, 0, false}};
    for (const Converted& c : conv)
        EXPECT_EQ(hasIntegerLimit(c.type, c.channel), c.converted) << c.type << "/" << c.channel;
}

// Type 3 in 'F': the typed 100 and 32.5 become 377 and 0 on channel 0, channel 1 stays 0 because
// type 3 does not convert it, and channel 2 comes from the stored 80 and 20 as 800 and 200.
TEST_F(LoggerForm, AcceptedFormComputesLimitsAndRaisesRequests) {
    s.logger.deviceType = 3;
    s.setting.high[2] = 80.0;
    s.setting.low[2] = 20.0;
    test::setLinkFlags(s.link, "clockLive identified");
    RecordingForm f = form(0, 0, 60);
    f.samplePointsCode = 5;
    f.startMode = 20;
    f.unit = 'F';
    f.high = 100.0;
    f.low = 32.5;
    ASSERT_EQ(acceptRecordingForm(sc, f), FormResult::Accepted);
    const SetRecording r = queued<SetRecording>();
    EXPECT_EQ(r.samplePoints, 5);
    EXPECT_EQ(r.interval, 60);
    EXPECT_EQ(r.unit, 'F');
    EXPECT_EQ(s.setting.unit, 'F');
    const SetAlarmLimits a = queued<SetAlarmLimits>();
    EXPECT_EQ(a.unit, 'F');
    EXPECT_EQ(a.high[0], 377);
    EXPECT_EQ(a.low[0], 0);
    EXPECT_EQ(a.high[1], 0); // not converted for type 3, nor sent
    EXPECT_EQ(a.high[2], 800);
    EXPECT_EQ(a.low[2], 200);
    // The command for this type carries only channel 0's pair.
    EXPECT_EQ(link::commandText(a, {3, 2.4f}), "A 377 0\r");
    // Accepting drops clockLive while keeping identified.
    EXPECT_EQ(test::linkFlags(s.link), "identified")
        << "the clock fields stop following the PC clock";
}

TEST_F(LoggerForm, LimitsOutsideTheFieldBoundsAreCoerced) {
    s.logger.deviceType = 5;
    RecordingForm f = form(0, 0, 1);
    // Limits far beyond the field bounds are coerced to them instead of being refused.
    f.high = 99999.0;
    f.low = -99999.0;
    ASSERT_EQ(acceptRecordingForm(sc, f), FormResult::Accepted);
    // The bounds are single-precision: 3276.7f is 3276.69995..., so ten times it truncates to
    // 32766.
    EXPECT_EQ(queued<SetAlarmLimits>().high[0], 32766);
    // The low bound -3276.8f lies slightly below -3276.8, so ten times it still truncates to
    // exactly -32768.
    EXPECT_EQ(queued<SetAlarmLimits>().low[0], -32768);
}

// --- Lists, channel and unit -----------------------------------------------------------------

TEST_F(LoggerForm, ListsByDeviceType) {
    Texts& t = s.texts;
    t.wStartMode0 = "m0", t.wStartMode1 = "m1", t.wStartMode2 = "m2";
    t.wStartMode3 = "m3", t.wStartMode4 = "m4", t.wStartMode20 = "m20";
    t.wTemperature = "T1", t.wTemperature2 = "T2", t.wHumidity = "RH";
    t.wTemperature_K1220 = "K1", t.wTemperature2_K1220 = "K2";
    t.wUnit1 = "C", t.wUnit2 = "F", t.wUnit3 = "c", t.wUnit4 = "f";

    // A list's values and texts are flattened so that each case compares one vector or one
    // comma-joined string.
    auto values = [](const std::vector<ListEntry>& l) {
        std::vector<int> v;
        for (const auto& e : l) v.push_back(e.value);
        return v;
    };
    auto texts = [](const std::vector<ListEntry>& l) {
        std::string out;
        for (const auto& e : l) out += e.text + ",";
        return out;
    };
    struct Case {
        int type;
        std::vector<int> counts, modes;
        const char* channels;
        const char* units;
        bool channelEnabled, calibration;
    };
    // Sample-point entries are given by their codes in list order, highest code first; type 2
    // shows that a type can offer no such list at all.
    const std::vector<int> all = {5, 4, 3, 2, 1, 0}, eight = {3, 2, 1, 0}, four = {2, 1, 0};
    // In this table only type 4 offers the lower-case units, types from 5 up enable the channel
    // list, and only 13 and 18 enable calibration.
    const Case cases[] = {
        {1, eight, {20, 0, 1}, "T1,", "C,F,", false, false},
        {2, {}, {}, "T1,RH,", "C,F,", false, false},
        {3, all, {20, 0, 1}, "T1,", "C,F,", false, false},
        {4, all, {20, 0, 1}, "T1,RH,", "C,F,c,f,", false, false},
        {5, four, {20, 0, 3}, "T1,", "C,F,", true, false},
        {9, eight, {20, 0, 2, 3, 4}, "T1,T2,", "C,F,", true, false},
        {11, all, {20, 0, 2, 3, 4}, "K1,K2,", "C,F,", true, false},
        {13, all, {20, 0, 2, 3, 4}, "T1,T2,RH,", "C,F,", true, true},
        {15, four, {20}, "T1,", "C,F,", true, false},
        {18, all, {20, 0, 2, 3, 4}, "T1,RH,", "C,F,", true, true},
        {20, all, {20, 0, 2, 3}, "T1,RH,", "C,F,", true, false},
        {22, all, {20, 0, 1, 2, 4}, "T1,T2,RH,", "C,F,", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const LoggerFormLists l = loggerFormLists(s.texts, c.type);
        EXPECT_EQ(values(l.samplePoints), c.counts);
        EXPECT_EQ(values(l.startModes), c.modes);
        EXPECT_EQ(texts(l.alarmChannels), c.channels);
        EXPECT_EQ(texts(l.units), c.units);
        EXPECT_EQ(l.alarmChannelEnabled, c.channelEnabled);
        EXPECT_EQ(l.calibrationEnabled, c.calibration);
    }
    // The code 5 entry shows as 16000 for type 3.
    EXPECT_EQ(loggerFormLists(s.texts, 3).samplePoints.front().text, "16000");
    // Type 21 is outside the table; its start modes skip m3.
    EXPECT_EQ(texts(loggerFormLists(s.texts, 21).startModes), "m20,m0,m1,m2,m4,");
    EXPECT_TRUE(loggerFormLists(s.texts, 0).units.empty()) << "an unknown type offers nothing";
}

TEST(AlarmRange, ChannelAndUnit) {
    struct Case {
        bool enabled;
        int listChannel;
        char unit;
        int channel, unitIndex;
    };
    // With the channel list disabled the unit alone picks the channel: 'c' or 'f' gives 2,
    // anything else 0, and index 0 means 'C' or 'c'; with the list enabled its channel is used, an
    // out-of-list 7 comes back as 2, and only 'C' gives index 0. The bounds are always the
    // single-precision 3276.7 and -3276.8 widened to double.
    const Case cases[] = {
        {false, 1, 'c', 2, 0}, {false, 1, 'f', 2, 1}, {false, 2, 'C', 0, 0},
        {false, 2, 'F', 0, 1}, {false, 0, 'x', 0, 1}, {true, 1, 'C', 1, 0},
        {true, 2, 'F', 2, 1},  {true, 0, 'c', 0, 1},  {true, 7, 'C', 2, 0},
    };
    for (const Case& c : cases) {
        const AlarmRange r = alarmRange(c.enabled, c.listChannel, c.unit);
        EXPECT_EQ(r.channel, c.channel) << c.enabled << c.listChannel << c.unit;
        EXPECT_EQ(r.unit, c.unitIndex) << c.enabled << c.listChannel << c.unit;
        EXPECT_DOUBLE_EQ(r.max, static_cast<double>(3276.7f));
        EXPECT_DOUBLE_EQ(r.min, static_cast<double>(-3276.8f));
    }
}

TEST_F(LoggerForm, SwitchingTheAlarmChannel) {
    s.logger.deviceType = 13;
    s.setting.high = {30.0, 40.0, 90.0};
    s.setting.low = {0.0, 5.0, 10.0};
    s.setting.alarmChannel = 0;

    // Switching from channel 0 to 2 stores the typed 35 and 1 into channel 0 before returning
    // channel 2's stored 90 and 10.
    LimitFields f = changeAlarmChannel(sc, 2, 'C', 35.0, 1.0);
    EXPECT_TRUE(f.accepted);
    EXPECT_EQ(popup(), "");
    EXPECT_EQ(f.channel, 2);
    EXPECT_EQ(s.setting.alarmChannel, 2);
    EXPECT_DOUBLE_EQ(f.high, 90.0);
    EXPECT_DOUBLE_EQ(f.low, 10.0);
    EXPECT_DOUBLE_EQ(s.setting.high[0], 35.0) << "the fields were stored first";
    EXPECT_DOUBLE_EQ(s.setting.low[0], 1.0);

    // Low 60 above high 50 refuses the switch to 1 with W14; the list stays on 2 and the stored
    // low of channel 2 is pulled to the typed high, 50.
    f = changeAlarmChannel(sc, 1, 'C', 50.0, 60.0);
    EXPECT_FALSE(f.accepted);
    EXPECT_EQ(popup(), "W11|W14");
    EXPECT_EQ(f.channel, 2) << "the list goes back";
    EXPECT_EQ(s.setting.alarmChannel, 2);
    EXPECT_DOUBLE_EQ(f.high, 50.0) << "the fields keep what was typed";
    EXPECT_DOUBLE_EQ(f.low, 60.0);
    EXPECT_DOUBLE_EQ(s.setting.low[2], 50.0);
}

TEST_F(LoggerForm, UnitPicksTheChannelOfType4) {
    s.logger.deviceType = 4;
    s.setting.high = {30.0, 0.0, 90.0};
    s.setting.low = {0.0, 0.0, 10.0};
    s.setting.alarmChannel = 0;

    LimitFields f = changeUnit(sc, 'c', 28.0, 40.0); // low > high: silently made equal
    EXPECT_EQ(popup(), "");
    EXPECT_EQ(s.setting.unit, 'c');
    // On type 4 a lower-case unit moves the fields to channel 2 after saving the typed values,
    // clamped, into channel 0; no popup is raised, unlike a refused channel switch.
    EXPECT_EQ(f.channel, 2);
    EXPECT_DOUBLE_EQ(f.high, 90.0);
    EXPECT_DOUBLE_EQ(s.setting.high[0], 28.0);
    EXPECT_DOUBLE_EQ(s.setting.low[0], 28.0);
    EXPECT_EQ(f.range.channel, 2);
    EXPECT_EQ(f.range.unit, 0);

    // An upper-case unit returns to channel 0, saving 80 into channel 2 and showing the 28 saved
    // before.
    f = changeUnit(sc, 'F', 80.0, 20.0);
    EXPECT_EQ(f.channel, 0);
    EXPECT_DOUBLE_EQ(f.high, 28.0);
    EXPECT_DOUBLE_EQ(s.setting.high[2], 80.0);

    // Other types: the unit changes nothing else.
    s.logger.deviceType = 9;
    s.setting.alarmChannel = 1;
    f = changeUnit(sc, 'C', 1.0, 0.0);
    EXPECT_EQ(f.channel, 1);
    EXPECT_EQ(s.setting.unit, 'C');
    // The typed 1.0 is not written into channel 1.
    EXPECT_DOUBLE_EQ(s.setting.high[1], 0.0);
}

TEST_F(LoggerForm, DefaultsOnRebuild) {
    s.local.defaultHigh = 30.0;
    s.local.defaultLow = -5.0;
    struct Case {
        int type;
        char loggerUnit, unit;
        int channel;
    };
    // Rebuilding sets every high to defaultHigh and the low to defaultLow, keeps a lower-case
    // logger unit only on type 4 (type 3's 'f' becomes 'F'), and puts the channel at 2 only for
    // type 4 with a lower-case unit, overriding the stored channel 1.
    const Case cases[] = {{4, 'c', 'c', 2}, {4, 'f', 'f', 2}, {4, 'F', 'F', 0},
                          {3, 'f', 'F', 0}, {9, 'C', 'C', 0}, {18, 'F', 'F', 0}};
    for (const Case& c : cases) {
        s.setting.high = {1.0, 2.0, 3.0};
        s.setting.alarmChannel = 1;
        s.logger.unit = c.loggerUnit;
        const LoggerFormDefaults d = resetLoggerFormDefaults(sc, c.type);
        EXPECT_EQ(d.unit, c.unit) << c.type << c.loggerUnit;
        EXPECT_EQ(d.limits.channel, c.channel) << c.type << c.loggerUnit;
        EXPECT_EQ(s.setting.alarmChannel, c.channel);
        EXPECT_EQ(s.setting.high, (std::array<double, 3>{30.0, 30.0, 30.0}));
        EXPECT_DOUBLE_EQ(d.limits.low, -5.0);
        // What the list shows decides the channel OK sends for type 4: they must agree.
        EXPECT_EQ(alarmRange(c.type >= 5, d.limits.channel, d.unit).channel, d.limits.channel);
    }
}

// --- Clock, identifier and sleep -------------------------------------------------------------

TEST_F(LoggerForm, ClockOk) {
    struct Case {
        const char *date, *time, *popup;
    };
    // The clock fields are stored as typed even when refused; an accepted 2017-06-01 00:00:00 is
    // sent as 549590400, the same code the start schedule gives, while month 13, day-first order,
    // hour 24 and minute 60 are refused.
    const Case cases[] = {{"2017-06-01", "00:00:00", ""},
                          {"2017-13-01", "00:00:00", "W11|W12"},
                          {"01-06-2017", "00:00:00", "W11|W12"},
                          {"2017-06-01", "24:00:00", "W11|W13"},
                          {"2017-06-01", "12:60:00", "W11|W13"}};
    for (const Case& c : cases) {
        reset();
        const FormResult r = acceptClockForm(sc, c.date, c.time);
        EXPECT_EQ(popup(), c.popup) << c.date << " " << c.time;
        EXPECT_EQ(s.setting.clockDate, c.date);
        EXPECT_EQ(s.setting.clockTime, c.time);
        if (std::string(c.popup).empty()) {
            EXPECT_EQ(r, FormResult::Accepted);
            EXPECT_EQ(queued<SetClock>().time, 549590400u);
        } else {
            EXPECT_EQ(r, FormResult::Refused);
            EXPECT_TRUE(nothingRaised());
        }
    }
}

TEST_F(LoggerForm, IdentifierGuard) {
    struct Case {
        std::string id;
        bool safe;
    };
    // Accepted identifiers have at most ten characters and no blanks, control bytes, DEL or NUL;
    // the empty identifier is accepted too.
    const Case cases[] = {
        {"", true},
        {"LOGGER-01", true},
        {"ABCDEFGHIJ", true}, // 10 characters: as many as a logger gives back
        {"--------", true},
        {"ABCDEFGHIJK", false}, // 11: would come back cut
        {"A B", false},
        {" AB", false},
        {"AB\t", false},
        {"AB\r", false},
        {"A\nB", false},
        {"A\x7F", false},
        {std::string("A\0B", 3), false},
        {"12 34 5", false}, // would be read as id "12" and sleep "34"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeIdentifier(c.id), c.safe) << c.id;
        for (bool withMessage : {true, false}) {
            reset();
            // An earlier identifier request already queued lets a refused case show it is left
            // untouched, and an accepted case that the request found now carries the new id and
            // sleep.
            s.link.requests.push(SetIdentifier{"old", 0});
            const FormResult r = acceptIdForm(sc, c.id, 1, withMessage);
            if (c.safe) {
                EXPECT_EQ(r, FormResult::Accepted);
                EXPECT_EQ(queued<SetIdentifier>().id, c.id);
                EXPECT_EQ(queued<SetIdentifier>().sleep, 1);
                // The M11 message appears only when asked for.
                EXPECT_EQ(ui.userMessages, withMessage ? std::vector<std::string>{"M11"}
                                                       : std::vector<std::string>{});
                EXPECT_EQ(popup(), "");
            } else {
                EXPECT_EQ(r, FormResult::Refused) << c.id;
                EXPECT_EQ(queued<SetIdentifier>().id, "old");
                EXPECT_EQ(queued<SetIdentifier>().sleep, 0);
                // Removing that earlier request must leave the queue empty, which shows the
                // refused form added nothing.
                s.link.requests.drop<SetIdentifier>();
                EXPECT_TRUE(nothingRaised());
                EXPECT_TRUE(ui.userMessages.empty());
                EXPECT_EQ(popup(), "W11|" + std::string(fallbackText(Warn::UnsafeIdentifier)))
                    << "no WARN32: fallback";
            }
        }
    }
    reset();
    // With the WARN32 text set, the popup shows it instead of the fallback.
    s.texts.warn[32] = "W32";
    EXPECT_EQ(acceptIdForm(sc, "A B", 0, true), FormResult::Refused);
    EXPECT_EQ(popup(), "W11|W32");
}

// --- Calibration -----------------------------------------------------------------------------

TEST(Calibration, TemperatureArray) {
    struct Case {
        int32_t d1, d2, d3, d0, d4;
    };
    // Completion derives the outer points d[0] and d[4] from the three given ones and leaves those
    // unchanged: 1000, 2000, 3000 give 144 and 4667, three equal points give that value at both
    // ends, and values at the int32 ends saturate.
    const Case cases[] = {
        {1000, 2000, 3000, 144, 4667},
        {500, 500, 500, 500, 500},
        {3000, 2000, 1000, 3857, -666}, // x = -2666.67: + 0.5 and truncation give -2666
        {0, 0, 45, 0, 120},
        {INT_MIN, 0, INT_MAX, INT_MIN, INT_MAX}, // saturates, no overflow
    };
    for (const Case& c : cases) {
        std::array<int32_t, 5> d{0, c.d1, c.d2, c.d3, 0};
        completeCalibrationPoints(d);
        EXPECT_EQ(d[0], c.d0) << c.d1 << " " << c.d2 << " " << c.d3;
        EXPECT_EQ(d[4], c.d4) << c.d1 << " " << c.d2 << " " << c.d3;
        EXPECT_EQ(d[1], c.d1);
        EXPECT_EQ(d[3], c.d3);
    }
}

TEST_F(LoggerForm, TemperatureSetAndCheck) {
    // Accepting sends the five completed points, as in the array case.
    EXPECT_EQ(acceptTempCali(sc, 1000, 2000, 3000), FormResult::Accepted);
    EXPECT_EQ(queued<WriteCalibration>().points,
              (std::array<int32_t, 5>{144, 1000, 2000, 3000, 4667}));

    s.logger.calibrationPoints = {144, 1000, 2000, 3000, 4667}; // what the logger read back
    // An exact match with the points read back gives M16; 4668 instead of 4667 fails the check
    // with W17.
    EXPECT_TRUE(checkTemperatureCalibration(sc, 1000, 2000, 3000));
    EXPECT_EQ(ui.userMessages, std::vector<std::string>{"M16"});
    s.logger.calibrationPoints[4] = 4668;
    EXPECT_FALSE(checkTemperatureCalibration(sc, 1000, 2000, 3000));
    EXPECT_EQ(ui.warnMessages, std::vector<std::string>{"W17"});
}

TEST(Calibration, NumberTexts) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Only the characters are screened: digits, dots and a leading minus pass, so 1.2.3, - and the
    // empty text are valid here, while an inner minus, plus sign, comma, blank or exponent are
    // not.
    const Case cases[] = {{"", true},      {"12", true},   {"-3.5", true}, {".5", true},
                          {"1.2.3", true}, {"3-5", false}, {"1,5", false}, {"+1", false},
                          {" 1", false},   {"--1", false}, {"1e3", false}, {"-", true}};
    for (const Case& c : cases) EXPECT_EQ(isCalibrationNumberText(c.text), c.valid) << c.text;
}

TEST_F(LoggerForm, HumiditySet) {
    struct Case {
        const char *z, *s;
        bool accepted;
    };
    // Accepted pairs have a zero no higher than 0 and a slope from 2 to 15, e.g. 0/2 and -10/7.25;
    // a zero of 0.1, a slope of 1.9 or 15.1, and texts that pass the character screen but are no
    // number, such as the empty text and -, all give W19.
    const Case cases[] = {
        {"0", "2", true},     {"-3.5", "15", true}, {"-10", "7.25", true}, {"0", "1.9", false},
        {"0", "15.1", false}, {"0.1", "5", false},  {"-3-5", "5", false},  {"1,5", "5", false},
        {"", "5", false},     {"-", "5", false},    {".", "5", false},     {"abc", "5", false},
        {"0", "", false},
    };
    for (const Case& c : cases) {
        reset();
        const FormResult r = acceptRhCali(sc, c.z, c.s);
        EXPECT_EQ(r == FormResult::Accepted, c.accepted) << c.z << " / " << c.s;
        EXPECT_EQ(s.link.requests.has<WriteCalibration>(), c.accepted);
        EXPECT_EQ(popup(), c.accepted ? "" : "W11|W19") << c.z << " / " << c.s;
        if (c.accepted) {
            EXPECT_EQ(queued<WriteCalibration>().zero, c.z) << "kept as typed";
        }
    }
    // Longer texts are cut to what the command carries: 9 and 8 characters.
    acceptRhCali(sc, "-0.000000001", "2.000000001");
    // -0.000000001 keeps its first 9 characters and 2.000000001 its first 8.
    EXPECT_EQ(queued<WriteCalibration>().zero, "-0.000000");
    EXPECT_EQ(queued<WriteCalibration>().slope, "2.000000");
}

TEST_F(LoggerForm, HumidityCheck) {
    struct Case {
        const char *fieldZ, *fieldS, *readZ, *readS;
        bool same;
    };
    // Field and read-back are compared as numbers, so -3.5 equals -3.50 and 5 equals 5.0; an empty
    // read-back never matches, not even an empty field.
    const Case cases[] = {
        {"-3.5", "5", "-3.50", "5.0", true}, // numeric comparison
        {"-3.5", "5", "-3.6", "5", false},   {"-3.5", "5", "-3.5", "5.01", false},
        {"-3.5", "5", "", "5", false}, // nothing readable back
        {"", "5", "", "5", false},
    };
    for (const Case& c : cases) {
        reset();
        s.logger.humidityZero = c.readZ;
        s.logger.humiditySlope = c.readS;
        EXPECT_EQ(checkHumidityCalibration(sc, c.fieldZ, c.fieldS), c.same)
            << c.readZ << " " << c.readS;
        // A match gives one user message and no warning; a mismatch gives only W17.
        EXPECT_EQ(ui.userMessages.size(), c.same ? 1u : 0u);
        EXPECT_EQ(ui.warnMessages,
                  c.same ? std::vector<std::string>{} : std::vector<std::string>{"W17"});
    }
}

} // namespace
