/*
 * Loads text logger files into the comparison slots and turns them into chart traces, axis labels
 * and cursor readouts. load opens a file and hands it to parseGroupFile, which reads it through
 * LineReader and splitLine into the slot's sample store and sets the slot's device type, unit,
 * interval and first clock value. load then fixes the slot's time basis. buildTrace, readout and
 * sampleAtCursorTime work in one of two alignments: by sample index inside the window set with
 * setWindow, or by UTC time on the common axis from timeAxis. timeAxisLabels labels that same
 * axis.
 */
#include "core/analysis/groupfiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/analysis/numbertext.h"
#include "core/clock.h"
#include "core/device/traits.h"
#include "core/record/chartview.h"
#include "core/record/datafile.h"
#include "core/timezone/filetokens.h"
#include "core/timezone/timetext.h"

namespace yavlo::analysis {

namespace {

constexpr std::size_t kLineMax = 78; // characters of a line that are read; the rest is dropped
constexpr int kMaxTokens = 6;        // number, date, time and three values
// Token capacities: number, date, time, values.
constexpr std::size_t kTokenCaps[kMaxTokens] = {19, 12, 11, 19, 19, 19};

// Lines through one fixed buffer, CRLF or LF.
class LineReader {
public:
    // The 64 KiB buffer is refilled only when it is used up, so a line may span two fills.
    explicit LineReader(std::FILE* f) : f_(f), buf_(1 << 16) {}

    // Gathers bytes up to the next LF, keeping the first kLineMax and skipping the rest, then
    // drops one trailing CR: "12 01.02.2027 10:00:00 21.5\r\n" gives the line without "\r". It
    // returns false only when no byte was left at all, so an empty line still returns true.
    bool next() {
        len_ = 0;
        bool any = false;
        while (true) {
            if (pos_ == end_ && !fill()) break;
            any = true;
            const char* start = buf_.data() + pos_;
            const std::size_t avail = end_ - pos_;
            const auto* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
            const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : avail;
            // Once len_ reaches kLineMax, keep is 0 but pos_ still moves past the taken bytes,
            // which is how the tail of an over-long line is dropped.
            const std::size_t keep = std::min(take, kLineMax - len_);
            std::memcpy(line_ + len_, start, keep);
            len_ += keep;
            pos_ += take;
            if (lf) {
                ++pos_;
                break;
            }
        }
        if (len_ > 0 && line_[len_ - 1] == '\r') --len_;
        line_[len_] = '\0';
        return any;
    }
    std::string_view line() const { return {line_, len_}; }

private:
    bool fill() {
        // fread returning 0, at end of file or on error, ends the line either way.
        end_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        pos_ = 0;
        return end_ > 0;
    }
    std::FILE* f_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    char line_[kLineMax + 1] = {};
    std::size_t len_ = 0;
};

// A NUL also counts as blank, so NUL bytes in a line separate tokens.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// Blank-delimited tokens of a line, each cut to its capacity.
struct Tokens {
    std::array<std::string_view, kMaxTokens> token;
    int count = 0;
};

// At most kMaxTokens tokens are split, and text after the sixth is never looked at. Each token is
// cut to its kTokenCaps entry, so a date token longer than 12 characters keeps its first 12.
Tokens splitLine(std::string_view line) {
    Tokens t;
    std::size_t i = 0;
    while (t.count < kMaxTokens) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        t.token[static_cast<std::size_t>(t.count)] =
            line.substr(start, std::min(i - start, kTokenCaps[t.count]));
        ++t.count;
    }
    return t;
}

// Tokens beyond the first `n` are not needed for header lines.
std::string_view secondToken(std::string_view line) {
    // Empty when the line has fewer than two tokens.
    const Tokens t = splitLine(line);
    return t.count >= 2 ? t.token[1] : std::string_view();
}

// The leading decimal integer of a token; false without a digit. Held to the int range.
bool leadingInt(std::string_view text, int& out, std::size_t* used = nullptr) {
    std::size_t p = 0;
    bool negative = false;
    // Example: "-12abc" gives -12 with used at 3, while "+" or "abc" return false and leave out
    // unchanged.
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const std::size_t digits = p;
    long long v = 0;
    // The running value is held at 2^40, so any number of digits cannot overflow before the final
    // clamp to the int range.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        v = std::min(v * 10 + (text[p] - '0'), 1LL << 40);
    if (p == digits) return false;
    out = static_cast<int>(std::clamp(negative ? -v : v, static_cast<long long>(INT_MIN),
                                      static_cast<long long>(INT_MAX)));
    if (used) *used = p;
    return true;
}

// The interval of line 4 in seconds ("HH:MM:SS", or a number of seconds), 0 when unreadable.
// It only spaces records whose time stamps do not parse.
long long intervalOf(std::string_view token) {
    // Example: "00:10:00" gives 600, and "600" gives 600 through the plain-number path. The colon
    // is looked for only at index 2, so "1:00:00" takes the plain-number path and gives 1.
    if (token.size() > 2 && token[2] == ':') {
        int h = 0, m = 0, s = 0;
        std::size_t used = 0;
        if (!leadingInt(token, h, &used) || used >= token.size() || token[used] != ':') return 0;
        token.remove_prefix(used + 1);
        if (!leadingInt(token, m, &used) || used >= token.size() || token[used] != ':') return 0;
        token.remove_prefix(used + 1);
        if (!leadingInt(token, s)) return 0;
        return static_cast<long long>(h) * 3600 + static_cast<long long>(m) * 60 + s;
    }
    int v = 0;
    return leadingInt(token, v) ? v : 0;
}

double valueOf(std::string_view token) {
    char buf[24];
    // Tokens are at most 19 characters, so the copy always fits; readFileValue needs the
    // NUL-terminated buffer.
    const std::size_t n = std::min(token.size(), sizeof buf - 1);
    std::memcpy(buf, token.data(), n);
    buf[n] = '\0';
    return record::readFileValue(buf);
}

} // namespace

