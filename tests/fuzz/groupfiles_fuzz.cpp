// The group-files loader, the chart traces and cursor readouts behind it.
//
// Input: byte 0 picks the date order (and, bit 2, the alignment by time), bytes 1 and 2 the
// window's start and the cursor; the rest is the file.
//
// Holds: the slot's block is laid out for the type read and holds no more records than it takes;
// every time stamp is dated; every trace stays within the window and the block; by time the axis
// stays within its points and the trace starts on it; a readout exists for a loaded slot whatever
// the cursor.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/analysis/groupfiles.h"
#include "fuzz.h"

using namespace yavlo;
using namespace yavlo::analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int dateFormat = data[0] % 3;
    const bool byTime = (data[0] & 4) != 0;
    const int start = data[1] * 64;  // 0..16320: past the window's end too
    const int cursor = data[2] * 64; // the cursor anywhere, beyond the trace too
    const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    static GroupComparison group; // the program keeps one; its slots are reused
    GroupSlot& slot = group.slot(0);
    if (!slot.block) slot.block = std::make_unique<record::SampleStore>();
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    FUZZ_CHECK(f != nullptr, "fmemopen failed");
    GroupLoadResult result;
    result.opened = true;
    parseGroupFile(f, dateFormat, slot, result);
    std::fclose(f);
    slot.hasData = true;

    const record::SampleStore& st = *slot.block;
    FUZZ_CHECK(device::validDeviceType(slot.deviceType), "device type %d", slot.deviceType);
    FUZZ_CHECK(st.layout() == device::layoutOf(slot.deviceType), "layout %d for type %d",
               st.layout(), slot.deviceType);
    FUZZ_CHECK(st.loggedLength >= 0 && st.loggedLength <= st.capacity(), "%d records of %d",
               st.loggedLength, st.capacity());
    FUZZ_CHECK(result.samples == st.loggedLength, "%d samples said, %d held", result.samples,
               st.loggedLength);
    // Records land at their numbers: every place of the block may hold one.
    for (int i = 0; i < st.capacity(); ++i)
        FUZZ_CHECK(st.times[i] <= kLastDatedClock, "time stamp %d beyond every date: %u", i,
                   st.times[i]);

    group.setWindow(start, kGroupWindowEnd);
    FUZZ_CHECK(group.windowStart() + group.windowSpan() <= kGroupWindowEnd, "window %d + %d",
               group.windowStart(), group.windowSpan());
    for (int channel : {device::kTemperature, device::kTemperature2, device::kHumidity}) {
        const GroupTrace trace = group.buildTrace(0, channel);
        FUZZ_CHECK(trace.points >= 0 && trace.points <= group.windowSpan(),
                   "channel %d: %d points in a span of %d", channel, trace.points,
                   group.windowSpan());
        FUZZ_CHECK(trace.points == 0 || trace.values != nullptr, "points without values");
        for (int p = 0; p < trace.points; ++p)
            FUZZ_CHECK(trace.values[p] == trace.values[p], "point %d is not a number", p);
    }
    if (byTime) {
        group.setAlignment(GroupAlignment::ByTime);
        const GroupTimeAxis axis = group.timeAxis();
        FUZZ_CHECK(!axis.hasSamples || (axis.points >= 1 && axis.points <= kMaxTimeAxisPoints &&
                                        axis.step.count() >= 1),
                   "time axis of %d points", axis.points);
        const GroupTrace trace = group.buildTrace(0, device::kTemperature);
        FUZZ_CHECK(trace.points == 0 ||
                       (trace.firstPoint == 0.0 && std::isfinite(trace.pointsPerSample) &&
                        trace.pointsPerSample > 0.0 && trace.points == slot.length()),
                   "one slot by time starts at %f", trace.firstPoint);
    }
    group.setCursorPoint(cursor);
    if (byTime) {
        const std::optional<int> k = group.sampleAtCursorTime(0);
        FUZZ_CHECK(!k || (*k >= 0 && *k < slot.length()), "sample %d of %d", k.value_or(-1),
                   slot.length());
    }
    static const config::Texts texts;
    FUZZ_CHECK(group.readout(0, texts, dateFormat).has_value(), "no readout at point %d", cursor);
    group.setAlignment(GroupAlignment::BySampleNumber);
    return 0;
}
