/*
 * Checks the sample table's paging: where a page starts after cursor 1 or a page button, which
 * rows a page span names, how a cell value becomes text, and how fillTablePage and fillTablePageOf
 * fill a TablePage and mark in a bitset the rows whose contents changed. fillRecord gives each
 * channel values that carry the sample index, so a row's numbers show which sample it holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/analysis/tablepage.h"
#include "core/record/store.h"
#include "decimalcomma.h"

using namespace yavlo::analysis;
using yavlo::record::SampleStore;

namespace yavlo {
namespace {

TEST(TablePage, StartFollowsCursorOneInStepsOfAHundredUpToTheLastPage) {
    const struct {
        int cursor1X, start;
    } cases[] = {
        {0, 0},         {99, 0},        {100, 100},     {250, 200},     {14899, 14800},
        {14900, 14900}, {14999, 14900}, {15000, 15000}, {15100, 15000}, {15999, 15000},
        {20000, 15000}, {-1, 0},        {-250, 0},
    };
    // The start is cursor 1 rounded down to a hundred, at least 0 and at most 15000: 14899 gives
    // 14800, 20000 gives 15000.
    for (const auto& c : cases) EXPECT_EQ(tablePageStart(c.cursor1X), c.start) << c.cursor1X;
}

TEST(TablePage, CellTextsHaveOneDecimalOrTheErrorCode) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {23.46, "23.5"},      {-5.0, "-5.0"},      {0.0, "0.0"},
        {10000.0, "10000.0"}, {10003.0, "E03"},    {10005.7, "E05"},
        {10123.0, "E123"},    {-123.45, "-123.5"}, {1.0e300, "E1000000000000000"},
    };
    // Readings get one decimal, 10000 included; above it comes E and the whole part less 10000
    // with at least two digits, so 10005.7 gives E05.
    for (const auto& c : cases) {
        CellText t;
        formatTableValue(c.value, t);
        EXPECT_EQ(t.view(), c.text) << c.value;
        // The cells are copied into other programs: never the locale's decimal comma.
        test::DecimalCommaLocale comma;
        formatTableValue(c.value, t);
        EXPECT_EQ(t.view(), c.text) << c.value << " under de_DE";
    }
}

TEST(TablePage, PageButtonsMoveInPagesOfAThousandRows) {
    using M = PageMove;
    const struct {
        int start, rows;
        PageMove move;
        int moved;
    } cases[] = {
        {0, 5333, M::Next, 1000},        {1000, 5333, M::Next, 2000},
        {4000, 5333, M::Next, 5000},     {5000, 5333, M::Next, 5000},
        {5000, 5333, M::Previous, 4000}, {0, 5333, M::Previous, 0},
        {2300, 5333, M::Previous, 2000}, // a page following cursor 1
        {2300, 5333, M::Next, 3000},     {2300, 5333, M::First, 0},
        {0, 5333, M::Last, 5000},        {0, 1000, M::Last, 0},
        {0, 1001, M::Last, 1000},        {0, 0, M::Last, 0},
        {15000, 16000, M::Next, 15000},
    };
    // Next and Previous step to the adjacent multiple of 1000, so 2300 goes to 2000 or 3000; the
    // last page starts at the largest multiple of 1000 below rows, 5000 for 5333 and 0 for 1000 or
    // none, and Next stops there.
    for (const auto& c : cases)
        EXPECT_EQ(movedPageStart(c.start, c.rows, c.move), c.moved)
            << c.start << " of " << c.rows << " move " << static_cast<int>(c.move);
}

TEST(TablePage, TheSpanNamesTheRowsShown) {
    const struct {
        int start, rows, first, last;
    } cases[] = {{1000, 5333, 1001, 2000},
                 {5000, 5333, 5001, 5333},
                 {0, 150, 1, 150},
                 {0, 0, 0, 0},
                 {200, 150, 0, 0}};
    for (const auto& c : cases) {
        // Spans count from 1 and end at the page's last row or the record's end; a page past the
        // record, or an empty one, gives 0 to 0.
        const PageSpan s = pageSpan(c.start, c.rows);
        EXPECT_EQ(s.first, c.first) << c.start;
        EXPECT_EQ(s.last, c.last) << c.start;
        EXPECT_EQ(s.total, c.rows);
    }
}

// A record of `n` samples of a three-channel layout: values 1000 + k, 2000 + k, 3000 + k.
void fillRecord(SampleStore& st, int n) {
    st.layOut(10);
    st.loggedLength = n;
    for (int k = 0; k < n; ++k) {
        // Sample k is stamped 1000 + 60k seconds, which the time search below relies on.
        st.times[k] = 1000u + static_cast<uint32_t>(k) * 60u;
        st.temperature[k] = 1000.0 + k;
        st.temperature2[k] = 2000.0 + k;
        st.humidity[k] = 3000.0 + k;
    }
}

TEST(TablePage, RowsPastTheRecordAreEmptyAndOnlyChangedRowsAreReported) {
    SampleStore st;
    fillRecord(st, 150);
    TablePage page;
    std::bitset<kTableRows> changed;

    fillTablePage(st, 0, page, changed);
    EXPECT_EQ(changed.count(), 150u) << "the empty rows were empty before";
    EXPECT_TRUE(page.rows[149].filled);
    EXPECT_EQ(page.rows[149].value[2], 3149.0);
    EXPECT_EQ(page.rows[149].time, 1000u + 149u * 60u);
    EXPECT_FALSE(page.rows[150].filled);

    // The same page again: nothing to repaint.
    fillTablePage(st, 0, page, changed);
    EXPECT_TRUE(changed.none());

    // One sample changes: one row.
    st.temperature2[42] = 10004.0;
    fillTablePage(st, 0, page, changed);
    EXPECT_EQ(changed.count(), 1u);
    EXPECT_TRUE(changed[42]);

    // Another page: every row, numbers included.
    fillTablePage(st, 100, page, changed);
    // Every row is reported, the empty ones too, since the sample each row stands for changes.
    EXPECT_TRUE(changed.all());
    EXPECT_EQ(page.rows[0].value[0], 1100.0);
    EXPECT_FALSE(page.rows[50].filled);

    // Cleared data: the filled rows empty out.
    st.loggedLength = 0;
    // Only rows 0 to 49, which held samples 100 to 149, turn empty and are reported.
    fillTablePage(st, 100, page, changed);
    EXPECT_EQ(changed.count(), 50u);
    EXPECT_FALSE(page.rows[0].filled);
}

TEST(TablePage, AListedPageShowsTheListedSamples) {
    SampleStore st;
    fillRecord(st, 150);
    TablePage page;
    std::bitset<kTableRows> changed;
    const std::vector<int> listed = {3, 40, 149, 150}; // the last lies past the record
    // The 1 is the list position the page starts at: row 0 shows listed[1], sample 40; sample 150
    // lies past the record and row 3 past the list, so both stay empty.
    fillTablePageOf(st, listed, 1, page, changed);
    EXPECT_EQ(page.rows[0].sample, 40);
    EXPECT_EQ(page.rows[0].value[0], 1040.0);
    EXPECT_EQ(page.rows[1].sample, 149);
    EXPECT_FALSE(page.rows[2].filled);
    EXPECT_FALSE(page.rows[3].filled);
    // Times are searched, not computed from the interval.
    EXPECT_EQ(firstSampleAtOrAfter(st, 1000u + 60u * 40u), 40);
    EXPECT_EQ(firstSampleAtOrAfter(st, 1000u + 60u * 40u - 1u), 40);
    EXPECT_EQ(firstSampleAtOrAfter(st, 0u), 0);
    // A time after the last sample gives the logged length, 150.
    EXPECT_EQ(firstSampleAtOrAfter(st, 1000u + 60u * 150u), 150);
}

TEST(TablePage, ALengthBeyondTheStoreIsReadOnlyUpToItsCapacity) {
    SampleStore st;
    fillRecord(st, 5333);
    st.loggedLength = 9000; // a corrupt count must not read past the channel arrays
    TablePage page;
    std::bitset<kTableRows> changed;
    // Rows stop after sample 5332, so the page from 5000 shows 333 rows and the length of 9000 is
    // never reached.
    fillTablePage(st, 5000, page, changed);
    EXPECT_TRUE(page.rows[332].filled);
    EXPECT_FALSE(page.rows[333].filled);
}

} // namespace
} // namespace yavlo
