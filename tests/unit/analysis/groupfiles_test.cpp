// The group-files comparison: files read into slots by the group rules, the window of sample
// numbers, the traces and the cursor readouts.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>

#include <cstdio>
#include <string>
#include <vector>

#include "core/analysis/groupfiles.h"
#include "core/clock.h"
#include "core/timezone/timetext.h"
#include "core/timezone/zone.h"
#include "tempdir.h"

namespace yavlo::analysis {
namespace {

// A data file: device type line, five header lines (unit on line 6), then one record per row,
// one minute apart from 2026-12-14 10:00:00 (year-month-day), values written as the program
// writes them (an error code > 10000 as E and two digits).
std::string dataFile(const std::string& typeLine, char unit,
                     const std::vector<std::vector<double>>& rows, int firstNumber = 1) {
    std::string out = typeLine + "\r\nDate: 2026-12-14\r\nID= G1\r\nSample_Rate= 00:01:00\r\n"
                                 "Total_Records= 1\r\nUnit: ";
    out += unit;
    out += "\r\n";
    char buf[64];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int m = static_cast<int>(i);
        std::snprintf(buf, sizeof buf, "%5d  2026-12-14 %02d:%02d:00 ",
                      firstNumber + static_cast<int>(i), 10 + m / 60 % 14, m % 60);
        out += buf;
        for (double v : rows[i]) {
            if (v > 10000.0)
                std::snprintf(buf, sizeof buf, " E%02d ", static_cast<int>(v - 10000.0));
            else
                std::snprintf(buf, sizeof buf, " %5.1f ", v);
            out += buf;
        }
        out += "\r\n";
    }
    return out;
}

std::vector<std::vector<double>> ramp(int n, int channels = 1, double first = 20.0) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < n; ++i) {
        std::vector<double> r;
        for (int c = 0; c < channels; ++c) r.push_back(first + 0.1 * (i % 50) + 10.0 * c);
        rows.push_back(r);
    }
    return rows;
}

class Group : public ::testing::Test {
protected:
    test::TempDir dir{"yavlo-group"};
    GroupComparison g;
    config::Texts texts;

    void SetUp() override {
        texts.wTemperature = "Temperature";
        texts.wTemperature2 = "Temperature 2";
        texts.wTemperature_K1220 = "Inside";
        texts.wTemperature2_K1220 = "Outside";
        texts.wHumidity = "Humidity";
        texts.wDegree = {"\xC2\xB0"
                         "C",
                         "\xC2\xB0"
                         "F"};
        texts.wRhUnit = "%RH";
    }
    GroupLoadResult load(int slot, const std::string& name, const std::string& bytes) {
        return g.load(slot, dir.write(name, bytes), kYearMonthDay);
    }
    // Points drawn for each channel of the slot (0 when not drawn).
    std::vector<int> draw(int slot) {
        std::vector<int> points;
        const LayoutChannels ch = channelsOfLayout(g.slot(slot).block->layout());
        for (int i = 0; i < ch.count; ++i)
            points.push_back(g.buildTrace(slot, ch.channel[i]).points);
        return points;
    }
};

TEST_F(Group, FirstLineGivesTheTypeAndOneValueTypesWithMoreValuesArePromoted) {
    struct Case {
        const char* typeLine;
        int values;
        int deviceType;
    };
    const Case cases[] = {
        {"   #7", 2, 9}, {"   #7", 1, 7}, {"   #8", 2, 10}, {"   #8", 1, 8}, {"   #11", 2, 11},
        {"   #4", 2, 4}, {"DT 10", 1, 1}, {"   #99", 1, 1}, {"   #0", 1, 1}, {"#", 1, 1},
    };
    for (const Case& c : cases) {
        const GroupLoadResult r = load(0, "t.txt", dataFile(c.typeLine, 'F', ramp(3, c.values)));
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(g.slot(0).deviceType, c.deviceType) << c.typeLine << " " << c.values;
        EXPECT_EQ(g.slot(0).unit, 'F');
        EXPECT_EQ(g.slot(0).length(), 3);
    }
    // Promoted: both values of every record are kept.
    load(0, "t.txt", dataFile("   #7", 'C', {{21.0, 5.5}, {22.0, 6.5}}));
    EXPECT_DOUBLE_EQ(g.slot(0).channel(1)[1], 6.5);
}

