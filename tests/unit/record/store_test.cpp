/*
 * Tests how SampleStore carves its single byte buffer into a time-stamp array followed by one to
 * three double channels, chosen by device type. layOut picks a layout and capacity and only
 * repoints the channel pointers, so data written under one layout is still readable at the same
 * bytes under another. The time stamps fill the first 64000 bytes, 16000 four-byte values, so
 * every channel starts at offset 64000. clearLoggedData is checked against every layout's view of
 * the buffer.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/record/store.h"

using namespace yavlo::record;

namespace yavlo {
namespace {

// Byte distance of a channel from the buffer start, or -1 for an absent channel so it can be
// compared with the table's -1 entries.
long offsetOf(const SampleStore& st, const double* p) {
    if (!p) return -1;
    return static_cast<long>(reinterpret_cast<const std::byte*>(p) - st.buffer.get());
}

// Expected layout number, channel byte offsets (-1 where the layout has no such channel) and
// per-channel capacity for one device type.
struct LayoutCase {
    int deviceType;
    int layout;
    long temp, temp2, rh;
    int capacity;
};

class StoreLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StoreLayout, ChannelsSitAtTheirOffsetsAndFitTheBlock) {
    const LayoutCase& c = GetParam();
    SampleStore st;
    st.loggedLength = 17;
    st.temperature[3] = 42.0;
    st.layOut(c.deviceType);

    EXPECT_EQ(st.layout(), c.layout);
    EXPECT_EQ(st.capacity(), c.capacity);
    EXPECT_EQ(reinterpret_cast<std::byte*>(st.times), st.buffer.get());
    EXPECT_EQ(offsetOf(st, st.temperature), c.temp);
    EXPECT_EQ(offsetOf(st, st.temperature2), c.temp2);
    EXPECT_EQ(offsetOf(st, st.humidity), c.rh);
    // Channels do not overlap each other and the last one ends inside the block.
    long previousEnd = 64000;
    for (long off : {c.temp, c.temp2, c.rh}) {
        if (off < 0) continue;
        EXPECT_GE(off, previousEnd);
        previousEnd = off + static_cast<long>(c.capacity * sizeof(double));
    }
    EXPECT_LE(previousEnd, static_cast<long>(kStoreBytes));
    // The layout moves pointers only.
    EXPECT_EQ(st.loggedLength, 17);
    // temperature[3] was written before layOut; it must still read back from offset 64000 + 3*8.
    EXPECT_EQ(reinterpret_cast<double*>(st.buffer.get() + 64000)[3], 42.0);
}

// Three channels share 128000 bytes: 5333 doubles are 42664 bytes, so 64000 + 42664 = 106664 and
// 106664 + 42664 = 149328.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StoreLayout,
    ::testing::Values(LayoutCase{1, 0, 64000, -1, -1, 16000},    // thermistor
                      LayoutCase{7, 0, 64000, -1, -1, 16000},    // one temperature
                      LayoutCase{4, 1, 64000, -1, 128000, 8000}, // temperature + humidity
                      LayoutCase{24, 1, 64000, -1, 128000, 8000},
                      LayoutCase{9, 2, 64000, 128000, -1, 8000}, // two temperatures
                      LayoutCase{10, 3, 64000, 106664, 149328, 5333},
                      LayoutCase{23, 3, 64000, 106664, 149328, 5333},
                      LayoutCase{0, 0, 64000, -1, -1, 16000}, // out of range: as type 1
                      LayoutCase{25, 0, 64000, -1, -1, 16000},
                      LayoutCase{-3, 0, 64000, -1, -1, 16000}));

TEST(Store, ThreeChannelArraysAbutExactly) {
    SampleStore st;
    st.layOut(10);
    EXPECT_EQ(st.temperature + 5333, st.temperature2);
    EXPECT_EQ(st.temperature2 + 5333, st.humidity);
    // The humidity array has room for one more value than the capacity.
    EXPECT_EQ(reinterpret_cast<std::byte*>(st.humidity + 5334), st.buffer.get() + kStoreBytes);
}

TEST(Store, StartsLaidOutForTypeOneAndCleared) {
    SampleStore st;
    EXPECT_EQ(st.layout(), 0);
    EXPECT_EQ(st.capacity(), 16000);
    EXPECT_EQ(st.temperature2, nullptr);
    EXPECT_EQ(st.humidity, nullptr);
    EXPECT_EQ(st.loggedLength, 0);
    EXPECT_EQ(st.times[15999], 0u);
    EXPECT_EQ(st.temperature[15999], kClearedValue);
    EXPECT_FLOAT_EQ(st.maxima[2], -10000.0f);
    EXPECT_FLOAT_EQ(st.minima[0], 10000.0f);
}

TEST(Store, ClearWritesEveryStampAndEveryChannelOfEveryLayout) {
    SampleStore st;
    st.layOut(10);
    for (int i = 0; i < 16000; ++i) st.times[i] = 12345u + static_cast<uint32_t>(i);
    for (int i = 0; i < 5333; ++i) st.temperature[i] = st.temperature2[i] = st.humidity[i] = -7.5;
    st.humidity[5333] = -7.5; // the spare humidity slot
    st.layOut(9);
    // Type 9 puts temperature2 at 128000, over bytes that type 10 uses for temperature2 and
    // humidity.
    for (int i = 0; i < 8000; ++i) st.temperature2[i] = 99.0; // overlaps other layouts' channels
    st.loggedLength = 300;

    st.clearLoggedData();

    EXPECT_EQ(st.loggedLength, 300); // callers reset the count
    for (int i = 0; i < 16000; ++i) ASSERT_EQ(st.times[i], 0u) << i;
    for (int type : {1, 4, 9, 10}) {
        st.layOut(type);
        for (double* ch : {st.temperature, st.temperature2, st.humidity}) {
            if (!ch) continue;
            for (int i = 0; i < st.capacity(); ++i) ASSERT_EQ(ch[i], kClearedValue) << type;
        }
    }
    EXPECT_EQ(st.humidity[5333], kClearedValue);
}

} // namespace
} // namespace yavlo
