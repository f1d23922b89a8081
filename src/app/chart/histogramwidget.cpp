/*
 * Draws a histogram's bars, both axes, an optional bold title and a cursor that sits on one
 * interval, onto the widget or any painter. layout() turns an area and a paint device into a
 * Geometry (fonts, plot rectangle, axis ranges and tick steps), and paint() draws only from that
 * Geometry and the widget's state, so the screen, render() and the PNG, SVG and PDF exports share
 * one drawing path. Geometry is never cached: plotRect, mapToWidget and intervalAt recompute it,
 * so they follow the current size and font. Clicks, drags and keys all end in moveCursorTo, and
 * cursorMoved is emitted only when the interval really changes.
 */
#include "app/chart/histogramwidget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/chart/axisscale.h"
#include "app/chart/chartwidget.h"
#include "app/chart/cursorkeys.h"
#include "app/chart/renderexport.h"

namespace yavlo::app {

namespace {

const QColor kBar(0xFF, 0x00, 0x00);
const QColor kBarEdge(0xA0, 0x00, 0x00);
constexpr int kMaxTicks = 40;

} // namespace

// Linear map of the axis range onto the plot's width. Example: x from 10 to 20, plot left 50,
// width 200, v = 15 gives 50 + 0.5 * 200 = 150. It needs max > min, which layout guarantees.
double HistogramWidget::Geometry::toX(double v) const {
    return plot.left() + (v - x.min) / (x.max - x.min) * plot.width();
}

// Counts grow upwards from the plot's bottom. Example: y from 0 to 5, bottom 300, height 100,
// count 2 gives 300 - 40 = 260.
double HistogramWidget::Geometry::toY(double count) const {
    return plot.bottom() - (count - y.min) / (y.max - y.min) * plot.height();
}

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent) {
    // Strong focus lets both tabbing and clicking give the widget the keys that keyPressEvent
    // moves the cursor with.
    setFocusPolicy(Qt::StrongFocus);
    // paint() fills the whole area with the background first, so Qt need not erase the widget
    // before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HistogramWidget::setHistogram(const analysis::Histogram& histogram) {
    histogram_ = histogram;
    const int n = histogram_.intervals;
    if (n <= 0) {
        cursor_ = -1;
    } else if (!cursorPlaced_ || cursor_ < 0) {
        // Only the first n counts are searched. Among equal heights the first one wins, e.g.
        // counts {3, 7, 7, 2} give interval 1.
        const auto* tallest =
            std::max_element(histogram_.counts.begin(), histogram_.counts.begin() + n);
        cursor_ = static_cast<int>(tallest - histogram_.counts.begin());
    } else {
        // The user's interval is kept but held inside the new bars, e.g. cursor 9 with 5 intervals
        // becomes 4.
        cursor_ = std::min(cursor_, n - 1);
    }
    update();
}

void HistogramWidget::setTitle(const QString& title) {
    title_ = title;
    update();
}

int HistogramWidget::cursorInterval() const {
    return cursor_;
}

void HistogramWidget::setCursorInterval(int interval) {
    // Without bars the call is ignored and the cursor stays where setHistogram left it.
    if (histogram_.intervals <= 0) return;
    cursorPlaced_ = true;
    cursor_ = std::clamp(interval, 0, histogram_.intervals - 1);
    update();
}

double HistogramWidget::cursorPosition() const {
    // A cursor of -1 reads 0.0 rather than indexing centres.
    return cursor_ >= 0 ? histogram_.centres[static_cast<std::size_t>(cursor_)] : 0.0;
}

int HistogramWidget::cursorCount() const {
    return cursor_ >= 0 ? histogram_.counts[static_cast<std::size_t>(cursor_)] : 0;
}

QFont HistogramWidget::baseFont() const {
    return pixelSizedFont(*this);
}