TEST_F(Group, RecordsGoWhereTheirNumbersSayAndNothingOutsideTheLayoutIsStored) {
    // Three channels hold 5333 samples: numbers 0, 5334 and 99999 are skipped.
    std::string file = dataFile("   #10", 'C', ramp(3, 3));
    file += "    0  2026-12-14 11:00:00  1.0  2.0  3.0\r\n";
    file += " 5334  2026-12-14 11:00:00  1.0  2.0  3.0\r\n";
    file += "99999  2026-12-14 11:00:00  1.0  2.0  3.0\r\n";
    file += " 5333  2026-12-14 11:00:00  7.0  8.0  9.0\r\n";
    const GroupLoadResult r = load(0, "t.txt", file);
    EXPECT_EQ(r.samples, 4);
    EXPECT_EQ(r.skipped, 3);
    EXPECT_DOUBLE_EQ(g.slot(0).channel(2)[5332], 9.0);
}

TEST_F(Group, ALineOfThreeTokensEndsTheRecords) {
    std::string file = dataFile("   #1", 'C', ramp(5));
    file.insert(file.find("    4 "), "    x  2026-12-14\r\n");
    EXPECT_EQ(load(0, "t.txt", file).samples, 3);
}

TEST_F(Group, UnreadableTimesArePlacedOneIntervalAfterThePreviousRecord) {
    std::string file = dataFile("   #1", 'C', ramp(2));
    file += "    3  2026-13-40 99:00:00  20.0\r\n";
    load(0, "t.txt", file);
    uint32_t expected = 0;
    ASSERT_EQ(rtc2CRtc("2026-12-14", "10:02:00", kYearMonthDay, expected), 0);
    EXPECT_EQ(g.slot(0).block->times[2], expected);
}

// A placed time stops at the last dated second rather than running past every date shown.
TEST_F(Group, PlacedTimesStopAtTheLastDatedSecond) {
    const std::string header = "   #1\r\nDate: x\r\nID= G1\r\nSample_Rate= 2147483647\r\n"
                               "Total_Records= 3\r\nUnit: C\r\n";
    const struct {
        const char* what;
        std::string records;
        std::vector<uint32_t> times; // of samples 1, 2, 3
    } cases[] = {
        {"after the previous record",
         "1 x 0 1.0\r\n2 x 0 2.0\r\n3 x 0 3.0\r\n",
         {0u, 2147483647u, kLastDatedClock}},
        {"the first record, far in", "3 x 0 3.0\r\n", {0u, 0u, kLastDatedClock}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(0, "late.txt", header + c.records).opened);
        for (std::size_t i = 0; i < c.times.size(); ++i)
            EXPECT_EQ(g.slot(0).block->times[i], c.times[i]) << i;
    }
}

TEST_F(Group, AFileThatCannotBeOpenedLeavesTheSlotAsItWas) {
    load(2, "a.txt", dataFile("   #1", 'C', ramp(10)));
    const record::SampleStore* block = g.slot(2).block.get();
    for (const std::string& path : {dir.path("missing.txt"), dir.folder()}) {
        const GroupLoadResult r = g.load(2, path, kYearMonthDay);
        EXPECT_FALSE(r.opened) << path;
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(g.slot(2).length(), 10);
    EXPECT_EQ(g.slot(2).path, dir.path("a.txt"));
    EXPECT_EQ(g.currentSlot(), 'C');
    // An empty slot stays without a block.
    EXPECT_FALSE(g.load(5, dir.path("missing.txt"), kYearMonthDay).opened);
    EXPECT_EQ(g.slot(5).block, nullptr);
    // The block of a slot is allocated once and reused.
    load(2, "b.txt", dataFile("   #10", 'C', ramp(4, 3)));
    EXPECT_EQ(g.slot(2).block.get(), block);
}

TEST_F(Group, ASparseFileShowsNoSampleOfTheSlotsEarlierFile) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(10, 1, 50.0)));
    load(0, "b.txt", dataFile("   #1", 'C', {{1.0}, {2.0}}, 5)); // records 5 and 6
    g.setWindow(0, 1000);
    ASSERT_EQ(g.buildTrace(0, 0).points, 2);
    EXPECT_LT(g.slot(0).channel(0)[1], 1.0);
}

