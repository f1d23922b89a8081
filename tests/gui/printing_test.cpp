// Printing from the desktop program onto a PDF printer, checked with pdftotext: the report with
// its range prompt, status count and completion message, the refusals, printer failures, the
// chart window's and the statistics window's printouts, the Print buttons of the data-table and
// statistics windows, the summary PDF and the CSV export.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <optional>

#include "app/chart/chartwidget.h"
#include "app/print/printing.h"
#include "app/windows/statisticswindow.h"
#include "app/windows/tablewindow.h"
#include "appfixture.h"
#include "core/analysis/csv.h"
#include "signing/files.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

// PDF "printers" instead of the system's, and a preview that is answered by the test (and drawn
// into a PDF of its own, to see what it showed).
class PdfPrinters final : public PrintSetup {
public:
    QString output, previewOutput;
    bool installed = true;
    bool approve = true;
    int asked = 0, previews = 0;
    Captions captions;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;

    std::unique_ptr<QPrinter> currentPrinter(QString&) override {
        ++asked;
        if (!installed) return nullptr;
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(output);
        return p;
    }
    bool preview(QWidget*, QPrinter& printer, const Captions& c,
                 const std::function<void(QPrinter&)>& paint) override {
        ++previews;
        captions = c;
        orientation = printer.pageLayout().orientation();
        if (!previewOutput.isEmpty()) {
            QPrinter shown(QPrinter::HighResolution);
            shown.setOutputFormat(QPrinter::PdfFormat);
            shown.setOutputFileName(previewOutput);
            shown.setPageLayout(printer.pageLayout());
            paint(shown);
        }
        return approve;
    }
};

// The text of a PDF, line by line as laid out, runs of blanks made one (column widths are
// checked where the report's layout is).
std::string pdfText(const std::string& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    p.waitForFinished(60000);
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression blanks("[ ]+");
    // Ligatures the font draws ("fi") are read back as words.
    return text.replace(blanks, " ")
        .replace(QChar(0xFB01), "fi")
        .replace(QChar(0xFB02), "fl")
        .toStdString();
}

std::string pdfInfo(const std::string& path) {
    QProcess p;
    p.start("pdfinfo", {QString::fromStdString(path)});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PrintingTest : public AppFixture {
protected:
    PtyPair pty;
    PdfPrinters printers;
    std::optional<QString> answer;
    QString promptStart; // what the range prompt started with
    int prompts = 0;
    std::string record;

    void SetUp() override {
        AppFixture::SetUp();
        settings();
        ASSERT_TRUE(pty.ok());
        startOn(pty);
        printers.output = QString::fromStdString(docs.path("printed.pdf"));
        win().printing().setSetup(&printers);
        app->ui().promptHook = [this](const QString& title, const QString& text,
                                      const QString& initial) {
            ++prompts;
            promptStart = initial;
            EXPECT_EQ(title, msg(Msg::PrintReport));
            EXPECT_EQ(text, msg(Msg::ReportRangePrompt));
            return answer;
        };
        // Eight samples of temperature, second temperature and humidity; the sixth
        // temperature is an error code.
        auto rows = ramp(8, 20.0, 0.5, 3);
        rows[5][0] = 10003.0;
        record = docs.write("cold-room-4.txt", dataFile(10, 'C', rows));
        ASSERT_TRUE(win().openDataFile(QString::fromStdString(record)));
        popups.clear();
    }
    bool printed() const { return std::filesystem::exists(printers.output.toStdString()); }
};

TEST_F(PrintingTest, TheReportPrintsTheRangeAskedForAndSaysWhenItIsDone) {
    answer = "5-10";
    printers.previewOutput = QString::fromStdString(docs.path("preview.pdf"));
    win().printing().printReport(&win());
    ASSERT_TRUE(printed());
    const std::string text = pdfText(printers.output.toStdString());
    EXPECT_TRUE(has(text, "File: " + record.substr(0, 32 - 15) + ".../cold-room-4.txt;")) << text;
    EXPECT_TRUE(has(text, "Sample Rate=00:01:00 Unit=C 24 Records")) << text;
    EXPECT_TRUE(has(text, "INDEX DATE TIME Air Ext. RH%")) << text;
    EXPECT_TRUE(has(text, " 5 2026-12-14 10:04:00 22.0 32.0 42.0")) << text;
    EXPECT_TRUE(has(text, " 6 2026-12-14 10:05:00 E03 32.5 42.5")) << text;
    EXPECT_TRUE(has(text, " 8 2026-12-14 10:07:00 23.5 33.5 43.5")) << text;
    EXPECT_FALSE(has(text, "10:03:00")) << "sample 4 is not asked for";
    // The preview showed the same report.
    EXPECT_EQ(pdfText(printers.previewOutput.toStdString()), text);
    EXPECT_EQ(printers.orientation, QPageLayout::Portrait);
    EXPECT_EQ(printers.captions.print, "Print");
    EXPECT_EQ(printers.captions.title, "Print preview: " + msg(Msg::PrintReport));
    // The prompt offered the whole record.
    EXPECT_EQ(promptStart, "1-8");
    // The completion message, and the status line says where the report went.
    EXPECT_EQ(win().statusText(),
              msg(Msg::PrintReport) + " sent to the printer " + printers.output + ".");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, msg(Msg::PrintReport));
    EXPECT_EQ(popups[0].text, msg(Msg::ReportPrinted));
}

