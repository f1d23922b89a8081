/*
 * Manages SampleStore's single 192000-byte block. Time stamps always fill its first 64000 bytes.
 * layOut points the channel arrays into the remaining bytes using a per-layout offset table.
 * clearLoggedData resets the whole block, swapRecord exchanges complete records between stores,
 * and updateExtremes widens the per-channel minima and maxima.
 */
#include "core/record/store.h"

#include <algorithm>
#include <utility>

#include "core/device/traits.h"

namespace yavlo::record {

namespace {

// Byte offsets of the channel arrays by layout; -1 for a channel the layout lacks.
struct LayoutOffsets {
    long temp, temp2, rh;
    int capacity;
};
// Offsets follow from 8-byte doubles placed after the stamps. Two channels of 8000 samples give
// 64000 + 8000×8 = 128000. Three channels of 5333 give 106664 and 149328, with the last ending at
// 191992, within the block.
constexpr LayoutOffsets kLayouts[4] = {
    {64000, -1, -1, 16000},
    {64000, -1, 128000, 8000},
    {64000, 128000, -1, 8000},
    {64000, 106664, 149328, 5333},
};
constexpr std::size_t kStampBytes = kMaxSamples * sizeof(uint32_t);
constexpr std::size_t kValueCount = (kStoreBytes - kStampBytes) / sizeof(double);
// (192000 − 64000) / 8 = 16000 doubles.
static_assert(kStampBytes == 64000 && kValueCount == 16000);

} // namespace

SampleStore::SampleStore() : buffer(new std::byte[kStoreBytes]) {
    statusText.reserve(96);
    layOut(1);
    clearLoggedData();
}

void SampleStore::layOut(int deviceType) {
    layout_ = device::layoutOf(deviceType);
    const LayoutOffsets& l = kLayouts[layout_];
    std::byte* base = buffer.get();
    auto at = [base](long offset) {
        return offset < 0 ? nullptr : reinterpret_cast<double*>(base + offset);
    };
    times = reinterpret_cast<uint32_t*>(base);
    temperature = at(l.temp);
    temperature2 = at(l.temp2);
    humidity = at(l.rh);
    // The capacity is at most 16000, so every layout's channels fit beside the full stamp array.
    capacity_ = l.capacity;
}

void SampleStore::clearLoggedData() {
    std::byte* base = buffer.get();
    // Every layout's channels lie in the 16000 doubles after the time stamps.
    std::fill_n(reinterpret_cast<uint32_t*>(base), kMaxSamples, 0u);
    // This fills every double regardless of layout, so a later layOut to another type finds only
    // cleared values.
    std::fill_n(reinterpret_cast<double*>(base + kStampBytes), kValueCount, kClearedValue);
}

// statusText is not exchanged and stays with its own store.
void SampleStore::swapRecord(SampleStore& other) noexcept {
    std::swap(buffer, other.buffer);
    std::swap(times, other.times);
    std::swap(temperature, other.temperature);
    std::swap(temperature2, other.temperature2);
    std::swap(humidity, other.humidity);
    std::swap(loggedLength, other.loggedLength);
    std::swap(maxima, other.maxima);
    std::swap(minima, other.minima);
    std::swap(capacity_, other.capacity_);
    std::swap(layout_, other.layout_);
}

void SampleStore::updateExtremes(float t1, float t2, float rh) {
    const float v[3] = {t1, t2, rh};
    for (int c = 0; c < 3; ++c) {
        // The negated test skips values not below kErrorBase, and NaN too.
        if (!(v[c] < static_cast<float>(kErrorBase))) continue;
        if (v[c] > maxima[c]) maxima[c] = v[c];
        if (v[c] < minima[c]) minima[c] = v[c];
    }
}

} // namespace yavlo::record
