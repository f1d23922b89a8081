/*
 * Prints the record report and whole windows, and offers a PDF file when no printer is available.
 * Each print path reads the clock once, gets a printer from `setup()`, sets margins and a document
 * name, shows a preview whose paint callback is the same one used for the job, and then paints
 * under a modal scope and reports the result. `setup()` uses an injected `PrintSetup` when one is
 * set; otherwise it creates a `QtPrintSetup` on first use. `offerPdf` needs a file dialog
 * provider, and without one it only reports that there is no printer.
 */
#include "app/print/printing.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/filedialogs.h"
#include "app/print/reportpainter.h"
#include "app/qtui.h"
#include "app/replacingdevice.h"
#include "core/clock.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// This caps both the prompt's input length and the answer handed to the range parser.
constexpr int kRangeAnswerMax = 20; // characters of the range prompt's answer
// The status count is shown every so many lines while the report is printed.
constexpr int kProgressEvery = 250;

// With full page off, the painter's origin lies inside the 15 mm margins on every side.
void setMargins(QPrinter& printer, QPageLayout::Orientation orientation) {
    printer.setPageOrientation(orientation);
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// The preview's buttons: the main window's print caption and the cancel word, or the built-in
// words when the language file lacks them.
// The printer's name in the status line; a printer to a file is named by its file.
QString printerText(const QPrinter& printer) {
    // A printer that writes to a file has no printer name, so its output file name is shown.
    return printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
}

PrintSetup::Captions previewCaptions(const Session& s, const QtUi& ui, const QString& title) {
    // Each built-in word is replaced only when the language file has its caption.
    PrintSetup::Captions c{title, QStringLiteral("Print"), QStringLiteral("Cancel")};
    if (const std::string* print = config::findCaption(s.texts.mainWindow, "Menu8"))
        c.print = ui.text(*print);
    if (!s.texts.cmdCancel.empty()) c.cancel = ui.text(s.texts.cmdCancel);
    return c;
}

} // namespace

// Tries the default printer first, then the first available one. This implementation only clears
// `reason`, so the callers go on to offer a PDF. A non-empty reason from another `PrintSetup`
// makes them report an error instead.
std::unique_ptr<QPrinter> QtPrintSetup::currentPrinter(QString& reason) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty()) info = all.front();
    }
    if (info.isNull()) {
        reason.clear(); // the caller names the missing printer
        return nullptr;
    }
    // High resolution mode paints at the printer's full resolution rather than screen resolution.
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

// Returns true only when both the preview and the print dialog that follows are accepted.
// Cancelling either one prints nothing.
bool QtPrintSetup::preview(QWidget* parent, QPrinter& printer, const Captions& captions,
                           const std::function<void(QPrinter&)>& paint) {
    QDialog dialog(parent);
    dialog.setWindowTitle(captions.title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPrintPreviewWidget(&printer, &dialog);
    view->setAccessibleName(captions.title);
    // The preview widget asks for pages whenever it needs them, so `paint` may run several times;
    // the reference stays valid because the dialog ends inside this call.
    QObject::connect(view, &QPrintPreviewWidget::paintRequested, &dialog,
                     [&paint](QPrinter* p) { paint(*p); });
    // The page is scaled to the preview's width.
    view->fitToWidth();
    layout->addWidget(view, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* print = buttons->addButton(captions.print, QDialogButtonBox::AcceptRole);
    buttons->addButton(captions.cancel, QDialogButtonBox::RejectRole);
    print->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Fixed initial size, taller than wide to suit a portrait page.
    dialog.resize(720, 860);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The printer, copies and pages are the user's to choose before the job goes out.
    QPrintDialog choose(&printer, parent);
    choose.setWindowTitle(captions.print);
    return choose.exec() == QDialog::Accepted;
}

Printing::Printing(Session& session, QtUi& ui) : s_(session), ui_(ui) {}

Printing::~Printing() = default;

// An injected setup always wins. The Qt setup is created once and kept for later calls.
PrintSetup& Printing::setup() {
    if (setup_) return *setup_;
    if (!system_) system_ = std::make_unique<QtPrintSetup>();
    return *system_;
}

// The caption for `key` from the main window's texts, else the built-in UTF-8 text.
QString Printing::word(const char* key, const char* fallback) const {
    if (const std::string* v = config::findCaption(s_.texts.mainWindow, key)) return ui_.text(*v);
    return QString::fromUtf8(fallback);
}

bool Printing::offerPdf(QWidget* parent, const QString& what, QPageLayout::Orientation orientation,
                        const PagePainter& paint) {
    const QString failed = ui_.text(s_.warn(Warn::PrintingError));
    // Without a dialog provider no path can be asked for, so only the no-printer message is shown.
    FileDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
    if (!dialogs) {
        ui_.messageBox(failed, ui_.text(s_.warn(Warn::NoPrinter)));
        return false;
    }
    // The user is asked first; refusing ends without a file.
    if (!ui_.confirmBox(failed, word("PrintNoPrinter",
                                     "No printer is installed. Save it as a PDF file instead?")))
        return false;
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // The default data file name for now, with its last suffix swapped: "name.ext" becomes
    // "name.pdf".
    const QString name =
        QFileInfo(QString::fromStdString(record::defaultFileName(s_.now()))).completeBaseName() +
        ".pdf";
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs->saveFile(parent, what, folder, name, "PDF document (*.pdf)");
    }
    if (path.isEmpty()) return false;
    // The check is case-insensitive: "Report.PDF" is kept as it is, and "report" becomes
    // "report.pdf".
    if (QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) != 0) path += ".pdf";
    // The file dialog does not confirm overwrites, so the question is asked here on the final
    // path.
    if (QFileInfo::exists(path)) {
        const QString question = ui_.text(s_.warn(Warn::TheFile)) + " " + path + " " +
                                 ui_.text(s_.warn(Warn::AlreadyExists));
        if (!ui_.confirmBox(ui_.text(s_.warn(Warn::ProgramTitle)), question)) return false;
    }
    ReplacingDevice out(path);
    bool ok = false;
    if (out.isOpen()) {
        QPdfWriter pdf(&out);
        // 600 dpi with the same 15 mm margins that `setMargins` gives a printer, so the page
        // matches the printed one.
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setTitle(what);
        pdf.setCreator(QStringLiteral("Yavlo"));
        QPainter painter;
        if (painter.begin(&pdf)) {
            ok = paint(pdf, painter);
            // The painter is ended even when painting failed, so the writer finishes. Both results
            // must be true for `ok` to be true.
            ok = painter.end() && ok;
        }
    }
    // Commit runs only after painting succeeded. The device's error text, when there is one, goes
    // on a second line under the path.
    if (!ok || !out.commit()) {
        const QString why = out.errorText();
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                       why.isEmpty() ? path : path + "\n" + why);
        return false;
    }
    // The message is encoded back through the codec because the user message line takes encoded
    // text.
    s_.ui.sendUserMessage(
        ui_.codec().encode(word("PrintSavedPdf", "%1 saved as %2.").arg(what, path)));
    return true;
}