TEST_F(Group, SpanIsLoweredToEndAtSample16000) {
    struct Case {
        int start, span, gain;
    };
    for (const Case& c : {Case{0, 1000, 1000}, Case{15500, 1000, 500}, Case{15000, 1000, 1000},
                          Case{0, 16000, 16000}, Case{3, 16000, 15997}}) {
        g.setWindow(c.start, c.span);
        EXPECT_EQ(g.windowStart(), c.start);
        EXPECT_EQ(g.windowSpan(), c.gain) << c.start << "+" << c.span;
    }
}

TEST_F(Group, TracesOfTwoFilesAlignedBySampleNumberWithReadoutsAtTheCursor) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(500)));
    load(1, "b.txt", dataFile("   #4", 'F', ramp(2000, 2)));
    g.setWindow(0, 1000);
    EXPECT_EQ(draw(0), (std::vector<int>{500}));
    EXPECT_EQ(draw(1), (std::vector<int>{1000, 1000}));
    g.setCursorPoint(699); // sample number 700
    EXPECT_EQ(g.cursorSample(), 699);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), kGroupNoSample);
    EXPECT_EQ(g.readout(1, texts, kYearMonthDay), "B:2026-12-14 21:39:00 24.9\xC2\xB0"
                                                  "F  34.9%RH ");
    EXPECT_EQ(g.readout(2, texts, kYearMonthDay), std::nullopt); // no file: left as it is
    // The window starts at sample 1501: A draws nothing, B its samples 1501..2000.
    g.setWindow(1500, 1000);
    EXPECT_EQ(draw(0), (std::vector<int>{0}));
    EXPECT_EQ(draw(1), (std::vector<int>{500, 500}));
    g.setCursorPoint(10);
    EXPECT_EQ(g.cursorSample(), 1510);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), kGroupNoSample);
    EXPECT_EQ(g.readout(1, texts, kYearMonthDay)->substr(0, 21), "B:2026-12-14 21:10:00");
}

TEST_F(Group, AStartPastAShortFileDrawsNothing) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(80)));
    g.setWindow(100, 500);
    EXPECT_EQ(draw(0), (std::vector<int>{0}));
    g.setWindow(79, 500);
    EXPECT_EQ(draw(0), (std::vector<int>{1}));
}

TEST_F(Group, ErrorSamplesAreDrawnAtTheLastValidHeightAndLeadingOnesAtTheValueAfterTheFirst) {
    load(0, "a.txt",
         dataFile("   #1", 'C',
                  {{10003.0}, {10003.0}, {10005.0}, {20.0}, {21.0}, {10009.0}, {22.0}}));
    g.setWindow(0, 1000);
    const GroupTrace t = g.buildTrace(0, 0);
    ASSERT_EQ(t.points, 7);
    const std::vector<double> drawn(t.values, t.values + t.points);
    EXPECT_EQ(drawn, (std::vector<double>{21.0, 21.0, 21.0, 20.0, 21.0, 21.0, 22.0}));
    EXPECT_FLOAT_EQ(t.labelHeight, 21.0f);
    g.setCursorPoint(1);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), "A:2026-12-14 10:01:00E03 ");
    // Only the last sample valid: the leading ones take its value.
    load(0, "b.txt", dataFile("   #1", 'C', {{10003.0}, {10003.0}, {19.5}}));
    const GroupTrace u = g.buildTrace(0, 0);
    EXPECT_EQ(std::vector<double>(u.values, u.values + u.points),
              (std::vector<double>{19.5, 19.5, 19.5}));
}

TEST_F(Group, AFileOfErrorCodesOnlyDrawsNoTraceAndReadsNoSample) {
    load(0, "a.txt", dataFile("   #1", 'C', {{10003.0}, {10003.0}}));
    g.setWindow(0, 1000);
    EXPECT_EQ(draw(0), (std::vector<int>{0}));
    EXPECT_FALSE(g.slot(0).drawn[0]);
    g.setCursorPoint(0);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), kGroupNoSample);
}

TEST_F(Group, HumidityOnceLoadedKeepsTheRightAxisNamed) {
    EXPECT_FALSE(g.humiditySeen());
    load(0, "a.txt", dataFile("   #1", 'C', ramp(5)));
    EXPECT_FALSE(g.humiditySeen());
    load(1, "b.txt", dataFile("   #4", 'C', ramp(5, 2)));
    EXPECT_TRUE(g.humiditySeen());
    load(1, "c.txt", dataFile("   #1", 'C', ramp(5)));
    g.empty(1);
    EXPECT_TRUE(g.humiditySeen());
}

