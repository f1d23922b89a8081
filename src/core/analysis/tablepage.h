#pragma once
// The data table's page: which 1000 samples the rows show (the page follows cursor 1 of the
// chart), what each row holds, and the cell texts. A refresh fills the page from the store into
// fixed buffers and says which rows changed, so a window repaints only those; nothing here
// allocates.

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/record/store.h"

namespace yavlo::analysis {

inline constexpr int kTableRows = 1000;
// Page starts are multiples of this.
inline constexpr int kPageStep = 100;
// The last page ends at the largest record.
inline constexpr int kLastPageStart = record::kMaxSamples - kTableRows;

// The record index shown in the first row for cursor 1: rounded down to a multiple of 100, at
// most 15000. A cursor before the record shows the first page.
int tablePageStart(int cursor1X);

// A cell text in a fixed buffer.
struct CellText {
    std::array<char, 24> text{};
    int size = 0;
    std::string_view view() const { return {text.data(), static_cast<std::size_t>(size)}; }
};
// A value as the table shows it: "E" and the error code in at least two digits for an
// error-coded value (10003.0 gives "E03"), otherwise one decimal without padding or unit (23.46
// gives "23.5", -5 gives "-5.0").
void formatTableValue(double value, CellText& out);

// What one row shows besides its number: the sample's clock value and channel values (by
// channel number; channels the layout lacks stay 0), or nothing past the end of the record.
struct PageRow {
    bool filled = false;
    int sample = -1; // the record index shown, -1 past the end
    uint32_t time = 0;
    std::array<double, 3> value{};
};

struct TablePage {
    int start = 0;
    std::array<PageRow, kTableRows> rows{};
};

// Fills `page` for a page start and sets the bit of every row whose number or contents differ
// from what `page` held before (all rows when the start moved).
void fillTablePage(const record::SampleStore& store, int start, TablePage& page,
                   std::bitset<kTableRows>& changed);

// The same for a list of record indices (the alarm rows view): row i shows samples[first + i].
void fillTablePageOf(const record::SampleStore& store, const std::vector<int>& samples, int first,
                     TablePage& page, std::bitset<kTableRows>& changed);

// Page moves of the table's buttons over `rows` rows (the record's samples or the listed ones):
// pages of 1000 rows from the first; a page start that is no multiple of 1000 (the page follows
// cursor 1 in steps of 100) goes to the page it lies in.
enum class PageMove { First, Previous, Next, Last };
int movedPageStart(int start, int rows, PageMove move);

// "rows 1001-2000 of 5333": the first and last row numbers a page shows of `rows` rows (both 0
// for none).
struct PageSpan {
    int first = 0, last = 0, total = 0;
};
PageSpan pageSpan(int start, int rows);

// The first sample at or after a clock value (the record's length when none is).
int firstSampleAtOrAfter(const record::SampleStore& store, uint32_t clock);

} // namespace yavlo::analysis
