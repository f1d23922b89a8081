#pragma once
// Printing from the windows on the system's printers: the report of the record (the range prompt,
// a preview, the report through the report page layout with the status count, the completion
// message) and printouts of whole windows (landscape, with the date and time). The printer and
// the preview are behind a small seam, so that tests print to a PDF without dialogs.

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/print/reportpainter.h"
#include "core/analysis/report.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class FileDialogs;
class QtUi;

class PrintSetup {
public:
    virtual ~PrintSetup() = default;
    // The system's current printer; null, with the reason, when there is none.
    virtual std::unique_ptr<QPrinter> currentPrinter(QString& reason) = 0;
    // Shows the pages `paint` draws for `printer`; true when the user chose to print (perhaps on
    // another printer, chosen on the way).
    struct Captions {
        QString title, print, cancel;
    };
    virtual bool preview(QWidget* parent, QPrinter& printer, const Captions& captions,
                         const std::function<void(QPrinter&)>& paint) = 0;
};

// The system's printers, Qt's print preview and print dialog.
class QtPrintSetup final : public PrintSetup {
public:
    std::unique_ptr<QPrinter> currentPrinter(QString& reason) override;
    bool preview(QWidget* parent, QPrinter& printer, const Captions& captions,
                 const std::function<void(QPrinter&)>& paint) override;
};

// How a window printout fills the page.
enum class WindowFit {
    OwnSize, // the window at its size on the screen (smaller when the page is too small)
    Page,    // scaled to the page
};

class Printing {
public:
    Printing(Session& session, QtUi& ui);
    ~Printing();

    // Replaces the system's printers and preview (tests).
    void setSetup(PrintSetup* setup) { setup_ = setup; }
    // Runs while the report is printed, so the window can show the status count.
    void setProgress(std::function<void()> show) { progress_ = std::move(show); }
    // The file dialogs that ask where a PDF goes when there is no printer.
    void setFileDialogs(std::function<FileDialogs*()> dialogs) { dialogs_ = std::move(dialogs); }

    // The report of the record, from the data table's print button.
    void printReport(QWidget* parent);
    // A printout of `window`, named `what` in the preview and the status line (the window's
    // title when empty); false (after telling the user) when it failed or was cancelled.
    bool printWindow(QWidget& window, WindowFit fit, QWidget* parent, const QString& what = {});

private:
    PrintSetup& setup();
    QString word(const char* key, const char* fallback) const;
    // With no printer: says so and offers a PDF file instead. Draws the pages with `paint` into
    // the file the user chose; false when declined, cancelled or not written (then said).
    using PagePainter = std::function<bool(QPagedPaintDevice&, QPainter&)>;
    bool offerPdf(QWidget* parent, const QString& what, QPageLayout::Orientation orientation,
                  const PagePainter& paint);

    Session& s_;
    QtUi& ui_;
    std::unique_ptr<QtPrintSetup> system_;
    PrintSetup* setup_ = nullptr;
    std::function<void()> progress_;
    std::function<FileDialogs*()> dialogs_;
};

} // namespace yavlo::app