TEST_F(Group, APartialRedrawHandlesTheCurrentSlotOnly) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(5)));
    load(2, "c.txt", dataFile("   #1", 'C', ramp(5)));
    EXPECT_EQ(g.currentSlot(), 'C');
    for (int i = 0; i < kGroupSlotCount; ++i) {
        EXPECT_EQ(g.isRedrawn(i, false), i == 2) << i;
        EXPECT_EQ(g.isRedrawn(i, true), i == 0 || i == 2) << i;
    }
}

TEST_F(Group, AColourChangeMakesADrawnSlotCurrentOnly) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(5)));
    load(1, "b.txt", dataFile("   #1", 'C', ramp(5)));
    g.setWindow(0, 1000);
    draw(0);
    draw(1);
    EXPECT_FALSE(g.setColour(5, 0x123456)); // an empty slot: B stays current
    EXPECT_EQ(g.slot(5).colour, 0x123456u);
    EXPECT_EQ(g.currentSlot(), 'B');
    EXPECT_TRUE(g.setColour(0, 0xFF000000 | 0x00AA00));
    EXPECT_EQ(g.slot(0).colour, 0x00AA00u);
    EXPECT_EQ(g.currentSlot(), 'A');
}

TEST_F(Group, DefaultColoursAndTraceLabels) {
    EXPECT_EQ(g.slot(0).colour, 0x000000u);
    EXPECT_EQ(g.slot(7).colour, 0x7F7F7Fu);
    // Every default colour reads on white: a contrast of at least 2:1 (yellow has 1.1:1).
    auto luminance = [](uint32_t rgb) {
        auto linear = [](uint32_t c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) +
               0.0722 * linear(rgb & 0xFF);
    };
    for (uint32_t c : kGroupDefaultColours)
        EXPECT_GE(1.05 / (luminance(c) + 0.05), 2.0) << std::hex << c;
    load(3, "k.txt", dataFile("   #11", 'C', ramp(3, 2)));
    EXPECT_EQ(g.traceLabel(3, 0, texts), "D:Inside");
    EXPECT_EQ(g.traceLabel(3, 1, texts), "D:Outside");
    load(3, "h.txt", dataFile("   #10", 'C', ramp(3, 3)));
    EXPECT_EQ(g.traceLabel(3, 0, texts), "D:Temperature");
    EXPECT_EQ(g.traceLabel(3, 1, texts), "D:Temperature 2");
    EXPECT_EQ(g.traceLabel(3, 2, texts), "D:Humidity");
}

TEST_F(Group, AnEmptiedSlotIsNeitherDrawnNorRead) {
    load(0, "a.txt", dataFile("   #1", 'C', ramp(5)));
    g.setWindow(0, 1000);
    draw(0);
    g.empty(0);
    EXPECT_EQ(g.currentSlot(), 0);
    EXPECT_FALSE(g.isRedrawn(0, true));
    EXPECT_EQ(g.buildTrace(0, 0).points, 0);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), std::nullopt);
}

// A file of `count` one-temperature samples `interval` seconds apart from the logger clock time
// `first` on 2026-12-14, with `timeTokens` after the date on line 2 (none: a file made before
// files said their zone). Sample k reads 20.0 + k / 10.
std::string timedFile(const std::string& timeTokens, const std::string& first, int interval,
                      int count) {
    std::string out = "   #1\r\nDate: 2026-12-14";
    if (!timeTokens.empty()) out += " order=Y-M-D " + timeTokens;
    out += "\r\nID= T\r\nSample_Rate= " + std::to_string(interval) +
           "\r\nTotal_Records= 1\r\nUnit: C\r\n";
    uint32_t start = 0;
    EXPECT_EQ(rtc2CRtc("2026-12-14", first, kYearMonthDay, start), 0);
    std::string date, time;
    char buf[64];
    for (int k = 0; k < count; ++k) {
        cRtc2Rtc(start + static_cast<uint32_t>(k * interval), kYearMonthDay, date, time);
        std::snprintf(buf, sizeof buf, "%5d  %s %s  %5.1f \r\n", k + 1, date.c_str(), time.c_str(),
                      20.0 + k / 10.0);
        out += buf;
    }
    return out;
}

