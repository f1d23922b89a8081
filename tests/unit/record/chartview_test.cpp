#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/record/chartview.h"
#include "fakes.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

namespace yavlo {
namespace {

constexpr double E = 10005.0; // a sample carrying logger error code 5

// Device types with each channel layout.
constexpr int kOneTempType = 1;    // 16000 samples
constexpr int kTempRhType = 2;     // 8000
constexpr int kTwoTempType = 9;    // 8000
constexpr int kTwoTempRhType = 10; // 5333

class ViewTest : public ::testing::Test {
protected:
    test::SessionFixture f;
    Session& s = f.s;

    void SetUp() override {
        s.texts.wDegree = {"\xC2\xB0"
                           "C",
                           "\xC2\xB0"
                           "F"};
        s.texts.wRhUnit = "%RH";
        s.local.dateFormat = kYearMonthDay;
    }

    // A record on the device type: one time stamp a minute from 2000-01-01 00:00:00.
    void record(int deviceType, int length, const std::vector<double>& t = {},
                const std::vector<double>& t2 = {}, const std::vector<double>& rh = {}) {
        s.record.deviceType = deviceType;
        s.record.samples.layOut(deviceType);
        s.record.samples.clearLoggedData();
        s.record.samples.loggedLength = length;
        for (int i = 0; i < length; ++i) s.record.samples.times[i] = static_cast<uint32_t>(i) * 60u;
        auto fill = [](double* p, const std::vector<double>& v) {
            for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
        };
        fill(s.record.samples.temperature, t);
        if (s.record.samples.temperature2) fill(s.record.samples.temperature2, t2);
        if (s.record.samples.humidity) fill(s.record.samples.humidity, rh);
    }
};

// ----- Chart window --------------------------------------------------------------------------

struct WindowCase {
    int deviceType, start, span, loggedLength;
    int chartGain, disLength;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << "type " << c.deviceType << " start " << c.start << " span " << c.span << " length "
        << c.loggedLength;
}

class ChartWindow : public ViewTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ChartWindow, GainIsCappedByTheCapacityAndLengthByTheRecord) {
    const WindowCase& c = GetParam();
    record(c.deviceType, c.loggedLength);
    setChartWindow(s.view, s.record.deviceType, c.start, c.span);
    EXPECT_EQ(s.view.chartOffset, c.start);
    EXPECT_EQ(s.view.chartGain, c.chartGain);
    EXPECT_EQ(disLength(s.view, s.record.samples), c.disLength);
    // The controls keep what the user chose.
    EXPECT_EQ(s.view.startFieldValue, c.start);
    EXPECT_EQ(s.view.spanRingValue, c.span);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartWindow,
    ::testing::Values(
        // The window reaches past the end of the record: 400 points drawn.
        WindowCase{kOneTempType, 100, 1000, 500, 1000, 400},
        WindowCase{kOneTempType, 0, 1000, 16000, 1000, 1000},
        // Reaching the capacity exactly caps too (to the same value).
        WindowCase{kOneTempType, 15000, 1000, 16000, 1000, 1000},
        WindowCase{kOneTempType, 15500, 1000, 16000, 500, 500},
        WindowCase{kTempRhType, 7500, 1000, 8000, 500, 500},
        WindowCase{kTwoTempType, 7000, 2000, 8000, 1000, 1000},
        // Three channels: capacity 5333.
        WindowCase{kTwoTempRhType, 5000, 1000, 5333, 333, 333},
        // The start field allows more than the capacity: the span turns negative.
        WindowCase{kTwoTempRhType, 6000, 1000, 5333, -667, -667},
        // No record: nothing to draw.
        WindowCase{kOneTempType, 0, 1000, 0, 1000, 0},
        WindowCase{kOneTempType, 600, 100, 500, 100, -100}));

// ----- Display values ------------------------------------------------------------------------

struct ValuesCase {
    const char* what;
    std::vector<double> in;
    std::vector<double> shown;
    std::vector<int> missing;
    bool drawn;
};

void PrintTo(const ValuesCase& c, std::ostream* os) {
    *os << c.what;
}

class DisplayValues : public ViewTest, public ::testing::WithParamInterface<ValuesCase> {};

TEST_P(DisplayValues, MissingSamplesTakeANeighboursValueAndAreFlagged) {
    const ValuesCase& c = GetParam();
    record(kOneTempType, static_cast<int>(c.in.size()), c.in);
    // Left-overs of an earlier trace must not show through.
    s.view.tmpValArray.fill(-99.0);
    s.view.chartFlag.fill(7);
    setChartWindow(s.view, s.record.deviceType, 0, 1000);

    float nameHeight = -1.0f;
    EXPECT_EQ(buildDisplayValues(s.view, s.chartContext(), 0, nameHeight), c.drawn) << c.what;
    for (std::size_t j = 0; j < c.in.size(); ++j) {
        EXPECT_DOUBLE_EQ(s.view.tmpValArray[j], c.shown[j]) << c.what << " at " << j;
        EXPECT_EQ(s.view.chartFlag[j], c.missing[j]) << c.what << " at " << j;
    }
    EXPECT_FLOAT_EQ(nameHeight, static_cast<float>(c.shown[0])) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayValues,
    ::testing::Values(ValuesCase{"first three missing: the value after the first valid one",
                                 {E, E, E, 20.0, 21.0},
                                 {21.0, 21.0, 21.0, 20.0, 21.0},
                                 {1, 1, 1, 0, 0},
                                 true},
                      ValuesCase{"a missing middle sample keeps the last valid height",
                                 {20.0, 20.5, E, E, 22.0},
                                 {20.0, 20.5, 20.5, 20.5, 22.0},
                                 {0, 0, 1, 1, 0},
                                 true},
                      ValuesCase{"10000.0 is a reading, just above is not",
                                 {10000.0, 10000.001, 3.0},
                                 {10000.0, 10000.0, 3.0},
                                 {0, 1, 0},
                                 true},
                      ValuesCase{"only the last sample valid: the leading ones take it",
                                 {E, E, 25.0},
                                 {25.0, 25.0, 25.0},
                                 {1, 1, 0},
                                 true},
                      ValuesCase{"the sample after the first valid one is missing too",
                                 {E, 19.0, E, 23.0},
                                 {19.0, 19.0, 19.0, 23.0},
                                 {1, 0, 1, 0},
                                 true},
                      ValuesCase{
                          "no valid sample: nothing drawn", {E, E}, {0.0, 0.0}, {1, 1}, false}));

TEST_F(ViewTest, NameHeightIsTheFirstShownValueOfTheWindow) {
    record(kOneTempType, 6, {E, E, 20.0, 21.0, 22.0, 23.0});
    setChartWindow(s.view, s.record.deviceType, 3, 100);
    float h = 0.0f;
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 0, h));
    EXPECT_FLOAT_EQ(h, 21.0f);
    setChartWindow(s.view, s.record.deviceType, 1, 100);
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 0, h));
    EXPECT_FLOAT_EQ(h, 21.0f); // a leading missing sample, drawn at the sample after
}

