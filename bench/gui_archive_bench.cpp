// The archive window over 10,000 records: the list appearing (the count, the first page and the
// view painted) and a full-text search, as the user sees them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "app/archivetexts.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/archivewindow.h"
#include "archive/archive.h"
#include "core/clock.h"
#include "core/session.h"
#include "serial/qtserialline.h"

namespace {

using namespace yavlo;

constexpr int kRecords = 10000;

// A record of 24 samples an hour apart; every 50th has a note.
archive::Filing filing(int i) {
    char id[9];
    std::snprintf(id, sizeof id, "L%07d", i % 400);
    std::string text = std::string("   #1\r\nDate: 2026-12-14\r\nID= ") + id +
                       "\r\nSample_Rate= 01:00:00\r\nTotal_Records= 24\r\nUnit: C\r\n";
    // Records start 90,000 s (25 hours) apart, and 24 hourly samples span 23 hours, so no two
    // records overlap in time.
    const uint32_t start = 852544800u + static_cast<uint32_t>(i) * 90000u;
    std::string date, time;
    char line[96];
    for (int k = 0; k < 24; ++k) {
        cRtc2Rtc(start + 3600u * static_cast<uint32_t>(k), kYearMonthDay, date, time);
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", k + 1, date.c_str(),
                      time.c_str(), 20.0 + (k * 7 + i) % 30 / 3.0);
        text += line;
    }
    archive::Filing f;
    f.bytes = QByteArray::fromStdString(text);
    f.source = archive::Source::file(QStringLiteral("/data/site%1/run%2.txt").arg(i % 7).arg(i));
    f.dateOrder = kYearMonthDay;
    analysis::AlarmSettings alarms;
    alarms.high = 28.0;
    alarms.highEnabled = true;
    f.alarms = alarms;
    // i = 0, 50, 100, ... gives 200 noted records, the count the search benchmark expects.
    if (i % 50 == 0) f.note = QStringLiteral("door left open during loading %1").arg(i);
    return f;
}

// Members are built in declaration order, so the session, UI and texts exist before `keeper`,
// which takes them.
struct Fixture {
    QTemporaryDir dir;
    serial::QtSerialLine serial{serial::PortMap{}};
    app::QtUi ui;
    SystemClock clock;
    Session s{serial, ui, clock};
    app::ArchiveTexts texts;
    app::RecordKeeper keeper{s, ui, texts};
    std::unique_ptr<app::ArchiveWindow> window;

    bool make() {
        const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
        keeper.recorder().setPath(path);
        archive::Archive* a = keeper.recorder().archive();
        // With no archive behind the recorder, make returns false and main exits before any
        // benchmark runs.
        if (!a) return false;
        for (int i = 0; i < kRecords; ++i)
            if (!a->file(filing(i)).ok()) return false;
        // The window is made only after all 10,000 filings, so its first listing already sees them
        // all.
        window = std::make_unique<app::ArchiveWindow>(s, ui, texts, keeper,
                                                      app::ArchiveWindow::Actions{});
        window->resize(1000, 560);
        window->show();
        return true;
    }
};
// Set by main only after make succeeds, so both benchmarks can dereference it and its window.
Fixture* fixture = nullptr;

void BM_ArchiveWindowLists10000(benchmark::State& state) {
    app::ArchiveWindow& w = *fixture->window;
    // An empty search field lists every record, and total() must then count all 10,000, not only
    // the first page.
    w.searchField()->clear();
    for (auto _ : state) {
        w.refresh();
        w.view()->viewport()->repaint();
        if (w.model()->total() != kRecords) state.SkipWithError("not every record counted");
    }
}

void BM_ArchiveWindowSearches10000(benchmark::State& state) {
    app::ArchiveWindow& w = *fixture->window;
    w.searchField()->setText(QStringLiteral("door load"));
    for (auto _ : state) {
        w.refresh();
        w.view()->viewport()->repaint();
        if (w.model()->total() != kRecords / 50) state.SkipWithError("wrong matches");
    }
    // The field is cleared again, so whichever benchmark runs next does not start from this
    // search.
    w.searchField()->clear();
}

BENCHMARK(BM_ArchiveWindowLists10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveWindowSearches10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless QT_QPA_PLATFORM is already set, so the window is shown
    // and painted without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture f;
    if (!f.make()) {
        std::fputs("the archive of 10,000 records could not be made\n", stderr);
        return 1;
    }
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