// Four loggers by time on one UTC axis, the PC in Berlin (winter, +01:00): A and B in Berlin
// started an hour apart, C in New York every two minutes, D a file that names no zone (taken in
// the PC's zone, said as assumed).
class GroupByTime : public Group {
protected:
    void SetUp() override {
        Group::SetUp();
        const timezone::ZoneLookup berlin = timezone::findZone("Europe/Berlin");
        ASSERT_TRUE(berlin.zone);
        g = GroupComparison(*berlin.zone);
        const std::string inBerlin = "zone=Europe/Berlin offset=+01:00";
        load(0, "a.txt", timedFile(inBerlin, "10:00:00", 60, 120)); // 09:00..10:59 UTC
        load(1, "b.txt", timedFile(inBerlin, "11:00:00", 60, 60));  // 10:00..10:59 UTC
        load(2, "c.txt", timedFile("zone=America/New_York offset=-05:00", "04:30:00", 120, 30));
        load(3, "d.txt", timedFile("", "10:15:00", 60, 10)); // 09:15..09:24 UTC
        g.setAlignment(GroupAlignment::ByTime);
    }
};

TEST_F(GroupByTime, EachFileStartsWhereItsFirstSampleFallsOnTheUtcAxisInItsOwnInterval) {
    const GroupTimeAxis axis = g.timeAxis();
    ASSERT_TRUE(axis.hasSamples);
    EXPECT_EQ(timezone::isoUtcText(axis.start), "2026-12-14T09:00:00Z");
    EXPECT_EQ(axis.step, timezone::seconds{60}); // the finest interval
    EXPECT_EQ(axis.points, 120);                 // up to 10:59, the last samples of A and B
    struct Case {
        int slot;
        double firstPoint;
        double pointsPerSample;
        bool isAssumed;
    };
    const Case cases[] = {
        {0, 0.0, 1.0, false}, {1, 60.0, 1.0, false}, {2, 30.0, 2.0, false}, {3, 15.0, 1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(slotLetter(c.slot));
        const GroupTrace t = g.buildTrace(c.slot, 0);
        EXPECT_EQ(t.points, g.slot(c.slot).length()); // the whole file, whatever the window
        EXPECT_DOUBLE_EQ(t.firstPoint, c.firstPoint);
        EXPECT_DOUBLE_EQ(t.pointsPerSample, c.pointsPerSample);
        EXPECT_EQ(g.slot(c.slot).timeBasis.isAssumed, c.isAssumed);
    }
    EXPECT_EQ(g.slot(3).timeBasis.offset, std::chrono::hours{1});
    // By sample number (the default) every file starts at the window's start again.
    g.setAlignment(GroupAlignment::BySampleNumber);
    EXPECT_DOUBLE_EQ(g.buildTrace(1, 0).firstPoint, 0.0);
    EXPECT_DOUBLE_EQ(g.buildTrace(2, 0).pointsPerSample, 1.0);
}

TEST_F(GroupByTime, ReadoutsNameEachFilesSampleNearestToTheCursorTime) {
    for (int i = 0; i < 4; ++i) g.buildTrace(i, 0);
    struct Case {
        int point;                 // of the axis, one minute apart from 09:00 UTC
        std::array<int, 4> sample; // number of A..D's sample named, 0 for none
    };
    const Case cases[] = {
        {0, {1, 0, 0, 0}},      {15, {16, 0, 0, 1}}, {24, {25, 0, 0, 10}}, // D's last sample
        {25, {26, 0, 0, 0}},    // a whole interval after it: none
        {44, {45, 0, 8, 0}},    // C every two minutes from 09:30
        {45, {46, 0, 9, 0}},    // half-way between two of C's samples: the later one
        {60, {61, 1, 16, 0}},   // B starts an hour after A
        {119, {120, 60, 0, 0}}, // C ended at 10:28
    };
    for (const Case& c : cases) {
        g.setCursorPoint(c.point);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(1, slotLetter(i)) + " at " + std::to_string(c.point));
            const std::optional<int> k = g.sampleAtCursorTime(i);
            EXPECT_EQ(k ? *k + 1 : 0, c.sample[static_cast<std::size_t>(i)]);
            if (!k) {
                EXPECT_EQ(g.readout(i, texts, kYearMonthDay), kGroupNoSample);
            }
        }
    }
    // The readouts give every file's time in UTC, so loggers in different zones compare.
    g.setCursorPoint(44);
    EXPECT_EQ(g.readout(0, texts, kYearMonthDay), "A:2026-12-14 09:44:00Z #45 24.4\xC2\xB0"
                                                  "C ");
    EXPECT_EQ(g.readout(2, texts, kYearMonthDay), "C:2026-12-14 09:44:00Z #8 20.7\xC2\xB0"
                                                  "C ");
}

