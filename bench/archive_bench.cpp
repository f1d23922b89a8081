// The archive: filing a full 16000-sample record against saving its data file (the save the
// user makes anyway), listing 10,000 records and a full-text search over them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "core/clock.h"
#include "core/record/datafile.h"
#include "core/record/store.h"

namespace {

using namespace yavlo;

constexpr int kListedRecords = 10000;

// A type-1 record of `samples` samples a minute apart from `start`, year-month-day dates, with
// an identifier of eight characters that the benchmarks change to make new content.
std::string recordText(const char* id, uint32_t start, int samples) {
    std::string text = std::string("   #1\r\nDate: 2026-12-14\r\nID= ") + id +
                       "\r\nSample_Rate= 00:01:00\r\nTotal_Records= " + std::to_string(samples) +
                       "\r\nUnit: C\r\n";
    char line[96];
    std::string date, time;
    for (int i = 0; i < samples; ++i) {
        // cRtc2Rtc fills `date` and `time` for each sample's time, in year-month-day order as the
        // header's Date line has it.
        cRtc2Rtc(start + 60u * static_cast<uint32_t>(i), kYearMonthDay, date, time);
        // Because 37 and 200 share no factor, (i * 37) % 200 visits all 200 steps before
        // repeating, so values run from 20.0 up to 34.925; i = 1 gives 20 + 15 * 37 / 200 =
        // 22.775, printed as 22.8, and some samples pass the 30.0 high alarm set in filingOf.
        const double v = 20.0 + 15.0 * ((i * 37) % 200) / 200.0;
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                      time.c_str(), v);
        text += line;
    }
    return text;
}

// Every filing built here has the same alarms (high 30.0, enabled, condition 1) and the File audit
// action; listedArchive clears the audit action on its copies.
archive::Filing filingOf(const std::string& text, const QString& path) {
    archive::Filing f;
    f.bytes = QByteArray::fromStdString(text);
    f.source = archive::Source::file(path);
    f.dateOrder = kYearMonthDay;
    analysis::AlarmSettings alarms;
    alarms.high = 30.0;
    alarms.highEnabled = true;
    alarms.condition = 1;
    f.alarms = alarms;
    f.auditAction = archive::AuditAction::File;
    return f;
}

// One temporary directory serves the whole run; `listed` stays empty until listedArchive first
// builds the shared archive, so the list and search benchmarks build it only once.
struct Scratch {
    QTemporaryDir dir;
    QString listed; // the archive of 10,000 records, once made
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};
// Points at a Scratch on main's stack and is set before any benchmark runs; it is null before
// that.
Scratch* scratch = nullptr;

bool openArchive(archive::Archive& a, const QString& path) {
    archive::OpenOptions o;
    o.path = path;
    o.actor = archive::Actor::current(QStringLiteral("archive_bench"));
    return a.open(o);
}

// The identifier's eight characters in `bytes` ("ID= " on line 3) set to `n` in hex.
void stampIdentifier(QByteArray& bytes, qsizetype at, unsigned n) {
    char id[9];
    std::snprintf(id, sizeof id, "%08x", n);
    std::memcpy(bytes.data() + at, id, 8);
}

void BM_FileRecord16000(benchmark::State& state) {
    // A new archive for every run of the loop: each record filed is new to it.
    QTemporaryDir dir;
    archive::Archive a;
    if (!openArchive(a, dir.filePath(QStringLiteral("filing.sqlite")))) {
        state.SkipWithError("the archive did not open");
        return;
    }
    archive::Filing f = filingOf(recordText("00000000", 852544800, 16000), "/bench/file.txt");
    // The offset just past "ID= " is the first identifier byte; it stays the same across
    // iterations because stamping never changes the text's length.
    const qsizetype idAt = f.bytes.indexOf("ID= ") + 4;
    unsigned counter = 0;
    for (auto _ : state) {
        // Each iteration files different bytes, so the check on r.added holds; the pre-increment
        // means the first identifier filed is 00000001, not the 00000000 built into the text.
        stampIdentifier(f.bytes, idAt, ++counter);
        const archive::FilingResult r = a.file(f);
        if (!r.ok() || !r.added) state.SkipWithError("filing failed");
    }
    // Items are samples, so the reported rate is samples filed per second.
    state.SetItemsProcessed(state.iterations() * 16000);
}