TEST_F(ViewTest, ChannelsFollowTheLayout) {
    record(kTwoTempRhType, 3, {1, 2, 3}, {4, 5, 6}, {40, 50, E});
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    float h = 0.0f;
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    EXPECT_EQ(s.view.tmpValArray[2], 6.0);
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_EQ(s.view.tmpValArray[2], 50.0);
    EXPECT_EQ(s.view.chartFlag[2], 1);

    // One temperature: neither a second temperature nor humidity to draw.
    record(kOneTempType, 3, {1, 2, 3});
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 3, h));
    record(kTempRhType, 3, {1, 2, 3}, {}, {40, 41, 42});
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_EQ(s.view.tmpValArray[1], 41.0);
}

// ----- X-axis labels -------------------------------------------------------------------------

TEST_F(ViewTest, ElevenTimeLabelsEndOnTheLastSampleOfTheWindow) {
    record(kOneTempType, 500);
    setChartWindow(s.view, s.record.deviceType, 100, 1000);
    const AxisLabels l = xLabelString(s.view, s.chartContext());
    ASSERT_EQ(l.count, 11);
    const std::array<int, 11> expected = {101, 141, 181, 221, 261, 301, 341, 381, 421, 461, 500};
    EXPECT_EQ(l.position, expected);
    // Time only, of sample p (index p - 1): one sample a minute.
    EXPECT_EQ(l.text[0], "01:40:00");
    EXPECT_EQ(l.text[1], "02:20:00");
    EXPECT_EQ(l.text[10], "08:19:00");
}

