// yavlo-cli report and export as scripts see them: the exact texts, the refusals (exit 1 with
// nothing on stdout) and the files written, a PDF checked with pdftotext.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out, err;
};

Outcome runProgram(const QString& program, const QStringList& args, const std::string& home = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.empty()) env.insert("YAVLO_HOME", QString::fromStdString(home));
    // Files without a zone are read in the PC's zone: one for every machine.
    env.insert("TZ", "UTC");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The display form of a path of more than 36 characters: the start of its folder, "...", the
// separator and the name.
std::string shortPath(const std::string& path) {
    if (path.size() <= 36) return path;
    const std::string name = path.substr(path.rfind('/') + 1);
    return path.substr(0, 32 - name.size()) + ".../" + name;
}

// Three samples of a three-channel model, the second with an error code, dates year-month-day
// as the shipped local.ini reads them.
const char* const kThreeChannels = "   #10\r\n"
                                   "Date: 2026-12-14\r\n"
                                   "ID= COLD4\r\n"
                                   "Sample_Rate= 00:01:00\r\n"
                                   "Total_Records= 9\r\n"
                                   "Unit: C\r\n"
                                   "    1  2026-12-14 10:00:00   23.5   -4.0   45.2 \r\n"
                                   "    2  2026-12-14 10:01:00  E03    -4.1   45.3 \r\n"
                                   "    3  2026-12-14 10:02:00  123.7  -4.2   45.4 \r\n";

class CliOutput : public ::testing::Test {
protected:
    yavlo::test::TempDir dir{"yavlo-cli-output"};
    std::string file;

    void SetUp() override {
        for (const char* f : {"local.ini", "English.lng"})
            fs::copy_file(fs::path(YAVLO_SOURCE_DIR) / "lang" / f, dir.path(f));
        file = dir.write("cold.txt", kThreeChannels);
    }
    Outcome cli(const QStringList& args) { return runProgram(YAVLO_CLI_PATH, args, dir.folder()); }

    // Writes `name` with yavlo-cli `command` twice: past links planted at the names writers used to
    // take for their temporary file, then through a link to a file in another folder, which is
    // replaced there with the link kept. `starts` is how the written file begins.
    void expectWrittenSafely(const QStringList& command, const std::string& name,
                             const std::string& starts) {
        const std::string victim = dir.write("victim", "must stay\n");
        for (const std::string& planted : {name + ".tmp", name + ".tmp1", "." + name + ".tmp"})
            fs::create_symlink(victim, dir.path(planted));
        const std::string out = dir.path(name);
        Outcome r = cli(command + QStringList{QString::fromStdString(out)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(dir.read("victim"), "must stay\n");
        EXPECT_TRUE(dir.read(name).starts_with(starts)) << name;
        EXPECT_FALSE(fs::is_symlink(out));

        const std::string real = "real-" + name;
        fs::create_directory(dir.path(real));
        dir.write(real + "/" + name, "old");
        fs::create_symlink(real + "/" + name, dir.path("linked-" + name));
        r = cli(command + QStringList{QString::fromStdString(dir.path("linked-" + name))});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir.path("linked-" + name)));
        EXPECT_TRUE(dir.read(real + "/" + name).starts_with(starts));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path(real)), fs::directory_iterator()),
                  1)
            << "no temporary file is left beside the file";
    }
    // The report's header with its date and time replaced, which are the moment it was made.
    static std::string withoutClock(std::string text) {
        static const QRegularExpression clock("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\n");
        return QString::fromStdString(text).replace(clock, "MM-DD-YYYY HH:MM:SS\n").toStdString();
    }
};

const std::string kReportHeading = "\tSample Rate=00:01:00\tUnit=C\t 9 Records\n\n"
                                   "\tTimes shown as logger clock (+00:00)\n\n"
                                   " INDEX\t   DATE\t\t  TIME\t\t Air \tExt. \t RH% \n"
                                   " =====\t==========\t========\t=====\t=====\t=====\n";

TEST_F(CliOutput, ReportPrintsTheTextSentToThePrinter) {
    const Outcome r = cli({"report", QString::fromStdString(file)});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = withoutClock(r.out);
    const std::size_t headerEnd = text.find('\n') + 1;
    EXPECT_EQ(text.substr(0, headerEnd),
              " File: " + shortPath(file) + ";\t\tMM-DD-YYYY HH:MM:SS\n");
    EXPECT_EQ(text.substr(headerEnd), kReportHeading +
                                          "     1\t2026-12-14\t10:00:00\t 23.5\t -4.0\t 45.2\n"
                                          "     2\t2026-12-14\t10:01:00\t  E03\t -4.1\t 45.3\n"
                                          "     3\t2026-12-14\t10:02:00\t123.7\t -4.2\t 45.4\n");
}

