#pragma once
// The painting of a chart, shared by the main chart, the comparison chart of the group-files
// window and the printouts: traces min/max decimated per pixel column, red crosses on missing
// samples, trace names at x = 0, left and right axes with their names, sample numbers or time
// labels on the x axis, and up to two cursors. The renderer holds what is drawn and paints it
// onto any device (screen, image, SVG generator, PDF writer, printer); the widgets around it own
// the interaction. On an image it keeps the frame (axes, grid, labels) from paint to paint while
// nothing it shows changes, and writes dense traces straight into the pixels, as QPainter would
// draw them (app/chart/pixelcanvas.h).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

namespace yavlo::app {

class PixelCanvas;

class ChartRenderer {
public:
    enum class Axis { Left, Right };

    struct Trace {
        QString name;
        QColor colour;
        Axis axis = Axis::Left;
        float nameHeight = 0.0f;
        Qt::PenStyle line = Qt::SolidLine;
        int key = 0; // groups traces that are replaced together (the comparison chart's slots)
        // Where value k is drawn: x = firstX + k * xStep. A trace on a common time axis starts
        // part-way along it and keeps its own interval; every other trace starts at 0 in steps
        // of 1.
        double firstX = 0.0;
        double xStep = 1.0;
        // The window's display values and missing flags (copied; the renderer owns its buffers).
        std::vector<double> values;
        std::vector<uint8_t> missing;
        // Extremes of the finite values (for automatic scaling).
        double minValue = 0.0, maxValue = 0.0;
        bool hasRange = false;
    };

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
        double toX(double x) const {
            return plot.left() + (x - xMin) / (xMax - xMin) * plot.width();
        }
        double toY(const Scale& s, double y) const {
            if (std::isnan(y)) return plot.bottom();
            const double r = plot.bottom() - (y - s.min) / (s.max - s.min) * plot.height();
            // Far-off values still draw as steep lines, without overflowing the rasteriser.
            return std::clamp(r, plot.top() - 1.0e5, plot.bottom() + 1.0e5);
        }
    };
    // How pens are made for the device being painted: cosmetic device pixels on raster
    // devices, logical widths on vector devices (SVG, PDF, printers).
    struct PaintContext {
        bool raster = true;
        double pixelRatio = 1.0;
        bool screen = false;
    };
    // The cursors to draw: their points, how many there are (0..2) and which one the keys move.
    struct Cursors {
        std::array<double, 2> x{{0.0, 0.0}};
        int count = 2;
        int active = 0;
    };

