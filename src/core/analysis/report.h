#pragma once
// The printed report of the record: the range the user asks for, the header naming the logger or
// the data file, the interval line, the column headings of the model and one line per sample.
// The texts are the ones sent to the printer, tabs and line feeds included; the printer, the
// summary PDF and yavlo-cli render them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/record/record.h"
#include "core/timezone/display.h"

namespace yavlo::analysis {

// Samples first..last (1-based, inclusive); empty when last < first, which still prints the
// header and the headings.
struct ReportRange {
    int first = 1;
    int last = 0;
    bool isEmpty() const { return last < first; }
    bool operator==(const ReportRange&) const = default;
};

// Reads an answer to the range prompt as a number, one character and a number: "a-b" prints a to
// b, "a" (or a followed by any other character) prints a alone, "a-" only the header and the
// headings. Nothing to print (no leading number, 0): no value.
std::optional<ReportRange> readReportRange(std::string_view answer);
// The range the record can give: never below sample 1, never past the last sample.
ReportRange limitReportRange(ReportRange range, int loggedLength);

// What the report is made of, read at the moment it is printed.
struct ReportSource {
    const record::Record& record;
    int dateFormat; // of the report lines; the header's date is always MM-DD-YYYY
    uint32_t now;   // clock value of the header's date and time
    // The view the report lines' times are shown in; the logger's clock as recorded without one.
    const timezone::SampleTimeFormatter* times = nullptr;
};

// " ID=%s \t\t\t\t\t\t%s %s\n" with an identifier, else " File: %s;\t\t%s %s\n".
std::string reportHeaderLine(const ReportSource& source);
// "\tSample Rate=HH:MM:SS\tUnit=%c\t %d Records\n\n".
std::string reportIntervalLine(const record::Record& record);
// The heading and its underline for the device type (fixed English words).
std::string reportHeadingLines(int deviceType);
// Which time the report shows, with its offset, or the clock change the record crosses:
// "\tTimes shown as logger clock (+01:00)\n\n" or "\tThe record crosses the change to summer
// time on 2027-03-28 at 02:00; times shown as logger clock (+01:00)\n\n".
std::string reportTimeLine(const ReportSource& source);
// One six-character value cell: "\t%5.1f", or "\t  E03" for an error code.
void appendReportValueCell(std::string& out, double value);
// " %5d\t%10s\t%8s" and the value cells of the layout, then a line feed. `sample` is 1-based and
// must lie within the record.
void appendReportLine(std::string& out, const ReportSource& source, int sample);

// Calls block(text, sample) for every text sent to the printer, in order: the header, the
// interval line and the headings (sample 0), then one report line per sample of the range.
// Stops when block returns false; returns false then.
template <typename Block>
bool forEachReportBlock(const ReportSource& source, ReportRange range, Block&& block) {
    if (!block(reportHeaderLine(source), 0)) return false;
    if (!block(reportIntervalLine(source.record), 0)) return false;
    if (!block(reportTimeLine(source), 0)) return false;
    if (const std::string h = reportHeadingLines(source.record.deviceType); !h.empty())
        if (!block(h, 0)) return false;
    range = limitReportRange(range, source.record.sampleCount());
    std::string line;
    line.reserve(64);
    for (int s = range.first; s <= range.last; ++s) {
        line.clear();
        appendReportLine(line, source, s);
        if (!block(line, s)) return false;
    }
    return true;
}

// The whole report as one text.
std::string reportText(const ReportSource& source, ReportRange range);

} // namespace yavlo::analysis
