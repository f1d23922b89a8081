#pragma once
// The main chart: up to three traces drawn with QPainter, min/max decimated per pixel column,
// red crosses on error-coded samples, trace names at x = 0, left and right axes, eleven time
// labels or sample numbers, and two cursors that snap to samples. The same paint code renders
// onto a screen, an image, an SVG generator, a PDF writer or a printer.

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

class QPainter;

namespace yavlo::app {

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    enum class Axis { Left, Right };

    struct Trace {
        QString name;
        QColor colour;
        Axis axis = Axis::Left;
        float nameHeight = 0.0f;
        // The window's display values and missing flags (copied; the widget owns its buffers).
        std::vector<double> values;
        std::vector<uint8_t> missing;
        // Extremes of the finite values (for automatic scaling).
        double minValue = 0.0, maxValue = 0.0;
        bool hasRange = false;
    };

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
    void setXLabels(const std::vector<std::pair<int, QString>>& labels);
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
    struct Scale {
        double min = 0.0, max = 1.0, step = 0.2;
        int decimals = 1;
    };
    // Everything the drawing and the mouse need to agree on, for one target rectangle.
    struct Geometry {
        QRectF area, plot;
        QFont font, titleFont;
        double lineHeight = 12.0;
        double xMin = 0.0, xMax = 1.0;
        Scale left, right, x;
        bool rightAxis = false;
        bool timeLabels = false;
        double toX(double x) const;
        double toY(const Scale& s, double y) const;
    };
    // How pens are made for the device being painted: cosmetic device pixels on raster
    // devices, logical widths on vector devices (SVG, PDF, printers).
    struct PaintContext {
        bool raster = true;
        double pixelRatio = 1.0;
        bool screen = false;
    };

    Geometry layout(const QRectF& area, const QPaintDevice* device) const;
    const Geometry& widgetGeometry() const;
    QFont baseFont() const;
    void paintStatic(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void paintTrace(QPainter& p, const Geometry& g, const PaintContext& ctx, const Trace& t) const;
    void paintXAxis(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void paintCursors(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void invalidate();
    int snappedPoint(double widgetX) const;
    int cursorNear(double widgetX) const;
    // The cursor's point is on the chart (a cursor past a shorter window is not).
    bool cursorShown(int cursor) const;
    bool moveCursorTo(int cursor, int point);
    void placeCursorsIfUnset();

    int traceCount_ = 0; // traces_ is a pool: only the first traceCount_ are shown
    bool cursorsPlaced_ = false;
    // The widget's static layer (everything but the cursors) and its geometry.
    mutable QImage cache_;
    mutable bool cacheValid_ = false;
    mutable Geometry geometry_;
    mutable bool geometryValid_ = false;
    // Scratch for the decimated polylines and the crosses, reused from paint to paint.
    mutable std::vector<QPointF> polyline_;
    mutable std::vector<QLineF> crosses_;

    std::vector<Trace> traces_;
    int xOffset_ = 1;
    std::vector<std::pair<int, QString>> xLabels_;
    bool useXLabels_ = false;
    bool leftAuto_ = true;
    double leftMin_ = 0.0, leftMax_ = 1.0;
    QString leftName_, rightName_, title_;
    bool rightVisible_ = false;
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
