// The answer to the report's range prompt, and the range the record can give.
//
// Input: bytes 0 and 1 the record's length (0..16383); the rest is the answer typed.
//
// Holds: an answer is read as a range from a sample other than 0, or as nothing; limited
// to the record it lies within 1..length (or is empty), limiting twice changes nothing, and the
// report of that range has one line per sample after its four blocks of header and headings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/analysis/report.h"
#include "fuzz.h"

using namespace yavlo;
using namespace yavlo::analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int length = (data[0] | (data[1] << 8)) % (record::kMaxSamples + 384);
    const std::string_view answer(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::optional<ReportRange> asked = readReportRange(answer);
    if (!asked) return 0;
    FUZZ_CHECK(asked->first != 0, "a range from sample 0");

    const ReportRange range = limitReportRange(*asked, length);
    FUZZ_CHECK(range.isEmpty() || (range.first >= 1 && range.last <= length),
               "%d..%d of %d samples", range.first, range.last, length);
    FUZZ_CHECK(limitReportRange(range, length) == range, "limiting %d..%d again changes it",
               range.first, range.last);

    // The report itself, counted without building its lines.
    static record::Record rec;
    record::SampleStore& store = rec.samples;
    rec.deviceType = 1;
    rec.file = "fuzz.txt";
    store.layOut(1);
    store.loggedLength = std::min(length, store.capacity());
    const ReportSource source{rec, 0, 0};
    int headerBlocks = 0, lines = 0, previous = 0;
    forEachReportBlock(source, *asked, [&](const std::string&, int sample) {
        if (sample == 0) {
            ++headerBlocks;
        } else {
            FUZZ_CHECK(sample == previous + 1 || previous == 0, "sample %d after %d", sample,
                       previous);
            FUZZ_CHECK(sample >= 1 && sample <= store.loggedLength, "sample %d of %d", sample,
                       store.loggedLength);
            previous = sample;
            ++lines;
        }
        return true;
    });
    const ReportRange printed = limitReportRange(*asked, store.loggedLength);
    // The header, the interval line, the time shown and the headings.
    FUZZ_CHECK(headerBlocks == 4, "%d header blocks", headerBlocks);
    FUZZ_CHECK(lines == (printed.isEmpty() ? 0 : printed.last - printed.first + 1),
               "%d lines for %d..%d", lines, printed.first, printed.last);
    return 0;
}
