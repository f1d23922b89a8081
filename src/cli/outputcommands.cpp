/*
 * Runs the report and export commands on a data file, with no logger attached. parseOutputOptions
 * fills Options, and runOutputCommand hands them to report or exportCsv. Each command checks its
 * zone and range arguments first, then opens the file into a FileSession, whose Session has a
 * serial line that never opens and settings and texts read as the program reads them. Failures are
 * printed on stderr and return kUsage; a finished output still returns 3 through withShortfall
 * when the record fell short. makeApplication is called by main before any of this, and builds a
 * GUI application when report will draw a PDF.
 */
#include "cli/outputcommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/cliui.h"
#include "cli/commands.h"
#include "core/analysis/csv.h"
#include "core/analysis/report.h"
#include "core/config/configpaths.h"
#include "core/config/localisation.h"
#include "core/files/replacingfile.h"
#include "core/opensave.h"
#include "core/seams.h"
#include "core/session.h"
#include "core/timezone/display.h"
#include "core/timezone/zone.h"

#ifdef YAVLO_CLI_PDF
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/print/summaryreport.h"
#include "app/textcodec.h"
#endif

namespace yavlo::cli {

namespace {

// The file commands need no serial line.
class NoSerialLine final : public SerialLine {
public:
    // Returning -1 makes any attempt to open a port fail, and writes fail the same way; reads see
    // an empty queue.
    int OpenComConfig(int, int, int, int, int, int, int) override { return -1; }
    void CloseCom(int) override {}
    void SetComTime(int, double) override {}
    void FlushInQ(int) override {}
    void FlushOutQ(int) override {}
    void InstallComCallback(int, std::function<void(int)>) override {}
    int GetInQLen(int) override { return 0; }
    int ComRdTerm(int, char*, int, int) override { return 0; }
    int ComWrt(int, const char*, int) override { return -1; }
    std::string GetRS232ErrorString(int) override { return "no serial line"; }
};

// A session with the settings and texts read as the program reads them, and one data file
// opened into it.
struct FileSession {
    CliUi ui;
    NoSerialLine serial;
    SystemClock clock;
    Session s{serial, ui, clock};