HistogramWidget::Geometry HistogramWidget::layout(const QRectF& area,
                                                  const QPaintDevice* device) const {
    Geometry g;
    g.area = area;
    g.font = baseFont();
    g.titleFont = g.font;
    g.titleFont.setBold(true);
    const QFontMetricsF fm(g.font, device);
    const QFontMetricsF tfm(g.titleFont, device);
    const double lh = fm.height();
    // The padding is half a text line, rounded to whole pixels.
    const double pad = std::round(lh * 0.5);
    g.lineHeight = lh;

    // Fixed axes: the histogram's own range, counts from 0 to the largest + 1.
    const bool bars = histogram_.intervals > 0;
    g.x.min = bars ? histogram_.base : 0.0;
    g.x.max = bars ? histogram_.top : 1.0;
    // A zero, inverted or NaN range fails the test and is widened to one unit, which keeps toX
    // from dividing by zero.
    if (!(g.x.max > g.x.min)) g.x.max = g.x.min + 1.0;
    g.y.min = 0.0;
    // One above the largest count keeps the tallest bar below the plot's top edge, e.g. a largest
    // count of 7 gives a y range of 0 to 8.
    g.y.max = bars ? histogram_.largestCount + 1.0 : 1.0;

    // The top margin holds the title (or half a line without one) and the cursor's triangular
    // handle.
    const double top =
        pad * 0.5 + (title_.isEmpty() ? lh * 0.5 : tfm.height() + pad * 0.5) + kHandleHeight;
    const double bottom = kTickLength + 3.0 + lh + pad * 0.5;
    const double plotHeight = std::max(20.0, area.height() - top - bottom);
    // Roughly one y tick per two text lines, between 1 and 10. Example: a 160-pixel plot with
    // 16-pixel lines asks for 5.
    const int yTarget = std::clamp(static_cast<int>(plotHeight / (lh * 2.0)), 1, 10);
    // Counts are whole numbers, so the step is at least 1 and labels have no decimals.
    g.y.step = std::max(1.0, niceStep(g.y.max - g.y.min, yTarget));
    g.y.decimals = 0;

    // The y labels are measured before the plot is placed, because the widest one sets the left
    // margin.
    double labelWidth = 0.0;
    const auto widest = [&](double v) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(tickText(v, g.y)));
    };
    forEachTick(g.y, widest, kMaxTicks);
    const double left = pad + labelWidth + kTickLength + 3.0;
    const double right = pad + fm.horizontalAdvance(QStringLiteral("00.0")) * 0.5;
    const double plotWidth = std::max(20.0, area.width() - left - right);
    g.plot = QRectF(area.left() + left, area.top() + top, plotWidth, plotHeight);

    const double sample = fm.horizontalAdvance(QStringLiteral("-000.0MM"));
    // The width of a sample label decides how many x ticks fit, between 1 and 12.
    const int xTarget = std::clamp(static_cast<int>(plotWidth / sample), 1, 12);
    g.x.step = niceStep(g.x.max - g.x.min, xTarget);
    g.x.decimals = decimalsFor(g.x.step);
    return g;
}

QRectF HistogramWidget::plotRect() const {
    return layout(QRectF(rect()), this).plot;
}

QPointF HistogramWidget::mapToWidget(double x, double count) const {
    const Geometry g = layout(QRectF(rect()), this);
    return {g.toX(x), g.toY(count)};
}