const double* GroupSlot::channel(int c) const {
    // Null when the slot has no block yet, or for an index that is none of the three channels.
    if (!block) return nullptr;
    switch (c) {
    case device::kTemperature:
        return block->temperature;
    case device::kTemperature2:
        return block->temperature2;
    case device::kHumidity:
        return block->humidity;
    default:
        return nullptr;
    }
}

namespace {

// Steps between time labels, in seconds: round to a reader.
constexpr long long kLabelSteps[] = {1,       2,       5,       10,      15,     30,     60,
                                     120,     300,     600,     900,     1800,   3600,   7200,
                                     10800,   21600,   43200,   86400,   172800, 604800, 1209600,
                                     2419200, 4838400, 9676800, 31449600};
constexpr long long kDay = 86400;

std::string dateText(timezone::SysSeconds t, int dateOrder) {
    char buf[timezone::kDateTextSize];
    // The SysSeconds value is reused unchanged as local seconds, so the date written is the UTC
    // calendar date.
    timezone::writeDate(buf, timezone::LocalSeconds{t.time_since_epoch()}, dateOrder);
    return std::string(buf, sizeof buf);
}

} // namespace

// Picks the smallest entry of kLabelSteps that gives span / step + 1 labels at most maxLabels, or
// the largest entry when none fits. Example: a 86400 s span with maxLabels 10 gives 25 labels at
// 3600 s, 13 at 7200 s and 9 at 10800 s, so the labels come every 3 hours.
std::vector<TimeAxisLabel> timeAxisLabels(const GroupTimeAxis& axis, int maxLabels, int dateOrder) {
    std::vector<TimeAxisLabel> labels;
    if (!axis.hasSamples || maxLabels <= 0) return labels;
    const long long from = axis.start.time_since_epoch().count();
    // The span covers points - 1 axis steps, and at least one step.
    const long long span = static_cast<long long>(std::max(axis.points - 1, 1)) * axis.step.count();
    long long step = kLabelSteps[std::size(kLabelSteps) - 1];
    for (long long candidate : kLabelSteps) {
        if (span / candidate + 1 <= maxLabels) {
            step = candidate;
            break;
        }
    }
    const auto axisStep = static_cast<double>(axis.step.count());
    // On multiples of the step from midnight UTC, so labels read 06:00, 12:00, not 06:17.
    long long t = (from / step + (from % step > 0 ? 1 : 0)) * step;
    // The first label is from rounded up to a multiple of step, so it never lies before the axis
    // start.
    for (; t <= from + span; t += step) {
        const timezone::SysSeconds at{timezone::seconds{t}};
        std::string text;
        // A label shows the date when steps are a day or longer, or when it falls on midnight.
        // Otherwise it shows the time of day, with seconds (8 characters) only for steps under a
        // minute.
        if (step >= kDay || t % kDay == 0) {
            text = dateText(at, dateOrder);
        } else {
            char buf[8];
            timezone::writeTimeOfDay(buf, timezone::LocalSeconds{at.time_since_epoch()});
            text.assign(buf, step < 60 ? 8 : 5);
        }
        // The position is counted in axis points: t - from divided by the axis step.
        labels.push_back({static_cast<double>(t - from) / axisStep, std::move(text)});
    }
    return labels;
}

