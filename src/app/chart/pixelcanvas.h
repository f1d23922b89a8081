#pragma once
// Drawing straight into the pixels of a 32-bit image, for what QPainter does slowly: a dense
// trace is thousands of tiny segments, and QPainter's set-up for each costs more than its pixels.
// The lines follow the rules of QPainter's one-pixel cosmetic pens (aliased: per step along the
// line the pixel whose centre it passes; anti-aliased: each step's coverage split between the two
// nearest pixels and blended over what is there), so the picture is the one QPainter draws.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QImage;
class QPainter;

namespace yavlo::app {

class PixelCanvas {
public:
    // The canvas of the painter's device, clipped to the painter's clip, when the device takes
    // direct writes: an image of 32-bit pixels (opaque or premultiplied) painted without scaling
    // or rotation, opaque and source-over. Otherwise nothing.
    static std::optional<PixelCanvas> of(QPainter& painter);

    // The same canvas with its clip narrowed to `logical` (the pixels whose centres lie inside,
    // as QPainter clips to a rectangle).
    PixelCanvas clippedTo(const QRectF& logical) const;
    // The device pixel at a logical point, when the point falls on a pixel corner.
    std::optional<QPoint> devicePixel(QPointF logical) const;

    void setColour(const QColor& colour);
    // Copies `source` to the device pixel `at` (clipped). With `middleFrom`, the pixel columns
    // from `middle.first` up to `middle.second` of row y come from row middleFrom[y] of
    // `source` (a row alike there, read again and again while it is in the cache).
    void copy(const QImage& source, QPoint at, const std::vector<int>* middleFrom = nullptr,
              std::pair<int, int> middle = {});

    // A trace decimated to pixel columns, in logical coordinates: column c's two extremes
    // (`first`, then `second`: the order they occur) at x = x0 + c, each column's second joined
    // to the next column's first: the pixels of QPainter's one-pixel polyline through those
    // points, vertical spans written as runs; `smooth` anti-aliases.
    void columnTrace(double x0, const double* first, const double* second, int columns,
                     bool smooth);

    // A polyline of logical points, as QPainter draws it with a one-pixel cosmetic pen.
    void polyline(const QPointF* points, int count, bool smooth);
    // An aliased line, as QPainter's drawLine draws it with a one-pixel cosmetic pen.
    void line(QPointF from, QPointF to);
    // An anti-aliased dashed line, as QPainter's drawLine draws it with a one-pixel cosmetic pen
    // of the dash pattern `dashes` (lengths in pixels, on and off by turns; at most eight).
    void dashedSmoothLine(QPointF from, QPointF to, const QList<qreal>& dashes);
    // Adds to `found` the device pixels within `within` (clipped) where `source`, placed at
    // device pixel `at`, is exactly `colour`: to be set again with setPixels.
    void findColour(const QImage& source, QPoint at, const QRect& within, QRgb colour,
                    std::vector<QPoint>& found) const;
    void setPixels(const std::vector<QPoint>& pixels, QRgb colour); // clipped
    // The device pixels inside a logical rectangle (their centres inside), clipped.
    QRect pixelsOf(const QRectF& logical) const;

private:
    template <typename Point> void drawPolyline(int count, bool smooth, Point&& point);
    // Where the last aliased line ended and which way it went: the next line leaves out a pixel
    // drawn twice, adds one where the two would not touch, and lengthens a turn back by half a
    // pixel, so that polylines have no gaps.
    struct LineState {
        int lastX = -1, lastY = -1;
        int lastDirection = 4; // as after a line to the right
        bool lastAxisAligned = false;
    };
    bool inClip(int x, int y) const;
    void blend(int x, int y, int coverage);
    void blendInside(int x, int y, int coverage);
    void blendAt(uint32_t* pixel, int coverage);
    // blendAt on two pixels at once (anti-aliased lines set pixels in pairs).
    void blendPair(uint32_t* first, int firstCoverage, uint32_t* second, int secondCoverage);
    void blendRows(int x, int top, int bottom, int coverage); // rows top..bottom, clipped
    void prepareShades();
    void put(int x, int y);
    void fillColumn(int x, int top, int bottom); // rows top..bottom, both included
    // One line of a polyline, in device coordinates; false when it is shorter than a pixel and
    // set none, so that the next line starts where it started.
    bool aliasedLine(LineState& state, double x1, double y1, double x2, double y2);
    bool aliasedVertical(LineState& state, double x, double y1, double y2);
    // The body of aliasedLine once the line's ends are on the grid; written into the loops that
    // draw many lines.
    template <bool steep>
    [[gnu::always_inline]] bool aliasedSteps(LineState& state, int ax1, int ay1, int ax2, int ay2,
                                             bool moved);
    [[gnu::always_inline]] bool steepJoint(LineState& state, double x1, double y1, double x2,
                                           double y2, bool& moved);
    void aliasedColumns(double x0, const double* first, const double* second, int columns);
    // Where a dashed line is along its pattern, in 1/64 pixel: QPainter's rules.
    struct Dasher {
        int ends[8] = {}; // where each dash or gap ends, from the pattern's start
        int count = 0;    // dashes and gaps
        int length = 0;   // the whole pattern
        int offset = 0;   // the place of the current step
        int index = 0;    // the dash or gap it is in
        int on = 1;       // 0 when the pattern is walked backwards
        // For a line from a1 to a2 along its longer axis (a1 <= a2), drawn `backwards` or not.
        static Dasher along(const QList<qreal>& dashes, bool backwards, int a1, int a2);
        bool drawn() const { return ((index + on) & 1) != 0; }
        void step();
    };
    void smoothLine(double x1, double y1, double x2, double y2,
                    const QList<qreal>* dashes = nullptr);
    void smoothColumns(double x0, const double* first, const double* second, int columns);

    void addRun(int x, int top, int rows);
    void flushRuns();

    static constexpr int kNoRun = INT_MIN;
    struct Run {
        int x = kNoRun, top = 0, bottom = -1;
    };
    Run runs_[2]; // the pixel runs of the two columns an aliased line is filling

    uint32_t* bits_ = nullptr;
    std::ptrdiff_t stride_ = 0; // pixels per line
    QRect device_;              // the image
    QRect clip_;                // pixels that may be written
    double dx_ = 0.0, dy_ = 0.0;
    uint32_t colour_ = 0;          // premultiplied
    uint32_t shaded_[256] = {};    // the colour at each coverage
    uint32_t overWhite_[256] = {}; // the same blended over white
    uint64_t keeps_[256] = {};     // what of the pixel under it stays, on four 16-bit lanes
    bool shadesReady_ = false;
    bool opaque_ = true;
};

} // namespace yavlo::app
