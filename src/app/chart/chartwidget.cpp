/*
 * Wraps a ChartRenderer in an interactive widget that owns two cursors, a pan drag and the wheel
 * remainder, while all layout and drawing stay with the renderer. The data and axis setters
 * forward to the renderer and then call invalidate, which drops both the cached layout and the
 * cached static layer. setXOffset and setUseXLabels invalidate only when the renderer reports a
 * change. Cursor moves only call update, so the next paint reuses the cached image and draws just
 * the cursors on top. widgetGeometry is built lazily and is the one source for hit-testing,
 * snapping, pan scale and zoom anchors. Input becomes either a cursor position or a panRequested
 * or zoomRequested signal, and the window itself is left to whoever listens.
 */
#include "app/chart/chartwidget.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/chart/axisscale.h"
#include "app/chart/cursorkeys.h"
#include "app/chart/renderexport.h"

namespace yavlo::app {

namespace {

constexpr double kGrabDistance = 5.0; // pixels within which a cursor is picked up

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

QFont ChartWidget::baseFont() const {
    // The one font handed to layout, render and every export, so screen, files and print measure
    // text from the same base.
    return pixelSizedFont(*this);
}

const ChartWidget::Geometry& ChartWidget::widgetGeometry() const {
    // Built on first use after invalidate or a resize. The members are mutable so const hit-tests
    // can fill them. A reference held across an invalidate sees the recomputed layout only after
    // the next call here.
    if (!geometryValid_) {
        geometry_ = renderer_.layout(QRectF(rect()), this, baseFont());
        geometryValid_ = true;
    }
    return geometry_;
}

// ---------------------------------------------------------------------------------------------
// Construction and data

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    // Focus by both Tab and click is what lets the arrow keys and the Tab handling in event()
    // reach this widget.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, mouseMoveEvent would arrive only with a button held, and the hover cursor
    // shape could not change.
    setMouseTracking(true);
    // Tells Qt that paintEvent covers the whole widget, so the background is not erased before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartWidget::invalidate() {
    // Both flags go together: a new layout without a new static layer would leave the cached image
    // drawn with the old scales. Qt merges several update calls into one paint, so a run of
    // setters repaints once.
    cacheValid_ = false;
    geometryValid_ = false;
    update();
}

void ChartWidget::clearPlots() {
    renderer_.clearPlots();
    // One deferred repaint: traces added right after (a redraw) show without an empty frame.
    invalidate();
}

void ChartWidget::addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                           const double* values, const uint8_t* missing, int count) {
    renderer_.addTrace(name, colour, axis, nameHeight, values, missing, count);
    // The first trace that brings points places the cursors. Later traces leave them where they
    // are.
    placeCursorsIfUnset();
    // The cursors keep their positions: one past a shorter window is off the chart (and its
    // readout empty) until a longer window shows its point again.
    invalidate();
}

int ChartWidget::traceCount() const {
    return renderer_.traceCount();
}

bool ChartWidget::cursorShown(int cursor) const {
    return renderer_.cursorShown(cursorState(), cursor);
}

int ChartWidget::pointCount() const {
    return renderer_.pointCount();
}

ChartRenderer::Cursors ChartWidget::cursorState() const {
    return {cursors_, 2, activeCursor_};
}

void ChartWidget::placeCursorsIfUnset() {
    // With n = 10 the cursors land at round(9/3) = 3 and round(18/3) = 6; with n = 1 both land at
    // 0. A cursor already set by the user or by setCursorX is never moved here.
    const int n = pointCount();
    if (cursorsPlaced_ || n <= 0) return;
    cursors_[0] = std::round((n - 1) / 3.0);
    cursors_[1] = std::round(2.0 * (n - 1) / 3.0);
    cursorsPlaced_ = true;
}

void ChartWidget::setXOffset(int offset) {
    if (renderer_.setXOffset(offset)) invalidate();
}

void ChartWidget::setXLabels(const std::vector<std::pair<double, QString>>& labels) {
    renderer_.setXLabels(labels);
    invalidate();
}

void ChartWidget::setUseXLabels(bool useTimeLabels) {
    if (renderer_.setUseXLabels(useTimeLabels)) invalidate();
}