TEST_F(CliOutput, ReportRangesReadLikeThePrompt) {
    struct Case {
        const char* range;
        const char* lines;
    };
    const Case cases[] = {
        {"2-9", "     2\t2026-12-14\t10:01:00\t  E03\t -4.1\t 45.3\n"
                "     3\t2026-12-14\t10:02:00\t123.7\t -4.2\t 45.4\n"},
        {"3", "     3\t2026-12-14\t10:02:00\t123.7\t -4.2\t 45.4\n"},
        {"-3-1", "     1\t2026-12-14\t10:00:00\t 23.5\t -4.0\t 45.2\n"},
        {"2-", ""},
    };
    for (const Case& c : cases) {
        const Outcome r = cli({"report", QString::fromStdString(file), "--range", c.range});
        ASSERT_EQ(r.code, 0) << c.range << r.err;
        const std::string text = withoutClock(r.out);
        EXPECT_EQ(text.substr(text.find('\n') + 1), kReportHeading + c.lines) << c.range;
    }
}

TEST_F(CliOutput, UnusableAnswersAndBadCallsAreRefusedWithNothingOnStdout) {
    const QString f = QString::fromStdString(file);
    for (const QStringList& args :
         {QStringList{"report", f, "--range", "0"}, QStringList{"report", f, "--range", ""},
          QStringList{"report", f, "--range", "x-3"}, QStringList{"report"},
          QStringList{"report", f, "--bins", "3"}, QStringList{"report", f, f},
          QStringList{"report", QString::fromStdString(dir.path("missing.txt"))},
          QStringList{"export", f}, QStringList{"export", f, "--csv"},
          QStringList{"export", f, "--csv", QString::fromStdString(dir.path("no/such.csv"))}}) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(dir.path("no")));
}

TEST_F(CliOutput, ReportToATextFileIsWhatStdoutShows) {
    const Outcome toFile = cli({"report", QString::fromStdString(file), "--out",
                                QString::fromStdString(dir.path("report.txt"))});
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    const Outcome shown = cli({"report", QString::fromStdString(file)});
    EXPECT_EQ(withoutClock(dir.read("report.txt")), withoutClock(shown.out));
}

