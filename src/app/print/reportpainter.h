#pragma once
// Lays the printed report out on pages: the texts as sent to the printer, tabs expanded to
// columns every eight characters of a fixed-pitch font at 12 points, lines broken over pages,
// the page number at the foot of each page. The printer, the summary PDF and yavlo-cli all
// print through it.

#include <QFont>
#include <QString>
#include <functional>
#include <string_view>

#include "core/analysis/report.h"

class QPagedPaintDevice;
class QPainter;

namespace yavlo::app {

// `text` with its tabs replaced by blanks up to the next multiple of eight characters.
QString expandTabs(const QString& text);

class ReportPainter {
public:
    // Paints with `painter`, already active on `device`, from the top of the current page,
    // which is numbered `firstPage`. `pageNumber` is the page number's text with %1 for the
    // number ("%1 of 4"); the number alone without it.
    ReportPainter(QPainter& painter, QPagedPaintDevice& device, int firstPage = 1,
                  QString pageNumber = {});
    ReportPainter(const ReportPainter&) = delete;
    ReportPainter& operator=(const ReportPainter&) = delete;

    // Appends a block of the report (UTF-8; every line ends with a line feed, an empty line is
    // one line high). False when the device refused a new page.
    bool add(std::string_view block);
    // Ends the page in progress with its number. Call once, after the last block.
    void finish();
    // The number of the page in progress.
    int page() const { return page_; }
    // Lines that fit on one page.
    int linesPerPage() const { return linesPerPage_; }

    // The pages `lines` report lines take on `device`.
    static int pagesFor(const QPagedPaintDevice& device, long lines);

    // The report's font for a device: fixed pitch, 12 points in the device's pixels.
    static QFont reportFont(const QPagedPaintDevice& device);

private:
    bool nextLine();
    void drawLine(const QString& line);
    void drawPageNumber();

public:
    // Writes `number` at the foot of the current page, where the report numbers its pages.
    static void drawPageNumber(QPainter& painter, const QPagedPaintDevice& device, int number);
    static void drawPageNumber(QPainter& painter, const QPagedPaintDevice& device,
                               const QString& text);

private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
    QFont font_;
    double lineHeight_ = 1.0, ascent_ = 1.0, charWidth_ = 1.0;
    double width_ = 1.0, height_ = 1.0;
    int linesPerPage_ = 1;
    int line_ = 0; // lines on the current page
    int page_ = 1;
    bool finished_ = false;
    QString pending_; // the part of a block after its last line feed
    QString pageNumber_;
};

// Paints the report on `device` from its current page on, numbering the pages from
// `firstPage` (`pageNumber` as ReportPainter takes it): true when every line was laid out.
// `afterLine(sample)` runs after each report line and may stop the report by returning false.
bool paintReport(QPainter& painter, QPagedPaintDevice& device, const analysis::ReportSource& source,
                 analysis::ReportRange range, const std::function<bool(int sample)>& afterLine = {},
                 int firstPage = 1, const QString& pageNumber = {});

} // namespace yavlo::app