bool ChartWidget::useXLabels() const {
    return renderer_.useXLabels();
}

void ChartWidget::setLeftAxisAuto() {
    renderer_.setLeftAxisAuto();
    invalidate();
}

void ChartWidget::setLeftAxisRange(double min, double max) {
    renderer_.setLeftAxisRange(min, max);
    invalidate();
}

void ChartWidget::setLeftAxisName(const QString& name) {
    renderer_.setLeftAxisName(name);
    invalidate();
}

void ChartWidget::setRightAxisVisible(bool visible, const QString& name) {
    renderer_.setRightAxisVisible(visible, name);
    invalidate();
}

void ChartWidget::setXAxisName(const QString& name) {
    renderer_.setXAxisName(name);
    invalidate();
}

QString ChartWidget::xAxisName() const {
    return renderer_.xAxisName();
}

void ChartWidget::setTitle(const QString& title) {
    renderer_.setTitle(title);
    invalidate();
}

// ---------------------------------------------------------------------------------------------
// Cursors

QColor ChartWidget::cursorColour(int cursor) {
    return ChartRenderer::cursorColour(cursor);
}

double ChartWidget::cursorX(int cursor) const {
    // Any index other than 1 reads cursor 0, as setCursorX and setActiveCursor also map it.
    return cursors_[cursor == 1 ? 1 : 0];
}

void ChartWidget::setCursorX(int cursor, double x) {
    const int c = cursor == 1 ? 1 : 0;
    // A cursor may stand outside the window (it keeps its sample when the window moves): the
    // chart then marks the edge it lies beyond.
    const double p = std::isfinite(x) ? std::clamp(std::round(x), -1.0e9, 1.0e9) : 0.0;
    // Set even when the value is unchanged, so a later addTrace will not reposition a cursor the
    // caller has placed.
    cursorsPlaced_ = true;
    if (p == cursors_[c]) return;
    cursors_[c] = p;
    update(); // the static layer stays
}

int ChartWidget::activeCursor() const {
    return activeCursor_;
}

void ChartWidget::setActiveCursor(int cursor) {
    const int c = cursor == 1 ? 1 : 0;
    if (c == activeCursor_) return;
    activeCursor_ = c;
    update();
}

bool ChartWidget::moveCursorTo(int cursor, int point) {
    // Returns true only when the position really changed, and the callers emit cursorMoved only
    // then. With n = 10, point 15 becomes 9 and -2 becomes 0. The cursor index is used as given,
    // so callers pass 0 or 1.
    const int n = pointCount();
    if (n <= 0) return false;
    const double p = std::clamp(point, 0, n - 1);
    cursorsPlaced_ = true;
    if (p == cursors_[cursor]) return false;
    cursors_[cursor] = p;
    update();
    return true;
}

int ChartWidget::snappedPoint(double widgetX) const {
    const Geometry& g = widgetGeometry();
    // The inverse of the plot's x mapping. With the plot at left 50 and 500 px wide and x from 0
    // to 99, widgetX 300 gives 250/500 × 99 = 49.5, which lround makes 50.
    const double x = g.xMin + (widgetX - g.plot.left()) / g.plot.width() * (g.xMax - g.xMin);
    const int n = pointCount();
    // The max(0, ...) keeps the clamp range valid when there are no points, and the result is then
    // 0.
    return std::clamp(static_cast<int>(std::lround(x)), 0, std::max(0, n - 1));
}

