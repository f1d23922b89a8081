/*
 * Produces the record's CSV text, either whole in memory or streamed in chunks to a replacing
 * file. Both paths run emitCsv, which writes the header and then one line per sample into a
 * string, calling a callback after each line. csvText's callback only continues, while
 * writeCsvFile's flushes the string once it holds 64 KiB and reports progress. columnsOf decides
 * the value columns once, so the header and every row use the same names and order.
 */
#include "core/analysis/csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/analysis/numbertext.h"
#include "core/clock.h"
#include "core/files/replacingfile.h"

namespace yavlo::analysis {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kChunkBytes = 1 << 16;
// Clock codes from 2101-01-01 on are clamped by the clock: convert them one by one.
constexpr uint32_t kLastPlainStamp = 3187296000u;

// "temperature_C": the unit letter upper-cased; a unit that is no letter or digit is left out
// rather than written into a column name.
std::string temperatureColumn(const char* stem, char unit) {
    // Example: ("temperature", 'c') gives "temperature_C" and ("temperature", '5') gives
    // "temperature_5"; a blank, or any byte outside ASCII letters and digits, gives just
    // "temperature".
    std::string name = stem;
    const auto u = static_cast<unsigned char>(unit);
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    if (plain) {
        name += '_';
        name += static_cast<char>(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u);
    }
    return name;
}

struct Column {
    std::string name;
    const double* values;
};

// The value columns of the store's layout, in channel order.
int columnsOf(const record::SampleStore& st, char unit, Column (&out)[3]) {
    // The first temperature column is always written; the other two follow only when their store
    // arrays exist, which gives 1 to 3 columns.
    int n = 0;
    out[n++] = {temperatureColumn("temperature", unit), st.temperature};
    if (st.temperature2) out[n++] = {temperatureColumn("temperature2", unit), st.temperature2};
    if (st.humidity) out[n++] = {"humidity_pct", st.humidity};
    return n;
}

// Emits the CSV line by line into `out`; after each line done(row) runs (row 0 for the header)
// and may take the text out of `out`; false stops.
template <class Done>
void emitCsv(const record::SampleStore& st, char unit, const timezone::SampleTimeFormatter* times,
             std::string& out, Done&& done) {
    Column columns[3];
    const int count = columnsOf(st, unit, columns);
    out += "sample,timestamp";
    for (int c = 0; c < count; ++c) {
        out += ',';
        out += columns[c].name;
    }
    out += ",flags";
    out += kCrLf;
    if (!done(0)) return;

    // Rows are clamped to the store's capacity so that no array is read past its end; a negative
    // logged length writes only the header.
    const int rows = std::clamp(st.loggedLength, 0, st.capacity());
    std::string day; // "YYYY-MM-DDT" of the day in `cachedDay`
    uint32_t cachedDay = std::numeric_limits<uint32_t>::max();
    std::string flags;
    for (int i = 0; i < rows; ++i) {
        const uint32_t stamp = st.times[i];
        // With a formatter the whole timestamp comes from it, and the day cache below is not used.
        if (times) {
            appendInt(out, i + 1);
            out += ',';
            out += times->iso(stamp).text();
        } else if (stamp >= kLastPlainStamp || stamp / 86400u != cachedDay) {
            // Samples of one day share the date: convert it once per day.
            BRtc b;
            cRtc2BRtc(stamp, b);
            day.clear();
            appendInt(day, b.year, 4, '0');
            day += '-';
            appendInt(day, b.month, 2, '0');
            day += '-';
            appendInt(day, b.day, 2, '0');
            day += 'T';
            // A stamp at or past kLastPlainStamp leaves the cache at the maximum value, so the
            // next row converts its date again.
            cachedDay =
                stamp < kLastPlainStamp ? stamp / 86400u : std::numeric_limits<uint32_t>::max();
        }
        if (!times) {
            appendInt(out, i + 1);
            out += ',';
            out += day;
            BRtc t;
            if (stamp >= kLastPlainStamp) {
                cRtc2BRtc(stamp, t);
            } else {
                // Below kLastPlainStamp the time of day is the stamp modulo one day: a remainder
                // of 37815 gives 10:30:15.
                const uint32_t r = stamp % 86400u;
                t.hour = static_cast<int>(r / 3600u);
                t.minute = static_cast<int>(r % 3600u / 60u);
                t.second = static_cast<int>(r % 60u);
            }
            appendInt(out, t.hour, 2, '0');
            out += ':';
            appendInt(out, t.minute, 2, '0');
            out += ':';
            appendInt(out, t.second, 2, '0');
        }
        flags.clear();
        for (int c = 0; c < count; ++c) {
            out += ',';
            const double v = columns[c].values[i];
            // An error-coded value writes nothing between its commas; its column name and
            // two-digit code go into the flags cell instead.
            if (record::isErrorCode(v)) {
                if (!flags.empty()) flags += ';';
                flags += columns[c].name;
                flags += "=E";
                appendInt(flags, errorCodeOf(v), 2, '0');
            } else {
                appendFixed1(out, v);
            }
        }
        out += ',';
        out += flags;
        out += kCrLf;
        if (!done(i + 1)) return;
    }
}

} // namespace

std::string csvHeader(const record::SampleStore& store, char unit) {
    Column columns[3];
    const int count = columnsOf(store, unit, columns);
    std::string out = "sample,timestamp";
    for (int c = 0; c < count; ++c) {
        out += ',';
        out += columns[c].name;
    }
    out += ",flags";
    return out;
}

std::string csvText(const record::SampleStore& store, char unit,
                    const timezone::SampleTimeFormatter* times) {
    std::string text;
    text.reserve(static_cast<std::size_t>(std::max(store.loggedLength, 0)) * 48 + 80);
    // The callback always returns true, so the whole text is built in one string.
    emitCsv(store, unit, times, text, [](int) { return true; });
    return text;
}

CsvWriteResult writeCsvFile(const std::string& path, const record::SampleStore& store, char unit,
                            const std::function<void(int row)>& progress,
                            const timezone::SampleTimeFormatter* times) {
    CsvWriteResult result;
    files::ReplacingFile file;
    std::string chunk;
    if (file.open(path)) {
        chunk.reserve(kChunkBytes + 512);
        // Once the chunk holds at least kChunkBytes it is written and cleared, and a failed write
        // returns false to stop emitting. Progress is reported for sample rows only, not for the
        // header.
        emitCsv(store, unit, times, chunk, [&](int row) {
            if (chunk.size() >= kChunkBytes) {
                if (!file.write(chunk)) return false;
                chunk.clear();
            }
            if (row > 0 && progress) progress(row);
            return true;
        });
    }
    // The last partial chunk is written here. When open failed, nothing was emitted, and ok and
    // error come from this write and commit.
    result.ok = file.write(chunk) && file.commit();
    if (!result.ok) result.error = file.error();
    return result;
}

} // namespace yavlo::analysis