TEST_F(PrintingTest, AfterADownloadTheHeaderNamesTheLogger) {
    // The record on screen as a download from logger COLDROOM4 leaves it.
    s().record.source.kind = record::RecordSource::Kind::Download;
    s().record.id = "COLDROOM4";
    answer = "1";
    win().printing().printReport(&win());
    const std::string text = pdfText(printers.output.toStdString());
    EXPECT_TRUE(has(text, "ID=COLDROOM4")) << text;
    EXPECT_FALSE(has(text, "File:"));
    EXPECT_TRUE(has(text, " 1 2026-12-14 10:00:00")) << text;
    EXPECT_FALSE(has(text, "10:01:00"));
}

TEST_F(PrintingTest, UnusableAnswersPrintNothingAndSayNothing) {
    for (const std::optional<QString>& a :
         {std::optional<QString>("0"), std::optional<QString>(""), std::optional<QString>("abc"),
          std::optional<QString>()}) {
        answer = a;
        win().printing().printReport(&win());
    }
    EXPECT_EQ(prompts, 4);
    EXPECT_EQ(printers.asked, 0);
    EXPECT_TRUE(popups.empty());
    EXPECT_FALSE(printed());
}

TEST_F(PrintingTest, AnAnswerEndingInADashPrintsTheHeaderAndHeadingsOnly) {
    answer = "5-";
    win().printing().printReport(&win());
    const std::string text = pdfText(printers.output.toStdString());
    EXPECT_TRUE(has(text, "INDEX")) << text;
    EXPECT_FALSE(has(text, "2026-12-14")) << text;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, msg(Msg::ReportPrinted));
}

TEST_F(PrintingTest, NoPrinterOrAFailingOneIsReportedAndNothingIsClaimed) {
    const QString offer = "No printer is installed. Save it as a PDF file instead?";
    answer = "1-8";
    printers.installed = false;
    answers = {false};
    win().printing().printReport(&win());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::PrintingError));
    EXPECT_EQ(popups[0].text, offer);
    EXPECT_EQ(printers.previews, 0);
    EXPECT_TRUE(dialogs.calls.empty()) << "declined: no file asked for";

    // Accepted: the report goes into the PDF chosen.
    popups.clear();
    const std::string pdf = docs.path("report-instead");
    dialogs.answers = {QString::fromStdString(pdf)};
    answer = "7-8";
    win().printing().printReport(&win());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, offer);
    const std::string text = pdfText(pdf + ".pdf");
    EXPECT_TRUE(has(text, " 7 2026-12-14 10:06:00 23.0 33.0 43.0")) << text;
    EXPECT_FALSE(has(text, "10:05:00")) << text;
    EXPECT_EQ(win().statusText(),
              msg(Msg::PrintReport) + " saved as " + QString::fromStdString(pdf) + ".pdf.");

    popups.clear();
    printers.installed = true;
    printers.output = QString::fromStdString(docs.path("no/such/folder/printed.pdf"));
    win().printing().printReport(&win());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::PrintingError));
    EXPECT_EQ(popups[0].text, warn(Warn::PrintJobFailed));
}