TEST_F(GroupByTime, LoadingOrEmptyingAFileMovesTheAxisSoEveryRedrawIsWhole) {
    EXPECT_TRUE(g.isRedrawn(0, false));
    g.empty(0); // A held the earliest sample
    const GroupTimeAxis axis = g.timeAxis();
    EXPECT_EQ(timezone::isoUtcText(axis.start), "2026-12-14T09:15:00Z");
    EXPECT_DOUBLE_EQ(g.buildTrace(2, 0).firstPoint, 15.0);
    EXPECT_FALSE(g.isRedrawn(0, false));
}

// Where a file's sample 0 lies when its numbers start later, and its interval when line 4 does
// not give one: from the first two dated records.
TEST_F(GroupByTime, AFileWithoutAnIntervalOrStartingLaterStillLandsAtItsTimes) {
    std::string file = timedFile("zone=UTC offset=+00:00", "09:40:00", 300, 4);
    file.replace(file.find("Sample_Rate= 300"), 16, "Sample_Rate= ?");
    for (int k = 4; k >= 1; --k) { // numbers 1..4 become 3..6
        const std::string from = "\r\n    " + std::to_string(k) + "  ";
        file.replace(file.find(from), from.size(), "\r\n    " + std::to_string(k + 2) + "  ");
    }
    load(4, "e.txt", file);
    EXPECT_EQ(g.slot(4).interval, 300);
    // Sample 3 at 09:40 UTC: sample 1 at 09:30, point 30 of the axis from 09:00.
    EXPECT_EQ(timezone::isoUtcText(g.slot(4).utcOfSample(0)), "2026-12-14T09:30:00Z");
    const GroupTrace t = g.buildTrace(4, 0);
    EXPECT_DOUBLE_EQ(t.firstPoint, 30.0);
    EXPECT_DOUBLE_EQ(t.pointsPerSample, 5.0);
    g.setCursorPoint(40);
    EXPECT_EQ(g.sampleAtCursorTime(4), 2); // number 3, at 09:40
}

TEST(GroupTimeAxisLabels, LabelsFallOnRoundUtcTimesAndMidnightShowsTheDate) {
    struct Case {
        const char* start;
        int stepSeconds;
        int points;
        int maxLabels;
        std::vector<std::pair<double, std::string>> labels;
    };
    const Case cases[] = {
        {"2026-12-14 09:00:00",
         60,
         120,
         5,
         {{0, "09:00"}, {30, "09:30"}, {60, "10:00"}, {90, "10:30"}}},
        {"2026-12-14 09:07:00", 60, 60, 3, {{23, "09:30"}, {53, "10:00"}}},
        {"2026-12-14 23:59:40",
         1,
         31,
         4,
         {{0, "23:59:40"}, {10, "23:59:50"}, {20, "2026-12-15"}, {30, "00:00:10"}}},
        {"2026-12-14 12:00:00",
         3600,
         72,
         4,
         {{12, "2026-12-15"}, {36, "2026-12-16"}, {60, "2026-12-17"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        uint32_t clock = 0;
        const std::string text(c.start);
        ASSERT_EQ(rtc2CRtc(text.substr(0, 10), text.substr(11), kYearMonthDay, clock), 0);
        GroupTimeAxis axis;
        axis.hasSamples = true;
        axis.start = timezone::utcOfClock(clock, timezone::seconds{0});
        axis.step = timezone::seconds{c.stepSeconds};
        axis.points = c.points;
        std::vector<std::pair<double, std::string>> got;
        for (const TimeAxisLabel& l : timeAxisLabels(axis, c.maxLabels, kYearMonthDay))
            got.emplace_back(l.point, l.text);
        EXPECT_EQ(got, c.labels);
    }
}

} // namespace
} // namespace yavlo::analysis