TEST_F(ViewTest, LabelsCarryTheDateWhenTheWindowSpansMoreThanADay) {
    struct Case {
        int length, start, span;
        const char* first;
        const char* last;
    };
    // One sample a minute: 1441 samples are exactly one day.
    const Case cases[] = {
        {1441, 0, 2000, "00:00:00", "00:00:00"},
        {1442, 0, 2000, "2000-01-01 00:00:00", "2000-01-02 00:01:00"},
        {5000, 1000, 2000, "2000-01-01 16:40:00", "2000-01-03 01:59:00"},
        {5000, 1000, 1000, "16:40:00", "09:19:00"}, // a long record, a short window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " from " << c.start << " span " << c.span);
        record(kOneTempType, c.length);
        setChartWindow(s.view, s.record.deviceType, c.start, c.span);
        const AxisLabels l = xLabelString(s.view, s.chartContext());
        EXPECT_EQ(l.text[0], c.first);
        EXPECT_EQ(l.text[10], c.last);
    }
}

TEST_F(ViewTest, LabelsOfAWindowPastTheEndOrOfNoRecordAreSafe) {
    record(kOneTempType, 500);
    setChartWindow(s.view, s.record.deviceType, 600, 100);
    AxisLabels l = xLabelString(s.view, s.chartContext());
    EXPECT_EQ(l.position[0], 601);
    EXPECT_EQ(l.position[1], 591); // a negative step walks backwards
    EXPECT_EQ(l.position[10], 500);

    record(kOneTempType, 0);
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    l = xLabelString(s.view, s.chartContext());
    EXPECT_EQ(l.position[10], 0);
    EXPECT_EQ(l.text[10], ""); // no sample 0 to read
}

// ----- Value texts ---------------------------------------------------------------------------

struct ValStrCase {
    double value;
    const char* unit;
    std::string text;
};

class ValueText : public ::testing::TestWithParam<ValStrCase> {};

TEST_P(ValueText, FormatsReadingsAndErrorCodes) {
    const ValStrCase& c = GetParam();
    EXPECT_EQ(valueText(c.value, c.unit), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueText,
    ::testing::Values(ValStrCase{23.46, "C", " 23.5C "}, ValStrCase{-5.26, "C", " -5.3C "},
                      ValStrCase{10000.0, "C", "10000.0C "}, ValStrCase{10003.0, "C", "E03 "},
                      ValStrCase{10012.0, "%RH", "E12 "}, ValStrCase{10000.5, "C", "E00 "},
                      // Codes above 99 keep every digit.
                      ValStrCase{10123.0, "C", "E123 "}));

TEST(ValueTextLimits, LongTextsAreNeverCut) {
    const std::string big = valueText(-1.0e80, "C");
    EXPECT_EQ(big.size(), 1u + 81u + 2u + 2u); // sign, 81 digits, ".0", unit and blank
    EXPECT_EQ(big.substr(big.size() - 4), ".0C ");
    const std::string unit(150, 'u');
    EXPECT_EQ(valueText(1.0, unit), "  1.0" + unit + " ");
}

// ----- Sample lines --------------------------------------------------------------------------

struct LineCase {
    int deviceType;
    char unit;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "type " << c.deviceType << " unit " << c.unit;
}

class SampleLine : public ViewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SampleLine, ListsTheChannelsOfTheLayout) {
    const LineCase& c = GetParam();
    record(c.deviceType, 3, {0, 0, 23.46}, {0, 0, 10012.0}, {0, 0, 45.0});
    s.record.unit = c.unit;
    EXPECT_EQ(sampleReadout(s.chartContext(), layoutOf(c.deviceType), 2), c.line);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleLine,
                         ::testing::Values(LineCase{kOneTempType, 'C',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "C  2000-01-01 00:02:00"},
                                           LineCase{kOneTempType, 'f',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "F  2000-01-01 00:02:00"},
                                           LineCase{kTempRhType, 'C',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "C  RH= 45.0%RH  2000-01-01 00:02:00"},
                                           LineCase{kTwoTempType, 'F',
                                                    "#    3 T1= 23.5\xC2\xB0"
                                                    "F  T2=E12  2000-01-01 00:02:00"},
                                           LineCase{
                                               kTwoTempRhType, 'C',
                                               "#    3 T1= 23.5\xC2\xB0"
                                               "C  T2=E12  RH= 45.0%RH  2000-01-01 00:02:00"}));

