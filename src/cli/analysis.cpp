/*
 * Implements the stats and alarms commands. parseAnalysisCommand turns the words after the command
 * into a shared AnalysisOptions stored in Options. runAnalysis later hands its file to runOnFile,
 * whose Session reaches stats or alarms. Both check the channel against the record first, compute
 * through the analysis library, and print either a table or one JSON object. Sample times in that
 * JSON come from the record's time basis through clockJson and utcJson.
 */
#include "cli/analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/commands.h"
#include "core/analysis/alarms.h"
#include "core/analysis/channels.h"
#include "core/analysis/statistics.h"
#include "core/clock.h"
#include "core/device/traits.h"
#include "core/session.h"
#include "core/timezone/display.h"
#include "core/timezone/timetext.h"

namespace yavlo::cli {

namespace {

// Indexed by channel number; the parser accepts only 0 to 2, so indexing by o.channel stays in
// range.
const char* const kChannelWords[3] = {"temperature", "temperature 2", "humidity"};

// out is written even on failure; callers use it only when the result is true.
bool toInt(const QString& text, int& out) {
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// NaN and infinities are refused as well as non-numbers, so an alarm limit is always a finite
// value.
bool toFinite(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

// The shortest text that reads back as the same double.
std::string number(double v) {
    // std::to_chars with no format gives the shortest text that reads back to the same value; 32
    // bytes hold any double. Example: 1.0 becomes "1" and 0.1 stays "0.1".
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string numberOrNull(const std::optional<double>& v) {
    return v ? number(*v) : "null";
}

// Adds the quotes with no escaping; the only texts passed here are generated ISO times.
std::string quoted(std::string_view text) {
    std::string q;
    q.reserve(text.size() + 2);
    q += '"';
    q += text;
    q += '"';
    return q;
}

// "\"2027-01-15T10:00:00+01:00\"": the logger's clock with its offset; null without a sample.
std::string clockJson(const Session& s, int index) {
    const record::Record& r = s.record;
    // An index out of range, -1 included, gives JSON null; spanJson and alarms rely on this for an
    // empty span or for no alarm.
    if (index < 0 || index >= r.sampleCount()) return "null";
    const uint32_t t = r.samples.times[index];
    // The formatter is given t as both ends of its range, since it renders only this one sample.
    const timezone::SampleTimeFormatter f(r.timeBasis, {}, s.dateFormat(), t, t);
    return quoted(f.iso(t).text());
}

// The same instant in UTC: "\"2027-01-15T09:00:00Z\"".
std::string utcJson(const Session& s, int index) {
    const record::Record& r = s.record;
    if (index < 0 || index >= r.sampleCount()) return "null";
    return quoted(timezone::isoUtcText(timezone::utcOfClock(r.samples.times[index], r.timeBasis)));
}

// The first and last sample of [first, last] as logger clock and UTC members.
std::string spanJson(const Session& s, int first, int last) {
    // An empty range makes both ends -1, so all four members become null. Example: a record with
    // no samples gives first 0 and last -1 from stats.
    if (last < first) first = last = -1;
    return "\"first_time\": " + clockJson(s, first) + ", \"first_time_utc\": " + utcJson(s, first) +
           ", \"last_time\": " + clockJson(s, last) + ", \"last_time_utc\": " + utcJson(s, last);
}

bool channelOffered(const Session& s, int channel, const char* command) {
    // A channel missing from the record's sample layout is reported on stderr by name; the caller
    // then returns kUsage.
    if (device::layoutHasChannel(s.record.samples.layout(), channel)) return true;
    std::fprintf(stderr, "yavlo-cli: %s: the record has no channel %d (%s)\n", command, channel,
                 kChannelWords[channel]);
    return false;
}

// The unit letter of a channel's values as the files state it.
std::string unitWord(const Session& s, int channel) {
    // Humidity always reads "%RH"; both temperature channels use the record's single unit letter.
    if (channel == device::kHumidity) return "%RH";
    return std::string(1, s.record.unit);
}

// With --from and --to (the parser sets both or neither) the figures cover the cursors' span;
// without them they cover the whole record. The same BlockStatistics feeds both output forms.
int stats(Session& s, const AnalysisOptions& o) {
    if (!channelOffered(s, o.channel, "stats")) return kUsage;
    const bool between = o.from.has_value();
    const char unit = s.record.unit;
    const analysis::BlockStatistics b =
        between ? analysis::cursorStatistics(s.record.samples, o.channel, *o.from, *o.to,
                                             o.intervals, unit)
                : analysis::recordStatistics(s.record.samples, o.channel, o.intervals, unit);
    const analysis::Histogram& h = b.histogram;
    if (o.json) {
        // The samples the figures cover.
        const int n = s.record.sampleCount();
        // The cursors may come in either order and past the end, so the span is [min, max) clipped
        // to the record. Example: from 50 and to 10 on 30 samples give first 10 and last 29.
        const int first = between ? std::clamp(std::min(*o.from, *o.to), 0, n) : 0;
        const int last = between ? std::min(std::max(*o.from, *o.to), n) - 1 : n - 1;
        std::string out = "{\"channel\": " + std::to_string(o.channel) + ", " +
                          spanJson(s, first, last) + ", \"count\": " + std::to_string(b.count) +
                          ", \"max\": " + number(b.maximum) + ", \"min\": " + number(b.minimum) +
                          ", \"mean\": " + number(b.mean) + ", \"stddev\": " + number(b.deviation) +
                          ", \"mkt\": " + numberOrNull(b.meanKinetic) + ", \"histogram\": {";
        // When cleared, the histogram is written with null bounds and empty arrays, while count
        // and the other figures above are still emitted.
        if (b.cleared()) {
            out += "\"base\": null, \"top\": null, \"centres\": [], \"counts\": []";
        } else {
            out +=
                "\"base\": " + number(h.base) + ", \"top\": " + number(h.top) + ", \"centres\": [";
            for (int j = 0; j < h.intervals; ++j)
                out += (j ? ", " : "") + number(h.centres[static_cast<std::size_t>(j)]);
            out += "], \"counts\": [";
            for (int j = 0; j < h.intervals; ++j)
                out += (j ? ", " : "") + std::to_string(h.counts[static_cast<std::size_t>(j)]);
            out += "]";
        }
        out += "}}\n";
        std::fputs(out.c_str(), stdout);
        return kOk;
    }
    std::printf("channel: %d (%s, %s)\n", o.channel, kChannelWords[o.channel],
                unitWord(s, o.channel).c_str());
    // Shown 1-based: cursors 10 and 50 read "from 11 up to 50", the same samples the JSON gives as
    // 0-based 10 to 49.
    if (between)
        std::printf("samples: from %d up to %d (between the cursors)\n",
                    std::min(*o.from, *o.to) + 1, std::max(*o.from, *o.to));
    else
        std::printf("samples: the whole record (%d)\n", s.record.samples.loggedLength);
    std::printf("count: %d\n", b.count);
    // The table stops after the count when there are too few readings, unlike the JSON form.
    if (b.cleared()) {
        std::printf("fewer than %d readings: no figures\n", analysis::kMinStatisticValues);
        return kOk;
    }
    std::printf("maximum: %.2f\nminimum: %.2f\nmean: %.3f\nstd. deviation: %.3f\n", b.maximum,
                b.minimum, b.mean, b.deviation);
    if (b.meanKinetic)
        std::printf("mean kinetic temperature: %.2f\n", *b.meanKinetic);
    else
        std::printf("mean kinetic temperature: -\n");
    std::printf("histogram: %d intervals of %.4f from %.2f to %.2f\n", h.intervals, h.width(),
                h.base, h.top);
    std::printf("%12s %8s\n", "centre", "count");
    for (int j = 0; j < h.intervals; ++j)
        std::printf("%12.3f %8d\n", h.centres[static_cast<std::size_t>(j)],
                    h.counts[static_cast<std::size_t>(j)]);
    return kOk;
}

// A limit is enabled only when it was given. Its value passes through roundLimit, and an absent
// one rounds 0.0 only to fill the field. countAlarms scans the samples using the record's interval
// for the time in alarm.
int alarms(Session& s, const AnalysisOptions& o) {
    if (!channelOffered(s, o.channel, "alarms")) return kUsage;
    analysis::AlarmSettings a;
    a.channel = o.channel;
    a.condition = o.condition;
    a.highEnabled = o.high.has_value();
    a.lowEnabled = o.low.has_value();
    a.high = analysis::roundLimit(o.high.value_or(0.0));
    a.low = analysis::roundLimit(o.low.value_or(0.0));
    a.errorsEnabled = o.errors;
    const analysis::AlarmSummary r = analysis::countAlarms(s.record.samples, a, s.record.interval);
    // The rounded limits are reported, not the typed ones, so the output shows the values that
    // were actually compared.
    const std::optional<double> high = a.highEnabled ? std::optional(a.high) : std::nullopt;
    const std::optional<double> low = a.lowEnabled ? std::optional(a.low) : std::nullopt;
    if (o.json) {
        // firstIndex is 0-based and -1 for no alarm; the JSON gives it 1-based, or null.
        const std::string first = r.firstIndex >= 0 ? std::to_string(r.firstIndex + 1) : "null";
        // The alarm count takes no cursors, so the span is always the whole record.
        const std::string span = spanJson(s, 0, s.record.sampleCount() - 1);
        std::printf("{\"channel\": %d, \"high\": %s, \"low\": %s, \"condition\": %d, %s, "
                    "\"samples\": %d, \"events\": %d, \"first\": %s, \"first_alarm_time\": %s, "
                    "\"first_alarm_time_utc\": %s, \"longest\": %d, \"time_in_alarm_s\": %lld}\n",
                    o.channel, numberOrNull(high).c_str(), numberOrNull(low).c_str(), o.condition,
                    span.c_str(), r.samples, r.events, first.c_str(),
                    clockJson(s, r.firstIndex).c_str(), utcJson(s, r.firstIndex).c_str(),
                    r.longestRun, static_cast<long long>(r.timeInAlarmSeconds));
        return kOk;
    }
    const auto limit = [](const std::optional<double>& v) {
        char t[40];
        if (v)
            std::snprintf(t, sizeof t, "%.1f", *v);
        else
            std::snprintf(t, sizeof t, "off");
        return std::string(t);
    };
    std::printf("channel: %d (%s, %s)\n", o.channel, kChannelWords[o.channel],
                unitWord(s, o.channel).c_str());
    std::printf("high limit: %s\nlow limit: %s\n", limit(high).c_str(), limit(low).c_str());
    std::printf("condition: %d (%s)\n", o.condition,
                o.condition ? "either limit" : "every enabled limit");
    std::printf("error samples: %s\n", o.errors ? "alarms" : "ignored");
    std::printf("alarm samples: %d\nalarm events: %d\n", r.samples, r.events);
    if (r.firstIndex >= 0) {
        std::string date, time;
        // The table takes the first alarm's time from r.firstTime through cRtc2Rtc in the
        // session's date format, while the JSON reads the sample at firstIndex.
        cRtc2Rtc(r.firstTime, s.dateFormat(), date, time);
        std::printf("first alarm: sample %d at %s %s\n", r.firstIndex + 1, date.c_str(),
                    time.c_str());
    } else {
        std::printf("first alarm: none\n");
    }
    std::printf("longest run: %d samples\n", r.longestRun);
    std::printf("time in alarm: %s (%lld s)\n",
                analysis::durationText(r.timeInAlarmSeconds).c_str(),
                static_cast<long long>(r.timeInAlarmSeconds));
    return kOk;
}

} // namespace

bool isAnalysisCommand(const QString& command) {
    return command == "stats" || command == "alarms";
}

// One pass over the words. A word without "--" is positional, --json and (for alarms only)
// --errors are flags, and every other option takes the next word as its value. An option the
// command does not take, or a refused value, ends in "bad option or value". Example: stats FILE
// --bins 0 fails because 0 is below 1.
bool parseAnalysisCommand(const QString& command, const QStringList& args, Options& options,
                          std::string& error) {
    auto o = std::make_shared<AnalysisOptions>();
    o->command = command.toStdString();
    const bool isStats = command == "stats";
    bool channelGiven = false;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith("--")) {
            positional << a;
            continue;
        }
        if (a == "--json") {
            o->json = true;
            continue;
        }
        if (a == "--errors" && !isStats) {
            o->errors = true;
            continue;
        }
        // A trailing option is reported as needing a value before its name is checked, so even an
        // unknown last option or --errors after stats gets that message.
        if (i + 1 >= args.size()) {
            error = a.toStdString() + " needs a value";
            return false;
        }
        const QString& v = args[++i];
        int n = 0;
        double d = 0;
        if (a == "--channel" && toInt(v, n) && n >= 0 && n <= 2) {
            o->channel = n;
            channelGiven = true;
        } else if (isStats && a == "--from" && toInt(v, n) && n >= 0) {
            o->from = n;
        } else if (isStats && a == "--to" && toInt(v, n) && n >= 0) {
            o->to = n;
        } else if (isStats && a == "--bins" && toInt(v, n) && n >= 1 &&
                   n <= analysis::kMaxHistogramIntervals) {
            o->intervals = n;
        } else if (!isStats && a == "--high" && toFinite(v, d)) {
            o->high = d;
        } else if (!isStats && a == "--low" && toFinite(v, d)) {
            o->low = d;
        } else if (!isStats && a == "--condition" && (v == "0" || v == "1")) {
            o->condition = v.toInt();
        } else {
            error = "bad option or value: " + a.toStdString() + " " + v.toStdString();
            return false;
        }
    }
    // Exactly one file is required.
    if (positional.size() != 1) return error = command.toStdString() + " needs FILE", false;
    o->file = positional.front().toStdString();
    // One cursor without the other is refused, so stats can dereference both once from is set.
    if (o->from.has_value() != o->to.has_value())
        return error = "--from and --to go together", false;
    // stats falls back to channel 0, but alarms has no default channel.
    if (!isStats && !channelGiven) return error = "alarms needs --channel", false;
    options.command = o->command;
    // options is touched only after every check passes, so a failed parse leaves it unchanged.
    options.analysis = std::move(o);
    return true;
}

// The callback picks stats or alarms by the stored command name, and its exit code is what
// runOnFile is given back.
int runAnalysis(const AnalysisOptions& o) {
    return runOnFile(
        o.file, [&o](Session& s) { return o.command == "stats" ? stats(s, o) : alarms(s, o); });
}

} // namespace yavlo::cli