// Empty without samples, a single date when the first and last sample fall on the same day,
// otherwise "first - last".
std::string timeAxisDates(const GroupTimeAxis& axis, int dateOrder) {
    if (!axis.hasSamples) return {};
    const std::string first = dateText(axis.start, dateOrder);
    const std::string last = dateText(axis.timeAt(std::max(axis.points - 1, 0)), dateOrder);
    return first == last ? first : first + " - " + last;
}

// Uses the same fixed channel order as the other channel lists, so count runs from 0 to 3.
LayoutChannels channelsOfLayout(int layout) {
    LayoutChannels out;
    for (int c : {device::kTemperature, device::kTemperature2, device::kHumidity})
        if (device::layoutHasChannel(layout, c))
            out.channel[static_cast<std::size_t>(out.count++)] = c;
    return out;
}

// Requires slot.block to exist, which load sees to first. The counts go into out (samples,
// skipped, badTimeStamps), and progress gets each stored record's number.
void parseGroupFile(std::FILE* f, int dateFormat, GroupSlot& slot, GroupLoadResult& out,
                    const std::function<void(int record)>& progress) {
    record::SampleStore& st = *slot.block;
    LineReader in(f);

    // Line 1: "#<device type>"; anything else, or a type the model table lacks, reads as 1.
    int device = 1;
    if (in.next()) {
        const Tokens t = splitLine(in.line());
        int d = 0;
        // Only "#" followed by a leading integer that the model table accepts sets the type.
        if (t.count >= 1 && t.token[0].starts_with('#') && leadingInt(t.token[0].substr(1), d) &&
            device::validDeviceType(d))
            device = d;
    }
    // Lines 2..6: only the unit (line 6) is used, and the interval (line 4) to place records
    // whose time stamps do not parse.
    long long interval = 0;
    char unit = 'C';
    for (int line = 2; line <= 6 && in.next(); ++line) {
        // The date order the file states (right after the date) outranks the one set here.
        if (line == 2) {
            if (const auto order = timezone::valueOf(timezone::keyValueTokens(in.line()), "order"))
                dateFormat = record::dateOrderOfToken(*order).value_or(dateFormat);
            slot.timeTokens = timezone::readTimeTokens(in.line());
        }
        if (line == 4) interval = intervalOf(secondToken(in.line()));
        if (line == 6) {
            const std::string_view u = secondToken(in.line());
            if (!u.empty()) unit = u.front();
        }
    }
    // The first record decides whether a one-value type carries more values.
    bool haveRecord = in.next();
    Tokens record = haveRecord ? splitLine(in.line()) : Tokens{};
    // Example: for a one-value type, "1 01.02.2027 10:00:00 21.5 48" has 5 tokens, more than 3 +
    // 1, so the type with more values is used.
    if (const int more = device::modelTraits(device).typeWithMoreValues; more != 0)
        if (record.count > 3 + device::valuesPerSample(device)) device = more;

    slot.deviceType = device;
    slot.unit = unit;
    // Emptied first, so a sparse file never shows samples of the slot's earlier file.
    st.clearLoggedData();
    st.layOut(device);
    // loggedLength counts stored records, while each record goes to index number - 1, so the two
    // match the highest number only when the numbers run without gaps.
    st.loggedLength = 0;
    const int layout = st.layout();
    const bool withTemp2 = device::layoutHasChannel(layout, device::kTemperature2);
    const bool withRh = device::layoutHasChannel(layout, device::kHumidity);

    std::string date, time;
    bool havePrevious = false;
    int previousIndex = 0;
    uint32_t previousStamp = 0;
    // The first two records with readable stamps place the slot in time when line 4 does not.
    int datedRecords = 0;
    int firstIndex = 0;
    uint32_t firstStamp = 0;
    long long stampedInterval = 0;
    // Reads and splits the next line; end of file returns false and ends the loop.
    auto nextRecord = [&] {
        if (!in.next()) return false;
        record = splitLine(in.line());
        return true;
    };
    for (bool more = haveRecord; more; more = nextRecord()) {
        // Reading ends at the first line with fewer than four tokens, so a blank line stops the
        // parse.
        if (record.count < 4) break;
        int number = 0;
        // An unreadable number leaves 0, so k is -1 and the record is skipped.
        leadingInt(record.token[0], number);
        const long long k = static_cast<long long>(number) - 1;
        // Nothing may index past the block: numbers outside the layout, and records once the
        // block is full (repeated numbers), are skipped.
        if (k < 0 || k >= st.capacity() || st.loggedLength >= st.capacity()) {
            ++out.skipped;
            continue;
        }
        const auto i = static_cast<std::size_t>(k);
        date.assign(record.token[1]);
        time.assign(record.token[2]);
        uint32_t stamp = 0;
        // rtc2CRtc returns 0 when it could read the date and time into a clock code.
        const bool dated = rtc2CRtc(date, time, dateFormat, stamp) == 0;
        // Example: record 1 at 10:00:00 and record 3 at 10:20:00 give 1200 s / 2 = 600 s. When the
        // second dated record is not later in both index and stamp, stampedInterval stays 0 but
        // datedRecords still counts it.
        if (dated && datedRecords < 2) {
            if (datedRecords == 0) {
                firstIndex = static_cast<int>(k);
                firstStamp = stamp;
            } else if (k > firstIndex && stamp > firstStamp) {
                stampedInterval = (static_cast<long long>(stamp) - firstStamp) / (k - firstIndex);
            }
            ++datedRecords;
        }
        if (!dated) {
            ++out.badTimeStamps;
            // Example: with interval 600 and a previous stored index 4 with stamp S, an undated k
            // of 6 gives S + 1200. Before any stored record the stamp is interval * k.
            const long long t =
                havePrevious ? previousStamp + interval * (k - previousIndex) : interval * k;
            // No later than the last dated second, so that the readout shows the time held.
            stamp =
                static_cast<uint32_t>(std::clamp(t, 0LL, static_cast<long long>(kLastDatedClock)));
        }
        st.times[i] = stamp;
        havePrevious = true;
        previousIndex = static_cast<int>(k);
        previousStamp = stamp;

        // Values in channel order; tokens beyond the layout's count are ignored.
        const int values = record.count - 3;
        // Token 3 always exists, since four tokens are required. Humidity is token 5 when the
        // layout has a second temperature and token 4 otherwise, and a missing token keeps
        // whatever clearLoggedData left.
        st.temperature[i] = valueOf(record.token[3]);
        if (withTemp2 && values >= 2) st.temperature2[i] = valueOf(record.token[4]);
        if (withRh) {
            const int token = withTemp2 ? 5 : 4;
            if (values > token - 3) st.humidity[i] = valueOf(record.token[token]);
        }
        ++st.loggedLength;
        if (progress) progress(static_cast<int>(k) + 1);
    }
    out.samples = st.loggedLength;
    const long long seconds = interval > 0 ? interval : stampedInterval;
    // With the interval set, firstClock below steps back from the first dated record: index 2 with
    // stamp S and interval 600 gives S - 1200, which may be negative.
    slot.interval = static_cast<int32_t>(std::clamp(seconds, 0LL, 366LL * 86400));
    // Sample 0 lies the samples before the first dated record earlier; without a dated record,
    // at the clock codes' start.
    slot.firstClock = datedRecords > 0
                          ? static_cast<int64_t>(firstStamp) - int64_t{firstIndex} * slot.interval
                          : 0;
}

