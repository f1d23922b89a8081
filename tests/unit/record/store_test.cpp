#include <gtest/gtest.h>

#include <cstddef>

#include "core/record/store.h"

using namespace yavlo::record;

namespace yavlo {
namespace {

long offsetOf(const SampleStore& st, const double* p) {
    if (!p) return -1;
    return static_cast<long>(reinterpret_cast<const std::byte*>(p) - st.ldPtr.get());
}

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
    st.vTemPtr[3] = 42.0;
    st.ValPtrInit(c.deviceType);

    EXPECT_EQ(st.layout(), c.layout);
    EXPECT_EQ(st.capacity(), c.capacity);
    EXPECT_EQ(reinterpret_cast<std::byte*>(st.rtcPtr), st.ldPtr.get());
    EXPECT_EQ(offsetOf(st, st.vTemPtr), c.temp);
    EXPECT_EQ(offsetOf(st, st.vTem2Ptr), c.temp2);
    EXPECT_EQ(offsetOf(st, st.vRhPtr), c.rh);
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
    EXPECT_EQ(reinterpret_cast<double*>(st.ldPtr.get() + 64000)[3], 42.0);
}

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
    st.ValPtrInit(10);
    EXPECT_EQ(st.vTemPtr + 5333, st.vTem2Ptr);
    EXPECT_EQ(st.vTem2Ptr + 5333, st.vRhPtr);
    // The humidity array has room for one more value than the capacity.
    EXPECT_EQ(reinterpret_cast<std::byte*>(st.vRhPtr + 5334), st.ldPtr.get() + kStoreBytes);
}

TEST(Store, StartsLaidOutForTypeOneAndCleared) {
    SampleStore st;
    EXPECT_EQ(st.layout(), 0);
    EXPECT_EQ(st.capacity(), 16000);
    EXPECT_EQ(st.vTem2Ptr, nullptr);
    EXPECT_EQ(st.vRhPtr, nullptr);
    EXPECT_EQ(st.loggedLength, 0);
    EXPECT_EQ(st.rtcPtr[15999], 0u);
    EXPECT_EQ(st.vTemPtr[15999], kClearedValue);
    EXPECT_FLOAT_EQ(st.lpMaxVal[2], -10000.0f);
    EXPECT_FLOAT_EQ(st.lpMinVal[0], 10000.0f);
}

TEST(Store, ClearWritesEveryStampAndEveryChannelOfEveryLayout) {
    SampleStore st;
    st.ValPtrInit(10);
    for (int i = 0; i < 16000; ++i) st.rtcPtr[i] = 12345u + static_cast<uint32_t>(i);
    for (int i = 0; i < 5333; ++i) st.vTemPtr[i] = st.vTem2Ptr[i] = st.vRhPtr[i] = -7.5;
    st.vRhPtr[5333] = -7.5; // the spare humidity slot
    st.ValPtrInit(9);
    for (int i = 0; i < 8000; ++i) st.vTem2Ptr[i] = 99.0; // overlaps other layouts' channels
    st.loggedLength = 300;

    st.clearLoggedData();

    EXPECT_EQ(st.loggedLength, 300); // callers reset the count
    for (int i = 0; i < 16000; ++i) ASSERT_EQ(st.rtcPtr[i], 0u) << i;
    for (int type : {1, 4, 9, 10}) {
        st.ValPtrInit(type);
        for (double* ch : {st.vTemPtr, st.vTem2Ptr, st.vRhPtr}) {
            if (!ch) continue;
            for (int i = 0; i < st.capacity(); ++i) ASSERT_EQ(ch[i], kClearedValue) << type;
        }
    }
    EXPECT_EQ(st.vRhPtr[5333], kClearedValue);
}

} // namespace
} // namespace yavlo
