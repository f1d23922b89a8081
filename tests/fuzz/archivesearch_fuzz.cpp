// The archive's full-text search: whatever a user types into the search field or after --text.
//
// Input: the search text (bytes as UTF-8, invalid ones replaced).
//
// Holds: the search never fails (the text can never become the index's query syntax, an
// operator or an error), the count agrees with the list, and every word must match.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "archive/archive.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

struct Fixture {
    std::unique_ptr<QCoreApplication> app;
    QString folder;
    archive::Archive archive;
};
Fixture* fixture = nullptr;

QByteArray dataFile(const char* id) {
    return QByteArray("   #1\r\nDate: 2026-12-14\r\nID= ") + id +
           "\r\nSample_Rate= 00:01:00\r\nTotal_Records= 1\r\nUnit: C\r\n"
           "    1  2026-12-14 10:00:00   21.0 \r\n";
}

std::set<qint64> search(const QString& text) {
    archive::RecordFilter filter;
    filter.text = text;
    std::vector<archive::RecordSummary> found;
    FUZZ_CHECK(fixture->archive.list(filter, found), "the search failed: %s",
               fixture->archive.error().toUtf8().constData());
    const std::optional<int> count = fixture->archive.count(filter);
    FUZZ_CHECK(count && *count == static_cast<int>(found.size()), "count %d, listed %zu",
               count.value_or(-1), found.size());
    std::set<qint64> ids;
    for (const archive::RecordSummary& r : found) ids.insert(r.id);
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fixture = new Fixture;
    fixture->app = std::make_unique<QCoreApplication>(*argc, *argv);
    char name[] = "/tmp/yavlo-fuzz-archive-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    fixture->folder = QString::fromLocal8Bit(name);
    archive::OpenOptions o;
    o.path = QDir(fixture->folder).filePath(QStringLiteral("archive.sqlite"));
    if (!fixture->archive.open(o)) std::abort();
    const char* notes[] = {"door NEAR \"open\"", "calibration: probe-B (OR) AND", "Kühlraum Süd *"};
    const char* loggers[] = {"COLD4", "WARM1", "AND"};
    for (int i = 0; i < 3; ++i) {
        archive::Filing f;
        f.bytes = dataFile(loggers[i]);
        f.source = archive::Source::file(QStringLiteral("/data/run %1 {x}.txt").arg(i));
        f.dateOrder = kYearMonthDay;
        f.note = QString::fromUtf8(notes[i]);
        if (!fixture->archive.file(f).ok()) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    search(text);
    // A word added finds nothing that word alone does not.
    const std::set<qint64> alone = search(QStringLiteral("door"));
    for (const qint64 id : search(text + QStringLiteral(" door")))
        FUZZ_CHECK(alone.count(id) == 1, "record %lld found without its word",
                   static_cast<long long>(id));
    return 0;
}
