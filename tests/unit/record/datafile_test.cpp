/*
 * Unit tests for the data-file text format: how value cells are written and value tokens are read,
 * how paths are shortened for display, and how whole records are saved, reopened and named. Each
 * fixture test builds a fresh session (Env) with placeholder message texts, often fills its record
 * with generated samples, and then calls dataFileText, saveDataFile, loadDataFile or
 * confirmSavePath. The tests check the file text, the record and the fake UI's logged messages,
 * popups and confirmations. Files go into a per-test scratch folder made with mkdtemp and removed
 * in the fixture's destructor. Some tests change process-wide state (the locale, the file-size
 * limit, environment variables, the user in a forked child) and restore it before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/link/download.h"
#include "core/linkstate.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/record/record.h"
#include "core/timezone/filetokens.h"
#include "fakes.h"
#include "scopedtz.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

namespace yavlo {
namespace {

namespace fs = std::filesystem;

// Converts a date text in year-month-day order plus a time text into a clock stamp. A conversion
// that does not return 0 fails the running test, and the value returned is then whatever the call
// left in v, which starts at 0.
uint32_t at(const char* date, const char* time) {
    uint32_t v = 0;
    EXPECT_EQ(rtc2CRtc(date, time, kYearMonthDay, v, kLastShownYear), 0);
    return v;
}

// Reads the whole file as bytes, so CR and LF stay exactly as written. A file that cannot be
// opened yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A session with year-month-day dates and named texts, and a scratch folder.
struct DataFile : ::testing::Test {
    // A fake session whose date order is year-month-day and whose user texts are known. Tests can
    // then tell which message index was used just by reading the logged text.
    struct Env : test::SessionFixture {
        Env() {
            s.local.dateFormat = kYearMonthDay;
            s.texts.wPoints = "points";
            s.texts.wSaveFile = "Save";
            s.texts.wRetrieveFile = "Open";
            // Message slots 1 to 16 and warning slots 1 to 31 get "MSG<n>" and "WARN<n>", so an
            // expectation such as "MSG5" names the slot that was shown.
            for (std::size_t i = 1; i <= 16; ++i) s.texts.msg[i] = "MSG" + std::to_string(i);
            for (std::size_t i = 1; i <= 31; ++i) s.texts.warn[i] = "WARN" + std::to_string(i);
        }
    };
    fs::path dir;
    DataFile() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer; the result becomes the test's private folder.
        std::string tmpl = (fs::temp_directory_path() / "yavlo-datafile-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~DataFile() override {
        std::error_code ec;
        // Some tests leave the folder without write permission; giving the owner full rights back
        // first lets remove_all delete its entries. Errors are swallowed through ec so a
        // destructor never throws.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string put(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::vector<std::string> dirEntries() const {
        std::vector<std::string> names;
        // Sorted so a test can compare the folder's contents with a fixed list, e.g. to prove no
        // temporary file was left behind.
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Fills a record of `n` samples for the type: tenths with the decoding's offset, an error
    // code at 5, the valid 10000.0 at 6, negative values.
    // A complete download not saved yet, from a logger still attached.
    static void fill(Session& s, int type, int n) {
        // The store's channel arrays depend on the type: temperature2 and humidity stay null for
        // types that lack them, which is why each write below checks the pointer first.
        s.record.deviceType = type;
        s.record.samples.layOut(type);
        s.record.samples.clearLoggedData();
        s.logger.id = "A1B2";
        s.record.id = "A1B2";
        s.record.source.kind = record::RecordSource::Kind::Download;
        s.record.complete = true;
        s.record.interval = 600;
        // readings counts values, not samples: 300 samples of a type with two values per sample
        // gives 600.
        s.record.readings = n * valuesPerSample(type);
        s.record.unit = 'F';
        const uint32_t start = at("2026-12-14", "10:00:00");
        SampleStore& st = s.record.samples;
        for (int i = 0; i < n; ++i) {
            st.times[i] = start + 600u * static_cast<uint32_t>(i);
            // The channel value runs over tenths from -40.0 to 199.9, because the modulo of a
            // non-negative number lies in 0..2399. For example, i = 1 on channel 1 gives (37 + 101
            // - 400) / 10 = -26.2, plus the 0.00001 offset.
            auto v = [i](int ch) { return ((i * 37 + ch * 101) % 2400 - 400) / 10.0 + 0.00001; };
            // Sample 5 holds error code E03 and sample 6 holds 10000.0, which must still be
            // written as a number. Sample 7 of the second temperature holds E12, and sample 5 of
            // humidity holds E99.
            st.temperature[i] = i == 5 ? 10003.00001 : i == 6 ? 10000.0 : v(0);
            if (st.temperature2) st.temperature2[i] = i == 7 ? 10012.00001 : v(1);
            if (st.humidity) st.humidity[i] = i == 5 ? 10099.00001 : v(2);
        }
        // Setting loggedLength last makes the n filled entries count as logged; every sample
        // before it was written above.
        st.loggedLength = n;
    }
};

// ---- value cells and tokens ----

TEST(DataFileValues, CellsAsWritten) {
    // Each case pairs a double with the exact cell the writer must append, leading and trailing
    // spaces included. Error codes become "E" plus their code, with at least two digits.
    struct Case {
        double v;
        const char* cell;
    } cases[] = {
        {23.5, "  23.5 "},      {-40.0, " -40.0 "},     {0.00001, "   0.0 "}, {-0.04, "  -0.0 "},
        {25.30001, "  25.3 "},  {77.540018, "  77.5 "}, {999.96, " 1000.0 "}, {-4.09999, "  -4.1 "},
        {10000.0, " 10000.0 "}, // valid, not an error code
        {10003.0, " E03 "},     {10003.00001, " E03 "}, {10099.9, " E99 "},   {10123.0, " E123 "},
        {1e-7, "   0.0 "},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        // The output starts as "x" to show that appendFileValue appends to what is already there
        // instead of replacing it.
        appendFileValue(out, c.v);
        EXPECT_EQ(out, std::string("x") + c.cell) << c.v;
    }
}

TEST(DataFileValues, NumberCellsMatchPrintfEverywhere) {
    // Ties, near-ties, offsets of the decoding, and a sweep of tenths and odd fractions.
    std::vector<double> values = {0.05,  0.15, 0.25,     0.35,  -0.25,   2.25,    1e-7,
                                  -1e-7, -0.0, 0.0,      99.95, -99.95,  3276.75, 1e12,
                                  -1e15, 1e20, 123456.7, 0.45,  1.0 / 3, -2.0 / 3};
    // Steps of 7 from -50000 to 50000 give about 14,300 rounds, each adding a tenth with the
    // decoding's offset, a hundredth, and an irregular fraction.
    for (int i = -50000; i <= 50000; i += 7) {
        values.push_back(i / 10.0 + 0.00001);
        values.push_back(i / 100.0);
        values.push_back(i * 0.0123456789);
    }
    for (double v : values) {
        // Error codes are written as E tokens, so printf is no reference for them.
        if (isErrorCode(v)) continue;
        char expected[512];
        // " %5.1f " is the reference cell: a field at least five wide with one decimal, padded by
        // a space on each side. 23.5 gives "  23.5 ".
        std::snprintf(expected, sizeof expected, " %5.1f ", v);
        std::string out;
        appendFileValue(out, v);
        ASSERT_EQ(out, expected) << v;
    }
}

TEST(DataFileValues, CellsDoNotFollowTheCLocale) {
    // A desktop program may switch LC_NUMERIC to a locale with a decimal comma.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale is switched. A null result falls back to "C".
    const std::string saved = old ? old : "C";
    // Either locale will do as long as its decimal separator is a comma, which the next assertion
    // confirms.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ||
                std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        << "no locale with a decimal comma: scripts/install-deps generates de_DE.UTF-8";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    std::string out;
    appendFileValue(out, 23.5);
    const double back = readFileValue("23.5");
    // The old locale is restored before the checks, so later tests run under it whatever these
    // checks find.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(out, "  23.5 ");
    EXPECT_EQ(back, 23.5);
}

TEST(DataFileValues, TokensAsRead) {
    // Tokens as found in a file and the double each must read as. Reading stops at the first
    // character that does not fit, and an exponent is not read, so "1e5" gives 1.0. A token
    // starting with E is an error code, and a bare "E" or "E00" is still one.
    struct Case {
        const char* token;
        double v;
    } cases[] = {
        {"23.5", 23.5},
        {"-40.0", -40.0},
        {"+5", 5.0},
        {"12abc", 12.0},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".5", 0.5},
        {"1e5", 1.0},
        {"10000.0", 10000.0},
        {"E03", 10003.0},
        {"E3", 10003.0},
        {"E99", 10099.0},
        {"E", 10000.00001},
        {"E00", 10000.00001}, // E stays an error
        {"9999999999999999999", 9999999999999999999.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(readFileValue(c.token), c.v) << c.token;
    // E00 reads as slightly more than 10000, so it stays distinct from the valid value 10000.0.
    EXPECT_TRUE(isErrorCode(readFileValue("E00")));
    EXPECT_FALSE(isErrorCode(readFileValue("10000.0")));
}

TEST(DataFileValues, DecimalTokensReadExactlyAsStrtod) {
    std::vector<std::string> tokens = {"0.1",
                                       "-0.3",
                                       "1234567.891",
                                       "0.000001",
                                       "99999.99999",
                                       "123456789012345",
                                       "1234567890123456",
                                       "-0.0",
                                       "7."};
    for (int i = -40000; i <= 40000; i += 13) {
        // Two decimal tokens per step. For example, i = 13 gives "1.3", and "13.2947" from 13 *
        // 7919 = 102947, modulo 100000.
        tokens.push_back(std::to_string(i / 10) + "." + std::to_string(std::abs(i % 10)));
        tokens.push_back(std::to_string(i) + "." + std::to_string(std::abs(i * 7919 % 100000)));
    }
    for (const std::string& t : tokens) {
        const double expected = std::strtod(t.c_str(), nullptr);
        const double got = readFileValue(t.c_str());
        // Bits are compared instead of values, so any rounding difference, or -0.0 read as 0.0,
        // fails here.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << " " << got;
    }
}

TEST(DataFileValues, DisplayFormOfPaths) {
    const std::string name = "20261214.txt";
    const std::string folder58 = "C:\\Documents and Settings\\someone\\Documents\\Y\\";
    // The test rests on this length: 46 characters of folder plus 12 of name give 58, well over
    // the 36 that the display form allows.
    ASSERT_EQ(folder58.size() + name.size(), 58u);
    const std::string long33(33, 'n');
    // Each path and its expected display form. At most 20 characters of folder are kept, then
    // "..." and a separator, then the name. A name with no room for any folder is cut to 29
    // characters plus "...". For example, 20 + 4 + 12 = 36 for the first case, and 33 + 4
    // characters of name become 29 + "..." = 32.
    struct Case {
        std::string path, shown;
    } cases[] = {
        {folder58 + name, folder58.substr(0, 20) + "...\\" + name},
        {std::string(24, 'd') + "\\" + "abcdefghijk", std::string(24, 'd') + "\\abcdefghijk"}, // 36
        {"C:\\" + long33 + ".txt", long33.substr(0, 29) + "..."},
        {"C:\\x\\" + std::string(32, 'n'), "..."
                                           "\\" +
                                               std::string(32, 'n')},
        {std::string(40, 'n'), std::string(29, 'n') + "..."},               // no separator
        {"\\" + std::string(39, 'n'), "\\" + std::string(28, 'n') + "..."}, // leading one ignored
        {"/home/someone/Documents/Yavlo/" + name, "/home/someone/Docume...\\" + name},
        {"/home/someone/Documents/\xC3\xA9t\xC3\xA9/" + name, "/home/someone/Docume...\\" + name},
        {"/home/someone/Documents/Yavlo/measurements-of-the-wine-cellar.txt",
         "measurements-of-the-wine-cell..."},
    };
    // For the two slash-separated paths the expected form keeps the path's own separator after
    // "...", so these expectations are set here instead of in the list above.
    cases[6].shown = "/home/someone/Docume.../" + name;
    cases[7].shown = "/home/someone/Docume.../" + name;
    for (const Case& c : cases) {
        const std::string shown = shortFileName(c.path);
        EXPECT_EQ(shown, c.shown) << c.path;
        // Every result, whichever rule shortened it, must fit in 36 characters.
        EXPECT_LE(shown.size(), 36u);
    }
    // Never cut inside a UTF-8 character.
    const std::string accents =
        "/data/" + std::string(13, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/" + name;
    // "/data/" plus thirteen letters is 19 bytes, and byte 20 would split a two-byte character, so
    // the kept folder part stops at 19 bytes.
    EXPECT_EQ(shortFileName(accents), "/data/" + std::string(13, 'a') + ".../" + name);
}

// ---- the writer ----

TEST_F(DataFile, HeaderAndRecordLinesAsWritten) {
    // The expected text shows six header lines then one record line. Total_Records comes from
    // readings (2), not from the single logged sample. An empty identifier still writes "ID= ",
    // and interval 43200 is written as 12:00:00.
    Env e;
    Session& s = e.s;
    e.clock.value = at("2026-12-14", "18:30:00");
    s.record.deviceType = 4;
    s.record.samples.layOut(4);
    s.record.id = "";
    s.record.interval = 43200;
    s.record.readings = 2;
    s.record.unit = 'C';
    s.record.samples.times[0] = at("2026-12-14", "10:00:00");
    s.record.samples.temperature[0] = 23.5;
    s.record.samples.humidity[0] = 45.2;
    s.record.samples.loggedLength = 1;
    const std::string text = dataFileText(s);
    EXPECT_EQ(text, "   #4\r\n"
                    "Date: 2026-12-14 order=Y-M-D zone=UTC offset=+00:00 basis=assumed\r\n"
                    "ID= \r\n"
                    "Sample_Rate= 12:00:00\r\n"
                    "Total_Records= 2\r\n"
                    "Unit: C\r\n"
                    "    1  2026-12-14 10:00:00   23.5   45.2 \r\n");

    // Under day-month-year order the date cell follows that order. An E03 value shrinks to " E03
    // ", and 10000.0 stays a number.
    s.local.dateFormat = kDayMonthYear;
    s.record.samples.temperature[0] = 10003.00001;
    s.record.samples.humidity[0] = 10000.0;
    EXPECT_NE(dataFileText(s).find("    1  14-12-2026 10:00:00  E03  10000.0 \r\n"),
              std::string::npos);
}

TEST_F(DataFile, RecordTimesMatchTheClockTexts) {
    Env e;
    Session& s = e.s;
    // The stamps cover the first second, the day boundary (86399 and 86400), the leap day, the
    // largest stamp the program dates, one past it, the top of the 32-bit range, and stamps that
    // are out of order.
    const uint32_t stamps[] = {0,
                               86399,
                               86400,
                               at("2016-02-28", "23:59:59"),
                               at("2016-02-29", "00:00:00"),
                               at("2016-03-01", "00:00:01"),
                               at("2099-12-31", "23:59:59"),
                               3187295999u,
                               3187296000u,
                               4294967295u,
                               at("2016-03-01", "00:00:02"),
                               5};
    const int n = static_cast<int>(std::size(stamps));
    std::copy(std::begin(stamps), std::end(stamps), s.record.samples.times);
    s.record.samples.loggedLength = n;
    for (int order : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
        s.local.dateFormat = order;
        std::istringstream text(dataFileText(s));
        std::string line;
        // Skips the six header lines; record lines follow.
        for (int i = 0; i < 6; ++i) std::getline(text, line);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(std::getline(text, line));
            std::string date, time;
            cRtc2Rtc(stamps[i], order, date, time);
            // The first 27 characters of a record line are the 1-based index right-aligned in 5,
            // two spaces, the 10-character date, a space, the 8-character time, and a space: 5 + 2
            // + 10 + 1 + 8 + 1 = 27. The date and time must match the clock conversion for the
            // same order.
            EXPECT_EQ(line.substr(0, 27), std::string(5 - std::to_string(i + 1).size(), ' ') +
                                              std::to_string(i + 1) + "  " + date + " " + time +
                                              " ")
                << stamps[i] << " order " << order;
        }
    }
}

TEST_F(DataFile, SaveWritesThroughATemporaryFileAndReportsProgress) {
    Env e;
    Session& s = e.s;
    fill(s, 10, 300);
    // The link's flags are checked after the save to show that saving a file leaves the link to
    // the logger unchanged.
    test::setLinkFlags(s.link, "identified");
    const std::string path = (dir / "20261214.txt").string();
    // An existing file at the target proves it is replaced in full and not appended to.
    put("20261214.txt", "an older record");

    const SaveResult r = saveDataFile(s, path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(readAll(path), dataFileText(s));
    // Only the final name is left, so the save went through a temporary file that was renamed or
    // removed.
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"20261214.txt"}); // no temporary left
    EXPECT_EQ(test::linkFlags(s.link), "identified");
    EXPECT_FALSE(s.record.isCompleteUnsaved());
    EXPECT_EQ(e.ui.recordChanges, std::vector<RecordChange>{RecordChange::Changed});
    EXPECT_EQ(e.ui.lastUser(), "MSG5");
    // One progress message per sample plus the final MSG5: 300 + 1 = 301. The count is padded to
    // four characters, so sample 1 reads "   1".
    ASSERT_EQ(e.ui.userMessages.size(), 301u);
    EXPECT_EQ(e.ui.userMessages[0], "Save:    1 points.");
    EXPECT_EQ(e.ui.userMessages[299], "Save:  300 points.");
    EXPECT_TRUE(e.ui.popups.empty());
    EXPECT_EQ(s.record.file, path);
    // Every line ends with CRLF, and there is no bare LF.
    const std::string text = readAll(path);
    // Counts every LF and those preceded by CR. Six header lines plus 300 record lines give 306,
    // and the two counts must be equal.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ++lf, crlf += i > 0 && text[i - 1] == '\r';
    EXPECT_EQ(lf, 306u);
    EXPECT_EQ(crlf, lf);
}

TEST_F(DataFile, OverwritingAsksFirst) {
    Env e;
    fill(e.s, 1, 3);
    const std::string fresh = (dir / "new.txt").string();
    // A path that does not exist is accepted without asking and becomes the scheduled target.
    EXPECT_TRUE(confirmSavePath(e.s, fresh));
    EXPECT_TRUE(e.ui.confirms.empty());
    EXPECT_EQ(e.ui.schedule, fresh);

    const std::string existing = put("old.txt", "x");
    // The fake UI answers the queued confirmations in order: no to the first question, yes to the
    // second.
    e.ui.answers = {false, true};
    EXPECT_FALSE(confirmSavePath(e.s, existing));
    ASSERT_EQ(e.ui.confirms.size(), 1u);
    EXPECT_EQ(e.ui.confirms[0].title, "WARN9");
    // The question is built from warning 21, the path and warning 22, under the title of warning
    // 9.
    EXPECT_EQ(e.ui.confirms[0].text, "WARN21 " + existing + " WARN22");
    EXPECT_EQ(e.ui.schedule, existing);
    EXPECT_TRUE(confirmSavePath(e.s, existing));
}

// A failed save: WARN6 with the path, nothing written over the old file, no temporary left,
// the record still counts as unsaved.
void expectFailedSave(DataFile::Env& e, const SaveResult& r, const std::string& path) {
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    ASSERT_EQ(e.ui.popups.size(), 1u);
    EXPECT_EQ(e.ui.popups[0].title, "WARN6");
    // rfind with a start position of 0 only matches at the front, so this checks that the popup
    // text starts with the path.
    EXPECT_EQ(e.ui.popups[0].text.rfind(path, 0), 0u) << e.ui.popups[0].text;
    // MSG5 is the message of a successful save, so it must not be the last user message.
    EXPECT_NE(e.ui.lastUser(), "MSG5");
    EXPECT_TRUE(e.s.record.isCompleteUnsaved());
}

TEST_F(DataFile, SaveIntoAMissingFolderFails) {
    Env e;
    fill(e.s, 1, 10);
    const std::string path = (dir / "nowhere" / "a.txt").string();
    expectFailedSave(e, saveDataFile(e.s, path), path);
    // Saving must not create the missing folder.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(DataFile, SaveFailingMidWriteKeepsTheExistingFile) {
    Env e;
    // 16000 samples make a file of about 640 kB, far beyond the 64 KiB limit set below, so writing
    // fails part-way through.
    fill(e.s, 1, 16000); // about 640 kB
    const std::string path = put("keep.txt", "the earlier record\r\n");
    // The file-size limit makes writes fail part-way, even for root.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    // Past the file-size limit the kernel sends SIGXFSZ, which ends the process by default.
    // Ignoring it makes the write fail with an error that the save must handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult r = saveDataFile(e.s, path);
    // The limit and the handler are restored before any expectation, so a failure here does not
    // affect later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    expectFailedSave(e, r, path);
    EXPECT_EQ(readAll(path), "the earlier record\r\n");
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"keep.txt"});
}

// Runs `body` in a child process under a user without privileges: root ignores file
// permissions, so as root the child becomes "nobody"; any other user stays who they are. The
// child's own expectations decide its exit status (its failures print as usual).
void asUnprivilegedUser(const std::function<void()>& body) {
    // Output still buffered at fork would be printed by both processes; flushing first prevents
    // that.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // Without a user of that name, uid and gid fall back to 65534.
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            // Groups and group id are changed before the user id, since once root gives up its
            // user id it can no longer change them. Exit status 3 reports that the switch failed.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
        }
        body();
        std::fflush(nullptr);
        // _exit skips the test framework's teardown and the static destructors the parent still
        // owns. The exit status carries the child's result.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (above); 3: no user";
}

TEST_F(DataFile, SaveIntoAReadOnlyFolderKeepsTheExistingFile) {
    const std::string path = put("keep.txt", "the earlier record\r\n");
    // Read and execute for everyone, write for no one: the file can be read but nothing in the
    // folder can be created, renamed or removed.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec | fs::perms::group_read |
                             fs::perms::group_exec);
    asUnprivilegedUser([&] {
        Env e;
        fill(e.s, 9, 100);
        expectFailedSave(e, saveDataFile(e.s, path), path);
        EXPECT_EQ(readAll(path), "the earlier record\r\n");
    });
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"keep.txt"});
}

TEST_F(DataFile, AFileTheUserMayNotWriteIsNotReplaced) {
    // A folder everyone may write, a file nobody may: the rename would replace it all the same.
    const std::string path = put("locked.txt", "the earlier record\r\n");
    // The file becomes read-only for everyone while the folder becomes writable for everyone.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, fs::perms::all);
    asUnprivilegedUser([&] {
        Env e;
        fill(e.s, 9, 100);
        const SaveResult r = saveDataFile(e.s, path);
        expectFailedSave(e, r, path);
        // The reason must be the text for EACCES, both in the result and in the popup.
        EXPECT_EQ(r.error, std::strerror(EACCES));
        EXPECT_NE(e.ui.popups.at(0).text.find(std::strerror(EACCES)), std::string::npos);
    });
    EXPECT_EQ(readAll(path), "the earlier record\r\n");
    // The locked file keeps both its content and its permission bits.
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"locked.txt"});
}

TEST_F(DataFile, AReplacedFileKeepsItsPermissions) {
    Env e;
    fill(e.s, 4, 10);
    const std::string path = put("shared.txt", "the earlier record\r\n");
    // Owner and group may read and write, others nothing: 0660. The replacement must carry these
    // bits over, not take those of a new file.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write;
    fs::permissions(path, mode);
    ASSERT_TRUE(saveDataFile(e.s, path).ok);
    EXPECT_EQ(readAll(path), dataFileText(e.s));
    EXPECT_EQ(fs::status(path).permissions(), mode);
}

// ---- write -> read ----

TEST_F(DataFile, EveryLayoutSurvivesARoundTripAtFullCapacity) {
    // One type of each channel layout, each filled to its full capacity.
    for (int type : {1, 4, 9, 10, 23}) {
        SCOPED_TRACE(type);
        Env a;
        const int n = capacityOf(type);
        fill(a.s, type, n);
        const std::string path = (dir / ("rt" + std::to_string(type) + ".txt")).string();
        ASSERT_TRUE(saveDataFile(a.s, path).ok);

        Env b;
        const LoadResult r = loadDataFile(b.s, path);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.samples, n);
        EXPECT_EQ(r.skipped, 0);
        EXPECT_EQ(r.badTimeStamps, 0);
        const Session& x = a.s;
        const Session& y = b.s;
        EXPECT_EQ(y.record.deviceType, type);
        EXPECT_EQ(y.record.samples.layout(), layoutOf(type));
        EXPECT_EQ(y.record.samples.loggedLength, n);
        EXPECT_EQ(y.record.interval, 600);
        EXPECT_EQ(y.record.readings, x.record.readings);
        EXPECT_EQ(y.record.unit, 'F');
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(y.record.samples.times[i], x.record.samples.times[i]) << i;
            for (auto ch :
                 {&SampleStore::temperature, &SampleStore::temperature2, &SampleStore::humidity}) {
                const double* px = x.record.samples.*ch;
                const double* py = y.record.samples.*ch;
                ASSERT_EQ(px == nullptr, py == nullptr);
                if (!px) continue;
                // An error code is read back as its whole code, dropping the decoding offset:
                // 10003.00001 becomes 10003.0.
                if (isErrorCode(px[i]))
                    ASSERT_EQ(py[i], std::trunc(px[i])) << i; // E03 reads as 10003.0
                else
                    ASSERT_NEAR(py[i], px[i], 0.05 + 1e-9) << i;
            }
        }
        // Writing the loaded record gives the same file, its identifier included (the link's
        // identifier stays empty: the record counts as coming from a file).
        EXPECT_EQ(y.logger.id, "");
        EXPECT_EQ(y.record.id, "A1B2");
        EXPECT_EQ(dataFileText(y), dataFileText(x));
    }
}

TEST_F(DataFile, IntervalsAndDatesTheWriterWritesReadBackTheSame) {
    // Every interval the writer writes in H:M:S, a hundred hours and more included.
    for (int32_t rate : {0, 1, 59, 3599, 43200, 65536, 359999, 360000, 1600000, 2147483647}) {
        SCOPED_TRACE(rate);
        Env a;
        fill(a.s, 4, 3);
        a.s.record.interval = rate;
        const std::string path = (dir / "rate.txt").string();
        ASSERT_TRUE(saveDataFile(a.s, path).ok);
        Env b;
        ASSERT_TRUE(loadDataFile(b.s, path).opened);
        EXPECT_EQ(b.s.record.interval, rate);
    }
    // Every date the writer writes: up to the last second of 2100 (not a leap year).
    Env a;
    fill(a.s, 1, 4);
    // The first stamp, two stamps near the turn of the century, and 3187295999, the last second
    // the test expects to be written as a date.
    const uint32_t stamps[] = {0, at("2099-12-31", "23:59:59"), at("2100-02-28", "12:00:00"),
                               3187295999u};
    std::copy(std::begin(stamps), std::end(stamps), a.s.record.samples.times);
    const std::string path = (dir / "dates.txt").string();
    ASSERT_TRUE(saveDataFile(a.s, path).ok);
    ASSERT_NE(readAll(path).find("2100-12-31 23:59:59"), std::string::npos);
    Env b;
    const LoadResult r = loadDataFile(b.s, path);
    EXPECT_EQ(r.badTimeStamps, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.s.record.samples.times[i], stamps[i]) << i;
    // The calendar holds there too: 2100-02-29 is no date.
    Env c;
    const LoadResult bad = loadDataFile(
        c.s, put("feb29.txt", "   #1\nDate: x\nID= \nSample_Rate= 00:01:00\nTotal_Records= 1\n"
                              "Unit: C\n1 2100-02-29 00:00:00 1.0\n"));
    EXPECT_EQ(bad.badTimeStamps, 1);
}

// ---- the reader ----

std::string header(const std::string& first, const std::string& rate = "00:01:00",
                   const char* eol = "\n") {
    // Six LF-separated header lines with a chosen first line, interval and line end. Total_Records
    // is always 3000, whatever records follow.
    return first + eol + "Date: 2017-06-01" + eol + "ID= X7" + eol + "Sample_Rate= " + rate + eol +
           "Total_Records= 3000" + eol + "Unit: C" + eol;
}

// A value no test expects in a channel; it marks the channel that must be absent, i.e. a null
// array.
constexpr double kNo = -99999.0; // channel absent
// One reader case: the file text, the type and sample count expected, the first sample's three
// channels (kNo when absent), and the expected interval and counts of skipped records, bad
// timestamps and out-of-sequence records.
struct ReadCase {
    const char* what;
    std::string text;
    int device;
    int samples;
    double t1, t2, rh; // sample 1 (index 0)
    int32_t rate = 60;
    int skipped = 0, bad = 0, outOfSequence = 0;
};

TEST_F(DataFile, ReaderQuirks) {
    const std::string r1 = "    1  2017-06-01 00:00:00   23.5 ";
    const std::string r1two = "    1  2017-06-01 00:00:00   23.5   45.2 ";
    const std::string r1three = "    1  2017-06-01 00:00:00   23.5   -4.1   45.2 ";
    const std::string r2 = "    2  2017-06-01 00:01:00   24.0 ";
    const ReadCase cases[] = {
        {"7 with two values is 9", header("   #7") + r1two + "\n", 9, 1, 23.5, 45.2, kNo},
        {"7 with one value stays", header("   #7") + r1 + "\n" + r2 + "\n", 7, 2, 23.5, kNo, kNo},
        {"8 with three values is 10", header("   #8") + r1three + "\n", 10, 1, 23.5, -4.1, 45.2},
        {"7 without records", header("   #7"), 7, 0, kClearedValue, kNo, kNo},
        {"no # reads as 1", header("   7") + r1 + "\n", 1, 1, 23.5, kNo, kNo},
        {"type 99 reads as 1", header("   #99") + r1 + "\n", 1, 1, 23.5, kNo, kNo},
        {"type 0 reads as 1", header("   #0") + r1two + "\n", 1, 1, 23.5, kNo, kNo},
        {"type text reads as 1", header("   #x") + r1 + "\n", 1, 1, 23.5, kNo, kNo},
        {"600sec.", header("   #5", "600sec.") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 600},
        {"one-digit hour", header("   #5", "5:00:00") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 5},
        {"12 hours", header("   #5", "12:00:00") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 43200},
        {"a negative interval is none (it could not be saved as itself)",
         header("   #5", "-3:-21:00") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 0},
        {"negative minutes", header("   #5", "00:-01:00") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 0},
        {"-600sec.", header("   #5", "-600sec.") + r1 + "\n", 5, 1, 23.5, kNo, kNo, 0},
        {"CRLF", header("   #4", "00:01:00", "\r\n") + r1two + "\r\n", 4, 1, 23.5, kNo, 45.2},
        {"CR only",
         header("   #4", "00:01:00", "\r") + r1two + "\r" + "    2  2017-06-01 00:01:00 1 2\r", 4,
         2, 23.5, kNo, 45.2},
        {"CR CR LF", header("   #4", "00:01:00", "\r\r\n") + r1two + "\r\r\n", 4, 1, 23.5, kNo,
         45.2},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + header("   #4") + r1two + "\n", 4, 1, 23.5, kNo,
         45.2},
        {"a hundred hours and more", header("   #5", "444:26:40") + r1 + "\n", 5, 1, 23.5, kNo, kNo,
         1600000},
        {"three tokens end the records",
         header("   #5") + r1 + "\n    2  2017-06-01 00:01:00\n" + r2 + "\n", 5, 1, 23.5, kNo, kNo},
        {"blank line ends the records", header("   #5") + r1 + "\n\n" + r2 + "\n", 5, 1, 23.5, kNo,
         kNo},
        {"E tokens and 10000.0", header("   #4") + "1 2017-06-01 00:00:00 E03 10000.0\n", 4, 1,
         10003.0, kNo, 10000.0},
        {"no line end at the end", header("   #5") + r1, 5, 1, 23.5, kNo, kNo},
        {"records are kept in the order read, whatever their numbers",
         header("   #9") + "8001 2017-06-01 00:00:00 1 2\n" + r1two + "\n", 9, 2, 1.0, 2.0, kNo, 60,
         0, 0, 8000 + 1},
        {"a line without a number is no record",
         header("   #9") + "x 2017-06-01 00:00:00 1 2\n" + r1two + "\n", 9, 1, 23.5, 45.2, kNo, 60,
         0, 0, 1},
        {"missing values leave the channel cleared", header("   #10") + r1 + "\n", 10, 1, 23.5,
         kClearedValue, kClearedValue},
        {"the tail of a long line is dropped",
         header("   #4") + "1 2017-06-01 00:00:00 23.5" + std::string(60, ' ') + "45.2\n", 4, 1,
         23.5, kNo, kClearedValue},
        {"an overlong date is cut and derived",
         header("   #5") + "1 99999999999999999999-06-01 00:00:00 23.5\n", 5, 1, 23.5, kNo, kNo, 60,
         0, 1},
        {"an overlong value token is cut",
         header("   #5") + "1 2017-06-01 00:00:00 1234567890123456789012345\n", 5, 1,
         1234567890123456789.0, kNo, kNo},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Env e;
        // The interval is cleared first, so the expected rate can only come from the file.
        e.s.record.interval = 0;
        const LoadResult r = loadDataFile(e.s, put("q.txt", c.text));
        ASSERT_TRUE(r.opened);
        const Session& s = e.s;
        EXPECT_EQ(s.record.deviceType, c.device);
        EXPECT_EQ(s.record.samples.layout(), layoutOf(c.device));
        EXPECT_EQ(s.record.samples.loggedLength, c.samples);
        EXPECT_EQ(r.samples, c.samples);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.badTimeStamps, c.bad);
        EXPECT_EQ(r.outOfSequence, c.outOfSequence);
        EXPECT_EQ(s.record.interval, c.rate);
        EXPECT_DOUBLE_EQ(s.record.samples.temperature[0], c.t1);
        // Whether each extra channel exists follows from the type read, checked through the
        // pointer being null.
        EXPECT_EQ(s.record.samples.temperature2 == nullptr, c.t2 == kNo);
        EXPECT_EQ(s.record.samples.humidity == nullptr, c.rh == kNo);
        if (s.record.samples.temperature2) {
            EXPECT_DOUBLE_EQ(s.record.samples.temperature2[0], c.t2);
        }
        if (s.record.samples.humidity) {
            EXPECT_DOUBLE_EQ(s.record.samples.humidity[0], c.rh);
        }
    }
}

TEST_F(DataFile, OpeningReplacesTheRecordAndLeavesTheLoggerAlone) {
    Env e;
    Session& s = e.s;
    fill(s, 1, 3); // a complete download not saved yet, from logger A1B2
    test::setLinkFlags(s.link, "statusAsked");
    // The displayed identifier of the attached logger; it must survive the load.
    e.ui.id = "ID=A1B2";
    const std::string path =
        put("opened-file.txt", header("   #9") + "1 2017-06-01 00:00:00 21.5 -3.0\n"
                                                 "2 2017-06-01 00:01:00 E07 -2.5\n");
    const LoadResult r = loadDataFile(s, path);
    ASSERT_TRUE(r.opened);
    const record::Record& rec = s.record;
    EXPECT_EQ(rec.file, path);
    EXPECT_EQ(rec.source.kind, record::RecordSource::Kind::File);
    EXPECT_EQ(rec.source.path, path);
    EXPECT_EQ(rec.deviceType, 9);
    EXPECT_EQ(rec.id, "X7");
    EXPECT_EQ(rec.readings, 3000);
    EXPECT_EQ(rec.unit, 'C');
    EXPECT_EQ(rec.firstSampleTime, at("2017-06-01", "00:00:00"));
    EXPECT_FALSE(rec.isCompleteUnsaved());
    EXPECT_FALSE(rec.hasUnsavedSamples());
    EXPECT_EQ(e.ui.recordChanges, std::vector<RecordChange>{RecordChange::Replaced});
    // The attached logger is no part of it: its identifier and the link's marks stay.
    EXPECT_EQ(e.ui.id, "ID=A1B2");
    EXPECT_EQ(s.logger.id, "A1B2");
    EXPECT_EQ(test::linkFlags(s.link), "statusAsked");
    EXPECT_EQ(s.record.samples.times[1], at("2017-06-01", "00:01:00"));
    // The schedule line shows the shortened form of the opened path.
    EXPECT_EQ(e.ui.schedule, "File name: " + shortFileName(path));
    // Counted while the file is read, then applied.
    EXPECT_EQ(e.ui.userMessages,
              (std::vector<std::string>{"Open:    1 points.", "Open:    2 points.", "MSG4"}));
    EXPECT_TRUE(e.ui.warnMessages.empty());
    // Extremes: the error code is skipped.
    EXPECT_FLOAT_EQ(s.record.samples.maxima[0], 21.5f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[0], 21.5f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[1], -2.5f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[1], -3.0f);
    // Type 9 has no humidity channel, and its maximum is expected to stay at -10000.
    EXPECT_FLOAT_EQ(s.record.samples.maxima[2], -10000.0f);
}

TEST_F(DataFile, UnreadableDatesAreDerivedFromTheInterval) {
    // Dates that read in no date order at all.
    std::string text = header("   #4", "00:10:00");
    // Month 14 is read in no date order, so all five dates are bad.
    for (int i = 1; i <= 5; ++i) text += std::to_string(i) + " 2026-14-31 10:00:00 1.0 2.0\n";
    const std::string path = put("nodates.txt", text);
    Env b;
    b.s.local.dateFormat = kDayMonthYear;
    const LoadResult r = loadDataFile(b.s, path);
    EXPECT_EQ(r.samples, 5);
    EXPECT_EQ(r.badTimeStamps, 5);
    EXPECT_FALSE(r.isDateOrderDetected);
    // With no date to start from, times run from stamp 0 in steps of the interval: 10 minutes =
    // 600 seconds, giving 0, 600, 1200 and so on.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(b.s.record.samples.times[i], 600u * i);
    EXPECT_EQ(b.ui.lastWarn(),
              "5 records had unreadable dates; their times were derived from the interval.");

    // One bad record among good ones follows its predecessor.
    Env c;
    // Record 2 has month 13 and record 4 has hour 25. Record 2 gets its predecessor's time plus
    // one interval (+600 s), and record 4, two numbers later, gets record 2's time plus two
    // intervals (+1200 s). The jump from 2 to 4 also counts as one out-of-sequence record.
    loadDataFile(c.s,
                 put("mixed.txt", header("   #5", "00:10:00") + "1 2017-06-01 08:00:00 1.0\n"
                                                                "2 2017-13-01 08:10:00 2.0\n"
                                                                "4 2017-06-01 25:00:00 3.0\n"));
    EXPECT_EQ(c.s.record.samples.times[1], at("2017-06-01", "08:10:00"));
    EXPECT_EQ(c.s.record.samples.times[2], at("2017-06-01", "08:30:00")) << "two numbers on";
    EXPECT_EQ(c.ui.lastWarn(), "1 " + std::string(fallbackText(Warn::RecordsOutOfSequence)) +
                                   " 2 records had unreadable dates; their times were derived "
                                   "from the interval.");
}

// A time derived from a record number or interval far ahead stops at the last dated second
// instead of running past every date the program shows and saves (and one before the first
// stays at the first): what is saved reads back the same.
TEST_F(DataFile, DerivedTimesStopAtTheLastDatedSecond) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint32_t> times;
    };
    // Each case's file text and the times the records must get. Times past the last dated clock
    // value stop at kLastDatedClock, and times before the start stop at 0. With the longest
    // interval, the second record is expected at 2147483647.
    const Case cases[] = {
        {"a number far beyond its predecessor",
         header("   #5") + "1 2017-06-01 00:00:00 1.0\n2000000000 855 00:00:00 2.0\n",
         {at("2017-06-01", "00:00:00"), kLastDatedClock}},
        {"the first record's own number",
         header("   #5", "00:20:00") + "3000000 x 00:00:00 1.0\n",
         {kLastDatedClock}},
        {"the lowest number", header("   #5") + "-2147483648 x 00:00:00 1.0\n", {0u}},
        {"the longest interval",
         header("   #5", "999999:00:00") + "1 x 0 1.0\n2 x 0 2.0\n3 x 0 3.0\n",
         {0u, 2147483647u, kLastDatedClock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env e;
        const LoadResult r = loadDataFile(e.s, put("late.txt", c.text));
        ASSERT_TRUE(r.opened);
        ASSERT_EQ(r.samples, static_cast<int>(c.times.size()));
        for (int i = 0; i < r.samples; ++i) EXPECT_EQ(e.s.record.samples.times[i], c.times[i]) << i;

        // The clamped times are saved and read back to show that they still read as dates.
        const std::string saved = (dir / "late-saved.txt").string();
        ASSERT_TRUE(saveDataFile(e.s, saved).ok);
        Env again;
        const LoadResult back = loadDataFile(again.s, saved);
        ASSERT_EQ(back.samples, r.samples);
        EXPECT_EQ(back.badTimeStamps, 0);
        for (int i = 0; i < r.samples; ++i)
            EXPECT_EQ(again.s.record.samples.times[i], c.times[i]) << i;
    }
}

// A value too low to be saved in the room its line has stops at the lowest that fits, so that
// saving and opening again loses neither it nor the channels behind it.
TEST_F(DataFile, ValuesTooLowToSaveStopAtTheLowestThatFits) {
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"-273.1", -273.1},
        {"-999999999999.9", -999999999999.9},
        {"-1000000000000.0", -999999999999.9},
        {"-8888888888888888888", -999999999999.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const std::string token = c.token;
        Env e;
        // Both temperature channels carry the low token and humidity 45.2, to show the channels
        // after a clamped value are still read in place.
        ASSERT_TRUE(loadDataFile(e.s, put("low.txt", header("   #10") + "1 2017-06-01 00:00:00 " +
                                                         token + " " + token + " 45.2\n"))
                        .opened);
        const std::string saved = (dir / "low-saved.txt").string();
        ASSERT_TRUE(saveDataFile(e.s, saved).ok);
        Env again;
        ASSERT_EQ(loadDataFile(again.s, saved).samples, 1);
        for (const Session* s : {&e.s, &again.s}) {
            EXPECT_DOUBLE_EQ(s->record.samples.temperature[0], c.value);
            EXPECT_DOUBLE_EQ(s->record.samples.temperature2[0], c.value);
            EXPECT_DOUBLE_EQ(s->record.samples.humidity[0], 45.2);
        }
    }
}

TEST_F(DataFile, GapsInTheNumbersKeepEveryRecordInTheOrderRead) {
    Env e;
    const LoadResult r =
        loadDataFile(e.s, put("gap.txt", header("   #5") + "1 2017-06-01 00:00:00 1.0\n"
                                                           "2 2017-06-01 00:01:00 2.0\n"
                                                           "4 2017-06-01 00:03:00 4.0\n"
                                                           "5 2017-06-01 00:04:00 5.0\n"));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.samples, 4);
    EXPECT_EQ(r.outOfSequence, 1);
    const double values[] = {1.0, 2.0, 4.0, 5.0};
    // Minute 00:02 is missing; the records keep their read order and their own times, and the gap
    // counts as one out-of-sequence record.
    const char* times[] = {"00:00:00", "00:01:00", "00:03:00", "00:04:00"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.s.record.samples.temperature[i], values[i]) << i;
        EXPECT_EQ(e.s.record.samples.times[i], at("2017-06-01", times[i])) << i;
    }
    EXPECT_EQ(e.ui.lastWarn(), "1 " + std::string(fallbackText(Warn::RecordsOutOfSequence)));
    EXPECT_TRUE(e.ui.popups.empty());
}

// UTF-16 code units of UTF-8 text, with a byte-order mark.
std::string utf16(const std::string& utf8, bool bigEndian) {
    // The byte-order mark is FE FF for big-endian and FF FE for little-endian.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The sequence length is taken from the lead byte alone: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, else four. The input is assumed to be valid UTF-8.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The lead byte keeps 0x3F >> (n - 1) bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. Each continuation byte then adds its low six bits.
        unsigned cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        // Code points past the 16-bit range become a surrogate pair. For example, 0x10400 minus
        // 0x10000 is 0x400, giving high 0xD800 + 1 = 0xD801 and low 0xDC00 + 0 = 0xDC00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

TEST_F(DataFile, Utf16WithAByteOrderMarkReadsAsItsText) {
    // An identifier beyond ASCII and beyond the 16-bit plane, and enough records that the text
    // crosses the reader's blocks.
    Env a;
    fill(a.s, 4, 3000);
    a.s.record.id = "K\xC3\xBChl\xF0\x9F\x98\x80";
    const std::string text = dataFileText(a.s);
    Env plain;
    // The UTF-8 form has to load too, before it is compared with its UTF-16 forms.
    ASSERT_TRUE(loadDataFile(plain.s, put("utf8.txt", text)).opened);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Env b;
        const LoadResult r = loadDataFile(b.s, put("utf16.txt", utf16(text, big)));
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.samples, 3000);
        EXPECT_EQ(b.s.record.id, a.s.record.id);
        // Writing back the record read from UTF-16 must give the original UTF-8 text, byte for
        // byte.
        EXPECT_EQ(dataFileText(b.s), text);
    }
}

TEST_F(DataFile, RepeatedNumbersNeverCountPastTheStore) {
    Env e;
    std::string text = header("   #10");
    // 6000 records all numbered 1, each with three values for type 10.
    for (int i = 0; i < 6000; ++i) text += "1 2017-06-01 00:00:00 1.0 2.0 3.0\n";
    const LoadResult r = loadDataFile(e.s, put("dup.txt", text));
    // 5333 is the store's capacity for type 10, so 6000 - 5333 = 667 records are skipped. Each of
    // the 5999 repeats counts as out of sequence.
    EXPECT_EQ(e.s.record.samples.loggedLength, 5333);
    EXPECT_EQ(r.skipped, 6000 - 5333);
    EXPECT_EQ(r.outOfSequence, 5999);
    // Records lost to the capacity are said in a message of their own.
    ASSERT_EQ(e.ui.popups.size(), 1u);
    EXPECT_EQ(e.ui.popups[0].title, "WARN9");
    EXPECT_EQ(e.ui.popups[0].text, "667 " + std::string(fallbackText(Warn::RecordsSkipped)));
}

TEST_F(DataFile, ArbitraryBytesNeverIndexPastTheStore) {
    // Garbage, overlong lines and tokens, odd numbers: the reader stays inside its buffers and
    // the store (run under the sanitizers to see overruns).
    std::mt19937 rng(20261214);
    // The NUL byte is appended on its own because a string literal stops the char-pointer
    // constructor at its first NUL.
    const std::string alphabet = std::string("0123456789E#-:. \t\r\n\xff") + '\0' + "abc";
    for (int round = 0; round < 150; ++round) {
        // Odd rounds start with a valid header whose type runs from 0 to 29, so type numbers
        // outside the valid range are fed too. Even rounds are pure noise.
        std::string text = round % 2 ? header("   #" + std::to_string(round % 30)) : "";
        const int len = static_cast<int>(rng() % 4000);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
        // Every third round adds a record with a number up to 19999, a value of up to 199 nines
        // and an E code of up to 49 sevens.
        if (round % 3 == 0)
            text += std::to_string(rng() % 20000) + " 2017-06-01 00:00:00 " +
                    std::string(rng() % 200, '9') + " E" + std::string(rng() % 50, '7') + "\n";
        Env e;
        loadDataFile(e.s, put("junk.txt", text)); // read or refused
        ASSERT_GE(e.s.record.samples.loggedLength, 0);
        ASSERT_LE(e.s.record.samples.loggedLength, e.s.record.samples.capacity());
        // Whatever was read, the type left in the record must be valid, and the store's length
        // must stay within its capacity.
        ASSERT_TRUE(validDeviceType(e.s.record.deviceType));
        dataFileText(e.s); // and it can be written back
    }
}

TEST_F(DataFile, AFileThatCannotBeReadOrIsNoDataFileChangesNothing) {
    std::mt19937 rng(11);
    std::string random(20000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string late = header("   #5");
    late.insert(late.find("\nID=") - 1, std::string(100, ' ') + "\x01");
    std::string nul = header("   #5");
    nul.insert(nul.find("X7") + 1, 1, '\0');
    const std::string dataFile = header("   #5") + "1 2017-06-01 00:00:00 1.0\n";
    std::string utf16NoMark = utf16(dataFile, false).substr(2);
    const char* notData = "Not a data file. Header line lacking its keyword: ";
    const char* control = "Not a data file. Header line holding control characters: ";
    struct Case {
        std::string path, reason;
    } cases[] = {
        {(dir / "missing.txt").string(), std::strerror(ENOENT)},
        {dir.string(), std::strerror(EISDIR)},
        {put("empty.txt", ""), std::string(notData) + "2 (Date:)"},
        {put("words.txt", "two words\n"), std::string(notData) + "2 (Date:)"},
        {put("noid.txt", "   #5\nDate: x\nName= X7\n"), std::string(notData) + "3 (ID=)"},
        {put("short.txt", header("   #5").substr(0, header("   #5").find("Unit:"))),
         std::string(notData) + "6 (Unit:)"},
        {put("nul.txt", nul), std::string(control) + "3"},
        {put("late.txt", late), std::string(control) + "2"},
        {put("utf16.txt", utf16NoMark), std::string(control) + "1"},
        {put("random.txt", random), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Env e;
        Session& s = e.s;
        // A filled type-9 record with a file name, so anything a failed load changed would show up
        // below.
        fill(s, 9, 3);
        s.record.file = "before.txt";
        const LoadResult r = loadDataFile(s, c.path);
        EXPECT_FALSE(r.opened);
        ASSERT_EQ(e.ui.popups.size(), 1u);
        EXPECT_EQ(e.ui.popups[0].title, "File Open Error! ") << "the English fallback";
        // The path, then why.
        if (!c.reason.empty()) {
            EXPECT_EQ(r.error, c.reason);
        } else {
            EXPECT_EQ(r.error.rfind("Not a data file.", 0), 0u) << r.error;
        }
        EXPECT_EQ(e.ui.popups[0].text, c.path + "\n" + r.error);
        EXPECT_EQ(s.record.file, "before.txt") << "only a file that was read becomes current";
        EXPECT_EQ(s.record.deviceType, 9);
        EXPECT_EQ(s.record.samples.layout(), layoutOf(9));
        EXPECT_EQ(s.record.samples.loggedLength, 3);
        // Sample 2 of the second temperature is (2 * 37 + 101 - 400) / 10 + 0.00001 = -22.5 +
        // 0.00001, the value fill put there.
        EXPECT_EQ(s.record.samples.temperature2[2], ((2 * 37 + 101) % 2400 - 400) / 10.0 + 0.00001);
        EXPECT_EQ(s.logger.id, "A1B2");
        EXPECT_EQ(s.record.id, "A1B2");
        EXPECT_TRUE(s.record.complete);
        EXPECT_TRUE(e.ui.recordChanges.empty());
    }
}

TEST_F(DataFile, TheOpenErrorTitleComesFromTheLanguageFileWhenItHasOne) {
    Env e;
    // The error title is looked up in the warning slot for FileOpenError; setting it here shows
    // the title is taken from the loaded texts.
    e.s.texts.warn[static_cast<std::size_t>(Warn::FileOpenError)] = "Datei nicht lesbar";
    EXPECT_FALSE(loadDataFile(e.s, (dir / "missing.txt").string()).opened);
    ASSERT_EQ(e.ui.popups.size(), 1u);
    EXPECT_EQ(e.ui.popups[0].title, "Datei nicht lesbar");
}

TEST_F(DataFile, SavingAnEmptyRecordAsksFirstAndOpensAgain) {
    Env a;
    a.s.record.deviceType = 4;
    a.s.record.samples.layOut(4);
    const std::string path = (dir / "empty.txt").string();
    const std::string existing = put("old.txt", "x");
    // Answers: no to the first question; then yes to saving an empty record and yes to replacing.
    a.ui.answers = {false, true, true};
    // Declining the empty-record question stops the call, so only that one question is asked.
    EXPECT_FALSE(confirmSavePath(a.s, existing)) << "no: nothing more is asked";
    ASSERT_EQ(a.ui.confirms.size(), 1u);
    EXPECT_EQ(a.ui.confirms[0].title, "WARN9");
    EXPECT_EQ(a.ui.confirms[0].text, fallbackText(Warn::SaveEmptyRecord));
    EXPECT_TRUE(confirmSavePath(a.s, existing)) << "yes, then yes to replacing";
    // One question from the first call plus two from the second.
    EXPECT_EQ(a.ui.confirms.size(), 3u);
    ASSERT_TRUE(saveDataFile(a.s, path).ok);
    const std::string text = dataFileText(a.s);
    // An empty record writes only the six header lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    Env b;
    // A stale length left over from before the load must be reset to 0 by opening the empty file.
    b.s.record.samples.loggedLength = 12;
    EXPECT_EQ(loadDataFile(b.s, path).samples, 0);
    EXPECT_EQ(b.s.record.samples.loggedLength, 0);
    EXPECT_EQ(b.s.record.deviceType, 4);
}

// ---- files that travel: the date order and the clock's zone on line 2 ----

// A file saved under each date order reads its real dates under every other: line 2 says the
// order its dates are in.
TEST_F(DataFile, TheStatedDateOrderOutranksTheOneSetHere) {
    for (const int written : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
        Env a;
        fill(a.s, 1, 30);
        a.s.local.dateFormat = written;
        const std::string path = (dir / ("order" + std::to_string(written) + ".txt")).string();
        ASSERT_TRUE(saveDataFile(a.s, path).ok);
        EXPECT_NE(readAll(path).find(std::string(" order=") + dateOrderToken(written) + " zone="),
                  std::string::npos);
        for (const int opened : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
            Env b;
            b.s.local.dateFormat = opened;
            const LoadResult r = loadDataFile(b.s, path);
            EXPECT_EQ(r.badTimeStamps, 0) << written << " opened as " << opened;
            EXPECT_FALSE(r.isDateOrderDetected);
            for (int i = 0; i < 30; ++i)
                ASSERT_EQ(b.s.record.samples.times[i], a.s.record.samples.times[i])
                    << written << " opened as " << opened << " sample " << i;
        }
    }
}

// Files from before the order was written: the order set here, else the one other order that
// reads every date, said in the status line; when two orders could be meant, nothing is guessed.
TEST_F(DataFile, AFileWithoutAnOrderIsReadInTheOnlyOrderThatReadsItsDates) {
    struct Case {
        const char* what;
        std::vector<const char*> dates; // of the records, 10:00:00 each
        int configured;
        int badTimeStamps;
        std::optional<int> detected;
    };
    // Each case has record dates, the order set here, the expected count of bad timestamps, and
    // the order the reader is expected to detect (none when the set order reads them or when no
    // single other order does).
    const Case cases[] = {
        {"legacy M-D-Y opened under Y-M-D",
         {"12-13-2026", "12-14-2026"},
         kYearMonthDay,
         0,
         kMonthDayYear},
        {"Y-M-D opened under D-M-Y", {"2026-12-13", "2026-12-14"}, kDayMonthYear, 0, kYearMonthDay},
        {"D-M-Y opened under M-D-Y", {"13-12-2026", "14-12-2026"}, kMonthDayYear, 0, kDayMonthYear},
        {"read as set here", {"12-13-2026", "12-14-2026"}, kMonthDayYear, 0, std::nullopt},
        {"one date read as set here: no other order tried",
         {"12-13-2026", "13-12-2026"},
         kMonthDayYear,
         1,
         std::nullopt},
        {"day and month both possible: not guessed",
         {"05-01-2027", "06-01-2027"},
         kYearMonthDay,
         2,
         std::nullopt},
        {"no order reads them", {"2026-13-45", "2026-12-14"}, kDayMonthYear, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        // A header without an order token, written as older files were; records follow 10 minutes
        // apart.
        std::string text = header("   #1", "00:10:00");
        for (std::size_t i = 0; i < c.dates.size(); ++i)
            text += std::to_string(i + 1) + " " + c.dates[i] + " 10:00:00 1.0\n";
        Env e;
        e.s.local.dateFormat = c.configured;
        const LoadResult r = loadDataFile(e.s, put("legacy.txt", text));
        EXPECT_EQ(r.badTimeStamps, c.badTimeStamps) << c.what;
        EXPECT_EQ(r.isDateOrderDetected, c.detected.has_value()) << c.what;
        if (!c.detected) continue;
        EXPECT_EQ(r.dateOrder, *c.detected) << c.what;
        EXPECT_EQ(e.s.record.samples.times[0], at("2026-12-13", "10:00:00")) << c.what;
        EXPECT_EQ(e.s.record.samples.times[1], at("2026-12-14", "10:00:00")) << c.what;
        EXPECT_EQ(e.ui.lastWarn(), std::string(fallbackText(Warn::DateOrderDetected)) + " " +
                                       dateOrderToken(*c.detected))
            << c.what;
    }
}

// A record's zone and offset go out on line 2 and come back as they were; a zone name too long
// for a record line still reads whole, and a zone unknown here is said.
TEST_F(DataFile, TheTimeBasisTravelsOnLineTwo) {
    // A whole-hour zone, a zone with a long name and assumed basis, and a zone with a half-hour
    // offset (630 minutes).
    const timezone::TimeBasis bases[] = {
        {"Europe/Berlin", std::chrono::hours{1}, false},
        {"America/Argentina/ComodRivadavia", std::chrono::hours{-3}, true},
        {"Australia/Lord_Howe", std::chrono::minutes{630}, false},
    };
    for (const timezone::TimeBasis& basis : bases) {
        Env a;
        fill(a.s, 10, 3);
        a.s.record.timeBasis = basis;
        const std::string path = (dir / "basis.txt").string();
        ASSERT_TRUE(saveDataFile(a.s, path).ok);
        EXPECT_NE(readAll(path).find("order=Y-M-D " + timezone::timeTokensText(basis) + "\r\n"),
                  std::string::npos);
        Env b;
        ASSERT_TRUE(loadDataFile(b.s, path).opened);
        EXPECT_EQ(b.s.record.timeBasis, basis) << basis.zoneName;
    }
    Env c;
    // A zone not in the zone database: its offset still applies, the basis is marked assumed, and
    // the unknown name is reported.
    const std::string unknown =
        put("mars.txt", "   #1\nDate: 2027-01-15 zone=Mars/Olympus_Mons offset=+01:00\nID= X7\n"
                        "Sample_Rate= 00:01:00\nTotal_Records= 1\nUnit: C\n"
                        "1 2027-01-15 10:00:00 1.0\n");
    ASSERT_TRUE(loadDataFile(c.s, unknown).opened);
    EXPECT_EQ(c.s.record.timeBasis.offset, std::chrono::hours{1});
    EXPECT_TRUE(c.s.record.timeBasis.isAssumed);
    EXPECT_EQ(c.ui.lastWarn(),
              std::string(fallbackText(Warn::UnknownFileZone)) + " Mars/Olympus_Mons");
}

// A file without zone tokens is in the PC's zone at its first sample, said as assumed.
TEST_F(DataFile, AFileWithoutAZoneIsTakenInThePcZone) {
    // The expected offset is that of the PC zone at the first sample's date, so the same zone
    // gives different offsets by season; for Lord_Howe the offset moves by half an hour, from 630
    // to 660 minutes.
    struct Case {
        const char* zone;
        const char* firstDate;
        std::chrono::minutes offset;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2027-01-15", std::chrono::minutes{60}},
        {"Europe/Berlin", "2027-07-15", std::chrono::minutes{120}},
        {"America/New_York", "2027-01-15", std::chrono::minutes{-300}},
        {"Australia/Lord_Howe", "2027-01-15", std::chrono::minutes{660}},
        {"Australia/Lord_Howe", "2027-07-15", std::chrono::minutes{630}},
    };
    for (const Case& c : cases) {
        // Sets the process time zone for this case and restores the previous one when it goes out
        // of scope.
        const test::ScopedTz tz(c.zone);
        Env e;
        const std::string path = put("old.txt", "   #1\nDate: 2027-01-01\nID= X7\n"
                                                "Sample_Rate= 00:01:00\nTotal_Records= 1\n"
                                                "Unit: C\n1 " +
                                                    std::string(c.firstDate) + " 10:00:00 1.0\n");
        ASSERT_TRUE(loadDataFile(e.s, path).opened);
        EXPECT_EQ(e.s.record.timeBasis,
                  (timezone::TimeBasis{c.zone, std::chrono::seconds{c.offset}, true}))
            << c.zone << " " << c.firstDate;
    }
}

// Opening a record that crosses a daylight-saving change says so in the status line.
TEST_F(DataFile, OpeningARecordThatCrossesAChangeSaysSo) {
    // Two hourly records on either side of the spring change in Berlin time; the status line must
    // name the change. The second file, away from any change, shows only MSG4.
    const test::ScopedTz tz("Europe/Berlin");
    Env e;
    const std::string path =
        put("march.txt", header("   #1", "01:00:00") + "1 2027-03-28 01:00:00 1.0\n"
                                                       "2 2027-03-28 02:00:00 1.0\n");
    ASSERT_TRUE(loadDataFile(e.s, path).opened);
    EXPECT_EQ(e.ui.lastUser(), "MSG4 (crosses the change to summer time on 2027-03-28 at 02:00; "
                               "times shown as logger clock (+01:00))");
    Env f;
    ASSERT_TRUE(loadDataFile(f.s, put("april.txt", header("   #1") + "1 2027-04-28 01:00:00 1.0\n"
                                                                     "2 2027-04-28 02:00:00 1.0\n"))
                    .opened);
    EXPECT_EQ(f.ui.lastUser(), "MSG4");
}

// ---- names and folders ----

TEST(DataFileNames, DefaultNameIsTheDateOfTheClock) {
    // The name is the clock's date as eight digits plus ".txt", with no separators.
    EXPECT_EQ(defaultFileName(at("2026-12-14", "23:59:59")), "20261214.txt");
    EXPECT_EQ(defaultFileName(at("2000-01-01", "00:00:00")), "20000101.txt");
}

// Save and the exports propose a name from the record: its logger and first sample, made safe
// for a file name; an opened file keeps its own name.
TEST_F(DataFile, ProposedNamesComeFromTheRecord) {
    struct Case {
        const char* what;
        std::string id, file;
        int samples;
        const char* extension;
        std::string proposed;
    };
    // Each case has the identifier, the opened file name, the sample count, the extension and the
    // expected name. Dots, slashes, backslashes, colons and control bytes become underscores, and
    // the identifier is joined to the first sample's date and hour-minute.
    const Case cases[] = {
        {"a download", "A1B2", "", 3, "txt", "A1B2_2026-12-14_1000.txt"},
        {"an export of it", "A1B2", "", 3, "csv", "A1B2_2026-12-14_1000.csv"},
        {"no identifier", "", "", 3, "pdf", "2026-12-14_1000.pdf"},
        {"separators and controls", "../a\\b:c\x01", "", 3, "txt", "_._a_b_c__2026-12-14_1000.txt"},
        {"a file opened keeps its name", "A1B2", "/data/cold room.txt", 3, "csv", "cold room.csv"},
        {"no samples: the date of today", "A1B2", "", 0, "txt", "20170601.txt"},
    };
    for (const Case& c : cases) {
        Env e;
        fill(e.s, 1, c.samples);
        e.s.record.id = c.id;
        e.s.record.file = c.file;
        EXPECT_EQ(proposedFileName(e.s.record, c.extension, e.s.now()), c.proposed) << c.what;
    }
}

TEST_F(DataFile, DefaultFolderIsCreatedInTheDocumentsFolder) {
    // Saves one environment variable and puts it back, or unsets it, when the test ends, even
    // after a failed assertion.
    struct EnvVar {
        const char* name;
        std::optional<std::string> old;
        explicit EnvVar(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) old = v;
        }
        ~EnvVar() {
            if (old)
                setenv(name, old->c_str(), 1);
            else
                unsetenv(name);
        }
    } home("HOME"), docs("XDG_DOCUMENTS_DIR"), config("XDG_CONFIG_HOME");
    // HOME points into the scratch folder, and the two XDG variables are removed, so only files
    // made here decide the documents folder.
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");

    fs::create_directory(dir / "Documents");
    EXPECT_EQ(defaultDataFolder(), (dir / "Documents" / "Yavlo").string());
    EXPECT_TRUE(fs::is_directory(dir / "Documents" / "Yavlo"));
    // A second call with the folder already there returns the same path.
    EXPECT_EQ(defaultDataFolder(), (dir / "Documents" / "Yavlo").string()); // exists: fine

    // The XDG user-directory file names another documents folder.
    fs::create_directories(dir / ".config");
    fs::create_directory(dir / "Dokumente");
    // The user-directory file names the documents folder relative to $HOME; the comment line in it
    // must be skipped.
    put(".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(defaultDataFolder(), (dir / "Dokumente" / "Yavlo").string());
    EXPECT_TRUE(fs::is_directory(dir / "Dokumente" / "Yavlo"));
}

} // namespace
} // namespace yavlo