timezone::SysSeconds GroupSlot::utcOfSample(int k) const {
    // Example: with a basis offset of +1 h, a clock value of 10:00 gives 09:00 UTC.
    const timezone::LocalSeconds clock =
        timezone::kClockCodeEpoch + timezone::seconds{firstClock + int64_t{k} * interval};
    return timezone::SysSeconds{(clock - timeBasis.offset).time_since_epoch()};
}

// Each slot starts with its own default colour.
GroupComparison::GroupComparison(timezone::Zone pcZone) : pcZone_(std::move(pcZone)) {
    for (int i = 0; i < kGroupSlotCount; ++i)
        slot(i).colour = kGroupDefaultColours[static_cast<std::size_t>(i)];
}

void GroupComparison::setWindow(int start, int span) {
    // Example: an offset of kGroupWindowEnd - 10 with a span of 50 keeps a span of 10, so offset +
    // span never passes kGroupWindowEnd; a negative span becomes 0.
    chartOffset_ = std::clamp(start, 0, kGroupWindowEnd - 1);
    chartGain_ = std::max(span, 0);
    if (chartOffset_ + chartGain_ >= kGroupWindowEnd) chartGain_ = kGroupWindowEnd - chartOffset_;
}

int GroupComparison::pointsOf(int length) const {
    // When the file ends inside the window, only its remaining samples count; the result is 0 or
    // negative when the file ends before the offset.
    if (length < chartOffset_ + chartGain_) return length - chartOffset_;
    return chartGain_;
}

