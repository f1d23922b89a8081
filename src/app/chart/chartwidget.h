#pragma once
// The main chart: up to three traces, left and right axes, eleven time labels or sample numbers,
// and two cursors that snap to samples and follow the mouse and the keys. The painting is the
// chart renderer's, so the same code draws onto a screen, an image, an SVG generator, a PDF
// writer or a printer.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "app/chart/chartrenderer.h"

class QPainter;

namespace yavlo::app {

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    using Axis = ChartRenderer::Axis;
    using Trace = ChartRenderer::Trace;

    explicit ChartWidget(QWidget* parent = nullptr);

    // Removes every trace; the chart repaints with the next paint cycle (so a redraw that adds
    // traces right after shows no empty frame).
    void clearPlots();
    // Adds one trace: `count` values from `values` / `missing` (missing[k] = 1 -> red cross).
    void addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                  const double* values, const uint8_t* missing, int count);
    int traceCount() const;

    // Points are plotted at x = 0..n-1 and numbered from `offset` (sample numbers from 1).
    void setXOffset(int offset);
    // Time labels at 1-based sample positions; shown instead of numbers when enabled.
    void setXLabels(const std::vector<std::pair<double, QString>>& labels);
    // The caption under the x axis (empty: none).
    void setXAxisName(const QString& name);
    QString xAxisName() const;
    void setUseXLabels(bool useTimeLabels);
    bool useXLabels() const;

    // Left axis: automatic, or fixed to [min, max].
    void setLeftAxisAuto();
    void setLeftAxisRange(double min, double max);
    void setLeftAxisName(const QString& name);
    void setRightAxisVisible(bool visible, const QString& name);
    void setTitle(const QString& title);

    // Cursors 0 and 1: x position in points of the window (snapped to integers when plotted).
    double cursorX(int cursor) const;
    // The cursor's point is in the window (a cursor outside it shows as a marker at the edge).
    bool cursorShown(int cursor) const;
    void setCursorX(int cursor, double x);
    int activeCursor() const;
    void setActiveCursor(int cursor);
    // Points plotted on the x axis (the longest trace).
    int pointCount() const;
    static QColor cursorColour(int cursor);

    // Where things are on the widget (logical coordinates): the plot area and the position of a
    // point x with value y on an axis. Tests and tool tips use these.
    QRectF plotRect() const;
    QPointF mapToWidget(Axis axis, double x, double y) const;

    // Draws the whole chart into `target` on any paint device (screen, image, SVG, PDF, printer).
    void render(QPainter& painter, const QRectF& target) const;
    bool exportPng(const QString& path, QSize size = {}) const;
    bool exportSvg(const QString& path, QSize size = {}) const;
    bool exportPdf(const QString& path) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A cursor was moved by the user (drag, click or keyboard): the readouts must follow.
    void cursorMoved();
    // Right click at a global position (the scaling popup menu).
    void rightClicked(const QPoint& globalPos);
    // The chart got or lost the keyboard focus (the status-line hint).
    void focusChanged(bool hasFocus);
    // The wheel turned `steps` notches (positive: away from the user, zoom in) with the pointer
    // over point `anchorPoint` of the window, at `anchorFraction` (0..1) of the plot's width.
    void zoomRequested(int steps, double anchorPoint, double anchorFraction);
    // A drag with the middle button (or Shift and the left) asks for the window to start at
    // `firstSample` (0-based), so that the record follows the pointer.
    void panRequested(int firstSample);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using Scale = ChartRenderer::Scale;
    using Geometry = ChartRenderer::Geometry;
    using PaintContext = ChartRenderer::PaintContext;

    const Geometry& widgetGeometry() const;
    QFont baseFont() const;
    ChartRenderer::Cursors cursorState() const;
    void invalidate();
    int snappedPoint(double widgetX) const;
    int cursorNear(double widgetX) const;
    bool moveCursorTo(int cursor, int point);
    void placeCursorsIfUnset();

    ChartRenderer renderer_;
    bool cursorsPlaced_ = false;
    // The widget's static layer (everything but the cursors) and its geometry.
    mutable QImage cache_;
    mutable bool cacheValid_ = false;
    bool paintedOnce_ = false; // the first paint goes straight to the window
    mutable Geometry geometry_;
    mutable bool geometryValid_ = false;
    std::array<double, 2> cursors_{{0.0, 0.0}};
    int activeCursor_ = 0;
    int dragging_ = -1;
    // Panning: where the drag began, the window's first sample then and the pixels per point.
    bool panning_ = false;
    double panStartX_ = 0.0, panPixelsPerPoint_ = 1.0;
    int panStartFirst_ = 0, panLastFirst_ = 0;
    int wheelRemainder_ = 0; // eighths of a degree not yet a whole notch
};

} // namespace yavlo::app
