// Output of a full 16000-sample record: the report as a paged PDF through the report's layout
// against QTextDocument::print of the same plain text, and the CSV export against saving the
// data file.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/print/reportpainter.h"
#include "core/analysis/csv.h"
#include "core/analysis/report.h"
#include "core/clock.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "quiet.h"

namespace {

using namespace yavlo;

// Record builds a session around a 16000-sample record. Samples are a minute apart from the fixed
// clock's instant. Each value follows a sawtooth over 1300 samples, for example i=0 gives
// (0-400)/10 = -40.0 and i=1299 gives 89.9, each plus 0.00001. Every 997th sample, starting at
// index 13, is 10003.0 instead.
struct Record {
    test::NullSerial serial;
    test::QuietUi ui;
    FixedClock clock{852278400};
    Session s{serial, ui, clock};

    Record() {
        applyStartupDefaults(s);
        s.local.dateFormat = kYearMonthDay;
        s.record.file = "/home/someone/Documents/Yavlo/20261214.txt";
        s.record.deviceType = 3;
        s.record.samples.layOut(3);
        s.record.interval = 60;
        s.record.unit = 'C';
        s.record.readings = 16000;
        s.texts.wPoints = "points";
        s.texts.wSaveFile = "Save";
        for (int i = 0; i < 16000; ++i) {
            s.record.samples.times[i] = 852278400u + 60u * static_cast<uint32_t>(i);
            s.record.samples.temperature[i] =
                i % 997 == 13 ? 10003.0 : (i % 1300 - 400) / 10.0 + 0.00001;
        }
        s.record.samples.loggedLength = 16000;
    }
    // Bundles the record, the session's date format and the fixed clock's time, which both PDF
    // benchmarks report from.
    analysis::ReportSource source() const { return {s.record, s.dateFormat(), s.now()}; }
};

// Files go in the system's temporary folder under fixed names, so each run overwrites the previous
// run's file.
std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Both PDF benchmarks use this setup (600 dpi, A4 portrait, 15 mm margins), so they lay out the
// same text on pages of the same size.
void setUp(QPdfWriter& pdf) {
    pdf.setResolution(600);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

// The whole job: the report's lines built and laid out on pages of a PDF.
void BM_ReportToPdf(benchmark::State& state) {
    Record r;
    const QString path = QString::fromStdString(tempPath("yavlo-bench-report.pdf"));
    int pages = 0;
    for (auto _ : state) {
        // A new writer on the same path each iteration replaces the previous PDF.
        QPdfWriter pdf(path);
        setUp(pdf);
        QPainter painter(&pdf);
        app::ReportPainter report(painter, pdf);
        // The report's blocks for samples 1 to 16000 are handed one by one to the painter, which
        // lays them out across pages as they arrive.
        analysis::forEachReportBlock(
            r.source(), analysis::ReportRange{1, 16000},
            [&report](const std::string& block, int) { return report.add(block); });
        report.finish();
        pages = report.page();
        // The painter is ended before the writer goes out of scope, which completes the PDF inside
        // the timed iteration.
        painter.end();
    }
    state.counters["pages"] = pages;
    std::remove(path.toLocal8Bit().constData());
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

// The yardstick: the same text, already made, printed by QTextDocument in the same font, tabs
// every eight characters.
void BM_QTextDocumentPrint(benchmark::State& state) {
    Record r;
    // The text is built once, outside the loop, so only QTextDocument's layout and printing are
    // timed.
    const QString text =
        QString::fromStdString(analysis::reportText(r.source(), analysis::ReportRange{1, 16000}));
    const QString path = QString::fromStdString(tempPath("yavlo-bench-qtextdocument.pdf"));
    for (auto _ : state) {
        QPdfWriter pdf(path);
        setUp(pdf);
        QTextDocument doc;
        QFont font = app::ReportPainter::reportFont(pdf);
        doc.setDefaultFont(font);
        doc.setPlainText(text);
        QTextOption option = doc.defaultTextOption();
        // A tab stop of eight '0' advances, measured in the report font at the PDF's resolution,
        // matches tabs every eight characters of a monospaced report.
        option.setTabStopDistance(8 * QFontMetricsF(font, &pdf).horizontalAdvance('0'));
        doc.setDefaultTextOption(option);
        doc.print(&pdf);
    }
    std::remove(path.toLocal8Bit().constData());
}
BENCHMARK(BM_QTextDocumentPrint)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state) {
    Record r;
    const std::string path = tempPath("yavlo-bench.csv");
    for (auto _ : state) {
        // The CSV is written with unit 'C'; DoNotOptimize keeps the result from being discarded.
        const analysis::CsvWriteResult w = analysis::writeCsvFile(path, r.s.record.samples, 'C');
        benchmark::DoNotOptimize(w.ok);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

// The yardstick: saving the same record as a data file.
void BM_SaveDataFileForCsv(benchmark::State& state) {
    Record r;
    const std::string path = tempPath("yavlo-bench-csv-yardstick.txt");
    for (auto _ : state) {
        // Saving the whole session as a data file gives the cost of writing the same samples in
        // the program's own format.
        const SaveResult w = saveDataFile(r.s, path);
        benchmark::DoNotOptimize(w.ok);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveDataFileForCsv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