    // The paths are resolved before localized and the window texts read from them. Read problems
    // become popups on the ui and do not stop the session.
    FileSession() {
        s.paths = config::resolveConfigPaths(QCoreApplication::applicationDirPath().toStdString(),
                                             shippedDefaultsDir());
        config::localInit(s.local);
        config::ReadProblems problems;
        config::localized(s.local, s.paths, problems);
        config::localMainWindow(s.texts, s.local, s.paths, problems);
        for (const config::ReadProblem& p : problems) ui.messagePopup(p.title, p.text);
        applyStartupDefaults(s);
    }
    // The result is kept in loaded even when opening fails, so that withShortfall can check it
    // after the command's output.
    bool open(const std::string& path) {
        loaded = loadDataFile(s, path);
        ui.flush();
        return loaded.opened;
    }
    LoadResult loaded;
};

// The comparison ignores case, so "OUT.PDF" counts as a PDF but "out.pdf.txt" does not.
bool endsWithNoCase(const std::string& text, const char* suffix) {
    return QString::fromStdString(text).endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

#ifdef YAVLO_CLI_PDF
// The certificate as the desktop program's report export writes it, with local.ini's default
// limits; the sample listing follows when a range was asked for.
bool writeCertificatePdf(const std::string& path, Session& s, const Options& o,
                         const timezone::TimeViewChoice& view, std::string& error) {
    app::SummaryOptions options;
    options.alarms = app::defaultCertificateLimits(s);
    options.timeView = view;
    // The same range text was already checked in report before this runs.
    if (o.range) options.listing = analysis::readReportRange(*o.range);
    options.pdfA = o.reportPdfA;
    config::Captions statisticWords, tableWords;
    config::ReadProblems problems;
    config::localStatisticWindow(s.texts, statisticWords, s.local, s.paths, problems);
    config::localTableWindow(s.texts, tableWords, s.local, s.paths, problems);
    const app::TextCodec codec(s.texts.encoding);
    const app::SummaryReport summary(s, codec, std::move(options), std::move(statisticWords),
                                     std::move(tableWords));
    QString why;
    // An empty reason from the writer is replaced by a fixed message, so the caller always has
    // text to print.
    if (summary.write(QFile::decodeName(QByteArray::fromStdString(path)), why)) return true;
    error = why.isEmpty() ? "the PDF could not be written" : why.toStdString();
    return false;
}
#endif

int report(const Options& o) {
    // The range and zone are checked before the file is opened, so a bad argument gives kUsage
    // without reading anything.
    std::optional<analysis::ReportRange> range;
    if (o.range) {
        range = analysis::readReportRange(*o.range);
        if (!range) {
            std::fprintf(stderr, "yavlo-cli: nothing to print for the range \"%s\"\n",
                         o.range->c_str());
            return kUsage;
        }
    }
    timezone::TimeViewChoice view;
    if (o.reportZone) {
        const timezone::ZoneArgument zone = timezone::readZoneArgument(*o.reportZone);
        if (!zone.choice) {
            std::fprintf(stderr, "yavlo-cli: %s\n", timezone::lookupErrorText(zone.lookup).c_str());
            return kUsage;
        }
        view = *zone.choice;
    }
    FileSession f;
    if (!f.open(o.files[0])) return kUsage;
    Session& s = f.s;
    // With no --range, every sample is listed, from 1 to sampleCount().
    if (!range) range = analysis::ReportRange{1, s.record.sampleCount()};
    const record::SampleStore& st = s.record.samples;
    // loggedLength is clamped to [0, capacity] so that the time bounds index inside times:
    // loggedLength 120 with capacity 100 gives n = 100 and the last time times[99]. When n is 0,
    // both bounds are 0.
    const int n = std::clamp(st.loggedLength, 0, st.capacity());
    const timezone::SampleTimeFormatter times(s.record.timeBasis, view, s.dateFormat(),
                                              n > 0 ? st.times[0] : 0, n > 0 ? st.times[n - 1] : 0);
    const analysis::ReportSource source{s.record, s.dateFormat(), s.now(), &times};
    std::string error;
    if (o.out.empty()) {
        const std::string text = analysis::reportText(source, *range);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A failed flush, for example on a full disk, becomes kUsage; withShortfall only changes a
        // 0 into 3 and leaves kUsage as it is.
        return withShortfall(std::fflush(stdout) == 0 ? kOk : kUsage, f.loaded, o.files[0]);
    }
    bool ok;
    // The suffix picks the format: ".pdf" draws the certificate, and any other name receives the
    // text report through replaceFile.
    if (endsWithNoCase(o.out, ".pdf")) {
#ifdef YAVLO_CLI_PDF
        ok = writeCertificatePdf(o.out, s, o, view, error);
#else
        error = "this yavlo-cli was built without PDF output";
        ok = false;
#endif
    } else {
        ok = files::replaceFile(o.out, analysis::reportText(source, *range), error);
    }
    if (!ok) {
        std::fprintf(stderr, "yavlo-cli: %s: %s\n", o.out.c_str(), error.c_str());
        return kUsage;
    }
    return withShortfall(kOk, f.loaded, o.files[0]);
}

int exportCsv(const Options& o) {
    // A zone that does not exist is refused before anything is read or written.
    std::optional<timezone::TimeViewChoice> view;
    if (o.zone) {
        const timezone::ZoneArgument zone = timezone::readZoneArgument(*o.zone);
        if (!zone.choice) {
            std::fprintf(stderr, "yavlo-cli: --zone: %s\n",
                         timezone::lookupErrorText(zone.lookup).c_str());
            return kUsage;
        }
        view = zone.choice;
    }
    FileSession f;
    if (!f.open(o.files[0])) return kUsage;
    const Session& s = f.s;
    const record::Record& rec = s.record;
    std::optional<timezone::SampleTimeFormatter> times;
    // The sampleCount() > 0 check keeps times[0] and times[sampleCount() - 1] inside the array.
    if (view && rec.sampleCount() > 0)
        times.emplace(rec.timeBasis, *view, s.dateFormat(), rec.samples.times[0],
                      rec.samples.times[rec.sampleCount() - 1]);
    const analysis::CsvWriteResult r =
        analysis::writeCsvFile(o.csv, rec.samples, rec.unit, {}, times ? &*times : nullptr);
    if (!r.ok) {
        std::fprintf(stderr, "yavlo-cli: %s: %s\n", o.csv.c_str(), r.error.c_str());
        return kUsage;
    }
    // The count goes on stderr, as the CSV itself goes to the --csv file.
    std::fprintf(stderr, "%d samples written to %s\n", rec.sampleCount(), o.csv.c_str());
    return withShortfall(kOk, f.loaded, o.files[0]);
}

} // namespace

bool isOutputCommand(const QString& command) {
    return command == "report" || command == "export";
}

// Arguments that do not start with "--" are taken as files. --pdfa is the only flag; every other
// option takes the next argument, and a repeated option keeps its last value. --out, --csv and
// export's --zone refuse an empty value, while report's --range and --zone accept one. For
// example, "report a.yl --out r.PDF --pdfa" passes, but "report a.yl --pdfa" fails because out is
// empty.
bool parseOutputOptions(const QString& command, const QStringList& args, Options& o,
                        std::string& error) {
    o.command = command.toStdString();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith("--")) {
            o.files.push_back(a.toStdString());
            continue;
        }
        if (command == "report" && a == "--pdfa") {
            o.reportPdfA = true;
            continue;
        }
        // The comma expression sets error and then returns false.
        if (i + 1 >= args.size()) return error = a.toStdString() + " needs a value", false;
        const std::string v = args[++i].toStdString();
        if (command == "report" && a == "--range")
            o.range = v;
        else if (command == "report" && a == "--out" && !v.empty())
            o.out = v;
        else if (command == "report" && a == "--zone")
            o.reportZone = v;
        else if (command == "export" && a == "--csv" && !v.empty())
            o.csv = v;
        else if (command == "export" && a == "--zone" && !v.empty())
            o.zone = v;
        else
            return error = "bad option or value: " + a.toStdString() + " " + v, false;
    }
    // Both commands need exactly one FILE; zero files and two files are both refused.
    if (o.files.size() != 1) return error = o.command + " needs one FILE", false;
    if (command == "export" && o.csv.empty()) return error = "export needs --csv OUT", false;
    if (o.reportPdfA && !endsWithNoCase(o.out, ".pdf"))
        return error = "--pdfa needs --out PATH.pdf", false;
    return true;
}

int runOutputCommand(const Options& o) {
    return o.command == "report" ? report(o) : exportCsv(o);
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
#ifdef YAVLO_CLI_PDF
    // This runs before the application exists, so it reads argv directly. The loop stops at argc -
    // 1, so an --out with no value after it is ignored here, as it is later refused by the parser.
    const bool isReport = argc > 1 && std::strcmp(argv[1], "report") == 0;
    bool toPdf = false; // the last --out counts, as when the options are read
    for (int i = 2; isReport && i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--out") == 0) toPdf = endsWithNoCase(argv[i + 1], ".pdf");
    if (toPdf) {
        // Fonts need a GUI application; no display is needed to draw a PDF.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace yavlo::cli