// The yardstick: the same record written as its data file through the program's writer.
void BM_SaveDataFile16000(benchmark::State& state) {
    const std::string text = recordText("00000000", 852544800, 16000);
    const std::string input = scratch->path("input.txt").toStdString();
    if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    record::SampleStore store;
    record::DataFileContents contents;
    record::ReadOptions options;
    options.dateFormat = kYearMonthDay;
    // The file is read once before the loop, so only the write is timed; the header is built from
    // what the read parsed.
    record::readDataFile(input, options, contents, store);
    record::DataFileHeader header;
    header.deviceType = contents.deviceType;
    header.id = *contents.id;
    header.sampleRate = *contents.sampleRate;
    header.totalRecords = *contents.totalRecords;
    header.savedDate = "2026-12-14";
    const std::string out = scratch->path("saved.txt").toStdString();
    for (auto _ : state) {
        const record::WriteResult r = record::writeDataFile(out, header, store, kYearMonthDay);
        if (!r.ok) state.SkipWithError("saving failed");
    }
    state.SetItemsProcessed(state.iterations() * 16000);
}

// 10,000 records of 24 samples, of 400 loggers over three years; every 50th has a note.
const QString& listedArchive() {
    // `listed` is assigned before the archive opens, so a failed open is not retried on later
    // calls and the benchmark's own checks report it.
    if (scratch->listed.isEmpty()) {
        const QString p = scratch->listed = scratch->path("listed.sqlite");
        archive::Archive a;
        if (!openArchive(a, p)) return scratch->listed;
        for (int i = 0; i < kListedRecords; ++i) {
            char id[9];
            // i % 400 gives 400 identifiers of "L" plus seven digits, eight characters like those
            // in the filing benchmark.
            std::snprintf(id, sizeof id, "L%07d", i % 400);
            // Records start 9000 s apart, so the 10,000 of them cover 90,000,000 s; each record of
            // 24 minute samples spans 23 minutes.
            const uint32_t start = 852544800u + static_cast<uint32_t>(i) * 9000u;
            archive::Filing f =
                filingOf(recordText(id, start, 24),
                         QStringLiteral("/data/site%1/run%2.txt").arg(i % 7).arg(i));
            // i = 0, 50, 100, ... gives 200 noted records, the count the text search expects.
            if (i % 50 == 0) f.note = QStringLiteral("door left open during loading %1").arg(i);
            f.auditAction.reset();
            a.file(f);
        }
    }
    return scratch->listed;
}

// Lists with an empty filter into one reused vector; any size other than 10,000 marks the run as
// failed.
void BM_ListRecords10000(benchmark::State& state) {
    archive::Archive a;
    if (!openArchive(a, listedArchive())) {
        state.SkipWithError("the archive did not open");
        return;
    }
    std::vector<archive::RecordSummary> records;
    for (auto _ : state) {
        a.list({}, records);
        if (records.size() != kListedRecords) state.SkipWithError("not every record listed");
    }
    state.SetItemsProcessed(state.iterations() * kListedRecords);
}

void BM_TextSearch10000(benchmark::State& state) {
    archive::Archive a;
    if (!openArchive(a, listedArchive())) {
        state.SkipWithError("the archive did not open");
        return;
    }
    archive::RecordFilter filter;
    // The check below expects exactly the 200 records whose note holds this text.
    filter.text = QStringLiteral("door load");
    std::vector<archive::RecordSummary> records;
    for (auto _ : state) {
        a.list(filter, records);
        if (records.size() != kListedRecords / 50) state.SkipWithError("wrong matches");
    }
}

// Each benchmark registered here runs with times reported in milliseconds.
BENCHMARK(BM_SaveDataFile16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRecord16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRecords10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSearch10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // `s` lives until main returns, so its temporary directory and both archives stay until every
    // benchmark has finished.
    Scratch s;
    scratch = &s;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
