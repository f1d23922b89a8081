// The data-file reader, and the writer behind it.
//
// Input: byte 0 picks the date order; the rest is the file.
//
// Holds: a refused file has a reason and leaves no record; the record read is within its
// layout's capacity with every time stamp dated; written out and read again it is the same
// record (count, time stamps, header), also where another date order is set (the file states
// its own), and writing that again gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/record/datafile.h"
#include "core/record/store.h"
#include "fuzz.h"

using namespace yavlo;
using namespace yavlo::record;

namespace {

// Reads bytes as a file: whether the reader took it. The memory stream itself must open.
bool readBytes(const std::string& bytes, int dateFormat, DataFileContents& out,
               SampleStore& store) {
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    FUZZ_CHECK(f != nullptr, "fmemopen failed");
    ReadOptions options;
    options.dateFormat = dateFormat;
    const bool taken = parseDataFile(f, options, out, store);
    std::fclose(f);
    return taken;
}

DataFileHeader headerOf(const DataFileContents& c) {
    DataFileHeader h;
    h.deviceType = c.deviceType;
    h.savedDate = "2026-12-16";
    h.id = c.id.value_or("");
    h.sampleRate = c.sampleRate.value_or(0);
    h.totalRecords = c.totalRecords.value_or(0);
    h.unit = c.unit.value_or('C');
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int dateFormat = data[0] % 3;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (bytes.empty()) return 0; // fmemopen takes no empty buffer

    static SampleStore first, second; // one block each, as the program keeps them
    DataFileContents read;
    if (!readBytes(bytes, dateFormat, read, first)) {
        // A refused file says why and leaves no record behind (the program takes none from it,
        // so the store's layout may still be the last file's).
        FUZZ_CHECK(read.refusal != FileRefusal::None, "refused without a reason");
        FUZZ_CHECK(first.loggedLength == 0, "a refused file left %d records", first.loggedLength);
        return 0;
    }
    FUZZ_CHECK(read.refusal == FileRefusal::None, "taken with refusal %d",
               static_cast<int>(read.refusal));
    fuzz::checkStore(first, read.deviceType, dateFormat);

    const std::string written = dataFileText(headerOf(read), first, dateFormat);
    DataFileContents again;
    FUZZ_CHECK(readBytes(written, dateFormat, again, second),
               "the written file is refused (%d, line %d)", static_cast<int>(again.refusal),
               again.refusalLine);
    fuzz::checkStore(second, again.deviceType, dateFormat);
    FUZZ_CHECK(again.deviceType == read.deviceType, "type %d read back as %d", read.deviceType,
               again.deviceType);
    FUZZ_CHECK(second.loggedLength == first.loggedLength, "%d records read back as %d",
               first.loggedLength, second.loggedLength);
    FUZZ_CHECK(again.badTimeStamps == 0 && again.skipped == 0,
               "the written file has %d bad time stamps and %d skipped records",
               again.badTimeStamps, again.skipped);
    for (int i = 0; i < first.loggedLength; ++i)
        FUZZ_CHECK(second.times[i] == first.times[i], "record %d at %u read back at %u", i + 1,
                   first.times[i], second.times[i]);
    // The file states its date order: a PC set to another reads the same times.
    static SampleStore third;
    DataFileContents elsewhere;
    FUZZ_CHECK(readBytes(written, (dateFormat + 1) % 3, elsewhere, third),
               "the written file is refused under another date order");
    FUZZ_CHECK(elsewhere.badTimeStamps == 0 && third.loggedLength == first.loggedLength,
               "under another date order %d of %d records read, %d bad time stamps",
               third.loggedLength, first.loggedLength, elsewhere.badTimeStamps);
    for (int i = 0; i < first.loggedLength; ++i)
        FUZZ_CHECK(third.times[i] == first.times[i],
                   "record %d at %u read under another date order at %u", i + 1, first.times[i],
                   third.times[i]);
    FUZZ_CHECK(again.id.value_or("") == read.id.value_or(""), "identifier changed");
    FUZZ_CHECK(again.sampleRate.value_or(0) == read.sampleRate.value_or(0),
               "interval %d read back as %d", read.sampleRate.value_or(0),
               again.sampleRate.value_or(0));

    FUZZ_CHECK(dataFileText(headerOf(again), second, dateFormat) == written,
               "writing what was read back changes the file");
    return 0;
}
