#pragma once
// The one in-memory record: a single 192000-byte block holding 16000 time stamps and up to three
// channel arrays laid out by the model's channel layout.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/device/decoding.h"

namespace yavlo::record {

inline constexpr std::size_t kStoreBytes = 192000;
inline constexpr int kMaxSamples = 16000;
inline constexpr double kClearedValue = 1.0e-7;
// A channel value above this is a logger error code (value - 10000); 10000.0 itself is valid.
inline constexpr double kErrorBase = device::kErrorBase;
inline bool isErrorCode(double v) {
    return v > kErrorBase;
}

struct SampleStore {
    SampleStore();
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    // Lays the channel pointers out for the device type; touches no values. A type outside
    // 1..24 is laid out as type 1.
    void layOut(int deviceType);
    // Writes 0 to every time stamp and 1.0e-7 to every double of the block.
    void clearLoggedData();
    // Samples the current layout holds.
    int capacity() const { return capacity_; }
    int layout() const { return layout_; }
    // Exchanges the records of two stores (blocks, layout, length and extremes), so a record read
    // elsewhere becomes this store's without copying.
    void swapRecord(SampleStore& other) noexcept;
    // Widens the channel extremes by one sample's values; values at or above 10000 (error codes,
    // channels the model lacks) are left out.
    void updateExtremes(float t1, float t2, float rh);

    std::unique_ptr<std::byte[]> buffer;
    uint32_t* times = nullptr;
    double* temperature = nullptr;
    double* temperature2 = nullptr;
    double* humidity = nullptr;
    int loggedLength = 0;
    float maxima[3] = {-10000.0f, -10000.0f, -10000.0f};
    float minima[3] = {10000.0f, 10000.0f, 10000.0f};
    // Reused for the per-sample status text so that downloading and loading allocate nothing.
    std::string statusText;

private:
    int capacity_ = kMaxSamples;
    int layout_ = 0;
};

} // namespace yavlo::record
