#include "core/analysis/tablepage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/analysis/channels.h"
#include "core/analysis/numbertext.h"

namespace yavlo::analysis {

int tablePageStart(int cursor1X) {
    if (cursor1X < 0) return 0;
    const int start = cursor1X / kPageStep * kPageStep;
    return start + kTableRows >= record::kMaxSamples ? kLastPageStart : start;
}

void formatTableValue(double value, CellText& out) {
    char* const first = out.text.data();
    char* const last = first + out.text.size() - 1;
    std::to_chars_result r{first, std::errc()};
    if (record::isErrorCode(value)) {
        // Codes above 99 keep all their digits; absurd values are held to a printable range.
        const long long code = errorCodeOf(value);
        *first = 'E';
        r.ptr = first + 1;
        if (code >= 0 && code < 10) *r.ptr++ = '0';
        r = std::to_chars(r.ptr, last, code);
    } else {
        // Never the locale's decimal comma: the table's texts are copied into other programs.
        r = std::to_chars(first, last, value, std::chars_format::fixed, 1);
        // A value too wide for the cell in fixed notation still shows its size.
        if (r.ec != std::errc())
            r = std::to_chars(first, last, value, std::chars_format::scientific, 3);
    }
    out.size = r.ec == std::errc() ? static_cast<int>(r.ptr - first) : 0;
}

namespace {

// Rows compare bit for bit, so a NaN that stays a NaN is no change.
bool sameRow(const PageRow& a, const PageRow& b) {
    return a.filled == b.filled && a.time == b.time &&
           std::memcmp(a.value.data(), b.value.data(), sizeof a.value) == 0;
}

// The row of sample k; an empty one outside the record.
PageRow rowOf(const record::SampleStore& store, const double* const (&values)[3], int k,
              int length) {
    PageRow row;
    if (k >= 0 && k < length) {
        row.filled = true;
        row.sample = k;
        row.time = store.times[k];
        for (std::size_t ch = 0; ch < 3; ++ch)
            if (values[ch]) row.value[ch] = values[ch][k];
    }
    return row;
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
        const PageRow row = rowOf(store, values, k, length);
        PageRow& shown = page.rows[static_cast<std::size_t>(i)];
        const bool same = sameRow(shown, row);
        changed[static_cast<std::size_t>(i)] = moved || !same;
        if (!same) shown = row;
    }
}

void fillTablePageOf(const record::SampleStore& store, const std::vector<int>& samples, int first,
                     TablePage& page, std::bitset<kTableRows>& changed) {
    const bool moved = first != page.start;
    page.start = first;
    const int length = readableLength(store);
    const double* values[3] = {channelValues(store, 0), channelValues(store, 1),
                               channelValues(store, 2)};
    const int listed = static_cast<int>(samples.size());
    for (int i = 0; i < kTableRows; ++i) {
        const int at = first + i;
        const int k = at >= 0 && at < listed ? samples[static_cast<std::size_t>(at)] : -1;
        const PageRow row = rowOf(store, values, k, length);
        PageRow& shown = page.rows[static_cast<std::size_t>(i)];
        const bool same = sameRow(shown, row) && shown.sample == row.sample;
        changed[static_cast<std::size_t>(i)] = moved || !same;
        if (!same) shown = row;
    }
}

int movedPageStart(int start, int rows, PageMove move) {
    const int last = rows > 0 ? (rows - 1) / kTableRows * kTableRows : 0;
    const int page = std::clamp(start, 0, last) / kTableRows * kTableRows;
    switch (move) {
    case PageMove::First:
        return 0;
    case PageMove::Previous:
        // From a page that starts between two pages of 1000, back to the start of its own.
        return start > page ? page : std::max(0, page - kTableRows);
    case PageMove::Next:
        return std::min(last, page + kTableRows);
    case PageMove::Last:
        return last;
    }
    return page;
}

PageSpan pageSpan(int start, int rows) {
    PageSpan span;
    span.total = std::max(0, rows);
    if (start < 0 || start >= span.total) return span;
    span.first = start + 1;
    span.last = std::min(start + kTableRows, span.total);
    return span;
}

int firstSampleAtOrAfter(const record::SampleStore& store, uint32_t clock) {
    const int length = readableLength(store);
    // Times only ever grow within a record, but a file may hold anything: look at each.
    for (int k = 0; k < length; ++k)
        if (store.times[k] >= clock) return k;
    return length;
}

} // namespace yavlo::analysis