TEST_F(CliOutput, ReportToAPdfKeepsTheColumnsAligned) {
    // Enough samples for several pages.
    std::string many = "   #4\r\nDate: 2026-12-14\r\nID= \r\nSample_Rate= 00:00:10\r\n"
                       "Total_Records= 240\r\nUnit: F\r\n";
    for (int i = 1; i <= 120; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%5d  2026-12-14 %02d:%02d:%02d  %5.1f  %5.1f \r\n", i,
                      10 + i / 360, i / 6 % 60, i % 6 * 10, i % 7 == 0 ? -9.5 : 101.2, 45.0);
        many += line;
    }
    many += "  121  2026-12-14 10:20:10  E07    45.0 \r\n";
    const std::string data = dir.write("many.txt", many);
    const std::string pdf = dir.path("many.pdf");
    // The certificate, then the listing asked for.
    const Outcome r = cli({"report", QString::fromStdString(data), "--out",
                           QString::fromStdString(pdf), "--range", "1-121"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Every word with its place on the page.
    const Outcome text = runProgram("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    ASSERT_EQ(text.code, 0) << text.err;
    static const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    struct Word {
        double xMin, xMax;
        QString text;
    };
    // Lines by page and height; the words of a line from left to right.
    std::map<std::pair<int, long>, std::vector<Word>> lines;
    std::vector<std::pair<long, QString>> lowest; // per page: the lowest line's height and text
    const QStringList pages = QString::fromStdString(text.out).split("<page ");
    for (int page = 1; page < pages.size(); ++page) {
        auto it = word.globalMatch(pages[page]);
        lowest.emplace_back(-1, QString());
        while (it.hasNext()) {
            const auto m = it.next();
            const long y = std::lround(m.captured(2).toDouble());
            auto& l = lines[{page, y}];
            l.push_back({m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(4)});
            std::sort(l.begin(), l.end(),
                      [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
            if (y > lowest.back().first) lowest.back() = {y, m.captured(4)};
        }
    }
    // The report lines: number, date, time and two values; each column in one place, the
    // numbers right-aligned, the error code where the values stand.
    int count = 0;
    std::vector<double> rightEdges;
    for (const auto& [at, l] : lines) {
        if (l.size() != 5 || l[1].text != "2026-12-14") continue;
        ++count;
        const std::vector<double> edges = {l[0].xMax, l[1].xMin, l[2].xMin, l[3].xMax, l[4].xMax};
        if (rightEdges.empty()) rightEdges = edges;
        for (std::size_t c = 0; c < edges.size(); ++c)
            EXPECT_NEAR(edges[c], rightEdges[c], 0.5) << l[0].text.toStdString() << " column " << c;
    }
    EXPECT_EQ(count, 121);
    EXPECT_NE(text.out.find(">INDEX<"), std::string::npos);
    EXPECT_NE(text.out.find(">E07<"), std::string::npos);
    // Several pages, each with its number at its foot ("2 of 4").
    ASSERT_GE(lowest.size(), 3u);
    for (std::size_t page = 0; page < lowest.size(); ++page)
        EXPECT_EQ(lowest[page].second, QString::number(page + 1));
    EXPECT_NE(text.out.find(">of<"), std::string::npos);
}

std::string pdfText(const std::string& path) {
    const Outcome r = runProgram("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    static const QRegularExpression blanks("[ ]+");
    // Ligatures the font draws ("fi") are read back as words.
    return QString::fromStdString(r.out)
        .replace(blanks, " ")
        .replace(QChar(0xFB01), "fi")
        .replace(QChar(0xFB02), "fl")
        .toStdString();
}

// The certificate as the desktop program's report export writes it: local.ini's limits, the
// verdict, one page unless a range is asked for; PDF/A on request; a zone that does not exist
// or PDF/A without a PDF is refused.
TEST_F(CliOutput, ReportToAPdfIsTheRecordsCertificate) {
    std::string ini = dir.read("local.ini");
    ini.replace(ini.find("defaultHigh = 30.0"), 18, "defaultHigh = 100.0");
    dir.write("local.ini", ini);
    const QString data = QString::fromStdString(file);
    const QString pdf = QString::fromStdString(dir.path("cert.pdf"));
    Outcome r = cli({"report", data, "--out", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text = pdfText(dir.path("cert.pdf"));
    EXPECT_NE(text.find("Certificate of Record"), std::string::npos) << text;
    EXPECT_NE(text.find("Logger identifier COLD4"), std::string::npos) << text;
    EXPECT_NE(text.find("Logger clock's zone "), std::string::npos) << text;
    EXPECT_NE(text.find("Alarm limits Temperature: high 100.0 °C, low 0.0 °C"), std::string::npos)
        << text;
    EXPECT_NE(text.find("FAIL: 1 event, 1 min above 100.0 °C, first at 2026-12-14 10:02:00 (#3)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1 of 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("INDEX"), std::string::npos) << "no listing unless asked";
    EXPECT_EQ(dir.read("cert.pdf").find("pdfaid:part"), std::string::npos);

    // In the UTC view the times say so.
    r = cli({"report", data, "--out", pdf, "--zone", "UTC"});
    ASSERT_EQ(r.code, 0) << r.err;
    text = pdfText(dir.path("cert.pdf"));
    EXPECT_NE(text.find("First sample 2026-12-14 10:00:00 (UTC)"), std::string::npos) << text;

    r = cli({"report", data, "--out", pdf, "--pdfa", "--range", "2-3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(dir.read("cert.pdf").find("pdfaid:part=\"1\""), std::string::npos);
    text = pdfText(dir.path("cert.pdf"));
    EXPECT_NE(text.find("2 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find(" 3 2026-12-14 10:02:00 123.7 -4.2 45.4"), std::string::npos) << text;

    for (const QStringList& refused :
         {QStringList{"report", data, "--out", pdf, "--zone", "Europe/Nowhere"},
          QStringList{"report", data, "--pdfa"},
          QStringList{"report", data, "--out", QString::fromStdString(dir.path("r.txt")),
                      "--pdfa"}}) {
        r = cli(refused);
        EXPECT_EQ(r.code, 1) << refused.join(' ').toStdString();
        EXPECT_NE(r.err, "") << refused.join(' ').toStdString();
    }
}

TEST_F(CliOutput, ExportWritesTheCsv) {
    const std::string csv = dir.path("cold.csv");
    const Outcome r =
        cli({"export", QString::fromStdString(file), "--csv", QString::fromStdString(csv)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("cold.csv"),
              "sample,timestamp,temperature_C,temperature2_C,humidity_pct,flags\r\n"
              "1,2026-12-14T10:00:00,23.5,-4.0,45.2,\r\n"
              "2,2026-12-14T10:01:00,,-4.1,45.3,temperature_C=E03\r\n"
              "3,2026-12-14T10:02:00,123.7,-4.2,45.4,\r\n");
}

TEST_F(CliOutput, OutputFilesAreWrittenSafely) {
    const QString data = QString::fromStdString(file);
    expectWrittenSafely({"report", data, "--out"}, "report.txt", " File: ");
    expectWrittenSafely({"export", data, "--csv"}, "cold.csv", "sample,timestamp,");
}

TEST_F(CliOutput, ReportToAPdfIsWrittenSafely) {
    expectWrittenSafely({"report", QString::fromStdString(file), "--out"}, "report.pdf", "%PDF");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
