/*
 * Derives names and captions from the on-screen Record and clears it. proposedFileName prefers the
 * stem of the file the record already lives in, falls back to a dated name when there are no
 * samples, and otherwise joins the identifier, cleaned by fileNamePart, with a stamp of the first
 * sample. crossingNote and dataSourceCaption read the record's time basis, samples and source, and
 * change nothing.
 */
#include "core/record/record.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/clock.h"
#include "core/record/datafile.h"
#include "core/timezone/crossing.h"

namespace yavlo::record {

// Only the length is reset, so sampleCount() becomes 0 while the block's values, the layout, the
// interval and the unit stay for the next record.
void Record::drop() {
    samples.loggedLength = 0;
    id.clear();
    source = RecordSource{};
    file.clear();
    complete = false;
    alarmLimits.reset();
}

std::string fileNamePart(const std::string& id) {
    std::string part = id;
    for (char& ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x00 to 0x1F, DEL and the listed characters become "_", so "A/B:1" gives "A_B_1".
        if (c < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos)
            ch = '_';
    }
    // ".cfg" becomes "_cfg"; an empty identifier stays empty.
    if (!part.empty() && part.front() == '.') part.front() = '_';
    return part;
}

std::string proposedFileName(const Record& r, const std::string& extension, uint32_t now) {
    if (!r.file.empty()) {
        // The file's own name, whatever folder it lies in.
        const std::filesystem::path own(r.file);
        const std::string stem = own.stem().string();
        // An empty stem falls through to the generated names below.
        if (!stem.empty()) return stem + "." + extension;
    }
    if (r.sampleCount() <= 0) {
        const std::string dated = defaultFileName(now); // "YYYYMMDD.txt"
        // Cutting the last three characters of "20270328.txt" keeps the dot, so "csv" gives
        // "20270328.csv".
        return dated.substr(0, dated.size() - 3) + extension;
    }
    BRtc b;
    cRtc2BRtc(r.samples.times[0], b);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d%02d", b.year, b.month, b.day, b.hour,
                  b.minute);
    const std::string id = fileNamePart(r.id);
    return (id.empty() ? std::string() : id + "_") + stamp + "." + extension;
}

std::string crossingNote(const Record& r, int dateOrder, const timezone::CrossingWords& words) {
    const int n = r.sampleCount();
    // With fewer than two samples there is no span to cross.
    if (n < 2) return {};
    const timezone::TimeBasis& basis = r.timeBasis;
    return timezone::crossingText(
        timezone::changesCrossed(basis, r.samples.times[0], r.samples.times[n - 1]),
        timezone::ViewCaption{timezone::TimeView::LoggerClock, {}, basis.offset}, dateOrder, words);
}

std::string dataSourceCaption(const Record& r, const std::string& word) {
    if (r.namesLogger()) return word + ": ID= " + r.id;
    return word + ": FILE= " + shortFileName(r.file);
}

} // namespace yavlo::record
