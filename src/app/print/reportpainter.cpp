/*
 * Lays report text out on a paged device in a fixed-pitch font, one text line per printed line.
 * Blocks come in through add, which keeps any text after the last line feed in pending_ until the
 * next block or finish. nextLine moves to a new page when the current one is full, and numbers the
 * page it leaves first. The page number sits in the two lines reserved at the foot of each page,
 * and pagesFor counts pages with the same arithmetic. paintReport drives one ReportPainter over
 * the blocks that forEachReportBlock yields.
 */
#include "app/print/reportpainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace yavlo::app {

namespace {

constexpr int kTabWidth = 8;
constexpr double kReportPoints = 12.0;

} // namespace

QString expandTabs(const QString& text) {
    if (!text.contains(QLatin1Char('\t'))) return text;
    QString out;
    out.reserve(text.size() + 32);
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // The column is counted from the start of the output, which holds only this line: in
            // "ab\tc" the tab comes at column 2, adds 6 blanks, and "c" lands at column 8.
            out.append(QString(kTabWidth - out.size() % kTabWidth, QLatin1Char(' ')));
        } else {
            out.append(c);
        }
    }
    return out;
}

QFont ReportPainter::reportFont(const QPagedPaintDevice& device) {
    // Pixel sizes: a point size would be resolved at the screen's resolution, not the page's.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    f.setFixedPitch(true);
    const double dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 72.0;
    // At 600 dpi the size is lround(12 * 600 / 72) = 100 pixels; a device that reports no
    // resolution is taken as 72 dpi, giving 12 pixels.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(kReportPoints * dpi / 72.0))));
    return f;
}

ReportPainter::ReportPainter(QPainter& painter, QPagedPaintDevice& device, int firstPage,
                             QString pageNumber)
    : painter_(painter), device_(device), font_(reportFont(device)), page_(firstPage),
      pageNumber_(std::move(pageNumber)) {
    const QFontMetricsF fm(font_, &device);
    lineHeight_ = fm.lineSpacing();
    ascent_ = fm.ascent();
    charWidth_ = fm.horizontalAdvance(QLatin1Char('0'));
    width_ = device.width();
    height_ = device.height();
    // The page number takes the last two lines.
    linesPerPage_ = std::max(1, static_cast<int>(std::floor(height_ / lineHeight_)) - 2);
    painter_.setFont(font_);
    painter_.setPen(Qt::black);
}

bool ReportPainter::nextLine() {
    if (line_ < linesPerPage_) return true;
    drawPageNumber();
    // When the device refuses a new page, line_ stays at the limit, so every later call fails too.
    if (!device_.newPage()) return false;
    ++page_;
    line_ = 0;
    return true;
}

void ReportPainter::drawLine(const QString& line) {
    const QString text = expandTabs(line);
    // The baseline of the next free line; an empty line still takes up its height.
    const double y = line_ * lineHeight_ + ascent_;
    ++line_;
    if (text.isEmpty()) return;
    // A fixed-pitch font makes the width the character count times the width of '0'.
    const double natural = text.size() * charWidth_;
    if (natural <= width_) {
        painter_.drawText(QPointF(0.0, y), text);
        return;
    }
    // A line wider than the page (a long identifier in the header) is narrowed to fit rather
    // than cut off.
    painter_.save();
    painter_.translate(0.0, y);
    painter_.scale(width_ / natural, 1.0);
    painter_.drawText(QPointF(0.0, 0.0), text);
    painter_.restore();
}

bool ReportPainter::add(std::string_view block) {
    pending_ += QString::fromUtf8(block.data(), static_cast<qsizetype>(block.size()));
    qsizetype start = 0;
    while (true) {
        const qsizetype lf = pending_.indexOf(QLatin1Char('\n'), start);
        if (lf < 0) break;
        if (!nextLine()) return false;
        drawLine(pending_.mid(start, lf - start));
        start = lf + 1;
    }
    // Only the unfinished tail stays for the next block.
    pending_.remove(0, start);
    return true;
}

void ReportPainter::drawPageNumber() {
    drawPageNumber(painter_, device_,
                   pageNumber_.isEmpty() ? QString::number(page_) : pageNumber_.arg(page_));
}

int ReportPainter::pagesFor(const QPagedPaintDevice& device, long lines) {
    const QFontMetricsF fm(reportFont(device), &device);
    const long perPage =
        std::max(1, static_cast<int>(std::floor(device.height() / fm.lineSpacing())) - 2);
    // Rounded up, with at least one page: 120 lines at 53 per page is (120 + 52) / 53 = 3 pages,
    // and 0 lines is 1 page.
    return static_cast<int>(std::max(1L, (lines + perPage - 1) / perPage));
}

void ReportPainter::drawPageNumber(QPainter& painter, const QPagedPaintDevice& device, int number) {
    drawPageNumber(painter, device, QString::number(number));
}

void ReportPainter::drawPageNumber(QPainter& painter, const QPagedPaintDevice& device,
                                   const QString& text) {
    painter.save();
    const QFont font = reportFont(device);
    const QFontMetricsF fm(font, &device);
    const int lines =
        std::max(1, static_cast<int>(std::floor(device.height() / fm.lineSpacing())) - 2);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Centred, or at the left edge when the text is wider than the page; the baseline is on the
    // second reserved line, just below the report's last line.
    painter.drawText(QPointF(std::max(0.0, (device.width() - fm.horizontalAdvance(text)) / 2.0),
                             (lines + 1) * fm.lineSpacing() + fm.ascent()),
                     text);
    painter.restore();
}

void ReportPainter::finish() {
    if (finished_) return;
    finished_ = true;
    // Trailing text without a line feed is drawn as a last line; finished_ keeps a second call
    // from numbering the page again.
    if (!pending_.isEmpty() && nextLine()) drawLine(pending_);
    pending_.clear();
    drawPageNumber();
}

bool paintReport(QPainter& painter, QPagedPaintDevice& device, const analysis::ReportSource& source,
                 analysis::ReportRange range, const std::function<bool(int sample)>& afterLine,
                 int firstPage, const QString& pageNumber) {
    ReportPainter report(painter, device, firstPage, pageNumber);
    const bool done =
        analysis::forEachReportBlock(source, range, [&](const std::string& block, int sample) {
            if (!report.add(block)) return false;
            // Sample 0 skips afterLine, and with no afterLine the report always goes on.
            return sample == 0 || !afterLine || afterLine(sample);
        });
    // Runs even after a stop, so the last page still gets its number.
    report.finish();
    return done;
}

} // namespace yavlo::app