TEST_F(ViewTest, AThreeChannelLineWithLongUnitsIsNotCut) {
    s.texts.wDegree[0] = std::string(60, 'c');
    s.texts.wRhUnit = std::string(60, 'r');
    record(kTwoTempRhType, 1, {1.0}, {2.0}, {3.0});
    const std::string line = sampleReadout(s.chartContext(), kTwoTempRh, 0);
    EXPECT_GT(line.size(), 200u);
    EXPECT_EQ(line.substr(line.size() - 19), "2000-01-01 00:00:00");
}

// ----- Cursor readouts -----------------------------------------------------------------------

TEST_F(ViewTest, ReadoutsFollowTheCursorsAndTheWindow) {
    std::vector<double> t(500, 20.0);
    t[499] = 23.46;
    record(kOneTempType, 500, t);
    setChartWindow(s.view, s.record.deviceType, 100, 1000);
    CursorReadouts r;
    ASSERT_TRUE(updateCursorLocation(s.view, s.chartContext(), 399.0, 400.0, r));
    // Sample index 100 at 01:40, the last sample (index 499) at 08:19.
    EXPECT_EQ(r.windowStart, "[2000-01-01 01:40:00");
    EXPECT_EQ(r.windowEnd, "2000-01-01 08:19:00]");
    EXPECT_EQ(s.view.cursor1X, 499);
    EXPECT_EQ(r.cursor1, "#  500 T= 23.5\xC2\xB0"
                         "C  2000-01-01 08:19:00");
    // Past the last sample: an empty readout.
    EXPECT_EQ(s.view.cursor2X, 500);
    EXPECT_EQ(r.cursor2, "");
}

struct CursorCase {
    double x;
    int index;
};

class CursorIndex : public ViewTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorIndex, PositionIsTruncatedAfterASmallNudge) {
    record(kOneTempType, 100);
    setChartWindow(s.view, s.record.deviceType, 10, 50);
    CursorReadouts r;
    ASSERT_TRUE(updateCursorLocation(s.view, s.chartContext(), GetParam().x, 0.0, r));
    EXPECT_EQ(s.view.cursor1X, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorIndex,
                         ::testing::Values(CursorCase{2.0, 12}, CursorCase{2.9995, 13},
                                           CursorCase{2.998, 12}, CursorCase{0.0, 10},
                                           CursorCase{-0.0005, 10}));

TEST_F(ViewTest, WithoutARecordTheReadoutsKeepTheirTexts) {
    record(kOneTempType, 0);
    s.view.cursor1X = 7;
    CursorReadouts r{"start", "end", "one", "two"};
    EXPECT_FALSE(updateCursorLocation(s.view, s.chartContext(), 3.0, 4.0, r));
    EXPECT_EQ(r.windowStart, "start");
    EXPECT_EQ(r.cursor2, "two");
    EXPECT_EQ(s.view.cursor1X, 7);
}

TEST_F(ViewTest, TemperatureUnitFollowsTheUnitLetter) {
    for (char u : {'F', 'f'}) {
        s.record.unit = u;
        EXPECT_EQ(temperatureUnitText(s.chartContext()), s.texts.wDegree[1]);
    }
    for (char u : {'C', 'c', 'K', '\0'}) {
        s.record.unit = u;
        EXPECT_EQ(temperatureUnitText(s.chartContext()), s.texts.wDegree[0]);
    }
}

} // namespace
} // namespace yavlo