TEST_F(PrintingTest, ACancelledPreviewPrintsNothing) {
    answer = "1-8";
    printers.approve = false;
    win().printing().printReport(&win());
    EXPECT_EQ(printers.previews, 1);
    EXPECT_FALSE(printed());
    EXPECT_TRUE(popups.empty());
}

TEST_F(PrintingTest, PrintAndCtrlPPrintTheChartWindowLandscapeWithTheChartAsText) {
    EXPECT_TRUE(win().commandButton(8)->isEnabled());
    EXPECT_TRUE(win().printAction()->isEnabled());
    EXPECT_EQ(win().printAction()->shortcut(), QKeySequence(QKeySequence::Print));
    win().resize(1100, 700);
    win().printAction()->trigger();
    ASSERT_TRUE(printed());
    EXPECT_EQ(printers.orientation, QPageLayout::Landscape);
    EXPECT_EQ(printers.captions.title, "Print preview: Recorded Data");
    EXPECT_EQ(win().statusText(), "Recorded Data sent to the printer " + printers.output + ".");
    EXPECT_TRUE(has(pdfInfo(printers.output.toStdString()), "842 x 595")) << "A4 landscape";
    const std::string text = pdfText(printers.output.toStdString());
    // Drawn as vectors, the chart's words and the window's captions are text in the PDF.
    EXPECT_TRUE(has(text, "Recorded Data")) << text;
    EXPECT_TRUE(has(text, "Temperature (°C)")) << text;
    EXPECT_TRUE(has(text, "Open File")) << text;
    EXPECT_TRUE(popups.empty());
}

TEST_F(PrintingTest, AWindowThatCannotBePrintedIsReported) {
    printers.installed = false;
    answers = {false};
    EXPECT_FALSE(win().printing().printWindow(win(), WindowFit::Page, &win()));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::PrintingError));
    EXPECT_EQ(popups[0].text, "No printer is installed. Save it as a PDF file instead?");
    // Not written: said as such.
    popups.clear();
    dialogs.answers = {QString::fromStdString(docs.path("no/such/folder/window.pdf"))};
    EXPECT_FALSE(win().printing().printWindow(win(), WindowFit::Page, &win()));
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, warn(Warn::CannotCreateFile));
}

// With the system's own printers, under a test machine's lack of any: the program says that no
// printer is installed and writes the chart window's printout into the PDF the user names, in
// landscape, with the window's words as text.
TEST_F(PrintingTest, WithoutAnyPrinterTheChartWindowGoesToAPdf) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has printers";
    win().printing().setSetup(nullptr);
    const std::string pdf = docs.path("chart-window.pdf");
    dialogs.answers = {QString::fromStdString(pdf)};
    win().resize(1100, 700);
    win().printAction()->trigger();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "No printer is installed. Save it as a PDF file instead?");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Recorded Data");
    EXPECT_TRUE(has(pdfInfo(pdf), "842 x 595")) << "A4 landscape";
    const std::string text = pdfText(pdf);
    EXPECT_TRUE(has(text, "Temperature (°C)")) << text;
    EXPECT_TRUE(has(text, "Open File")) << text;
    EXPECT_EQ(win().statusText(), "Recorded Data saved as " + QString::fromStdString(pdf) + ".");
}

