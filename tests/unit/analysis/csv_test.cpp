// The CSV export: columns by layout and unit, the exact rows, error codes as flags, and a file
// that is written whole or not at all.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "core/analysis/csv.h"
#include "core/clock.h"
#include "core/record/store.h"
#include "tempdir.h"

namespace yavlo::analysis {
namespace {

// Parses a year-month-day date and a time into the clock's seconds value; a failed parse is marked
// as a test failure and the value stays 0.
uint32_t at(const char* date, const char* time) {
    uint32_t v = 0;
    EXPECT_EQ(rtc2CRtc(date, time, kYearMonthDay, v), 0);
    return v;
}

// Reads in binary, so the CRLF line ends are compared exactly as written.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The device type sets the columns and the unit letter, in either case, sets the _C or _F suffix;
// any other letter gives bare names. Without samples the text is the header and one CRLF.
TEST(Csv, ColumnsFollowTheLayoutAndTheUnitLetter) {
    struct Case {
        int deviceType;
        char unit;
        const char* header;
    };
    const Case cases[] = {
        {1, 'C', "sample,timestamp,temperature_C,flags"},
        {1, 'f', "sample,timestamp,temperature_F,flags"},
        {4, 'c', "sample,timestamp,temperature_C,humidity_pct,flags"},
        {9, 'F', "sample,timestamp,temperature_F,temperature2_F,flags"},
        {10, 'C', "sample,timestamp,temperature_C,temperature2_C,humidity_pct,flags"},
        {1, ',', "sample,timestamp,temperature,flags"}, // never a stray comma in a name
    };
    for (const Case& c : cases) {
        record::SampleStore st;
        st.layOut(c.deviceType);
        EXPECT_EQ(csvHeader(st, c.unit), c.header) << c.deviceType << c.unit;
        EXPECT_EQ(csvText(st, c.unit), std::string(c.header) + "\r\n");
    }
}

// Samples are numbered from 1 and times written as ISO dates with a 'T'. In the expected rows an
// error value such as 10003.0 leaves its cell empty and adds "temperature_C=E03" to the flags,
// 10012.9 gives E12, several flags are joined by ';' in column order, and 10000.0 is printed as a
// reading. Values show one decimal: 23.46 gives 23.5, -3.25 gives -3.2 and 100.05 gives 100.0. The
// leap day in 2028 and a stamp in 2099 are accepted.
TEST(Csv, RowsWithIsoTimesDotDecimalsAndErrorFlags) {
    record::SampleStore st;
    st.layOut(10);
    st.loggedLength = 4;
    const uint32_t stamps[] = {at("2028-02-28", "23:59:00"), at("2028-02-29", "00:00:30"),
                               at("2028-03-01", "09:05:07"), at("2099-12-31", "23:59:59")};
    const double t1[] = {23.46, -3.25, 10003.0, 0.04};
    const double t2[] = {-40.0, 10012.9, 999.9, 10000.0};
    const double rh[] = {45.0, 10007.0, 100.05, 5.5};
    for (int i = 0; i < 4; ++i) {
        st.times[i] = stamps[i];
        st.temperature[i] = t1[i];
        st.temperature2[i] = t2[i];
        st.humidity[i] = rh[i];
    }
    EXPECT_EQ(csvText(st, 'c'),
              "sample,timestamp,temperature_C,temperature2_C,humidity_pct,flags\r\n"
              "1,2028-02-28T23:59:00,23.5,-40.0,45.0,\r\n"
              "2,2028-02-29T00:00:30,-3.2,,,temperature2_C=E12;humidity_pct=E07\r\n"
              "3,2028-03-01T09:05:07,,999.9,100.0,temperature_C=E03\r\n"
              "4,2099-12-31T23:59:59,0.0,10000.0,5.5,\r\n");
}

// A loggedLength beyond the layout's room is cut to the 5333 samples layout 10 holds, giving 5334
// lines with the header.
TEST(Csv, OnlyTheRecordedSamplesAndNeverPastTheLayout) {
    record::SampleStore st;
    st.layOut(10); // 5333 samples per channel
    st.loggedLength = 99999;
    const std::string text = csvText(st, 'C');
    std::size_t lines = 0;
    // Each CRLF row ends in exactly one '\n', so counting them counts lines.
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 1u + 5333u);
}

class CsvFile : public ::testing::Test {
protected:
    test::TempDir dir{"yavlo-csv"};
    record::SampleStore st;
    void SetUp() override {
        st.layOut(1);
        st.loggedLength = 16000;
        for (int i = 0; i < 16000; ++i) {
            st.times[i] = at("2026-12-14", "10:00:00") + static_cast<uint32_t>(i) * 60u;
            st.temperature[i] = 20.0 + (i % 100) * 0.1;
        }
    }
};

TEST_F(CsvFile, WritesTheTextAndCountsRows) {
    const std::string path = dir.path("out.csv");
    int rows = 0;
    // The callback receives a row count; the last value it sees must be all 16000 rows.
    const CsvWriteResult r = writeCsvFile(path, st, 'C', [&](int n) { rows = n; });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(rows, 16000);
    EXPECT_EQ(readAll(path), csvText(st, 'C'));
}

TEST_F(CsvFile, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
    const std::string path = dir.write("keep.csv", "earlier\r\n");
    // The file-size limit makes writes fail part-way, even for root.
    rlimit old{};
    // The current limits are saved so they can be restored after the write.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // killing the test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CsvWriteResult r = writeCsvFile(path, st, 'C');
    // Restored straight after the write, before any expectation runs.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // The earlier file is untouched and is the folder's only entry, so no temporary file was left
    // behind.
    EXPECT_EQ(readAll(path), "earlier\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.folder()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(CsvFile, AReplacedFileKeepsItsPermissions) {
    const std::string path = dir.write("shared.csv", "earlier\r\n");
    // Owner read and write plus group read; the replaced file must keep exactly this mode, not the
    // default one for new files.
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
    std::filesystem::permissions(path, mode);
    ASSERT_TRUE(writeCsvFile(path, st, 'C').ok);
    EXPECT_EQ(readAll(path), csvText(st, 'C'));
    EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
}

TEST_F(CsvFile, UnwritablePlacesAreRefusedWithTheirReason) {
    // A path in a missing folder, the folder itself and an empty path must each fail with a
    // reason.
    for (const std::string& path : {dir.path("missing/out.csv"), dir.folder(), std::string()}) {
        const CsvWriteResult r = writeCsvFile(path, st, 'C');
        EXPECT_FALSE(r.ok) << path;
        EXPECT_FALSE(r.error.empty()) << path;
    }
}

} // namespace
} // namespace yavlo::analysis
