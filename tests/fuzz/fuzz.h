#pragma once
// What every fuzz target shares: a check that stays on in optimised builds and names the broken
// rule, and the invariants of the one in-memory record.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/record/store.h"

#define FUZZ_CHECK(cond, ...)                                                                      \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: broken: %s\n  ", __FILE__, __LINE__, #cond);              \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fputc('\n', stderr);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace yavlo::fuzz {

// Samples a store laid out for `deviceType` holds: 16000 shared by its channels.
inline int capacityFor(int deviceType) {
    int channels = 0;
    for (int ch : {device::kTemperature, device::kTemperature2, device::kHumidity})
        channels += device::hasChannel(deviceType, ch) ? 1 : 0;
    return record::kMaxSamples / channels;
}

// 2100-01-01 00:00:00.
inline constexpr uint32_t kYear2100 = 3155760000u;

// A clock code the user sees as a date and time that read back as the same code.
inline bool showsAsItself(uint32_t code, int dateFormat) {
    std::string date, time;
    cRtc2Rtc(code, dateFormat, date, time);
    uint32_t back = 0;
    return rtc2CRtc(date, time, dateFormat, back) == 0 && back == code;
}

// The record's own rules: the count within the layout's capacity, the layout the device type's,
// every time stamp shown as itself, no value that is not a number. Samples before `from` were
// checked already.
inline void checkStore(const record::SampleStore& st, int deviceType, int dateFormat,
                       int from = 0) {
    FUZZ_CHECK(device::validDeviceType(deviceType), "device type %d", deviceType);
    FUZZ_CHECK(st.layout() == device::layoutOf(deviceType), "layout %d for type %d", st.layout(),
               deviceType);
    FUZZ_CHECK(st.capacity() == capacityFor(deviceType), "capacity %d for type %d", st.capacity(),
               deviceType);
    FUZZ_CHECK(st.loggedLength >= 0 && st.loggedLength <= st.capacity(), "loggedLength %d of %d",
               st.loggedLength, st.capacity());
    for (int i = from; i < st.loggedLength; ++i) {
        FUZZ_CHECK(st.times[i] <= kLastDatedClock, "time stamp %d beyond every date: %u", i,
                   st.times[i]);
        // Dates of the year 2100 are shown, but the date fields take years up to 2099.
        FUZZ_CHECK(showsAsItself(st.times[i], dateFormat) || st.times[i] >= kYear2100,
                   "time stamp %d: %u", i, st.times[i]);
        for (const double* channel : {st.temperature, st.temperature2, st.humidity})
            if (channel) FUZZ_CHECK(channel[i] == channel[i], "sample %d is not a number", i);
    }
}

} // namespace yavlo::fuzz