void Printing::printReport(QWidget* parent) {
    const QString title = ui_.text(s_.msg(Msg::PrintReport));
    // The whole record is proposed, so Enter prints it.
    const int n = s_.record.sampleCount();
    const std::optional<QString> answer =
        ui_.promptBox(title, ui_.text(s_.msg(Msg::ReportRangePrompt)), kRangeAnswerMax,
                      n > 0 ? QStringLiteral("1-%1").arg(n) : QString());
    if (!answer) return;
    const std::optional<analysis::ReportRange> range =
        analysis::readReportRange(answer->left(kRangeAnswerMax).toStdString());
    if (!range) return; // an unusable answer prints nothing and says nothing

    const QString failed = ui_.text(s_.warn(Warn::PrintingError));
    // Read once: the preview and the print show the same header.
    const uint32_t now = s_.now();
    const analysis::ReportSource source{s_.record, s_.dateFormat(), now};
    QString reason;
    // No printer and no reason: the report goes to a portrait PDF instead.
    std::unique_ptr<QPrinter> printer = setup().currentPrinter(reason);
    if (!printer) {
        if (!reason.isEmpty()) {
            ui_.messageBox(failed, reason);
            return;
        }
        offerPdf(parent, title, QPageLayout::Portrait,
                 [&](QPagedPaintDevice& device, QPainter& painter) {
                     return paintReport(painter, device, source, *range);
                 });
        return;
    }
    setMargins(*printer, QPageLayout::Portrait);
    printer->setDocName(title);
    {
        QtUi::ModalScope modal(ui_);
        // The preview paints without a progress callback. A cancel in the preview or the print
        // dialog returns without a message.
        if (!setup().preview(
                parent, *printer,
                previewCaptions(s_, ui_, word("PrintPreviewOf", "Print preview: %1").arg(title)),
                [&](QPrinter& p) {
                    QPainter painter(&p);
                    paintReport(painter, p, source, *range);
                }))
            return;
    }

    QtUi::ModalScope modal(ui_); // no tick or serial callback while the job is built
    QPainter painter;
    if (!painter.begin(printer.get())) {
        ui_.messageBox(failed, ui_.text(s_.warn(Warn::PrintJobFailed)));
        return;
    }
    // This local `word` hides the member function, which is why the success message below calls
    // `this->word`.
    const std::string& word = s_.msg(Msg::PrintReport);
    std::string status;
    // Runs once per sample. The status line shows every sample, and `progress_` runs on samples
    // 250, 500 and so on. Returning false once the printer reports an error stops the painting.
    const bool done = paintReport(painter, *printer, source, *range, [&](int sample) {
        status = word + " #" + std::to_string(sample);
        s_.ui.sendUserMessage(status);
        if (progress_ && sample % kProgressEvery == 0) progress_();
        return printer->printerState() != QPrinter::Error;
    });
    // The painter is ended even after a failed paint, so the job is closed.
    const bool ended = painter.end();
    // One last progress call after the job, whatever its outcome.
    if (progress_) progress_();
    // A stopped paint, a failed end or a printer error state all give the same job-failed message.
    if (!done || !ended || printer->printerState() == QPrinter::Error) {
        ui_.messageBox(failed, ui_.text(s_.warn(Warn::PrintJobFailed)));
        return;
    }
    ui_.messageBox(title, ui_.text(s_.msg(Msg::ReportPrinted)));
    s_.ui.sendUserMessage(ui_.codec().encode(
        this->word("PrintSent", "%1 sent to the printer %2.").arg(title, printerText(*printer))));
}