    // Removes every trace (their buffers stay for the next redraw).
    void clearPlots();
    // Adds one trace: `count` values from `values` / `missing` (missing[k] = 1 -> red cross;
    // no flags: no crosses).
    void addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                  const double* values, const uint8_t* missing, int count, int key = 0,
                  Qt::PenStyle line = Qt::SolidLine, double firstX = 0.0, double xStep = 1.0);
    // Removes the traces added with `key`; the others keep their order.
    void removeTraces(int key);
    // Trace names spread along the plot (each at its trace's height there) rather than all at
    // its left edge: many traces that start alike keep their names apart.
    void setSpreadNames(bool spread) { spreadNames_ = spread; }
    int traceCount() const { return traceCount_; }
    const Trace& trace(int i) const { return traces_[static_cast<std::size_t>(i)]; }
    // Points plotted on the x axis (up to the end of the trace that reaches furthest).
    int pointCount() const;

    // Points are plotted at x = 0..n-1 and numbered from `offset` (sample numbers from 1).
    // The setters return whether anything changed.
    bool setXOffset(int offset);
    int xOffset() const { return xOffset_; }
    void setXLabels(const std::vector<std::pair<double, QString>>& labels);
    bool setUseXLabels(bool useTimeLabels);
    bool useXLabels() const { return useXLabels_; }
    void setLeftAxisAuto();
    void setLeftAxisRange(double min, double max);
    void setLeftAxisName(const QString& name);
    void setRightAxisVisible(bool visible, const QString& name);
    bool rightAxisVisible() const { return rightVisible_; }
    const QString& rightAxisName() const { return rightName_; }
    void setXAxisName(const QString& name);
    const QString& xAxisName() const { return xName_; }
    void setTitle(const QString& title);
    const QString& title() const { return title_; }

    // The layout of the chart in `area` on `device`, with `baseFont` (a pixel-sized font).
    Geometry layout(const QRectF& area, const QPaintDevice* device, const QFont& baseFont) const;
    // Everything but the cursors.
    void paintStatic(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void paintCursors(QPainter& p, const Geometry& g, const PaintContext& ctx,
                      const Cursors& cursors) const;
    // A cursor outside the window: an arrow at the edge beyond which its sample lies.
    void paintEdgeMarker(QPainter& p, const Geometry& g, const PaintContext& ctx, int cursor,
                         bool active, bool beforeWindow) const;
    // Whether a cursor's point is on the chart (a cursor outside the window is not).
    bool cursorShown(const Cursors& cursors, int cursor) const;
    // Draws the whole chart into `target` on any paint device.
    void render(QPainter& painter, const QRectF& target, const QFont& baseFont,
                const Cursors& cursors) const;
    bool exportPng(const QString& path, QSize size, const QFont& baseFont,
                   const Cursors& cursors) const;
    bool exportSvg(const QString& path, QSize size, const QFont& baseFont,
                   const Cursors& cursors) const;
    // A landscape A4 page.
    bool exportPdf(const QString& path, const QFont& baseFont, const Cursors& cursors) const;

    static QColor cursorColour(int cursor);
    static const QColor& background();

private:
    // What a layout is made of; a layout of the same is reused.
    struct LayoutInputs {
        QRectF area;
        QFont font;
        int dpi = 0, points = 0, xOffset = 0, texts = 0;
        double leftMin = 0.0, leftMax = 0.0;
        std::pair<double, double> left{INFINITY, -INFINITY}, right{INFINITY, -INFINITY};
        bool operator==(const LayoutInputs& o) const;
    };
    Geometry computeLayout(const QRectF& area, const QPaintDevice* device,
                           const QFont& baseFont) const;
    void paintFrameBelow(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void paintTraces(QPainter& p, const Geometry& g, const PaintContext& ctx,
                     PixelCanvas* canvas) const;
    void paintFrameAbove(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    void paintPlotEdges(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    // Copies the frame onto the canvas, drawing it first if it changed; where it went, or
    // nothing when the canvas cannot take it (not on whole pixels).
    std::optional<QPoint> copyFrame(QPainter& p, const Geometry& g, const PaintContext& ctx,
                                    PixelCanvas& canvas) const;
    void findAlikeRows(const QImage& image, const Geometry& g) const;
    struct ColumnStarts;
    // The first point of each pixel column of a trace of n points, and n at the end.
    const ColumnStarts& columnStarts(int n, const Geometry& g) const;
    bool decimate(const Trace& t, const Geometry& g, const Scale& s) const;
    void paintTrace(QPainter& p, const Geometry& g, const PaintContext& ctx, const Trace& t,
                    PixelCanvas* canvas) const;
    void paintXAxis(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    struct NameText {
        QString name;
        QFont font;
        int dpi = 0;
        double width = 0.0;
        QStaticText text;
    };
    const NameText& nameText(const QString& name, const QFont& font,
                             const QPaintDevice* device) const;
    QString documentTitle() const;

    int traceCount_ = 0; // traces_ is a pool: only the first traceCount_ are shown
    std::vector<Trace> traces_;
    int xOffset_ = 1;
    std::vector<std::pair<double, QString>> xLabels_;
    bool spreadNames_ = false;
    bool useXLabels_ = false;
    bool leftAuto_ = true;
    double leftMin_ = 0.0, leftMax_ = 1.0;
    QString leftName_, rightName_, xName_, title_;
    bool rightVisible_ = false;
    uint64_t texts_ = 0; // counts changes of the texts the frame shows

    // The frame (everything below and above the traces) of the last paints on an image, copied
    // while nothing it shows changes: the axes' labels cost more than dense traces.
    struct Frame {
        QImage image;
        bool kept = false; // the image holds the frame described here
        // Inside the plot most rows are alike (background and the vertical grid lines): the row
        // each row's plot part can be copied from, and that part's columns.
        std::vector<int> alikeRow;
        std::pair<int, int> plotColumns;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        Geometry geometry;
        uint64_t texts = ~uint64_t{0};
        bool points = false;
        // The frame's pixels along the plot's edges, where traces may cover them, for the
        // reach and the place they were found for.
        std::vector<QPoint> edgePixels;
        QRect edgeReach;
        QPoint edgeAt;
        bool edgesFound = false;
    };
    mutable Frame frame_;
    mutable LayoutInputs layoutInputs_;
    mutable Geometry layoutGeometry_;
    mutable bool layoutValid_ = false;
    // Scratch reused from paint to paint: each pixel column's two extremes (in the order they
    // occur) of the trace being drawn, polylines and crosses for QPainter.
    mutable std::vector<double> first_, second_;
    struct ColumnStarts {
        int points = -1;
        double spacing = 0.0, xMin = 0.0;
        std::vector<int> first;
        int fewest = 0, most = 0; // points in a column, but the last
    };
    mutable ColumnStarts columnStarts_;
    mutable std::vector<QPointF> polyline_;
    mutable std::vector<QLineF> crosses_;
    mutable std::vector<NameText> names_; // laid-out trace names
};

} // namespace yavlo::app