TEST_F(PrintingTest, TheDataTablesPrintButtonPrintsTheReport) {
    QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
    QPushButton* print = win().tableWindow()->printButton();
    ASSERT_TRUE(print->isEnabled());
    answer = "7-8";
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(prompts, 1);
    ASSERT_TRUE(printed());
    const std::string text = pdfText(printers.output.toStdString());
    EXPECT_TRUE(has(text, "INDEX DATE TIME Air Ext. RH%")) << text;
    EXPECT_TRUE(has(text, " 7 2026-12-14 10:06:00 23.0 33.0 43.0")) << text;
    EXPECT_FALSE(has(text, "10:05:00")) << text;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, msg(Msg::ReportPrinted));
}

TEST_F(PrintingTest, TheStatisticsPrintButtonPrintsThatWindowScaledToThePage) {
    QTest::mouseClick(win().commandButton(6), Qt::LeftButton);
    StatisticsWindow& stats = *win().statisticsWindow();
    stats.resize(500, 400); // smaller than the page: scaled up to fill it
    QPushButton* print = stats.printButton();
    ASSERT_TRUE(print->isEnabled());

    printers.installed = false;
    answers = {false};
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::PrintingError));
    EXPECT_FALSE(printed());

    popups.clear();
    printers.installed = true;
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(printed());
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(printers.captions.title, "Print preview: " + stats.windowTitle());
    // The window's captions and figures are text on the page, not a bitmap.
    const std::string text = pdfText(printers.output.toStdString());
    EXPECT_TRUE(has(text, "Whole Record")) << text;
    EXPECT_TRUE(has(text, "Between Cursors")) << text;
    EXPECT_TRUE(has(text, "Mean Kinetic Temp.")) << text;
    // Scaled to the page: the caption's glyphs are far larger than at the window's own size.
    QProcess bbox;
    bbox.start("pdftotext", {"-bbox", printers.output, "-"});
    bbox.waitForFinished(60000);
    const QString boxes = QString::fromUtf8(bbox.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Whole<)re");
    const QRegularExpressionMatch m = word.match(boxes);
    ASSERT_TRUE(m.hasMatch()) << boxes.left(2000).toStdString();
    const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
    EXPECT_GT(height, 12.0) << "points; about 9 at the window's own size";
}