void HistogramWidget::paint(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    const QFontMetricsF fm(g.font, p.device());
    const auto pen = [&ctx](const QColor& c, double w, Qt::PenStyle s = Qt::SolidLine) {
        return devicePen(ctx.raster, ctx.pixelRatio, c, w, s);
    };
    p.save();
    // Aliasing is off so that one-pixel lines, shifted by 0.5 onto pixel centres, stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(g.area, kBackground);

    if (!title_.isEmpty()) {
        p.setFont(g.titleFont);
        p.setPen(kAxisText);
        const QFontMetricsF tfm(g.titleFont, p.device());
        p.drawText(
            QRectF(g.area.left(), g.area.top() + g.lineHeight * 0.25, g.area.width(), tfm.height()),
            Qt::AlignHCenter | Qt::AlignVCenter, title_);
    }

    // Grid and labels of both axes.
    p.setFont(g.font);
    const auto yTick = [&](double v) {
        const double y = std::round(g.toY(v)) + 0.5;
        p.setPen(pen(kGrid, 1.0));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(pen(kFrame, 1.0));
        p.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        const QString text = tickText(v, g.y);
        p.setPen(kAxisText);
        // The label ends 3 pixels left of its tick mark and is centred vertically on the grid
        // line.
        p.drawText(QPointF(plot.left() - kTickLength - 3.0 - fm.horizontalAdvance(text),
                           y + (fm.ascent() - fm.descent()) * 0.5),
                   text);
    };
    forEachTick(g.y, yTick, kMaxTicks);
    // This holds the right end of the last label drawn. It starts far to the left so the first
    // label is always drawn.
    double lastRight = -1.0e9;
    const auto xTick = [&](double v) {
        const double x = std::round(g.toX(v)) + 0.5;
        p.setPen(pen(kFrame, 1.0));
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        const QString text = tickText(v, g.x);
        const double w = fm.horizontalAdvance(text);
        // The label is kept inside the area, and it is dropped when it would start less than one
        // 'M' width after the previous label.
        const double tx = std::clamp(x - w * 0.5, g.area.left(), g.area.right() - w);
        if (tx < lastRight + fm.horizontalAdvance(QLatin1Char('M'))) return; // no overlaps
        lastRight = tx + w;
        p.setPen(kAxisText);
        p.drawText(QPointF(tx, plot.bottom() + kTickLength + 2.0 + fm.ascent()), text);
    };
    forEachTick(g.x, xTick, kMaxTicks);

    // The bars: each interval from its lower to its upper boundary, from 0 to its count.
    const analysis::Histogram& h = histogram_;
    const double width = h.width();
    p.save();
    // Clipping keeps bars out of the margins when the layout makes them reach past the plot.
    p.setClipRect(plot);
    for (int j = 0; j < h.intervals; ++j) {
        const int count = h.counts[static_cast<std::size_t>(j)];
        // Empty intervals draw nothing.
        if (count <= 0) continue;
        const double x0 = std::round(g.toX(h.base + j * width));
        const double x1 = std::round(g.toX(h.base + (j + 1) * width));
        const double y = std::round(g.toY(count));
        // A bar is at least one pixel wide, e.g. x0 = x1 = 100 gives a bar from 100 to 101.
        const QRectF bar(QPointF(x0, y), QPointF(std::max(x1, x0 + 1.0), plot.bottom()));
        p.fillRect(bar, kBar);
        // Narrow bars get no edge, which would otherwise cover their red fill entirely.
        if (bar.width() >= 4.0) {
            p.setPen(pen(kBarEdge, 1.0));
            p.drawRect(bar.adjusted(0.5, 0.5, -0.5, 0.0));
        }
    }
    p.restore();

    // The frame is drawn after the bars, so it lies on top of their ends.
    p.setPen(pen(kFrame, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The cursor on the centre of its interval, with a handle above the plot.
    if (cursor_ >= 0 && cursor_ < h.intervals) {
        // The cursor line stands on the interval's centre, a dot marks its count, and a filled
        // triangle sits in the top margin that layout reserved with kHandleHeight.
        const QColor colour = ChartWidget::cursorColour(0);
        const double x = std::round(g.toX(h.centres[static_cast<std::size_t>(cursor_)])) + 0.5;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(pen(colour, 1.0));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const double y = g.toY(h.counts[static_cast<std::size_t>(cursor_)]);
        p.drawEllipse(QPointF(x, y), 3.0, 3.0);
        const QPointF handle[3] = {{x - 5.0, plot.top() - kHandleHeight},
                                   {x + 5.0, plot.top() - kHandleHeight},
                                   {x, plot.top() - 1.0}};
        p.setBrush(colour);
        p.drawPolygon(handle, 3);
    }
    // This matches the save at the start, undoing the pens, brush and render hints.
    p.restore();
}

void HistogramWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Geometry g = layout(QRectF(rect()), this);
    // Printed as part of its window (onto a picture or a printer): pens of logical widths that
    // scale with the page, not hairlines of one device pixel.
    const DeviceCanvas canvas = deviceCanvas(p);
    // The device pixel ratio applies only to raster canvases; other devices get 1.0.
    paint(p, g, {canvas.raster, canvas.raster ? devicePixelRatioF() : 1.0});
    // The focus frame surrounds the plot and is drawn last. The focus events repaint so that it
    // appears and disappears.
    if (hasFocus()) drawFocusFrame(p, *this, g.plot);
}

void HistogramWidget::render(QPainter& painter, const QRectF& target) const {
    renderInto(painter, target, [&](const QRectF& area, const DeviceCanvas& canvas) {
        // Laying out against the painter's own device measures fonts for that device, not for the
        // screen.
        paint(painter, layout(area, painter.device()), {canvas.raster, canvas.pixelRatio});
    });
}

bool HistogramWidget::exportPng(const QString& path, QSize size) const {
    return exportPngImage(path, exportSizeOf(*this, size),
                          [this](QPainter& p, const QRectF& target) { render(p, target); });
}

bool HistogramWidget::exportSvg(const QString& path, QSize size) const {
    return exportSvgDrawing(path, exportSizeOf(*this, size), title_,
                            [this](QPainter& p, const QRectF& target) { render(p, target); });
}

bool HistogramWidget::exportPdf(const QString& path) const {
    return exportPdfPage(path, title_,
                         [this](QPainter& p, const QRectF& target) { render(p, target); });
}

QSize HistogramWidget::sizeHint() const {
    return {420, 240};
}

QSize HistogramWidget::minimumSizeHint() const {
    return {200, 120};
}

void HistogramWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Margins, tick counts and the plot rectangle all depend on the size.
    update();
}

void HistogramWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes the line height and therefore the whole layout.
    if (event->type() == QEvent::FontChange) update();
}

int HistogramWidget::intervalAt(double widgetX) const {
    const analysis::Histogram& h = histogram_;
    if (h.intervals <= 0) return -1;
    const Geometry g = layout(QRectF(rect()), this);
    // This inverts toX to turn a widget x into an axis value.
    const double v = g.x.min + (widgetX - g.plot.left()) / g.plot.width() * (g.x.max - g.x.min);
    // The value is floored to an interval index and clamped, so clicks in the margins pick the
    // first or last interval. Example: base 0, width 2, v = 5.3 gives interval 2.
    const int j = static_cast<int>(std::floor((v - h.base) / h.width()));
    return std::clamp(j, 0, h.intervals - 1);
}

bool HistogramWidget::moveCursorTo(int interval) {
    if (histogram_.intervals <= 0) return false;
    // The cursor counts as placed even when it doesn't move, so later histograms keep this
    // interval.
    cursorPlaced_ = true;
    interval = std::clamp(interval, 0, histogram_.intervals - 1);
    if (interval == cursor_) return false;
    cursor_ = interval;
    update();
    return true;
}

void HistogramWidget::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and any click while there are no bars, go on to QWidget.
    if (event->button() != Qt::LeftButton || histogram_.intervals <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    if (moveCursorTo(intervalAt(event->position().x()))) emit cursorMoved();
    event->accept();
}

void HistogramWidget::mouseMoveEvent(QMouseEvent* event) {
    // A drag follows the mouse only after a left press on this widget while the button is still
    // held.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        if (moveCursorTo(intervalAt(event->position().x()))) emit cursorMoved();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void HistogramWidget::keyPressEvent(QKeyEvent* event) {
    const int n = histogram_.intervals;
    // Ctrl and Alt combinations are passed on, leaving them free for shortcuts.
    if (n <= 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The target is not clamped here; moveCursorTo does it. Example: 25 intervals, cursor 3, PgUp
    // steps by 2 to interval 1, and Home goes to 0.
    const std::optional<int> target = cursorKeyTarget(event->key(), cursor_, n);
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (moveCursorTo(*target)) emit cursorMoved();
    event->accept();
}

void HistogramWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void HistogramWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace yavlo::app
