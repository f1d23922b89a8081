/*
 * Drives a single-cursor ChartRenderer and keeps the same caching scheme as the main chart: layout
 * built lazily, a cached static image, and the cursor drawn fresh over it on each paint. Traces
 * are tagged with a slot so one file's traces can be removed and added again without touching the
 * others. Most frame setters compare against the renderer or a stored copy and invalidate only on
 * a real change. The cursor is a single point index that mouse and keys move through moveCursorTo,
 * which reports whether it changed so cursorMoved is emitted only then.
 */
#include "app/chart/comparisonchart.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/chart/axisscale.h"
#include "app/chart/cursorkeys.h"
#include "app/chart/renderexport.h"

namespace yavlo::app {

// Without mouse tracking, move events arrive only while a button is held, which is the only case
// mouseMoveEvent uses.
ComparisonChart::ComparisonChart(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cross pointer marks that a click anywhere places the cursor, since there is no grab
    // distance here.
    setCursor(Qt::CrossCursor);
    // Up to 24 traces that start alike: their names go along the plot, not on top of each other.
    renderer_.setSpreadNames(true);
}

QFont ComparisonChart::baseFont() const {
    return pixelSizedFont(*this);
}

const ChartRenderer::Geometry& ComparisonChart::geometry() const {
    if (!geometryValid_) {
        geometry_ = renderer_.layout(QRectF(rect()), this, baseFont());
        geometryValid_ = true;
    }
    return geometry_;
}

ChartRenderer::Cursors ComparisonChart::cursors() const {
    // Only one cursor slot is used (count 1), and it is always the active one. The second value is
    // padding.
    return {{static_cast<double>(cursor_), 0.0}, 1, 0};
}

void ComparisonChart::invalidate() {
    cacheValid_ = false;
    geometryValid_ = false;
    update();
}

void ComparisonChart::removeSlotTraces(int slot) {
    // Only this slot's traces go, so other files stay drawn while one file is reloaded.
    renderer_.removeTraces(slot);
    invalidate();
}

void ComparisonChart::addSlotTrace(int slot, const QString& name, QColor colour, Axis axis,
                                   float nameHeight, const double* values, int count,
                                   Qt::PenStyle line, double firstPoint, double pointsPerSample) {
    // Error samples are drawn at the last valid height, without markers.
    renderer_.addTrace(name, colour, axis, nameHeight, values, nullptr, count, slot, line,
                       firstPoint, pointsPerSample);
    // Every added trace drops the cached layout, because the axes may have to grow.
    invalidate();
}

void ComparisonChart::clearPlots() {
    renderer_.clearPlots();
    invalidate();
}

void ComparisonChart::setXOffset(int offset) {
    if (renderer_.setXOffset(offset)) invalidate();
}

// The setters below leave the chart's frame as it is when nothing changes: every redraw of the
// window sets them, and a frame drawn anew costs more than the traces.
void ComparisonChart::setTimeLabels(const std::vector<std::pair<double, QString>>& labels) {
    // Label positions count from the axis's first point.
    bool changed = renderer_.setXOffset(0);
    // Label lists are compared first, so a redraw with the same times does not rebuild the frame.
    if (labels != timeLabels_) {
        timeLabels_ = labels;
        renderer_.setXLabels(labels);
        changed = true;
    }
    // setUseXLabels is called first so it always runs. With changed on the left, the || would skip
    // it once the labels had changed.
    changed = renderer_.setUseXLabels(true) || changed;
    if (changed) invalidate();
}

void ComparisonChart::setSampleNumbers() {
    if (renderer_.setUseXLabels(false)) invalidate();
}

void ComparisonChart::setAxisNames(const QString& left, const QString& x) {
    // Nothing happens only when both names match what is already set.
    if (left == leftAxisName_ && x == renderer_.xAxisName()) return;
    leftAxisName_ = left;
    renderer_.setLeftAxisName(left);
    renderer_.setXAxisName(x);
    invalidate();
}

void ComparisonChart::setRightAxis(bool visible, const QString& name) {
    if (visible == renderer_.rightAxisVisible() && name == renderer_.rightAxisName()) return;
    renderer_.setRightAxisVisible(visible, name);
    invalidate();
}

// The title always invalidates, even when it is unchanged.
void ComparisonChart::setTitle(const QString& title) {
    renderer_.setTitle(title);
    invalidate();
}

void ComparisonChart::setCursorPoint(int point) {
    const int n = pointCount();
    // With points, the index is held to 0..n-1: with n = 10, 12 becomes 9 and -3 becomes 0. With
    // no points, only negatives are raised to 0, so an index of 7 set early is kept.
    point = std::max(0, n > 0 ? std::min(point, n - 1) : point);
    if (point == cursor_) return;
    cursor_ = point;
    update();
}

bool ComparisonChart::moveCursorTo(int point) {
    // Returns true only on a real move, and the callers emit cursorMoved only then.
    const int n = pointCount();
    if (n <= 0) return false;
    point = std::clamp(point, 0, n - 1);
    if (point == cursor_) return false;
    cursor_ = point;
    update();
    return true;
}

int ComparisonChart::pointAt(double widgetX) const {
    const ChartRenderer::Geometry& g = geometry();
    // The same pixel-to-point mapping as the main chart: with the plot at left 50, 500 px wide and
    // x from 0 to 99, widgetX 300 snaps to 50.
    const double x = g.xMin + (widgetX - g.plot.left()) / g.plot.width() * (g.xMax - g.xMin);
    return std::clamp(static_cast<int>(std::lround(x)), 0, std::max(0, pointCount() - 1));
}

QPointF ComparisonChart::mapToWidget(Axis axis, double x, double y) const {
    const ChartRenderer::Geometry& g = geometry();
    return {g.toX(x), g.toY(axis == Axis::Left ? g.left : g.right, y)};
}

QRectF ComparisonChart::plotRect() const {
    return geometry().plot;
}

void ComparisonChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPaintEngine* engine = p.paintEngine();
    // Printers and vector generators get the whole chart drawn directly, with no cached image and
    // no focus frame.
    if (engine && engine->type() != QPaintEngine::Raster &&
        engine->type() != QPaintEngine::OpenGL2) {
        renderer_.render(p, QRectF(rect()), baseFont(), cursors());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    const ChartRenderer::Geometry& g = geometry();
    const ChartRenderer::PaintContext ctx{true, ratio, true};
    // Unlike the main chart there is no direct first paint: the cache is built on the very first
    // paint.
    if (!cacheValid_ || cache_.size() != pixels || cache_.devicePixelRatio() != ratio) {
        if (cache_.size() != pixels) cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(ratio);
        // The painter ends at the closing brace, before the image is drawn onto the window.
        QPainter cp(&cache_);
        renderer_.paintStatic(cp, g, ctx);
        cacheValid_ = true;
    }
    p.drawImage(QPointF(0, 0), cache_);
    renderer_.paintCursors(p, g, ctx, cursors());
    if (hasFocus()) drawFocusFrame(p, *this, g.plot);
}

void ComparisonChart::render(QPainter& painter, const QRectF& target) const {
    renderer_.render(painter, target, baseFont(), cursors());
}

bool ComparisonChart::exportPng(const QString& path) const {
    // Exports the widget's current size, enlarged to at least 240 × 140, so a 200 × 300 widget
    // exports at 240 × 300.
    return renderer_.exportPng(path, size().expandedTo(minimumSizeHint()), baseFont(), cursors());
}

bool ComparisonChart::exportSvg(const QString& path) const {
    return renderer_.exportSvg(path, size().expandedTo(minimumSizeHint()), baseFont(), cursors());
}

bool ComparisonChart::exportPdf(const QString& path) const {
    return renderer_.exportPdf(path, baseFont(), cursors());
}

QSize ComparisonChart::sizeHint() const {
    return {760, 380};
}

QSize ComparisonChart::minimumSizeHint() const {
    return {240, 140};
}

void ComparisonChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cacheValid_ = false;
    geometryValid_ = false;
}

void ComparisonChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        invalidate();
}

void ComparisonChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pointCount() <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press anywhere starts the drag, and pointAt clamps, so a click left of the plot moves the
    // cursor to point 0.
    dragging_ = true;
    if (moveCursorTo(pointAt(event->position().x()))) emit cursorMoved();
    event->accept();
}

void ComparisonChart::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        if (moveCursorTo(pointAt(event->position().x()))) emit cursorMoved();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ComparisonChart::mouseReleaseEvent(QMouseEvent* event) {
    // The drag ends only with the left button, the one that started it.
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void ComparisonChart::keyPressEvent(QKeyEvent* event) {
    const int n = pointCount();
    if (n <= 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The cursor can lie past the end after setCursorPoint was called with no points, so key steps
    // start from at most n - 1.
    const int current = std::min(cursor_, n - 1);
    const std::optional<int> target = cursorKeyTarget(event->key(), current, n);
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (moveCursorTo(*target)) emit cursorMoved();
    event->accept();
}

void ComparisonChart::focusInEvent(QFocusEvent* event) {
    // The repaint adds the focus frame; focusOutEvent's repaint removes it.
    QWidget::focusInEvent(event);
    update();
}

void ComparisonChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace yavlo::app