TEST_F(PrintingTest, TheSummaryPdfIsACertificateAndListsTheSamplesOnlyWhenAsked) {
    const std::string path = docs.path("summary.pdf");
    dialogs.answers = {QString::fromStdString(path)};
    win().exportReport();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(QString::fromStdString(pdfInfo(path)).contains(QRegularExpression("Pages: +1\n")))
        << pdfInfo(path);
    const std::string first = pdfText(path);
    EXPECT_TRUE(has(first, "Certificate of Record")) << first;
    EXPECT_TRUE(has(QString::fromStdString(first).remove("\n ").toStdString(), record)) << first;
    EXPECT_TRUE(has(first, "Logger identifier TESTLOG")) << first;
    EXPECT_TRUE(has(first, "K113 / K116")) << first; // the models of device type 10
    EXPECT_TRUE(has(first, "00:01:00")) << first;
    EXPECT_TRUE(has(first, "First sample 2026-12-14 10:00:00")) << first;
    EXPECT_TRUE(has(first, "Last sample 2026-12-14 10:07:00")) << first;
    EXPECT_TRUE(has(first, "Recorded Data")) << "the chart, as vectors";
    EXPECT_TRUE(has(first, "activation energy of 83.144 kJ/mol")) << first;
    EXPECT_TRUE(has(first, "Name Date Signature")) << first;
    EXPECT_TRUE(has(first, "1 of 1")) << first;
    EXPECT_FALSE(has(first, "INDEX")) << "no listing unless asked";

    // Asked for, the listing follows on numbered pages.
    win().reportListingAction()->setChecked(true);
    dialogs.answers = {QString::fromStdString(path)};
    win().exportReport();
    const std::string text = pdfText(path);
    ASSERT_NE(text.find('\f'), std::string::npos) << text;
    EXPECT_TRUE(has(text.substr(0, text.find('\f')), "1 of 2")) << text;
    const std::string listing = text.substr(text.find('\f'));
    EXPECT_TRUE(has(listing, "INDEX")) << listing;
    EXPECT_TRUE(has(listing, " 8 2026-12-14 10:07:00 23.5 33.5 43.5")) << listing;
    EXPECT_TRUE(has(listing, "2 of 2")) << listing;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A record of logger COLD-7, its clock kept at +01:00 in Berlin, across the change to summer
// time, signed by a trusted reviewer.
TEST_F(PrintingTest, TheCertificateStatesTheZoneTheClockChangeAndTheFilesSignatures) {
    std::string data = "   #1\r\nDate: 2027-03-28\r\nID= COLD-7\r\nSample_Rate= 01:00:00\r\n"
                       "Total_Records= 6\r\nUnit: C\r\n";
    const double values[6] = {5.0, 5.5, 6.0, 6.5, 7.0, 7.5};
    for (int i = 0; i < 6; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%5d  2027-03-28 %02d:00:00  %5.1f \r\n", i + 1, i,
                      values[i]);
        data += line;
    }
    const std::string file = docs.write("cold-7.txt", data);
    namespace sg = signing;
    const sg::KeyPair pair = sg::makeKeyPair("Dana Reviewer", std::nullopt);
    const sg::OpenedKey key = sg::openSecretKey(pair.secretKey, "");
    ASSERT_TRUE(key.key) << key.error;
    ASSERT_TRUE(
        sg::signFile(file, "reviewed", *key.key, false, std::chrono::system_clock::now()).ok);
    std::string error;
    ASSERT_FALSE(
        sg::trustPublicKey(s().paths.folder + sg::kTrustedKeysFolderName, pair.publicKey, error)
            .empty())
        << error;

    ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
    s().record.timeBasis = {"Europe/Berlin", std::chrono::hours(1), false};
    QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
    TableWindow& table = *win().tableWindow();
    table.conditionSwitch()->setCurrentIndex(table.conditionSwitch()->findData(1)); // either
    table.highSwitch()->setChecked(true);
    table.highField()->setValue(8.0);
    table.lowSwitch()->setChecked(true);
    table.lowField()->setValue(2.0);
    table.errorSwitch()->setChecked(false);
    table.process();
    popups.clear();

    const std::string path = docs.path("cold-7.pdf");
    dialogs.answers = {QString::fromStdString(path)};
    win().exportReport();
    std::string text = pdfText(path);
    EXPECT_TRUE(has(text, "Logger identifier COLD-7")) << text;
    EXPECT_TRUE(has(text, "Logger clock's zone Europe/Berlin, UTC+01:00\n")) << text;
    EXPECT_TRUE(has(text, "First sample 2027-03-28 00:00:00 (logger clock (+01:00))")) << text;
    EXPECT_TRUE(has(text, "the record crosses the change to summer time on 2027-03-28 at 02:00"))
        << text;
    EXPECT_TRUE(has(text, "Alarm limits Temperature: high 8.0 °C, low 2.0 °C")) << text;
    EXPECT_TRUE(has(text, "alarm when a sample is above 8.0 °C or below 2.0 °C")) << text;
    EXPECT_TRUE(has(text, "PASS: no sample outside 2.0\u20138.0 °C")) << text;
    EXPECT_TRUE(has(text, "reviewed by Dana Reviewer at 20")) << text;
    EXPECT_TRUE(has(text, ": valid")) << text;

    // Limits the record breaks, and a file changed after it was signed.
    table.highField()->setValue(6.0);
    table.process();
    docs.write("cold-7.txt", data + "\r\n");
    dialogs.answers = {QString::fromStdString(path)};
    win().exportReport();
    text = pdfText(path);
    EXPECT_TRUE(has(text, "FAIL: 1 event, 4 h above 6.0 °C, first at 2027-03-28 02:00:00 (#3)"))
        << text;
    EXPECT_TRUE(has(text, "THE FILE WAS CHANGED AFTER IT WAS SIGNED")) << text;
}

