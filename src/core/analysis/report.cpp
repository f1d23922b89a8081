/*
 * Builds the texts of the printed report: the header, the sample-rate line, the time line, the
 * model's column headings and one fixed-width line per sample. readReportRange parses the user's
 * range answer and limitReportRange clips it to the record. forEachReportBlock calls these
 * builders in order, and reportText joins its blocks into one string. Sample times come from the
 * given formatter when there is one, else from the logger clock as stored.
 */
#include "core/analysis/report.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/analysis/numbertext.h"
#include "core/clock.h"
#include "core/device/traits.h"
#include "core/record/datafile.h"
#include "core/timezone/crossing.h"

namespace yavlo::analysis {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as scanf's %d reads it: blanks skipped, an optional sign, at least one digit.
// Values beyond the int range are held at its ends.
bool scanInt(std::string_view text, std::size_t& pos, int& out) {
    std::size_t p = pos;
    while (p < text.size() && isSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const std::size_t digits = p;
    int64_t v = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (text[p] - '0'), int64_t{1} << 40);
    // With no digit, pos is left untouched, so a lone sign or blanks fail without consuming
    // anything.
    if (p == digits) return false;
    v = std::clamp<int64_t>(negative ? -v : v, INT_MIN, INT_MAX);
    out = static_cast<int>(v);
    pos = p;
    return true;
}

const char* headingText(device::ReportHeading h) {
    using enum device::ReportHeading;
    switch (h) {
    case AirRh:
        return " INDEX\t   DATE\t\t  TIME\t\t Air \t RH% \n";
    case AirExt:
        return " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \n";
    case T1T2:
        return " INDEX\t   DATE\t\t  TIME\t\t T1  \t T2  \n";
    case AirExtRh:
        return " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \t RH% \n";
    case Air:
        break;
    }
    // Air falls through to here: the one-column heading.
    return " INDEX\t   DATE\t\t  TIME\t\t Air \n";
}

const char* underlineText(device::ReportHeading h) {
    using enum device::ReportHeading;
    switch (h) {
    case AirRh:
    case AirExt:
    case T1T2:
        return " =====\t==========\t========\t=====\t=====\n";
    case AirExtRh:
        return " =====\t==========\t========\t=====\t=====\t=====\n";
    case Air:
        break;
    }
    return " =====\t==========\t========\t=====\n";
}

// Pads on the left only; a text as long as width or longer is appended whole, so the column widens
// rather than being cut.
void appendRightAligned(std::string& out, const std::string& text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

} // namespace

std::optional<ReportRange> readReportRange(std::string_view answer) {
    std::size_t pos = 0;
    int first = 0;
    // A negative first number gets through here; limitReportRange later lifts it to 1.
    if (!scanInt(answer, pos, first) || first == 0) return std::nullopt;
    if (pos >= answer.size() || answer[pos] != '-') return ReportRange{first, first};
    ++pos;
    int last = 0;
    if (!scanInt(answer, pos, last)) return ReportRange{first, 0}; // "a-": no sample
    return ReportRange{first, last};
}

ReportRange limitReportRange(ReportRange range, int loggedLength) {
    range.first = std::max(range.first, 1);
    // A negative logged length counts as 0; for example, range 3..10 with 6 samples gives 3..6.
    range.last = std::min(range.last, std::max(loggedLength, 0));
    return range;
}

std::string reportHeaderLine(const ReportSource& source) {
    std::string out;
    if (source.record.namesLogger()) {
        out = " ID=" + source.record.id + " \t\t\t\t\t\t";
    } else {
        out = " File: " + record::shortFileName(source.record.file) + ";\t\t";
    }
    out += dateText(source.now, kMonthDayYear);
    out += ' ';
    out += timeText(source.now);
    out += '\n';
    return out;
}

std::string reportIntervalLine(const record::Record& record) {
    const int32_t rate = record.interval;
    std::string out = "\tSample Rate=";
    // The interval is split into hours, minutes and seconds: 5400 s gives 01:30:00.
    appendInt(out, rate / 3600, 2, '0');
    out += ':';
    appendInt(out, rate % 3600 / 60, 2, '0');
    out += ':';
    appendInt(out, rate % 60, 2, '0');
    out += "\tUnit=";
    // A zero unit leaves nothing between "Unit=" and the tab.
    if (record.unit != '\0') out += record.unit;
    out += "\t ";
    appendInt(out, record.readings);
    out += " Records\n\n";
    return out;
}

std::string reportTimeLine(const ReportSource& source) {
    const record::Record& r = source.record;
    const record::SampleStore& st = r.samples;
    // Only stamps within both the logged length and the block's capacity are read, so times[n - 1]
    // stays inside the block.
    const int n = std::min(st.loggedLength, st.capacity());
    const uint32_t first = n > 0 ? st.times[0] : 0, last = n > 0 ? st.times[n - 1] : 0;
    const timezone::ViewCaption caption =
        source.times
            ? source.times->caption()
            : timezone::SampleTimeFormatter(r.timeBasis, {}, source.dateFormat, first, last)
                  .caption();
    const std::string crossing =
        n > 0 ? timezone::crossingText(timezone::changesCrossed(r.timeBasis, first, last), caption,
                                       source.dateFormat)
              : std::string();
    // A record that crosses a clock change gets that text instead of the plain caption line.
    if (!crossing.empty()) return "\tThe record " + crossing + "\n\n";
    return "\tTimes shown as " + timezone::captionText(caption) + "\n\n";
}

std::string reportHeadingLines(int deviceType) {
    const device::ReportHeading h = device::modelTraits(deviceType).reportHeading;
    return std::string(headingText(h)) + underlineText(h);
}

void appendReportValueCell(std::string& out, double value) {
    if (record::isErrorCode(value)) {
        out += "\t  E";
        appendInt(out, errorCodeOf(value), 2, '0');
        return;
    }
    out += '\t';
    appendFixed1(out, value, 5);
}

void appendReportLine(std::string& out, const ReportSource& source, int sample) {
    const record::SampleStore& st = source.record.samples;
    const int k = sample - 1;
    // A sample outside the record writes nothing, not even the line feed.
    if (k < 0 || k >= std::min(st.loggedLength, st.capacity())) return;
    std::string date, time;
    if (source.times) {
        const timezone::ShownTime shown = source.times->show(st.times[k]);
        date = shown.date();
        time = shown.timeAndOffset();
    } else {
        cRtc2Rtc(st.times[k], source.dateFormat, date, time);
    }
    out += ' ';
    appendInt(out, sample, 5);
    out += '\t';
    appendRightAligned(out, date, 10);
    out += '\t';
    appendRightAligned(out, time, 8);
    // The cells follow the store's own layout, so no channel the block lacks is read.
    appendReportValueCell(out, st.temperature[k]);
    if (st.temperature2) appendReportValueCell(out, st.temperature2[k]);
    if (st.humidity) appendReportValueCell(out, st.humidity[k]);
    out += '\n';
}

std::string reportText(const ReportSource& source, ReportRange range) {
    std::string text;
    // Sizes the reservation from the clipped range at about 48 characters a line; the unclipped
    // range is passed on because forEachReportBlock clips it again.
    const ReportRange r = limitReportRange(range, source.record.sampleCount());
    text.reserve(256 + static_cast<std::size_t>(std::max(0, r.last - r.first + 1)) * 48);
    forEachReportBlock(source, range, [&text](const std::string& block, int) {
        text += block;
        return true;
    });
    return text;
}

} // namespace yavlo::analysis