bool Printing::printWindow(QWidget& window, WindowFit fit, QWidget* parent, const QString& what) {
    const QString failed = ui_.text(s_.warn(Warn::PrintingError));
    const QString notPrinted = ui_.text(s_.warn(Warn::WindowNotPrinted));
    // An empty `what` falls back to the window's title, for both the PDF and the print job.
    const QString name = what.isEmpty() ? window.windowTitle() : what;
    const uint32_t now = s_.now();
    // The stamp is built once, so the preview, the printout or the PDF all show the same time.
    const QString stamp =
        QString::fromStdString(dateStr(now, s_.dateFormat()) + " " + timeText(now));
    // The window on the page in the page's own orientation, the date and time right under it at
    // its right edge.
    auto paint = [&](QPagedPaintDevice& p, QPainter& painter) {
        const QRectF page(QPointF(0, 0), QSizeF(p.width(), p.height()));
        QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // 9 points in device pixels: at 600 dpi, 9 × 600 / 72 = 75 pixels, and never less than 1.
        small.setPixelSize(
            std::max(1, static_cast<int>(std::lround(9.0 * p.logicalDpiY() / 72.0))));
        // One and a half line heights are kept free under the window for the stamp.
        const double footer = QFontMetricsF(small, &p).height() * 1.5;
        const QSizeF area(page.width(), page.height() - footer);
        // Screen pixels are taken as 1/96 inch: the window's own size on paper.
        const double ownScale = p.logicalDpiX() / 96.0;
        const double fitScale =
            std::min(area.width() / window.width(), area.height() / window.height());
        // `Page` always fills the area. Otherwise the window keeps its own size unless that is too
        // big: with an area 6000 wide, a window 1000 wide, and `ownScale` 6.25 at 600 dpi, the fit
        // of 6 wins.
        const double scale = fit == WindowFit::Page ? fitScale : std::min(ownScale, fitScale);
        // Recorded as a picture first: drawn straight onto a printer, Qt would turn the window
        // into one huge bitmap; a picture keeps text as text and the chart as lines.
        QPicture picture;
        {
            QPainter recorder(&picture);
            window.render(&recorder, QPoint(), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        // A picture is played back scaled from its own resolution to the printer's.
        const double played = static_cast<double>(p.logicalDpiX()) / picture.logicalDpiX();
        painter.save();
        // Dividing by `played` cancels the picture's own playback scaling, so only `scale` is
        // applied.
        painter.scale(scale / played, scale / played);
        painter.drawPicture(QPointF(0, 0), picture);
        painter.restore();
        const QSizeF shown(window.width() * scale, window.height() * scale);
        painter.setFont(small);
        painter.setPen(Qt::black);
        // The stamp is placed under the drawn window and aligned to its right edge, not the
        // page's.
        painter.drawText(QRectF(0, shown.height(), shown.width(), footer),
                         Qt::AlignRight | Qt::AlignVCenter, stamp);
        // A painter that has lost its device reports failure to the caller.
        return painter.isActive();
    };
    QString reason;
    std::unique_ptr<QPrinter> printer = setup().currentPrinter(reason);
    if (!printer) {
        // A non-empty reason gives the window-not-printed message rather than a PDF offer.
        if (!reason.isEmpty()) {
            ui_.messageBox(failed, notPrinted);
            return false;
        }
        // Windows go to a landscape PDF, like their printed page.
        return offerPdf(parent, name, QPageLayout::Landscape, paint);
    }
    setMargins(*printer, QPageLayout::Landscape);
    printer->setDocName(name);
    {
        QtUi::ModalScope modal(ui_);
        if (!setup().preview(
                parent, *printer,
                previewCaptions(s_, ui_, word("PrintPreviewOf", "Print preview: %1").arg(name)),
                [&](QPrinter& p) {
                    QPainter painter(&p);
                    paint(p, painter);
                }))
            return false;
    }
    QtUi::ModalScope modal(ui_);
    QPainter painter;
    // `paint` is skipped if `begin` failed, and `end` is called only on an active painter; `ok`
    // keeps the first failure.
    bool ok = painter.begin(printer.get());
    if (ok) ok = paint(*printer, painter);
    if (painter.isActive()) ok = painter.end() && ok;
    // A printer in its error state counts as a failure even when painting returned true.
    if (!ok || printer->printerState() == QPrinter::Error) {
        ui_.messageBox(failed, notPrinted);
        return false;
    }
    s_.ui.sendUserMessage(ui_.codec().encode(
        word("PrintSent", "%1 sent to the printer %2.").arg(name, printerText(*printer))));
    return true;
}

} // namespace yavlo::app