// For archiving: PDF/A-1b declared in the metadata, every font embedded, nothing transparent
// (the chart's name veils are see-through in a plain PDF).
TEST_F(PrintingTest, ThePdfAOptionWritesPdfA1b) {
    const std::string plain = docs.path("plain.pdf"), archived = docs.path("archived.pdf");
    dialogs.answers = {QString::fromStdString(plain)};
    win().exportReport();
    win().reportPdfAAction()->setChecked(true);
    dialogs.answers = {QString::fromStdString(archived)};
    win().exportReport();
    const std::string a = docs.read("archived.pdf"), p = docs.read("plain.pdf");
    EXPECT_TRUE(has(a, "pdfaid:part=\"1\"")) << "XMP metadata";
    EXPECT_TRUE(has(a, "pdfaid:conformance=\"B\""));
    EXPECT_FALSE(has(p, "pdfaid:part"));
    static const QRegularExpression seeThrough(R"(/(ca|CA) 0\.)");
    EXPECT_TRUE(QString::fromLatin1(p.data(), p.size()).contains(seeThrough));
    EXPECT_FALSE(QString::fromLatin1(a.data(), a.size()).contains(seeThrough));
    QProcess fonts;
    fonts.start("pdffonts", {QString::fromStdString(archived)});
    fonts.waitForFinished(60000);
    const QStringList rows = QString::fromUtf8(fonts.readAllStandardOutput()).split('\n');
    int embedded = 0;
    for (const QString& row : rows.mid(2)) {
        if (row.trimmed().isEmpty()) continue;
        const QStringList cells = row.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(cells.size(), 5) << row.toStdString();
        EXPECT_EQ(cells[cells.size() - 5], "yes") << "embedded: " << row.toStdString();
        ++embedded;
    }
    EXPECT_GT(embedded, 0);
    EXPECT_TRUE(has(pdfText(archived), "Certificate of Record"));
}

// The summary goes through the safe writer: a link planted at the name the report used to take
// for its temporary file is passed by, and a target that is a link keeps being one.
TEST_F(PrintingTest, TheSummaryPdfIsWrittenSafely) {
    namespace fs = std::filesystem;
    const std::string victim = docs.write("victim", "must stay");
    fs::create_symlink(victim, docs.path("summary.pdf.tmp"));
    fs::create_directory(docs.path("real"));
    fs::create_symlink("real/summary.pdf", docs.path("summary.pdf"));
    dialogs.answers = {QString::fromStdString(docs.path("summary.pdf"))};
    win().exportReport();
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(docs.read("victim"), "must stay");
    EXPECT_TRUE(fs::is_symlink(docs.path("summary.pdf")));
    EXPECT_TRUE(has(pdfInfo(docs.path("real/summary.pdf")), "Pages:"));
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.path("real")), fs::directory_iterator()),
              1);
}

TEST_F(PrintingTest, TheSummaryPdfShowsEveryChannelsStatisticsAndTheTablesAlarmCheck) {
    // Twelve samples, the sixth temperature an error code: eleven values count.
    auto rows = ramp(12, 20.0, 0.5, 3);
    rows[5][0] = 10003.0;
    ASSERT_TRUE(win().openDataFile(
        QString::fromStdString(docs.write("twelve.txt", dataFile(10, 'C', rows)))));
    // The data table's settings in force: high 23.0 on the air temperature, errors count.
    QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
    TableWindow& table = *win().tableWindow();
    table.channelList()->setCurrentIndex(0);
    table.highSwitch()->setChecked(true);
    table.highField()->setValue(23.0);
    table.lowSwitch()->setChecked(false);
    table.errorSwitch()->setChecked(true);
    table.process();
    // Changed but not processed: not in force.
    table.highField()->setValue(40.0);
    popups.clear();

    const std::string path = docs.path("summary-alarms.pdf");
    dialogs.answers = {QString::fromStdString(path)};
    win().exportReport();
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string text = pdfText(path);
    const std::string first = text.substr(0, text.find('\f'));
    EXPECT_TRUE(has(first, "Statistics: Whole Record")) << first;
    // Headings too wide for their columns wrap; none is cut short.
    for (const char* heading :
         {"Maximum", "Minimum", "Mean", "Std.", "Deviation", "Samples", "Kinetic", "Temp."})
        EXPECT_TRUE(has(first, heading)) << heading;
    EXPECT_FALSE(has(first, "\u2026")) << first;
    const analysis::BlockStatistics air =
        analysis::recordStatistics(s().record.samples, 0, 10, 'C');
    ASSERT_TRUE(air.meanKinetic);
    // Max, min, mean of the eleven values, then their count and the MKT; humidity has none.
    EXPECT_TRUE(has(first, " 25.50 20.00 22.77 ")) << first;
    EXPECT_TRUE(has(first, " 11 " + QString::number(*air.meanKinetic, 'f', 2).toStdString()))
        << first;
    EXPECT_TRUE(has(first, " 45.50 40.00 42.75 1.73 12 -")) << first;
    // Samples 6 (the error code) to 12 are in alarm: one event; six minutes above the limit.
    EXPECT_TRUE(has(first, "high 23.0 °C\n")) << first;
    EXPECT_TRUE(has(first, "alarm when a sample is above 23.0 °C; a logger error code is an alarm"))
        << first;
    EXPECT_TRUE(has(first, "FAIL: 1 event, 6 min above 23.0 °C, 1 samples with a logger error "))
        << first;
    EXPECT_TRUE(has(first, "first at 2026-12-14 10:05:00 (#6)")) << first;
}

