// The printed report's texts: range answers, header forms, headings by model, cells and lines.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/analysis/report.h"
#include "core/clock.h"
#include "core/device/traits.h"
#include "core/record/record.h"

namespace yavlo::analysis {
namespace {

// Turns a year-month-day date and a time into the logger clock count that store.times holds; a
// failed conversion fails the running test and returns 0.
uint32_t at(const char* date, const char* time) {
    uint32_t v = 0;
    EXPECT_EQ(rtc2CRtc(date, time, kYearMonthDay, v), 0);
    return v;
}

// A record of `n` samples one minute apart from 2026-12-14 10:00:00, first temperature 20.0 +
// 0.5 per sample, second temperature 30.0, humidity 50.0.
// A downloaded record in the file /data/logs/20261214.txt.
struct TestRecord {
    record::Record record;
    int dateFormat = kYearMonthDay;
    // A fixed print time keeps the header predictable; it always appears as 01-02-2027 08:09:10,
    // whatever dateFormat says.
    uint32_t now = at("2027-01-02", "08:09:10");

    // layOut(deviceType) decides whether temperature2 and humidity exist, so the loop fills only
    // the channels the model has; n defaults to eight samples.
    explicit TestRecord(int deviceType, int n = 8) {
        record.deviceType = deviceType;
        record.interval = 60;
        record.unit = 'C';
        record.readings = n;
        // A download makes the header name the identifier; a File source names the path instead.
        record.source.kind = record::RecordSource::Kind::Download;
        record.file = "/data/logs/20261214.txt";
        record::SampleStore& store = record.samples;
        store.layOut(deviceType);
        store.loggedLength = n;
        for (int i = 0; i < n; ++i) {
            store.times[i] = at("2026-12-14", "10:00:00") + static_cast<uint32_t>(60 * i);
            store.temperature[i] = 20.0 + 0.5 * i;
            if (store.temperature2) store.temperature2[i] = 30.0;
            if (store.humidity) store.humidity[i] = 50.0;
        }
    }
    // Callers may still replace the returned source's times formatter, as the clock-change test
    // does.
    ReportSource source() const { return {record, dateFormat, now}; }
};

TEST(ReportRange, AnswersReadAsNumberCharacterNumber) {
    struct Case {
        const char* answer;
        std::optional<ReportRange> read;
    };
    // Only '-' after the first number lets a second number follow, blanks after it skipped; any
    // other character, as in "7,9", gives the first number alone as both ends, while '-' with no
    // number gives a last of 0. A leading sign is read, a first of 0 or a leading letter is
    // refused, and a number too large is held at 2147483647.
    const Case cases[] = {
        {"5-10", ReportRange{5, 10}},
        {" 5-10", ReportRange{5, 10}},
        {"5- 10", ReportRange{5, 10}},
        {"7", ReportRange{7, 7}},
        {"7x", ReportRange{7, 7}},
        {"7 9", ReportRange{7, 7}}, // the character is the blank: sample 7 alone
        {"7,9", ReportRange{7, 7}},
        {"5-", ReportRange{5, 0}},
        {"5-x", ReportRange{5, 0}},
        {"-3-5", ReportRange{-3, 5}},
        {"+2-3", ReportRange{2, 3}},
        {"99999999999-1", ReportRange{2147483647, 1}},
        {"0", std::nullopt},
        {"0-5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"x5-10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readReportRange(c.answer), c.read) << c.answer;
}

TEST(ReportRange, LimitedToTheRecord) {
    struct Case {
        ReportRange asked;
        int length;
        ReportRange printed;
        bool empty;
    };
    // The last sample is lowered to the record's length and the first raised to 1, but a reversed
    // range or a last of 0 is left as it is and reads as empty; a record of length 0 turns {1,100}
    // into {1,0}.
    const Case cases[] = {
        {{5, 10}, 8, {5, 8}, false},                               // lowered to the last sample
        {{7, 7}, 8, {7, 7}, false},   {{-3, 5}, 8, {1, 5}, false}, // never below sample 1
        {{5, 0}, 8, {5, 0}, true},                                 // "5-": header and headings only
        {{10, 5}, 8, {10, 5}, true},  {{1, 100}, 0, {1, 0}, true}, // no record
        {{-3, -3}, 8, {1, -3}, true},
    };
    for (const Case& c : cases) {
        const ReportRange r = limitReportRange(c.asked, c.length);
        EXPECT_EQ(r, c.printed) << c.asked.first << ".." << c.asked.last;
        EXPECT_EQ(r.isEmpty(), c.empty);
    }
}

TEST(ReportCells, SixCharactersForValuesAndErrorCodes) {
    struct Case {
        double value;
        const char* cell;
    };
    // A tab then five characters: the value rounded to one decimal (23.46 gives 23.5), or above
    // 10000 the letter E and the two digits of the integer part less 10000 (10003.7 gives E03).
    // Exactly 10000.0 is printed as a number and widens the cell.
    const Case cases[] = {
        {23.46, "\t 23.5"},   {23.44, "\t 23.4"},     {-40.0, "\t-40.0"},   {0.0, "\t  0.0"},
        {999.9, "\t999.9"},   {-99.9, "\t-99.9"},     {10003.0, "\t  E03"}, {10003.7, "\t  E03"},
        {10099.0, "\t  E99"}, {10000.0, "\t10000.0"}, // 10000.0 itself is a reading
    };
    for (const Case& c : cases) {
        std::string out;
        appendReportValueCell(out, c.value);
        EXPECT_EQ(out, c.cell) << c.value;
    }
}

// Cells follow the layout's order of temperature, second temperature and humidity, so type 10
// prints 20.5, E03, 50.0, while type 9 prints two temperatures and type 4 a temperature and
// humidity.
TEST(ReportLines, NumberDateTimeThenOneCellPerChannelOfTheLayout) {
    TestRecord one(1), two(9), rh(4), three(10);
    // An error code 3 in the second sample's second temperature, printed as E03.
    three.record.samples.temperature2[1] = 10003.0;
    std::string line;
    appendReportLine(line, one.source(), 2);
    EXPECT_EQ(line, "     2\t2026-12-14\t10:01:00\t 20.5\n");
    line.clear();
    appendReportLine(line, two.source(), 1);
    EXPECT_EQ(line, "     1\t2026-12-14\t10:00:00\t 20.0\t 30.0\n");
    line.clear();
    appendReportLine(line, rh.source(), 1);
    EXPECT_EQ(line, "     1\t2026-12-14\t10:00:00\t 20.0\t 50.0\n");
    line.clear();
    appendReportLine(line, three.source(), 2);
    EXPECT_EQ(line, "     2\t2026-12-14\t10:01:00\t 20.5\t  E03\t 50.0\n");
    // Number, date and time fill 26 characters, each cell 6, then the line feed.
    EXPECT_EQ(line.size(), 26u + 18u + 1u);
    // The number is right-aligned in six characters; six, one tab, a ten-character date, a tab and
    // an eight-character time make the 26.
    EXPECT_EQ(line.find('\t', 1), 6u);
    EXPECT_EQ(line[26], '\t');
}

TEST(ReportLines, DatesFollowTheUsersOrder) {
    TestRecord r(1);
    r.dateFormat = kDayMonthYear;
    std::string line;
    appendReportLine(line, r.source(), 1);
    EXPECT_EQ(line, "     1\t14-12-2026\t10:00:00\t 20.0\n");
}

TEST(ReportLines, SamplesOutsideTheRecordWriteNothing) {
    TestRecord r(1, 3);
    // Sample numbers are one-based: 0, -1, one past the three logged samples and 16001 all give an
    // empty line.
    for (int s : {0, -1, 4, 16001}) {
        std::string line;
        appendReportLine(line, r.source(), s);
        EXPECT_EQ(line, "") << s;
    }
}

TEST(ReportHeadings, ChosenByTheModel) {
    const char* air = " INDEX\t   DATE\t\t  TIME\t\t Air \n =====\t==========\t========\t=====\n";
    const char* airRh = " INDEX\t   DATE\t\t  TIME\t\t Air \t RH% \n"
                        " =====\t==========\t========\t=====\t=====\n";
    const char* airExt = " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \n"
                         " =====\t==========\t========\t=====\t=====\n";
    const char* t1t2 = " INDEX\t   DATE\t\t  TIME\t\t T1  \t T2  \n"
                       " =====\t==========\t========\t=====\t=====\n";
    const char* three = " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \t RH% \n"
                        " =====\t==========\t========\t=====\t=====\t=====\n";
    struct Case {
        int deviceType;
        const char* headings;
    };
    // Types 0 and 25 get the air-only headings, like types 1, 3, 7 and 15.
    const Case cases[] = {{1, air},     {3, air},     {7, air},    {15, air},   {0, air},
                          {25, air},    {2, airRh},   {4, airRh},  {24, airRh}, {9, airExt},
                          {12, airExt}, {21, airExt}, {11, t1t2},  {14, t1t2},  {10, three},
                          {13, three},  {17, three},  {22, three}, {23, three}};
    for (const Case& c : cases)
        EXPECT_EQ(reportHeadingLines(c.deviceType), c.headings) << c.deviceType;
}

TEST(ReportHeader, IdentifierAfterADownloadFileAfterAnOpen) {
    TestRecord r(1);
    r.dateFormat = kYearMonthDay; // the header's date ignores it
    r.record.id = "COLDROOM4";
    // With an identifier the header pads with six tabs before the print time, which is written
    // month-day-year.
    EXPECT_EQ(reportHeaderLine(r.source()), " ID=COLDROOM4 \t\t\t\t\t\t01-02-2027 08:09:10\n");
    r.record.id.clear(); // a logger without an identifier
    EXPECT_EQ(reportHeaderLine(r.source()),
              " File: /data/logs/20261214.txt;\t\t01-02-2027 08:09:10\n");
    r.record.id = "COLDROOM4"; // an opened file names the file whatever identifier it holds
    r.record.source.kind = record::RecordSource::Kind::File;
    EXPECT_EQ(reportHeaderLine(r.source()),
              " File: /data/logs/20261214.txt;\t\t01-02-2027 08:09:10\n");
    r.record.file = "/home/someone/Documents/Yavlo/cold-chain/20261214.txt";
    // A long path keeps its first 20 characters, then "...", then the file name with its slash.
    EXPECT_EQ(reportHeaderLine(r.source()),
              " File: /home/someone/Docume.../20261214.txt;\t\t01-02-2027 08:09:10\n");
}

TEST(ReportHeader, IntervalUnitAndReadingCount) {
    record::Record r;
    r.interval = 43200;
    r.unit = 'F';
    r.readings = 16000;
    // The interval in seconds is written as hours, minutes and seconds (3723 gives 01:02:03), the
    // unit character as stored, lowercase included, then the reading count and a blank line.
    EXPECT_EQ(reportIntervalLine(r), "\tSample Rate=12:00:00\tUnit=F\t 16000 Records\n\n");
    r.interval = 3723;
    r.unit = 'c';
    r.readings = 0;
    EXPECT_EQ(reportIntervalLine(r), "\tSample Rate=01:02:03\tUnit=c\t 0 Records\n\n");
}

TEST(ReportText, HeaderHeadingsAndTheRangeLoweredToTheRecord) {
    TestRecord r(9, 8);
    r.record.id = "K1";
    // Sample 10 is past the 8 samples, so only samples 7 and 8 are printed, after the header,
    // interval line, time line and headings.
    const std::string text = reportText(r.source(), ReportRange{7, 10});
    EXPECT_EQ(text, " ID=K1 \t\t\t\t\t\t01-02-2027 08:09:10\n"
                    "\tSample Rate=00:01:00\tUnit=C\t 8 Records\n\n"
                    "\tTimes shown as logger clock (+00:00)\n\n"
                    " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \n"
                    " =====\t==========\t========\t=====\t=====\n"
                    "     7\t2026-12-14\t10:06:00\t 23.0\t 30.0\n"
                    "     8\t2026-12-14\t10:07:00\t 23.5\t 30.0\n");
    // "7-": the header and the headings alone.
    const std::string headerOnly = reportText(r.source(), *readReportRange("7-"));
    // "7-" reads as {7,0}, an empty range, so the text stops where the first sample line would
    // start.
    EXPECT_EQ(headerOnly, text.substr(0, text.find("     7")));
}

TEST(ReportText, BlocksComeOnePerPrintCallAndStopWhenRefused) {
    TestRecord r(1, 5);
    std::vector<int> samples;
    // The four blocks before the sample lines come with sample 0; returning false at sample 3
    // stops the walk before sample 4, and forEachReportBlock then returns false.
    const bool done =
        forEachReportBlock(r.source(), ReportRange{2, 4}, [&](const std::string&, int s) {
            samples.push_back(s);
            return s != 3;
        });
    EXPECT_FALSE(done);
    EXPECT_EQ(samples, (std::vector<int>{0, 0, 0, 0, 2, 3}));
}

// The report says which time it shows, with the offset, and flags a clock change the record
// crosses; in another view the lines show that view's times.
TEST(ReportText, TheTimeShownAndAClockChangeCrossed) {
    TestRecord r(1, 4);
    r.record.interval = 3600;
    for (int i = 0; i < 4; ++i)
        r.record.samples.times[i] = at("2027-03-28", "00:00:00") + static_cast<uint32_t>(3600 * i);
    // Zone name, offset of +01:00 and a basis not assumed; the hourly samples from 00:00 to 03:00
    // logger time span the 02:00 change to summer time.
    r.record.timeBasis = {"Europe/Berlin", std::chrono::hours(1), false};
    EXPECT_EQ(reportTimeLine(r.source()),
              "\tThe record crosses the change to summer time on 2027-03-28 at 02:00; times shown "
              "as logger clock (+01:00)\n\n");

    // A formatter for the UTC view over the record's first and last times; once set on the source
    // it decides both the time line and the sample lines.
    const timezone::SampleTimeFormatter utc(
        r.record.timeBasis, {timezone::TimeView::Utc, timezone::Zone{}}, r.dateFormat,
        r.record.samples.times[0], r.record.samples.times[3]);
    ReportSource source = r.source();
    source.times = &utc;
    const std::string text = reportText(source, ReportRange{1, 1});
    EXPECT_NE(text.find("; times shown as UTC\n\n"), std::string::npos) << text;
    // The first sample at 00:00 logger time (+01:00) shows in UTC as 23:00 on the day before.
    EXPECT_NE(text.find("     1\t2027-03-27\t23:00:00\t 20.0\n"), std::string::npos) << text;

    // Winter only: no change, the view and its offset.
    r.record.samples.loggedLength = 1;
    EXPECT_EQ(reportTimeLine(r.source()), "\tTimes shown as logger clock (+01:00)\n\n");
}

} // namespace
} // namespace yavlo::analysis