int ChartWidget::cursorNear(double widgetX) const {
    // Returns the index of the shown cursor nearest widgetX within the grab distance, or -1.
    const int n = pointCount();
    if (n <= 0) return -1;
    const Geometry& g = widgetGeometry();
    int best = -1;
    // The extra half pixel admits a cursor up to about 5.5 px away. Because the comparison below
    // is strict, a cursor at the same distance as the one already chosen loses.
    double bestDistance = kGrabDistance + 0.5;
    for (int c : {activeCursor_, 1 - activeCursor_}) { // the active one wins a tie
        if (!cursorShown(c)) continue;
        const double d = std::abs(widgetX - g.toX(cursors_[c]));
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

QRectF ChartWidget::plotRect() const {
    return widgetGeometry().plot;
}

QPointF ChartWidget::mapToWidget(Axis axis, double x, double y) const {
    const Geometry& g = widgetGeometry();
    return {g.toX(x), g.toY(axis == Axis::Left ? g.left : g.right, y)};
}

// ---------------------------------------------------------------------------------------------
// Painting

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Printed as part of a window (QWidget::render onto a printer or a PDF): vector output, not
    // the screen's raster layer.
    const QPaintEngine* engine = p.paintEngine();
    // This vector path skips the cached image and the focus frame.
    if (engine && engine->type() != QPaintEngine::Raster &&
        engine->type() != QPaintEngine::OpenGL2) {
        renderer_.render(p, QRectF(rect()), baseFont(), cursorState());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Physical pixels are rounded up so the cache covers the whole widget at fractional scales:
    // 101 px at 1.5 gives 151.5, stored as 152.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    const Geometry& g = widgetGeometry();
    const PaintContext ctx{true, ratio, true};
    if (!paintedOnce_) {
        // The first paint draws straight onto the window: the layer kept for cursor moves is
        // made by the paint after it, once the window is up.
        paintedOnce_ = true;
        renderer_.paintStatic(p, g, ctx);
    } else {
        // The static layer is rebuilt after invalidate, and also whenever the window moves to a
        // screen with another size or pixel ratio.
        if (!cacheValid_ || cache_.size() != pixels || cache_.devicePixelRatio() != ratio) {
            // The buffer is reallocated only for a new pixel size. A change of ratio alone reuses
            // it and repaints it in full.
            if (cache_.size() != pixels)
                cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            cache_.setDevicePixelRatio(ratio);
            // This painter ends at the closing brace, before the image is drawn onto the window.
            QPainter cp(&cache_);
            renderer_.paintStatic(cp, g, ctx);
            cacheValid_ = true;
        }
        p.drawImage(QPointF(0, 0), cache_);
    }
    // Cursors are always drawn fresh over the static layer, which is why cursor moves need only
    // update().
    renderer_.paintCursors(p, g, ctx, cursorState());
    // The focus frame is drawn on the raster path only, never into exports or print.
    if (hasFocus()) drawFocusFrame(p, *this, g.plot);
}

void ChartWidget::render(QPainter& painter, const QRectF& target) const {
    // Uses the same renderer, base font and cursor state as the screen, so a rendered copy matches
    // what is shown.
    renderer_.render(painter, target, baseFont(), cursorState());
}

bool ChartWidget::exportPng(const QString& path, QSize size) const {
    return renderer_.exportPng(path, exportSizeOf(*this, size), baseFont(), cursorState());
}

bool ChartWidget::exportSvg(const QString& path, QSize size) const {
    return renderer_.exportSvg(path, exportSizeOf(*this, size), baseFont(), cursorState());
}

bool ChartWidget::exportPdf(const QString& path) const {
    return renderer_.exportPdf(path, baseFont(), cursorState());
}

QSize ChartWidget::sizeHint() const {
    return {720, 400};
}

QSize ChartWidget::minimumSizeHint() const {
    return {240, 140};
}

// ---------------------------------------------------------------------------------------------
// Events

bool ChartWidget::event(QEvent* event) {
    // Tab goes from cursor 1 to cursor 2 and then on to the next control; Shift+Tab goes back
    // the same way. The chart never keeps the focus captive.
    if (event->type() == QEvent::KeyPress) {
        // Tab has to be caught here, before QWidget::event turns it into focus navigation, because
        // keyPressEvent would never see it.
        auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl or Alt are left to Qt's own handling.
        const bool other = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Tab at cursor 1, or Shift+Tab at cursor 0, falls through to QWidget and moves the focus
        // on.
        if (!other && key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier) &&
            activeCursor_ == 0) {
            setActiveCursor(1);
            return true;
        }
        if (!other && key->key() == Qt::Key_Backtab && activeCursor_ == 1) {
            setActiveCursor(0);
            return true;
        }
    }
    return QWidget::event(event);
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No update is needed here: Qt repaints a widget after it is resized.
    cacheValid_ = false;
    geometryValid_ = false;
}

void ChartWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    // These changes alter text metrics or colours, so both the layout and the static layer must be
    // rebuilt.
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        invalidate();
        break;
    default:
        break;
    }
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    // A right click is checked first, so it never moves or grabs a cursor.
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    // Panning needs at least two points. The pixels per point are fixed at the press and used for
    // the whole drag.
    if (pan && pointCount() > 1) {
        const Geometry& g = widgetGeometry();
        panning_ = true;
        panStartX_ = event->position().x();
        panPixelsPerPoint_ = g.plot.width() / (g.xMax - g.xMin);
        // The renderer's offset numbers samples from 1, so subtracting 1 gives the 0-based first
        // sample that panRequested carries.
        panStartFirst_ = panLastFirst_ = renderer_.xOffset() - 1;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    // Other buttons, and any click on an empty chart, go to the base class.
    if (event->button() != Qt::LeftButton || pointCount() <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const int near = cursorNear(x);
    // A click near a cursor grabs that cursor. Anywhere else, the active cursor jumps to the
    // clicked point and is then dragged.
    if (near >= 0) {
        dragging_ = near;
        setActiveCursor(near);
    } else {
        const QRectF& plot = widgetGeometry().plot;
        // A click more than the grab distance outside the plot returns without accepting the event
        // and starts no drag.
        if (x < plot.left() - kGrabDistance || x > plot.right() + kGrabDistance) return;
        dragging_ = activeCursor_;
        if (moveCursorTo(activeCursor_, snappedPoint(x))) emit cursorMoved();
    }
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (panning_) {
        // The record follows the pointer: dragging to the right shows earlier samples.
        const int first =
            panStartFirst_ - static_cast<int>(std::lround((x - panStartX_) / panPixelsPerPoint_));
        // The signal fires only when the pan reaches another whole sample, not on every pixel.
        if (first != panLastFirst_) {
            panLastFirst_ = first;
            emit panRequested(first);
        }
        event->accept();
        return;
    }
    // A drag continues only while the left button is still held.
    if (dragging_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        if (moveCursorTo(dragging_, snappedPoint(x))) emit cursorMoved();
        event->accept();
        return;
    }
    // A resize-arrow cursor shows where a press would grab a cursor.
    setCursor(cursorNear(x) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Either button ends a pan, because a pan can start with Shift and the left button.
    if (panning_ && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        panning_ = false;
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    // Releasing the left button ends any cursor drag.
    if (event->button() == Qt::LeftButton) dragging_ = -1;
    QWidget::mouseReleaseEvent(event);
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    const int n = pointCount();
    if (n <= 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // A notch is 120 eighths of a degree; touchpads send less at a time.
    wheelRemainder_ += event->angleDelta().y();
    // Division truncates toward zero. A touchpad sending 40, 40 and 50 makes 130, which is 1 step
    // with 10 left over; -130 gives -1 step with -10 left over.
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        const Geometry& g = widgetGeometry();
        const double fraction =
            std::clamp((event->position().x() - g.plot.left()) / g.plot.width(), 0.0, 1.0);
        emit zoomRequested(steps, g.xMin + fraction * (g.xMax - g.xMin), fraction);
    }
    // The event is accepted even when no whole step is reached yet, so a parent does not scroll on
    // the partial turn.
    event->accept();
}

void ChartWidget::keyPressEvent(QKeyEvent* event) {
    const int n = pointCount();
    if (n <= 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A cursor off the chart comes back from its last point.
    const int current =
        static_cast<int>(std::lround(std::clamp(cursors_[activeCursor_], 0.0, n - 1.0)));
    const std::optional<int> target = cursorKeyTarget(event->key(), current, n);
    // Keys with no cursor action go to the base class, where Tab and other navigation still work.
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (moveCursorTo(activeCursor_, *target)) emit cursorMoved();
    event->accept();
}

void ChartWidget::focusInEvent(QFocusEvent* event) {
    // Tabbing in starts at cursor 1, tabbing back in at cursor 2.
    if (event->reason() == Qt::TabFocusReason) setActiveCursor(0);
    if (event->reason() == Qt::BacktabFocusReason) setActiveCursor(1);
    QWidget::focusInEvent(event);
    update();
    // Sent after the repaint is requested, so listeners can update the status line.
    emit focusChanged(true);
}

void ChartWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The repaint removes the focus frame.
    update();
    emit focusChanged(false);
}

} // namespace yavlo::app