TEST_F(PrintingTest, ExportDataWritesTheCsv) {
    const std::string path = docs.path("cold.csv");
    dialogs.answers = {QString::fromStdString(path)};
    win().exportData();
    EXPECT_EQ(docs.read("cold.csv"), analysis::csvText(s().record.samples, 'C'));
    EXPECT_TRUE(
        has(docs.read("cold.csv"), "6,2026-12-14T10:05:00,,32.5,42.5,temperature_C=E03\r\n"));
    // The extension is added when the name lacks it, and a file that cannot be written is said.
    dialogs.answers = {QString::fromStdString(docs.path("plain"))};
    win().exportData();
    EXPECT_TRUE(std::filesystem::exists(docs.path("plain.csv")));
    dialogs.answers = {QString::fromStdString(docs.path("no/such/x.csv"))};
    win().exportData();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::CannotCreateFile));
}

// The CSV's times as the command line's --zone gives them: the logger's clock as recorded (the
// first choice), UTC, or a zone's local time with its offset; the name proposed is the file's.
TEST_F(PrintingTest, ExportDataOffersTheTimesOfAZone) {
    s().record.timeBasis = {"Europe/Berlin", std::chrono::hours{1}, false};
    struct Case {
        std::optional<QString> choice;
        const char* firstRow; // empty: nothing written
    };
    const Case cases[] = {
        {std::nullopt, "1,2026-12-14T10:00:00,"},
        {"UTC", "1,2026-12-14T09:00:00Z,"},
        {"America/New_York", "1,2026-12-14T04:00:00-05:00,"},
    };
    for (const Case& c : cases) {
        const std::string path = docs.path("zone.csv");
        std::filesystem::remove(path);
        dialogs.answers = {QString::fromStdString(path)};
        if (c.choice) choiceAnswers = {c.choice};
        win().exportData();
        EXPECT_EQ(dialogs.calls.back().defaultName, "cold-room-4.csv");
        ASSERT_FALSE(choicesOffered.empty());
        const QStringList& items = choicesOffered.back().second;
        EXPECT_EQ(items.value(0), warn(Warn::LoggerClockAsRecorded) + " (+01:00)");
        EXPECT_EQ(items.value(1), "UTC");
        EXPECT_TRUE(items.contains("Australia/Lord_Howe"));
        EXPECT_TRUE(has(docs.read("zone.csv"), c.firstRow)) << docs.read("zone.csv");
    }
    // Cancelled: nothing is written.
    std::filesystem::remove(docs.path("zone.csv"));
    dialogs.answers = {QString::fromStdString(docs.path("zone.csv"))};
    choiceAnswers = {std::nullopt};
    win().exportData();
    EXPECT_FALSE(std::filesystem::exists(docs.path("zone.csv")));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
