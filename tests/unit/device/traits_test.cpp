// The model-traits table against the behaviour it replaced: each row below was recorded from the
// program before the table existed (commands, lists, limits and decoding per device type), and
// the table must reproduce it through the operations that read it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/encoder.h"
#include "core/session.h"
#include "core/setup/loggerform.h"
#include "fakes.h"

namespace yavlo {
namespace {

// One recorded row per device type. Each field is compared below with the operation named in its
// comment or with the traits field of the same name.
struct Row {
    int type, valuesPerSample, layout, capacity;
    const char* alarmUpper; // the "A" command under unit C (without its CR)
    const char* alarmLower; // ... under unit c
    const char* calibration;
    // Space-joined list texts as the logger form shows them: sample counts and alarm channels by
    // entry text, start modes by entry value. The units are joined with no separator.
    const char *sampleCounts, *startModes, *alarmChannels, *units;
    // channelList is compared with alarmChannelEnabled and calibrationButton with
    // calibrationEnabled.
    bool channelList, calibrationButton;
    const char* limitChannels; // '1' where OK converts the channel's limits
    // integerLimit on channel 0 for 25 C and 77 F, and on channel 2 for 50 in unit c. Types 3 and
    // 4 give 250 for both 25 C and 77 F. Types from 5 on give 770 for 77 F, the F number times
    // ten. A channel without an integer limit gives 0.
    int limit25C, limit77F, limit50c;
    const char *decodedC, *decodedF; // channels 0..2 of a sample 2500 600 700
    // Compared with modelTraits' spanRingExtras and startFieldMax. Type 2 alone has -1 and 0.
    int spanExtras, startFieldMax;
    // k1220 is compared with namesInsideOutside and secondTemperature with hasSecondTemperature.
    bool k1220, secondTemperature;
};

// clang-format off
const Row kRows[] = {
    {1, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "8000 4000 2000 1000", "20 0 1", "T", "CF", false, false, "100", 703, 703, 0, "-11.60000 -1.00000 -1.00000", "10.90000 -1.00000 -1.00000", 1, 7500, false, false},
    {2, 2, 1, 8000, "", "", "", "", "", "T H", "CF", false, false, "000", 0, 0, 0, "0.00000 -1.00000 0.00000", "0.00000 -1.00000 0.00000", -1, 0, false, false},
    {3, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "16000 12000 8000 4000 2000 1000", "20 0 1", "T", "CF", false, false, "101", 250, 250, 500, "250.00001 -1.00000 -1.00000", "482.00002 -1.00000 -1.00000", 3, 15000, false, false},
    {4, 2, 1, 8000, "A 11 -1", "A 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 1", "T H", "CFcf", false, false, "101", 250, 250, 500, "250.00001 -1.00000 60.00001", "482.00002 -1.00000 60.00001", 1, 7500, false, false},
    {5, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "4000 2000 1000", "20 0 3", "T", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 -1.00000", "250.00001 -1.00000 -1.00000", 0, 3000, false, false},
    {6, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "8000 4000 2000 1000", "20 0 3", "T", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 -1.00000", "250.00001 -1.00000 -1.00000", 1, 7500, false, false},
    {7, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "4000 2000 1000", "20 0 3", "T", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 -1.00000", "250.00001 -1.00000 -1.00000", 0, 3000, false, false},
    {8, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "8000 4000 2000 1000", "20 0 3", "T", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 -1.00000", "250.00001 -1.00000 -1.00000", 1, 7500, false, false},
    {9, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "", "8000 4000 2000 1000", "20 0 2 3 4", "T T2", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 0, 3000, false, true},
    {10, 3, 3, 5333, "A 11 -1 22 -2 33 -3", "A 11 -1 22 -2 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "T T2 H", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 70.00001", "250.00001 60.00001 70.00001", 1, 7500, false, true},
    {11, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "TK T2K", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 1, 7500, true, true},
    {12, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "R 1 2 3 4 5", "8000 4000 2000 1000", "20 0 2 3 4", "T T2", "CF", true, true, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 0, 3000, false, true},
    {13, 3, 3, 5333, "A 11 -1 22 -2 33 -3", "A 11 -1 22 -2 33 -3", "R 1 2 3 4 5", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "T T2 H", "CF", true, true, "111", 250, 770, 500, "250.00001 60.00001 70.00001", "250.00001 60.00001 70.00001", 1, 7500, false, true},
    {14, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "TK T2K", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 1, 7500, true, true},
    {15, 1, 0, 16000, "A 11 -1", "A 11 -1", "", "4000 2000 1000", "20", "T", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 -1.00000", "250.00001 -1.00000 -1.00000", 0, 3000, false, false},
    {16, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "T T2", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 1, 7500, false, true},
    {17, 3, 3, 5333, "A 11 -1 22 -2 33 -3", "A 11 -1 22 -2 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "T T2 H", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 70.00001", "250.00001 60.00001 70.00001", 1, 7500, false, true},
    {18, 2, 1, 8000, "A 11 -1 33 -3", "A 11 -1 33 -3", "R -1.5 7.5", "16000 12000 8000 4000 2000 1000", "20 0 2 3 4", "T H", "CF", true, true, "111", 250, 770, 500, "250.00001 -1.00000 60.00001", "250.00001 -1.00000 60.00001", 1, 7500, false, false},
    {19, 2, 1, 8000, "A 11 -1 33 -3", "A 11 -1 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3", "T H", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 60.00001", "250.00001 -1.00000 60.00001", 1, 7500, false, false},
    {20, 2, 1, 8000, "A 11 -1 33 -3", "A 11 -1 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3", "T H", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 60.00001", "250.00001 -1.00000 60.00001", 1, 7500, false, false},
    {21, 2, 2, 8000, "A 11 -1 22 -2", "A 11 -1 22 -2", "", "16000 12000 8000 4000 2000 1000", "20 0 1 2 4", "T T2", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 -1.00000", "250.00001 60.00001 -1.00000", 1, 7500, false, true},
    {22, 3, 3, 5333, "A 11 -1 22 -2 33 -3", "A 11 -1 22 -2 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 1 2 4", "T T2 H", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 70.00001", "250.00001 60.00001 70.00001", 1, 7500, false, true},
    {23, 3, 3, 5333, "A 11 -1 22 -2 33 -3", "A 11 -1 22 -2 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 1 2 4", "T T2 H", "CF", true, false, "111", 250, 770, 500, "250.00001 60.00001 70.00001", "250.00001 60.00001 70.00001", 1, 7500, false, true},
    {24, 2, 1, 8000, "A 11 -1 33 -3", "A 11 -1 33 -3", "", "16000 12000 8000 4000 2000 1000", "20 0 2 3", "T H", "CF", true, false, "111", 250, 770, 500, "250.00001 -1.00000 60.00001", "482.00002 -1.00000 60.00001", 1, 7500, false, false},
};
// clang-format on

std::string joined(const std::vector<setup::ListEntry>& entries, bool values) {
    // Entries are joined with single spaces, by value when values is true and by text otherwise;
    // no entries give an empty string.
    std::string out;
    for (const setup::ListEntry& e : entries) {
        if (!out.empty()) out += ' ';
        out += values ? std::to_string(e.value) : e.text;
    }
    return out;
}

// commandText ends a command with CR. Only one trailing CR is dropped, and an empty command, as
// for most calibrations, stays empty.
std::string withoutCr(std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// Each row is checked on a fresh SessionFixture, so no state carries from one device type to the
// next.
TEST(ModelTraits, ReproduceTheBehaviourTheyReplaced) {
    // The rows are listed in type order, 1 to kDeviceTypes, so this count makes sure every type is
    // covered.
    ASSERT_EQ(std::size(kRows), static_cast<std::size_t>(device::kDeviceTypes));
    for (const Row& r : kRows) {
        SCOPED_TRACE("device type " + std::to_string(r.type));
        test::SessionFixture f;
        Session& s = f.s;
        config::Texts& t = s.texts;
        // Whole strings moved in: GCC 12 at -O3 misreads a short literal assigned in place
        // (-Wrestrict).
        t.wStartMode0 = std::string("m0");
        // Texts are set to short markers so the lists compare as plain strings such as "T T2 H",
        // "TK T2K" for the types that use the K1220 names, or "CFcf".
        t.wStartMode20 = std::string("m20");
        t.wTemperature = std::string("T");
        t.wTemperature2 = std::string("T2");
        t.wTemperature_K1220 = std::string("TK");
        t.wTemperature2_K1220 = std::string("T2K");
        t.wHumidity = std::string("H");
        t.wUnit1 = std::string("C");
        t.wUnit2 = std::string("F");
        t.wUnit3 = std::string("c");
        t.wUnit4 = std::string("f");
        s.record.deviceType = r.type;
        // layOut sets up the channel arrays for the type. A channel the layout lacks stays null
        // and prints as -1 in the decoding below.
        s.record.samples.layOut(r.type);

        EXPECT_EQ(device::valuesPerSample(r.type), r.valuesPerSample);
        EXPECT_EQ(device::layoutOf(r.type), r.layout);
        EXPECT_EQ(device::capacityOf(r.type), r.capacity);

        // Every type is addressed with version 2.4, so the rows cover only the type.
        const link::Addressee model{r.type, 2.4f};
        // Limits are paired per channel as high then low, as in "A 11 -1 22 -2". The unit chooses
        // the channels for some types: type 4 sends only channel 0 under C and only channel 2
        // under c.
        SetAlarmLimits limits;
        limits.high = {11, 22, 33};
        limits.low = {-1, -2, -3};
        limits.unit = 'C';
        EXPECT_EQ(withoutCr(link::commandText(limits, model)), r.alarmUpper);
        limits.unit = 'c';
        EXPECT_EQ(withoutCr(link::commandText(limits, model)), r.alarmLower);
        // Types 12 and 13 send the points, "R 1 2 3 4 5". Type 18 sends zero and slope, "R -1.5
        // 7.5". All the other types send nothing.
        WriteCalibration calibration;
        calibration.points = {1, 2, 3, 4, 5};
        calibration.zero = "-1.5";
        calibration.slope = "7.5";
        EXPECT_EQ(withoutCr(link::commandText(calibration, model)), r.calibration);

        const setup::LoggerFormLists lists = setup::loggerFormLists(s.texts, r.type);
        EXPECT_EQ(joined(lists.samplePoints, false), r.sampleCounts);
        EXPECT_EQ(joined(lists.startModes, true), r.startModes);
        EXPECT_EQ(joined(lists.alarmChannels, false), r.alarmChannels);
        std::string units;
        for (const setup::ListEntry& e : lists.units) units += e.text;
        EXPECT_EQ(units, r.units);
        EXPECT_EQ(lists.alarmChannelEnabled, r.channelList);
        EXPECT_EQ(lists.calibrationEnabled, r.calibrationButton);

        std::string limitChannels;
        // Builds a three-character mask, '1' per channel 0 to 2 that has an integer limit. For
        // example type 3 gives "101".
        for (int c = 0; c < 3; ++c) limitChannels += setup::hasIntegerLimit(r.type, c) ? '1' : '0';
        EXPECT_EQ(limitChannels, r.limitChannels);
        EXPECT_EQ(setup::integerLimit(r.type, 0, 25.0, 'C'), r.limit25C);
        EXPECT_EQ(setup::integerLimit(r.type, 0, 77.0, 'F'), r.limit77F);
        EXPECT_EQ(setup::integerLimit(r.type, 2, 50.0, 'c'), r.limit50c);

        // The record starts empty and in the downloading state, so the first stored sample lands
        // at index 0.
        s.record.samples.clearLoggedData();
        s.record.samples.loggedLength = 0;
        s.link.downloading = true;
        // Runs once under C and once under F. k is read before each store, so each pass reads the
        // sample it just added, not the one from the C pass.
        for (const auto& [unit, expected] : {std::pair{'C', r.decodedC}, {'F', r.decodedF}}) {
            s.record.unit = unit;
            const int k = s.record.samples.loggedLength;
            // The same raw sample for every type. For type 3 the 2500 decodes to 250.00001 under C
            // and to 482.00002 under F, 250 × 1.8 + 32. The 600 or the 700 goes to humidity or the
            // second temperature, depending on the layout.
            link::storeSample(linkContext(s), {2500, 600, 700});
            // A null channel array stands as -1, which is what every absent channel shows in the
            // rows.
            auto value = [k](const double* p) { return p ? p[k] : -1.0; };
            char text[96];
            // Five decimals, so the expected strings also pin the float rounding, such as
            // 250.00001.
            std::snprintf(text, sizeof text, "%.5f %.5f %.5f", value(s.record.samples.temperature),
                          value(s.record.samples.temperature2), value(s.record.samples.humidity));
            EXPECT_EQ(std::string(text), expected) << "unit " << unit;
        }

        const device::ModelTraits& m = device::modelTraits(r.type);
        EXPECT_EQ(m.spanRingExtras, r.spanExtras);
        EXPECT_EQ(m.startFieldMax, r.startFieldMax);
        EXPECT_EQ(device::namesInsideOutside(r.type), r.k1220);
        EXPECT_EQ(device::hasSecondTemperature(r.type), r.secondTemperature);
    }
}

// Only type 15 locks without status and only type 24 dims the settings button. Only types 7 and 8
// name a type with more values, 9 and 10. Every other type gives 0.
TEST(ModelTraits, LocksHeadingsAndFileTypes) {
    using device::ReportHeading;
    for (int d = 1; d <= device::kDeviceTypes; ++d) {
        const device::ModelTraits& m = device::modelTraits(d);
        EXPECT_EQ(m.lockedWithoutStatus, d == 15) << d;
        EXPECT_EQ(m.settingsButtonDimmed, d == 24) << d;
        EXPECT_EQ(m.typeWithMoreValues, d == 7 ? 9 : d == 8 ? 10 : 0) << d;
        // The heading starts as Air and is overridden by the list holding d. The lists do not
        // overlap, so at most one override applies. Type 2 is among the AirRh types.
        ReportHeading h = ReportHeading::Air;
        for (int x : {4, 18, 19, 20, 24, 2})
            if (d == x) h = ReportHeading::AirRh;
        for (int x : {9, 12, 16, 21})
            if (d == x) h = ReportHeading::AirExt;
        for (int x : {11, 14})
            if (d == x) h = ReportHeading::T1T2;
        for (int x : {10, 13, 17, 22, 23})
            if (d == x) h = ReportHeading::AirExtRh;
        EXPECT_EQ(m.reportHeading, h) << d;
    }
    // A type outside the table has the first layout and nothing to send or offer.
    for (int d : {0, 25, -3}) {
        EXPECT_EQ(device::layoutOf(d), device::kOneTemp);
        EXPECT_EQ(device::modelTraits(d).alarmCommand, device::AlarmCommand::None);
        EXPECT_EQ(device::modelTraits(d).decoding, device::SampleDecoding::None);
        EXPECT_EQ(device::modelTraits(d).reportHeading, ReportHeading::Air);
    }
}

} // namespace
} // namespace yavlo