GroupLoadResult GroupComparison::load(int i, const std::string& path, int dateFormat,
                                      const std::function<void(int record)>& progress) {
    GroupLoadResult result;
    // An index outside the slots returns a result with opened false and no error text.
    if (i < 0 || i >= kGroupSlotCount) return result;
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(path, ec);
    errno = 0;
    std::FILE* f = directory ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        // A directory reports EISDIR, and a failed fopen reports its errno, or ENOENT when errno
        // was left at 0.
        result.error = std::strerror(directory ? EISDIR : (errno ? errno : ENOENT));
        return result;
    }
    GroupSlot& s = slot(i);
    // The block is made once per slot and reused by later loads.
    if (!s.block) s.block = std::make_unique<record::SampleStore>();
    result.opened = true;
    // Whatever the parse finds, the slot is marked below as holding data, even with no samples.
    parseGroupFile(f, dateFormat, s, result, progress);
    std::fclose(f);
    // As every record opened in the program: the zone and offset the file names, what it lacks
    // from the PC's zone at the first sample.
    const auto firstClock = static_cast<uint32_t>(
        std::clamp(s.firstClock, int64_t{0}, static_cast<int64_t>(kLastDatedClock)));
    // firstClock is held to the range from 0 to kLastDatedClock before it is passed to basisOfFile
    // as an unsigned clock value.
    timezone::FileBasis basis = timezone::basisOfFile(s.timeTokens, pcZone_, firstClock);
    s.timeBasis = basis.basis;
    s.unknownZoneName = std::move(basis.unknownZoneName);
    s.hasData = true;
    s.path = path;
    current_ = slotLetter(i);
    // humiditySeen_ is set only here; empty leaves it as it is.
    if (device::hasChannel(s.deviceType, device::kHumidity)) humiditySeen_ = true;
    return result;
}

void GroupComparison::empty(int i) {
    // The block and its arrays stay allocated; only the length, path, drawn flags and data flag
    // are reset.
    GroupSlot& s = slot(i);
    s.hasData = false;
    s.drawn = {};
    s.path.clear();
    if (s.block) s.block->loggedLength = 0;
    if (current_ == slotLetter(i)) current_ = 0;
}

bool GroupComparison::isRedrawn(int i, bool all) const {
    // In time alignment every slot with data is redrawn. Otherwise a slot is redrawn only when all
    // is asked and it has data, or when it is the current slot.
    if (alignment_ == GroupAlignment::ByTime) all = true;
    return (all && slot(i).hasData) || (current_ != 0 && current_ == slotLetter(i));
}

