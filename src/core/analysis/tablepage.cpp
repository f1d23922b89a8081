#include "core/analysis/tablepage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/analysis/channels.h"

namespace yavlo::analysis {

int tablePageStart(int cursor1X) {
    if (cursor1X < 0) return 0;
    const int start = cursor1X / kPageStep * kPageStep;
    return start + kTableRows >= record::kMaxSamples ? kLastPageStart : start;
}

void formatTableValue(double value, CellText& out) {
    int n;
    if (record::isErrorCode(value)) {
        // Codes above 99 keep all their digits; absurd values are held to a printable range.
        const double code = std::min(std::trunc(value - record::kErrorBase), 1.0e15);
        n = std::snprintf(out.text.data(), out.text.size(), "E%02lld",
                          static_cast<long long>(code));
    } else {
        n = std::snprintf(out.text.data(), out.text.size(), "%.1f", value);
    }
    out.size = std::clamp(n, 0, static_cast<int>(out.text.size()) - 1);
}

namespace {

// Rows compare bit for bit, so a NaN that stays a NaN is no change.
bool sameRow(const PageRow& a, const PageRow& b) {
    return a.filled == b.filled && a.time == b.time &&
           std::memcmp(a.value.data(), b.value.data(), sizeof a.value) == 0;
}

} // namespace

void fillTablePage(const record::SampleStore& store, int start, TablePage& page,
                   std::bitset<kTableRows>& changed) {
    const bool moved = start != page.start;
    page.start = start;
    const int length = readableLength(store);
    const double* values[3] = {channelValues(store, 0), channelValues(store, 1),
                               channelValues(store, 2)};
    for (int i = 0; i < kTableRows; ++i) {
        const int k = start + i;
        PageRow row;
        if (k >= 0 && k < length) {
            row.filled = true;
            row.time = store.times[k];
            for (std::size_t ch = 0; ch < 3; ++ch)
                if (values[ch]) row.value[ch] = values[ch][k];
        }
        PageRow& shown = page.rows[static_cast<std::size_t>(i)];
        const bool same = sameRow(shown, row);
        changed[static_cast<std::size_t>(i)] = moved || !same;
        if (!same) shown = row;
    }
}

} // namespace yavlo::analysis