GroupTimeAxis GroupComparison::timeAxis() const {
    GroupTimeAxis axis;
    timezone::SysSeconds end{};
    long long finest = 0;
    // The axis start is the earliest UTC first sample and its end the latest last sample of any
    // slot with samples. The finest positive interval among them is the preferred step.
    for (const GroupSlot& s : slots_) {
        if (s.length() <= 0) continue;
        const timezone::SysSeconds first = s.utcOfSample(0), last = s.utcOfSample(s.length() - 1);
        if (!axis.hasSamples || first < axis.start) axis.start = first;
        if (!axis.hasSamples || last > end) end = last;
        axis.hasSamples = true;
        if (s.interval > 0 && (finest == 0 || s.interval < finest)) finest = s.interval;
    }
    if (!axis.hasSamples) return axis;
    const long long span = (end - axis.start).count();
    // An axis far longer than the files (files years apart) takes coarser steps.
    const long long coarsest = (span + kMaxTimeAxisPoints - 2) / (kMaxTimeAxisPoints - 1);
    // coarsest is span / (kMaxTimeAxisPoints - 1) rounded up, so points never exceed
    // kMaxTimeAxisPoints.
    const long long step = std::max({finest, coarsest, 1LL});
    axis.step = timezone::seconds{step};
    // Example: a span of 3600 s with a finest interval of 60 s (and coarsest below it) gives 61
    // points.
    axis.points = static_cast<int>((span + step - 1) / step) + 1;
    return axis;
}

GroupTrace GroupComparison::buildTrace(int i, int channel) {
    GroupSlot& s = slot(i);
    GroupTrace trace;
    if (channel < 0 || channel > 2) return trace;
    // The drawn flag is cleared first, so any early return leaves the channel marked as not drawn;
    // readout and setColour look at that flag.
    bool& drawn = s.drawn[static_cast<std::size_t>(channel)];
    drawn = false;
    const double* values = s.hasData ? s.channel(channel) : nullptr;
    if (!values) return trace;
    // values_ is overwritten on each call, so a returned trace's values hold only until the next
    // buildTrace.
    const int length = std::min(s.length(), s.block->capacity());

    // Error samples take the height of the last valid one before them; the ones before the
    // first valid sample take the value after it, as on the main chart.
    double last = 0.0;
    int lead = 0;
    bool anyValid = false;
    // Example: [E, E, 20, E, 22] fills to [0, 0, 20, 20, 22] with lead 2, and then the two leading
    // entries take index 3's 20.
    for (int j = 0; j < length; ++j) {
        const double v = values[j];
        if (record::isErrorCode(v)) {
            values_[static_cast<std::size_t>(j)] = last;
            if (j == lead) ++lead;
        } else {
            values_[static_cast<std::size_t>(j)] = v;
            last = v;
            anyValid = true;
        }
    }
    // A channel holding only error codes gives no trace.
    if (!anyValid) return trace;
    if (lead > 0) {
        const double fill = values_[static_cast<std::size_t>(lead + 1 < length ? lead + 1 : lead)];
        std::fill_n(values_.begin(), lead, fill);
    }
    if (alignment_ == GroupAlignment::ByTime) {
        // The whole file, where its first sample falls on the axis, in its own interval.
        const GroupTimeAxis axis = timeAxis();
        const auto step = static_cast<double>(axis.step.count());
        drawn = true;
        trace.points = length;
        trace.values = values_.data();
        trace.labelHeight = static_cast<float>(values_[0]);
        // firstPoint and pointsPerSample are in axis steps. A slot starting 1800 s after the axis
        // start with interval 600 on a 60 s axis starts at point 30 and takes 10 points per
        // sample.
        trace.firstPoint = static_cast<double>((s.utcOfSample(0) - axis.start).count()) / step;
        trace.pointsPerSample = (s.interval > 0 ? s.interval : step) / step;
        return trace;
    }
    // In index alignment only the window from chartOffset_ is drawn, and nothing when the file
    // ends before it.
    if (chartOffset_ >= length) return trace;
    const int n = pointsOf(length);
    if (n <= 0) return trace;
    drawn = true;
    trace.points = n;
    trace.values = values_.data() + chartOffset_;
    trace.labelHeight = static_cast<float>(values_[static_cast<std::size_t>(chartOffset_)]);
    return trace;
}

std::string GroupComparison::traceLabel(int i, int channel, const config::Texts& t) const {
    const bool insideOutside = device::namesInsideOutside(slot(i).deviceType);
    const std::string& name = channel == device::kTemperature
                                  ? (insideOutside ? t.wTemperature_K1220 : t.wTemperature)
                              : channel == device::kTemperature2
                                  ? (insideOutside ? t.wTemperature2_K1220 : t.wTemperature2)
                                  : t.wHumidity;
    // The label is the slot's letter, a colon and the channel name chosen by model.
    std::string label(1, slotLetter(i));
    label += ':';
    label += name;
    return label;
}

void GroupComparison::setCursorPoint(int point) {
    cursorPoint_ = std::max(point, 0);
    // cursorX_ is the sample index under the cursor in index alignment: the window offset plus the
    // point.
    cursorX_ = cursorPoint_ + chartOffset_;
}

std::optional<int> GroupComparison::sampleAtCursorTime(int i) const {
    const GroupSlot& s = slot(i);
    const GroupTimeAxis axis = timeAxis();
    if (s.length() <= 0 || !axis.hasSamples) return std::nullopt;
    const auto since = static_cast<double>((axis.timeAt(cursorPoint_) - s.utcOfSample(0)).count());
    // Example: a cursor 1500 s after the slot's first sample with interval 600 gives 2.5, rounded
    // to 3. A result before the first or past the last sample gives none, and without an interval
    // the seconds themselves are rounded.
    const double k = s.interval > 0 ? std::round(since / s.interval) : std::round(since);
    if (k < 0.0 || k >= s.length()) return std::nullopt;
    return static_cast<int>(k);
}

std::optional<std::string> GroupComparison::readout(int i, const config::Texts& t,
                                                    int dateFormat) const {
    const GroupSlot& s = slot(i);
    if (!s.hasData) return std::nullopt;
    const bool byTime = alignment_ == GroupAlignment::ByTime;
    // In index alignment the sample is cursorX_ as it stands; the length check below bounds it.
    // The result is nullopt only without data, and kGroupNoSample when there is data but no
    // sample.
    const std::optional<int> sample = byTime ? sampleAtCursorTime(i) : std::optional(cursorX_);
    // A slot whose trace is not on the chart has no sample under the cursor either.
    if (!s.drawn[device::kTemperature] || !sample || *sample >= s.length())
        return std::string(kGroupNoSample);
    const auto k = static_cast<std::size_t>(*sample);
    std::string date, time;
    if (byTime) {
        // Every slot's time in UTC, so that the readouts of loggers in different zones compare.
        const auto utc = timezone::clockOfUtc(s.utcOfSample(*sample), timezone::seconds{0});
        cRtc2Rtc(utc.value_or(0), dateFormat, date, time);
    } else {
        // In index alignment the time is the clock value recorded in the file, with no zone
        // conversion.
        cRtc2Rtc(s.block->times[k], dateFormat, date, time);
    }
    std::string text(1, slotLetter(i));
    text += ':';
    text += date;
    text += ' ';
    text += time;
    if (byTime) {
        // Time alignment marks the time as UTC and appends the 1-based sample number.
        text += "Z #";
        appendInt(text, *sample + 1, 1);
    }
    const std::string& degree = (s.unit == 'F' || s.unit == 'f') ? t.wDegree[1] : t.wDegree[0];
    for (int c : {device::kTemperature, device::kTemperature2, device::kHumidity}) {
        const double* v = s.channel(c);
        // Each channel present adds its value with the humidity unit, or with the degree word for
        // the slot's unit.
        if (v) text += record::valueText(v[k], c == device::kHumidity ? t.wRhUnit : degree);
    }
    return text;
}

bool GroupComparison::setColour(int i, uint32_t colour) {
    GroupSlot& s = slot(i);
    // Only the low 24 bits are kept, as 0xRRGGBB. It returns false, without making the slot
    // current, when its temperature trace is not drawn.
    s.colour = colour & 0xFFFFFFu;
    if (!s.drawn[device::kTemperature]) return false;
    current_ = slotLetter(i);
    return true;
}

} // namespace yavlo::analysis
