#include "app/chart/chartrenderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStaticText>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/chart/axisscale.h"
#include "app/chart/pixelcanvas.h"
#include "app/chart/renderexport.h"
#include "app/chart/vectorstate.h"

namespace yavlo::app {

namespace {

const QColor kMissing(0xFF, 0x00, 0x00);

constexpr double kDotsFromSpacing = 6.0; // pixels between points from which dots are drawn
constexpr double kCrossHalf = 4.0;
constexpr int kMaxTicks = 64;

// Tabs are never expanded by the painter (printer resolutions break it): show them as blanks.
QString withoutTabs(QString s) {
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s;
}

struct Label {
    double x = 0.0, width = 0.0;
    QString text;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

namespace {

template <typename ScaleT> ScaleT autoScale(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) lo = 0.0, hi = 1.0;
    if (hi - lo <= 1e-9 * std::max(1.0, std::abs(hi))) {
        const double pad = std::max(1.0, std::abs(lo) * 0.01);
        lo -= pad;
        hi += pad;
    }
    ScaleT s;
    s.step = niceStep(hi - lo, target);
    s.min = std::floor(lo / s.step) * s.step;
    s.max = std::ceil(hi / s.step) * s.step;
    if (s.max <= s.min) s.max = s.min + s.step;
    s.decimals = decimalsFor(s.step);
    return s;
}

template <typename ScaleT> ScaleT fixedScale(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0.0, hi = 1.0;
    if (!(hi > lo)) hi = lo + 1.0;
    ScaleT s;
    s.min = lo;
    s.max = hi;
    s.step = niceStep(hi - lo, target);
    s.decimals = decimalsFor(s.step);
    return s;
}

} // namespace

ChartRenderer::Geometry ChartRenderer::layout(const QRectF& area, const QPaintDevice* device,
                                              const QFont& baseFont) const {
    // Everything the layout depends on; measuring the labels' texts costs more than a dense
    // trace, and most repaints lay out the same chart again.
    LayoutInputs in;
    in.area = area;
    in.font = baseFont;
    in.dpi = device ? device->logicalDpiY() : 0;
    in.points = pointCount();
    in.xOffset = xOffset_;
    in.texts = (title_.isEmpty() ? 0 : 1) | (xName_.isEmpty() ? 0 : 2) |
               (leftName_.isEmpty() ? 0 : 4) | (rightName_.isEmpty() ? 0 : 8) |
               (rightVisible_ ? 16 : 0) | (useXLabels_ && !xLabels_.empty() ? 32 : 0) |
               (leftAuto_ ? 64 : 0);
    in.leftMin = leftMin_;
    in.leftMax = leftMax_;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        if (!t.hasRange) continue;
        auto& range = t.axis == Axis::Left ? in.left : in.right;
        range.first = std::min(range.first, t.minValue);
        range.second = std::max(range.second, t.maxValue);
    }
    if (!layoutValid_ || !(in == layoutInputs_)) {
        layoutGeometry_ = computeLayout(area, device, baseFont);
        layoutInputs_ = in;
        layoutValid_ = true;
    }
    return layoutGeometry_;
}

bool ChartRenderer::LayoutInputs::operator==(const LayoutInputs& o) const {
    return area == o.area && dpi == o.dpi && points == o.points && xOffset == o.xOffset &&
           texts == o.texts && leftMin == o.leftMin && leftMax == o.leftMax && left == o.left &&
           right == o.right && font == o.font;
}

ChartRenderer::Geometry ChartRenderer::computeLayout(const QRectF& area, const QPaintDevice* device,
                                                     const QFont& baseFont) const {
    Geometry g;
    g.area = area;
    g.font = baseFont;
    g.titleFont = g.font;
    g.titleFont.setBold(true);
    g.titleFont.setPixelSize(static_cast<int>(std::lround(g.font.pixelSize() * 1.15)));
    const QFontMetricsF fm(g.font, device);
    const QFontMetricsF tfm(g.titleFont, device);
    const double lh = fm.height();
    const double pad = std::round(lh * 0.6);
    g.lineHeight = lh;
    g.rightAxis = rightVisible_;
    g.timeLabels = useXLabels_ && !xLabels_.empty();

    const int n = pointCount();
    g.xMin = 0.0;
    g.xMax = std::max(n - 1, 1);

    // Vertical: the title (or half a label) and the cursor handles above, the x labels below.
    const double top =
        pad * 0.5 + (title_.isEmpty() ? lh * 0.5 : tfm.height() + pad * 0.5) + kHandleHeight;
    const double bottom =
        kTickLength + 3.0 + lh + pad * 0.5 + (xName_.isEmpty() ? 0.0 : lh + pad * 0.25);
    const double plotHeight = std::max(20.0, area.height() - top - bottom);
    const int yTarget = std::clamp(static_cast<int>(plotHeight / (lh * 2.2)), 2, 12);

    // Left axis: the left traces, or the fixed range.
    double lo = INFINITY, hi = -INFINITY, rlo = INFINITY, rhi = -INFINITY;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        if (!t.hasRange) continue;
        if (t.axis == Axis::Left) {
            lo = std::min(lo, t.minValue);
            hi = std::max(hi, t.maxValue);
        } else {
            rlo = std::min(rlo, t.minValue);
            rhi = std::max(rhi, t.maxValue);
        }
    }
    if (!leftAuto_)
        g.left = fixedScale<Scale>(leftMin_, leftMax_, yTarget);
    else if (lo <= hi)
        g.left = autoScale<Scale>(lo, hi, yTarget);
    else
        g.left = autoScale<Scale>(0.0, 10.0, yTarget);
    g.right = rlo <= rhi ? autoScale<Scale>(rlo, rhi, yTarget) : autoScale<Scale>(0, 100, yTarget);

    auto labelWidth = [&](const Scale& s) {
        double w = 0.0;
        forEachTick(s, [&](double v) { w = std::max(w, fm.horizontalAdvance(tickText(v, s))); });
        return w;
    };
    const double leftWidth = pad * 0.5 + (leftName_.isEmpty() ? 0.0 : lh + pad * 0.5) +
                             labelWidth(g.left) + kTickLength + 3.0;
    double rightWidth;
    if (g.rightAxis) {
        rightWidth = 3.0 + kTickLength + labelWidth(g.right) +
                     (rightName_.isEmpty() ? 0.0 : pad * 0.5 + lh) + pad * 0.5;
    } else {
        // Room for half of the last x label.
        const QString widest = g.timeLabels ? QStringLiteral("00:00:00")
                                            : QString::number(xOffset_ + static_cast<int>(g.xMax));
        rightWidth = std::max(pad, fm.horizontalAdvance(widest) * 0.5 + 2.0);
    }
    const double plotWidth = std::max(20.0, area.width() - leftWidth - rightWidth);
    g.plot = QRectF(area.left() + leftWidth, area.top() + top, plotWidth, plotHeight);

    // Sample numbers: whole steps, about one label per label width and a half.
    const double numberWidth = fm.horizontalAdvance(QString::number(xOffset_ + g.xMax)) +
                               fm.horizontalAdvance(QStringLiteral("MMM"));
    const int xTarget = std::clamp(static_cast<int>(plotWidth / numberWidth), 1, 20);
    g.x.min = xOffset_ + g.xMin;
    g.x.max = xOffset_ + g.xMax;
    g.x.step = std::max(1.0, niceStep(g.x.max - g.x.min, xTarget));
    g.x.decimals = 0;
    return g;
}

// ---------------------------------------------------------------------------------------------
// Data

void ChartRenderer::clearPlots() {
    traceCount_ = 0; // the buffers stay for the next redraw
}

void ChartRenderer::addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                             const double* values, const uint8_t* missing, int count, int key,
                             Qt::PenStyle line, double firstX, double xStep) {
    count = values ? std::max(0, count) : 0;
    if (static_cast<std::size_t>(traceCount_) == traces_.size()) traces_.emplace_back();
    Trace& t = traces_[static_cast<std::size_t>(traceCount_++)];
    t.name = withoutTabs(name);
    t.colour = colour;
    t.axis = axis;
    t.nameHeight = nameHeight;
    t.line = line;
    t.key = key;
    t.firstX = firstX;
    t.xStep = xStep > 0.0 ? xStep : 1.0;
    t.values.assign(values, values + count);
    if (missing)
        t.missing.assign(missing, missing + count);
    else
        t.missing.assign(static_cast<std::size_t>(count), 0);
    t.hasRange = false;
    t.minValue = t.maxValue = 0.0;
    for (double v : t.values) {
        if (!std::isfinite(v)) continue;
        if (!t.hasRange) {
            t.minValue = t.maxValue = v;
            t.hasRange = true;
        } else {
            t.minValue = std::min(t.minValue, v);
            t.maxValue = std::max(t.maxValue, v);
        }
    }
}

void ChartRenderer::removeTraces(int key) {
    // Kept traces move up in order; removed ones go behind the shown ones with their buffers.
    const auto shownEnd = traces_.begin() + traceCount_;
    const auto kept = std::stable_partition(traces_.begin(), shownEnd,
                                            [key](const Trace& t) { return t.key != key; });
    traceCount_ = static_cast<int>(kept - traces_.begin());
}

int ChartRenderer::pointCount() const {
    int n = 0;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        const auto size = static_cast<double>(t.values.size());
        if (t.firstX == 0.0 && t.xStep == 1.0)
            n = std::max(n, static_cast<int>(size));
        else if (size > 0)
            n = std::max(n, static_cast<int>(std::ceil(t.firstX + (size - 1.0) * t.xStep)) + 1);
    }
    return n;
}

bool ChartRenderer::setXOffset(int offset) {
    if (offset == xOffset_) return false;
    xOffset_ = offset;
    return true;
}

void ChartRenderer::setXLabels(const std::vector<std::pair<double, QString>>& labels) {
    ++texts_;
    xLabels_ = labels;
    for (auto& l : xLabels_) l.second = withoutTabs(l.second);
}

bool ChartRenderer::setUseXLabels(bool useTimeLabels) {
    if (useTimeLabels == useXLabels_) return false;
    useXLabels_ = useTimeLabels;
    return true;
}

void ChartRenderer::setLeftAxisAuto() {
    leftAuto_ = true;
}

void ChartRenderer::setLeftAxisRange(double min, double max) {
    leftAuto_ = false;
    leftMin_ = min;
    leftMax_ = max;
}

void ChartRenderer::setLeftAxisName(const QString& name) {
    ++texts_;
    leftName_ = withoutTabs(name);
}

void ChartRenderer::setRightAxisVisible(bool visible, const QString& name) {
    ++texts_;
    rightVisible_ = visible;
    rightName_ = withoutTabs(name);
}

void ChartRenderer::setXAxisName(const QString& name) {
    ++texts_;
    xName_ = withoutTabs(name);
}

void ChartRenderer::setTitle(const QString& title) {
    ++texts_;
    title_ = withoutTabs(title);
}

QColor ChartRenderer::cursorColour(int cursor) {
    // Dark yellow and green: both read well on white and against the black, purple and blue
    // traces.
    return cursor == 0 ? QColor(0xB8, 0x86, 0x0B) : QColor(0x1E, 0x8C, 0x3C);
}

const QColor& ChartRenderer::background() {
    return kBackground;
}

bool ChartRenderer::cursorShown(const Cursors& cursors, int cursor) const {
    const int c = cursor == 1 ? 1 : 0;
    const double x = cursors.x[static_cast<std::size_t>(c)];
    return c < cursors.count && x >= 0.0 && x <= pointCount() - 1;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// Cosmetic pens in device pixels on raster devices (fast, crisp at any pixel ratio); logical
// widths on vector devices, which scale with the page.
template <typename Context>
QPen makePen(const Context& ctx, const QColor& colour, double width,
             Qt::PenStyle style = Qt::SolidLine) {
    return devicePen(ctx.raster, ctx.pixelRatio, colour, width, style);
}

bool sameScale(const ChartRenderer::Scale& a, const ChartRenderer::Scale& b) {
    return a.min == b.min && a.max == b.max && a.step == b.step && a.decimals == b.decimals;
}

// Whether two layouts draw the same frame (with the same texts).
bool sameFrame(const ChartRenderer::Geometry& a, const ChartRenderer::Geometry& b) {
    return a.area == b.area && a.plot == b.plot && a.lineHeight == b.lineHeight &&
           a.xMin == b.xMin && a.xMax == b.xMax && sameScale(a.left, b.left) &&
           sameScale(a.right, b.right) && sameScale(a.x, b.x) && a.rightAxis == b.rightAxis &&
           a.timeLabels == b.timeLabels && a.font == b.font && a.titleFont == b.titleFont;
}

// The geometry a trace that starts part-way along the x axis (or has its own step) is drawn in:
// its first value at the plot's left, moved by whole pixels so that dense traces stay on pixel
// columns, and its own spacing. Traces from 0 in steps of 1 keep the chart's geometry.
const ChartRenderer::Geometry& placedGeometry(const ChartRenderer::Geometry& g,
                                              const ChartRenderer::Trace& t,
                                              ChartRenderer::Geometry& scratch) {
    if (t.firstX == 0.0 && t.xStep == 1.0) return g;
    scratch = g;
    const double spacing = g.plot.width() / (g.xMax - g.xMin) * t.xStep;
    const double left = g.plot.left() + std::round(g.toX(t.firstX) - g.plot.left());
    scratch.plot.setLeft(left);
    scratch.plot.setRight(std::max(g.plot.right(), left + spacing));
    scratch.xMin = 0.0;
    scratch.xMax = scratch.plot.width() / spacing;
    return scratch;
}

// The index of the value a trace has at x, none outside the trace.
std::optional<std::size_t> valueAt(const ChartRenderer::Trace& t, double x) {
    const double k = std::round((x - t.firstX) / t.xStep);
    if (k < 0.0 || k >= static_cast<double>(t.values.size())) return std::nullopt;
    return static_cast<std::size_t>(k);
}

} // namespace

// Everything but the cursors. On an image that takes direct writes the frame comes from the last
// paint when nothing it shows changed, and dense traces are written as pixel runs.
void ChartRenderer::paintStatic(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    std::optional<PixelCanvas> canvas;
    if (ctx.raster && ctx.pixelRatio == 1.0) canvas = PixelCanvas::of(p);
    if (!canvas) {
        paintFrameBelow(p, g, ctx);
        paintTraces(p, g, ctx, nullptr);
        paintFrameAbove(p, g, ctx);
        return;
    }
    const std::optional<QPoint> frameAt = copyFrame(p, g, ctx, *canvas);
    if (!frameAt) {
        paintFrameBelow(p, g, ctx);
        paintFrameAbove(p, g, ctx);
    }
    paintTraces(p, g, ctx, &*canvas);
    if (!frameAt) {
        paintPlotEdges(p, g, ctx);
        return;
    }
    // The frame line and the ticks over the traces' ends: the frame's pixels of their colour
    // along the plot's edges, where the traces may reach.
    const QRect reach = canvas->pixelsOf(g.plot.adjusted(-1.0, -1.0, 1.0, 1.0));
    if (!frame_.edgesFound || frame_.edgeReach != reach || frame_.edgeAt != *frameAt) {
        // Found once per frame and place: a few thousand pixels among many more.
        const QRect edges[4] = {QRect(reach.left(), reach.top(), reach.width(), 3),
                                QRect(reach.left(), reach.bottom() - 2, reach.width(), 3),
                                QRect(reach.left(), reach.top(), 3, reach.height()),
                                QRect(reach.right() - 2, reach.top(), 3, reach.height())};
        frame_.edgePixels.clear();
        for (const QRect& edge : edges)
            canvas->findColour(frame_.image, *frameAt, edge, kFrame.rgb(), frame_.edgePixels);
        frame_.edgeReach = reach;
        frame_.edgeAt = *frameAt;
        frame_.edgesFound = true;
    }
    canvas->setPixels(frame_.edgePixels, kFrame.rgb());
}

std::optional<QPoint> ChartRenderer::copyFrame(QPainter& p, const Geometry& g,
                                               const PaintContext& ctx, PixelCanvas& canvas) const {
    const std::optional<QPoint> at = canvas.devicePixel(g.area.topLeft());
    if (!at || g.area.width() != std::round(g.area.width()) ||
        g.area.height() != std::round(g.area.height()))
        return std::nullopt;
    const QSize pixels(static_cast<int>(g.area.width()), static_cast<int>(g.area.height()));
    const auto* target = static_cast<const QImage*>(p.device());
    const bool points = pointCount() > 0;
    if (frame_.size != pixels || frame_.format != target->format() || frame_.texts != texts_ ||
        frame_.points != points || !sameFrame(frame_.geometry, g)) {
        // A frame is kept from its second paint on: a chart painted once (a program's first
        // paint, an export, a printout) draws it straight away and spares the copy.
        frame_.size = pixels;
        frame_.format = target->format();
        frame_.geometry = g;
        frame_.texts = texts_;
        frame_.points = points;
        frame_.kept = false;
        frame_.edgesFound = false;
        return std::nullopt;
    }
    if (!frame_.kept) {
        if (frame_.image.size() != pixels || frame_.image.format() != target->format())
            frame_.image = QImage(pixels, target->format());
        frame_.image.setDotsPerMeterX(target->dotsPerMeterX());
        frame_.image.setDotsPerMeterY(target->dotsPerMeterY());
        QPainter fp(&frame_.image);
        fp.translate(-g.area.topLeft());
        paintFrameBelow(fp, g, ctx);
        paintFrameAbove(fp, g, ctx);
        fp.end();
        findAlikeRows(frame_.image, g);
        frame_.kept = true;
        frame_.edgesFound = false;
    }
    canvas.copy(frame_.image, *at, &frame_.alikeRow, frame_.plotColumns);
    return at;
}

void ChartRenderer::findAlikeRows(const QImage& image, const Geometry& g) const {
    const int width = image.width(), height = image.height();
    const int from =
        std::clamp(static_cast<int>(std::ceil(g.plot.left() - g.area.left())), 0, width);
    const int upTo =
        std::clamp(static_cast<int>(std::floor(g.plot.right() - g.area.left())), from, width);
    frame_.plotColumns = {from, upTo};
    frame_.alikeRow.resize(static_cast<std::size_t>(height));
    const auto bytes = static_cast<std::size_t>(upTo - from) * 4;
    auto part = [&](int y) { return image.constScanLine(y) + from * 4; };
    // The rows met so far with a plot part unlike the others (a few: grid rows, edges).
    std::vector<int> kinds;
    for (int y = 0; y < height; ++y) {
        int alike = y;
        for (int k : kinds)
            if (std::memcmp(part(k), part(y), bytes) == 0) {
                alike = k;
                break;
            }
        if (alike == y && kinds.size() < 8) kinds.push_back(y);
        frame_.alikeRow[static_cast<std::size_t>(y)] = alike;
    }
}

// Background, title, grid and the x axis: what the traces are drawn over.
void ChartRenderer::paintFrameBelow(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(g.area, kBackground);

    // Title.
    if (!title_.isEmpty()) {
        p.setFont(g.titleFont);
        p.setPen(kAxisText);
        const QFontMetricsF tfm(g.titleFont, p.device());
        p.drawText(
            QRectF(g.area.left(), g.area.top() + g.lineHeight * 0.3, g.area.width(), tfm.height()),
            Qt::AlignHCenter | Qt::AlignVCenter, title_);
    }

    // Horizontal grid on the left ticks.
    p.setPen(makePen(ctx, kGrid, 1.0));
    forEachTick(g.left, [&](double v) {
        const double y = g.toY(g.left, v);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    });
    // Vertical grid and the x labels.
    paintXAxis(p, g, ctx);
}

// The traces, the crosses on missing samples and the trace names, inside the plot.
void ChartRenderer::paintTraces(QPainter& p, const Geometry& g, const PaintContext& ctx,
                                PixelCanvas* canvas) const {
    const QRectF& plot = g.plot;
    const QFontMetricsF fm(g.font, p.device());
    // Traces: every line first, then the crosses over them, then the names.
    p.save();
    const QRectF clip = plot.adjusted(-1.0, -1.0, 1.0, 1.0);
    p.setClipRect(clip);
    std::optional<PixelCanvas> traceCanvas;
    if (canvas) traceCanvas = canvas->clippedTo(clip);
    Geometry scratch;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        paintTrace(p, placedGeometry(g, t, scratch), ctx, t, traceCanvas ? &*traceCanvas : nullptr);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(makePen(ctx, kMissing, 1.0));
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        const Scale& s = t.axis == Axis::Left ? g.left : g.right;
        crosses_.clear();
        double lastX = -1e9, lastY = -1e9;
        const auto n = t.missing.size();
        const uint8_t* flags = t.missing.data();
        for (std::size_t k = 0; k < n; ++k) {
            // Most samples are not missing: skip eight clear flags at a time.
            uint64_t eight = 0;
            while (k + 8 <= n && (std::memcpy(&eight, flags + k, 8), eight == 0)) k += 8;
            if (k >= n) break;
            if (!flags[k]) continue;
            // Whole pixels keep the cross crisp; repeats on one pixel are drawn once.
            const double x = std::round(g.toX(t.firstX + static_cast<double>(k) * t.xStep)) + 0.5,
                         y = std::round(g.toY(s, t.values[k])) + 0.5;
            if (std::abs(x - lastX) < 1.0 && std::abs(y - lastY) < 1.0) continue;
            lastX = x;
            lastY = y;
            crosses_.emplace_back(x - kCrossHalf, y, x + kCrossHalf, y);
            crosses_.emplace_back(x, y - kCrossHalf, x, y + kCrossHalf);
        }
        if (crosses_.empty()) continue;
        if (traceCanvas) {
            traceCanvas->setColour(kMissing);
            for (const QLineF& l : crosses_) traceCanvas->line(l.p1(), l.p2());
        } else {
            p.drawLines(crosses_.data(), static_cast<int>(crosses_.size()));
        }
    }
    // Names at x = 0 and their heights, moved down a line when they would cover each other.
    releaseWideRegisters();
    p.setFont(g.font);
    std::array<QRectF, 24> placed;
    int placedCount = 0;
    int named = 0;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        named += t.name.isEmpty() || t.values.empty() ? 0 : 1;
    }
    int nameSlot = 0;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        if (t.name.isEmpty() || t.values.empty()) continue;
        const Scale& s = t.axis == Axis::Left ? g.left : g.right;
        const NameText& text = nameText(t.name, g.font, p.device());
        const double w = text.width;
        double x = std::max(g.plot.left(), g.toX(t.firstX)) + 4.0;
        double height = t.nameHeight;
        if (spreadNames_ && named > 1) {
            // Each name in its own stretch of the plot, at its trace's value there.
            const double fraction = (nameSlot + 0.5) / named;
            x = std::clamp(plot.left() + fraction * plot.width() - w * 0.5, plot.left() + 4.0,
                           std::max(plot.left() + 4.0, plot.right() - w - 4.0));
            // Over its own trace: one that starts late or ends early is named where it is.
            const double lastX = t.firstX + static_cast<double>(t.values.size() - 1) * t.xStep;
            const double from = std::max(plot.left(), g.toX(t.firstX)) + 4.0;
            const double to = std::min(plot.right(), g.toX(lastX)) - w - 4.0;
            x = std::clamp(x, from, std::max(from, to));
            const double point = std::clamp(
                (g.xMin + (x + w * 0.5 - plot.left()) / plot.width() * (g.xMax - g.xMin) -
                 t.firstX) /
                    t.xStep,
                0.0, static_cast<double>(t.values.size() - 1));
            const double v = t.values[static_cast<std::size_t>(std::lround(point))];
            if (std::isfinite(v)) height = v;
        }
        ++nameSlot;
        double baseline = g.toY(s, height) - 3.0;
        const double lowest = plot.bottom() - fm.descent() - 2.0;
        const double highest = plot.top() + fm.ascent() + 2.0;
        baseline = std::clamp(baseline, highest, std::max(highest, lowest));
        QRectF r(x, baseline - fm.ascent(), w, fm.height());
        for (int tries = 0; tries < placedCount + 1; ++tries) {
            bool clash = false;
            for (int j = 0; j < placedCount; ++j) clash = clash || placed[j].intersects(r);
            if (!clash) break;
            const double down = r.top() + fm.height();
            r.moveTop(down + fm.height() <= plot.bottom() ? down : r.top() - 2 * fm.height());
        }
        if (placedCount < static_cast<int>(placed.size())) placed[placedCount++] = r;
        // A light veil keeps the name readable over a dense trace.
        p.fillRect(r.adjusted(-2.0, 0.0, 2.0, 0.0), QColor(255, 255, 255, 170));
        p.setPen(t.colour);
        p.drawStaticText(r.topLeft(), text.text);
    }
    p.restore();
}

// Names are laid out once: shaping a text costs more than drawing it.
const ChartRenderer::NameText& ChartRenderer::nameText(const QString& name, const QFont& font,
                                                       const QPaintDevice* device) const {
    const int dpi = device ? device->logicalDpiY() : 0;
    for (const NameText& n : names_)
        if (n.name == name && n.dpi == dpi && n.font == font) return n;
    if (names_.size() >= 64) names_.clear();
    NameText n;
    n.name = name;
    n.font = font;
    n.dpi = dpi;
    n.width = QFontMetricsF(font, device).horizontalAdvance(name);
    n.text.setText(name);
    n.text.setTextFormat(Qt::PlainText);
    n.text.setPerformanceHint(QStaticText::AggressiveCaching);
    n.text.prepare(QTransform(), font);
    names_.push_back(std::move(n));
    return names_.back();
}

// The frame around the plot and the ticks of the y axes: drawn over the traces' ends.
void ChartRenderer::paintPlotEdges(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(makePen(ctx, kFrame, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    auto ticks = [&](const Scale& s, bool leftSide) {
        forEachTick(s, [&](double v) {
            const double y = g.toY(s, v);
            const double x0 = leftSide ? plot.left() : plot.right();
            const double x1 = leftSide ? x0 - kTickLength : x0 + kTickLength;
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
        });
    };
    ticks(g.left, true);
    if (g.rightAxis) ticks(g.right, false);
}

// The frame, the ticks and labels of the y axes and the axis names.
void ChartRenderer::paintFrameAbove(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    const QFontMetricsF fm(g.font, p.device());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Frame, ticks and y labels.
    p.setPen(makePen(ctx, kFrame, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    p.setFont(g.font);
    auto yLabels = [&](const Scale& s, bool leftSide) {
        forEachTick(s, [&](double v) {
            const double y = g.toY(s, v);
            const double x0 = leftSide ? plot.left() : plot.right();
            const double x1 = leftSide ? x0 - kTickLength : x0 + kTickLength;
            p.setPen(makePen(ctx, kFrame, 1.0));
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
            p.setPen(kAxisText);
            const QString text = tickText(v, s);
            const double w = fm.horizontalAdvance(text);
            const double tx = leftSide ? x1 - 3.0 - w : x1 + 3.0;
            p.drawText(QPointF(tx, y + (fm.ascent() - fm.descent()) * 0.5), text);
        });
    };
    yLabels(g.left, true);
    if (g.rightAxis) yLabels(g.right, false);

    // Axis names, rotated along their axes.
    auto axisName = [&](const QString& name, double centreX, double angle) {
        if (name.isEmpty()) return;
        p.save();
        p.translate(centreX, plot.center().y());
        p.rotate(angle);
        p.setPen(kAxisText);
        p.drawText(QRectF(-plot.height() * 0.5, -g.lineHeight * 0.5, plot.height(), g.lineHeight),
                   Qt::AlignCenter, name);
        p.restore();
    };
    const double pad = std::round(g.lineHeight * 0.6);
    axisName(leftName_, g.area.left() + pad * 0.5 + g.lineHeight * 0.5, -90.0);
    if (g.rightAxis) axisName(rightName_, g.area.right() - pad * 0.5 - g.lineHeight * 0.5, 90.0);
    if (!xName_.isEmpty()) {
        p.setPen(kAxisText);
        const double top = plot.bottom() + kTickLength + 3.0 + g.lineHeight + pad * 0.25;
        p.drawText(QRectF(plot.left(), top, plot.width(), g.lineHeight), Qt::AlignCenter, xName_);
    }
}

void ChartRenderer::paintXAxis(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    const QFontMetricsF fm(g.font, p.device());
    std::array<Label, kMaxTicks> labels;
    int count = 0;
    if (g.timeLabels) {
        for (const auto& [position, text] : xLabels_) {
            const double x = position - xOffset_;
            if (x < g.xMin - 1e-9 || x > g.xMax + 1e-9 || count == kMaxTicks) continue;
            labels[count++] = {g.toX(x), fm.horizontalAdvance(text), text};
        }
        std::sort(labels.begin(), labels.begin() + count,
                  [](const Label& a, const Label& b) { return a.x < b.x; });
    } else if (pointCount() > 0) {
        forEachTick(g.x, [&](double v) {
            if (count == kMaxTicks) return;
            const QString text = QString::number(static_cast<long long>(std::llround(v)));
            labels[count++] = {g.toX(v - xOffset_), fm.horizontalAdvance(text), text};
        });
    }

    // Labels that would collide are skipped; the first and the last are kept.
    const double gap = fm.horizontalAdvance(QLatin1Char('M'));
    std::array<bool, kMaxTicks> keep{};
    auto leftOf = [&](int i) { return labels[i].x - labels[i].width * 0.5; };
    auto rightOf = [&](int i) { return labels[i].x + labels[i].width * 0.5; };
    if (count > 0) keep[0] = true;
    const int last = count - 1;
    if (last > 0 && leftOf(last) >= rightOf(0) + gap) keep[last] = true;
    int kept = 0;
    for (int i = 1; i < last; ++i) {
        if (leftOf(i) < rightOf(kept) + gap) continue;
        if (keep[last] && rightOf(i) + gap > leftOf(last)) continue;
        keep[i] = true;
        kept = i;
    }

    const double textY = plot.bottom() + kTickLength + 2.0 + fm.ascent();
    for (int i = 0; i < count; ++i) {
        const double x = labels[i].x;
        p.setPen(makePen(ctx, kGrid, 1.0));
        if (x > plot.left() + 0.5 && x < plot.right() - 0.5)
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(makePen(ctx, kFrame, 1.0));
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        if (!keep[i]) continue;
        const double tx =
            std::clamp(x - labels[i].width * 0.5, g.area.left(), g.area.right() - labels[i].width);
        p.setPen(kAxisText);
        p.setFont(g.font);
        p.drawText(QPointF(tx, textY), labels[i].text);
    }
}

const ChartRenderer::ColumnStarts& ChartRenderer::columnStarts(int n, const Geometry& g) const {
    const double spacing = g.plot.width() / (g.xMax - g.xMin);
    if (columnStarts_.points == n && columnStarts_.spacing == spacing &&
        columnStarts_.xMin == g.xMin)
        return columnStarts_;
    std::vector<int>& first = columnStarts_.first;
    first.clear();
    for (int i = 0, column = -1; i < n; ++i) {
        const int c = static_cast<int>((i - g.xMin) * spacing);
        for (; column < c; ++column) first.push_back(i);
    }
    first.push_back(n);
    columnStarts_.points = n;
    columnStarts_.spacing = spacing;
    columnStarts_.xMin = g.xMin;
    // The last column may hold only the last point.
    columnStarts_.fewest = INT_MAX;
    columnStarts_.most = 0;
    for (std::size_t c = 0; c + 2 < first.size(); ++c) {
        columnStarts_.fewest = std::min(columnStarts_.fewest, first[c + 1] - first[c]);
        columnStarts_.most = std::max(columnStarts_.most, first[c + 1] - first[c]);
    }
    if (columnStarts_.most == 0) columnStarts_.fewest = 0; // one column: none alike
    return columnStarts_;
}

namespace {

// Where decimated columns go, and Geometry::toY's terms for them.
struct ColumnsOut {
    double* first;
    double* second;
    double bottom, min, perValue, highest, lowest;
};

template <int Lanes> struct LaneTypes;
template <> struct LaneTypes<2> {
    typedef double Values __attribute__((vector_size(16)));
    typedef int64_t Masks __attribute__((vector_size(16)));
};
template <> struct LaneTypes<4> {
    typedef double Values __attribute__((vector_size(32)));
    typedef int64_t Masks __attribute__((vector_size(32)));
};

// Columns of alike length (all but the last of a trace) in vector lanes, one column a lane, two
// vectors at a time: the first lowest and highest value of each and which came first, without
// branches (a new highest comes after the lowest so far, a new lowest after the highest;
// not-a-number never becomes an extreme, unless it comes first), placed on the axis as toY does,
// in the same steps. The one more point a longer column has is taken after the loop (in a
// column without it, its first point again, which changes nothing). Returns the columns done.
// Written without lambdas: it is built once for every x86-64 and once for AVX2, and each build
// keeps its own vector width only in its own function.
template <int Lanes>
[[gnu::always_inline]] inline std::size_t columnExtremes(const double* v, const int* starts,
                                                         std::size_t columns, int fewest,
                                                         bool oneMore, const ColumnsOut& out) {
    using Values = typename LaneTypes<Lanes>::Values;
    using Masks = typename LaneTypes<Lanes>::Masks;
#define YAVLO_SELECT(m, a, b)                                                                      \
    reinterpret_cast<Values>((reinterpret_cast<Masks>(a) & (m)) |                                  \
                             (reinterpret_cast<Masks>(b) & ~(m)))
#define YAVLO_TAKE(x, lo, hi, highLast)                                                            \
    do {                                                                                           \
        const Values value = (x);                                                                  \
        const Masks lower = value<lo, higher = value> hi;                                          \
        lo = YAVLO_SELECT(lower, value, lo);                                                       \
        hi = YAVLO_SELECT(higher, value, hi);                                                      \
        highLast = (highLast | higher) & ~lower;                                                   \
    } while (false)
    Values bottoms = {}, mins = {}, scales = {}, highests = {}, lowests = {};
    for (int j = 0; j < Lanes; ++j) {
        bottoms[j] = out.bottom;
        mins[j] = out.min;
        scales[j] = out.perValue;
        highests[j] = out.highest;
        lowests[j] = out.lowest;
    }
    std::size_t c = 0;
    for (; c + 2 * Lanes <= columns; c += 2 * Lanes) {
        const int* b = starts + c;
        Values lo[2], hi[2];
        Masks highLast[2] = {};
        for (int h = 0; h < 2; ++h) {
            Values firsts = {};
            for (int j = 0; j < Lanes; ++j) firsts[j] = v[b[h * Lanes + j]];
            lo[h] = firsts;
            hi[h] = firsts;
        }
        for (int k = 1; k < fewest; ++k)
            for (int h = 0; h < 2; ++h) {
                Values x = {};
                for (int j = 0; j < Lanes; ++j) x[j] = v[b[h * Lanes + j] + k];
                YAVLO_TAKE(x, lo[h], hi[h], highLast[h]);
            }
        if (oneMore)
            for (int h = 0; h < 2; ++h) {
                Values x = {};
                for (int j = 0; j < Lanes; ++j) {
                    const int at = h * Lanes + j;
                    x[j] = v[b[at + 1] - b[at] > fewest ? b[at] + fewest : b[at]];
                }
                YAVLO_TAKE(x, lo[h], hi[h], highLast[h]);
            }
        for (int h = 0; h < 2; ++h)
            for (int which = 0; which < 2; ++which) {
                const Values x = which == 0 ? YAVLO_SELECT(highLast[h], lo[h], hi[h])
                                            : YAVLO_SELECT(highLast[h], hi[h], lo[h]);
                Values y = bottoms - (x - mins) * scales;
                y = YAVLO_SELECT(y < highests, highests, y);
                y = YAVLO_SELECT(lowests < y, lowests, y);
                y = YAVLO_SELECT(x != x, bottoms, y);
                double* to = (which == 0 ? out.first : out.second) + c + h * Lanes;
                for (int j = 0; j < Lanes; ++j) to[j] = y[j];
            }
    }
#undef YAVLO_TAKE
#undef YAVLO_SELECT
    return c;
}

// Two lanes: what every x86-64 has.
std::size_t extremesNarrow(const double* v, const int* starts, std::size_t columns, int fewest,
                           bool oneMore, const ColumnsOut& out) {
    return columnExtremes<2>(v, starts, columns, fewest, oneMore, out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four lanes where the processor has AVX2.
__attribute__((target("avx2"))) std::size_t extremesWide(const double* v, const int* starts,
                                                         std::size_t columns, int fewest,
                                                         bool oneMore, const ColumnsOut& out) {
    return columnExtremes<4>(v, starts, columns, fewest, oneMore, out);
}
bool widestLanes() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#else
std::size_t extremesWide(const double* v, const int* starts, std::size_t columns, int fewest,
                         bool oneMore, const ColumnsOut& out) {
    return extremesNarrow(v, starts, columns, fewest, oneMore, out);
}
bool widestLanes() {
    return false;
}
#endif

} // namespace

bool ChartRenderer::decimate(const Trace& t, const Geometry& g, const Scale& s) const {
    releaseWideRegisters();
    const int n = static_cast<int>(t.values.size());
    const double columns = std::max(1.0, std::ceil(g.plot.width()));
    if (n <= 2 * columns) return false;
    // Per pixel column its lowest and highest value, in the order they occur: a vertical span
    // per column, joined to the next. Every extreme stays visible at a fraction of the segments.
    const ColumnStarts& layout = columnStarts(n, g);
    const std::vector<int>& starts = layout.first;
    const auto count = starts.size() - 1;
    first_.resize(count);
    second_.resize(count);
    const double* v = t.values.data();
    // Geometry::toY, with the division taken out of the loop.
    const double bottom = g.plot.bottom(), perValue = g.plot.height() / (s.max - s.min);
    const double highest = g.plot.top() - 1.0e5, lowest = g.plot.bottom() + 1.0e5;
    auto toY = [&](double value) {
        if (std::isnan(value)) return bottom;
        return std::clamp(bottom - (value - s.min) * perValue, highest, lowest);
    };
    // The first lowest and the first highest value of a column, and which came first, without
    // branches (which way a noisy trace goes next cannot be guessed): a new highest comes after
    // the lowest so far, a new lowest after the highest. Not-a-number compares false: it never
    // becomes an extreme, unless it comes first.
    auto store = [&](std::size_t c, double lo, double hi, bool highLast) {
        first_[c] = toY(highLast ? lo : hi);
        second_[c] = toY(highLast ? hi : lo);
    };
    auto scalarColumn = [&](std::size_t c) {
        const int begin = starts[c], end = starts[c + 1];
        double lo = v[begin], hi = lo;
        bool highLast = false;
        for (int i = begin + 1; i < end; ++i) {
            const double value = v[i];
            const bool lower = value<lo, higher = value> hi;
            lo = lower ? value : lo;
            hi = higher ? value : hi;
            highLast = (highLast | higher) & !lower;
        }
        store(c, lo, hi, highLast);
    };
    // Columns but the last hold the same number of points or one more: those go through vector
    // lanes (columnExtremes), the rest one by one.
    const int fewest = layout.fewest;
    const bool oneMore = layout.most == fewest + 1;
    const bool alike = fewest >= 1 && (oneMore || layout.most == fewest);
    std::size_t c = 0;
    if (alike) {
        const ColumnsOut out{first_.data(), second_.data(), bottom, s.min,
                             perValue,      highest,        lowest};
        c = widestLanes() ? extremesWide(v, starts.data(), count - 1, fewest, oneMore, out)
                          : extremesNarrow(v, starts.data(), count - 1, fewest, oneMore, out);
    }
    for (; c < count; ++c) scalarColumn(c);
    return true;
}

void ChartRenderer::paintTrace(QPainter& p, const Geometry& g, const PaintContext& ctx,
                               const Trace& t, PixelCanvas* canvas) const {
    const int n = static_cast<int>(t.values.size());
    if (n == 0) return;
    const Scale& s = t.axis == Axis::Left ? g.left : g.right;
    const double spacing = g.plot.width() / (g.xMax - g.xMin);
    const bool decimated = decimate(t, g, s);

    // Smoothing costs per pixel covered: a noisy dense trace is a band of column spans on pixel
    // centres and is drawn crisp without it; smooth and sparse lines are smoothed.
    bool smooth = !decimated;
    if (decimated) {
        const double columns = std::max(1.0, std::ceil(g.plot.width()));
        // Four sums that do not wait for each other; a noisy trace is known as such early.
        const double limit = 3.0 * columns;
        const std::size_t count = first_.size();
        const double* f = first_.data();
        const double* s = second_.data();
        double travel[4] = {std::abs(s[0] - f[0]), 0.0, 0.0, 0.0};
        std::size_t c = 1;
        for (; c + 4 <= count && travel[0] + travel[1] + travel[2] + travel[3] < limit; c += 4)
            for (std::size_t j = 0; j < 4; ++j)
                travel[j] += std::abs(f[c + j] - s[c + j - 1]) + std::abs(s[c + j] - f[c + j]);
        if (travel[0] + travel[1] + travel[2] + travel[3] < limit)
            for (; c < count; ++c) travel[0] += std::abs(f[c] - s[c - 1]) + std::abs(s[c] - f[c]);
        smooth = travel[0] + travel[1] + travel[2] + travel[3] < limit;
    }
    const bool solid = t.line == Qt::SolidLine;
    if (decimated && canvas && solid) {
        canvas->setColour(t.colour);
        canvas->columnTrace(g.plot.left() + 0.5, first_.data(), second_.data(),
                            static_cast<int>(first_.size()), smooth);
        return;
    }

    polyline_.clear();
    if (decimated && !solid) {
        // A dashed line through each column's middle: dashes over a column band would blur.
        const double left = g.plot.left();
        for (std::size_t c = 0; c < first_.size(); ++c)
            polyline_.emplace_back(left + static_cast<double>(c) + 0.5,
                                   (first_[c] + second_[c]) * 0.5);
    } else if (decimated) {
        const double left = g.plot.left();
        for (std::size_t c = 0; c < first_.size(); ++c) {
            polyline_.emplace_back(left + static_cast<double>(c) + 0.5, first_[c]);
            polyline_.emplace_back(left + static_cast<double>(c) + 0.5, second_[c]);
        }
    } else {
        const double* v = t.values.data();
        for (int i = 0; i < n; ++i) polyline_.emplace_back(g.toX(i), g.toY(s, v[i]));
    }
    p.setRenderHint(QPainter::Antialiasing, smooth || !solid);
    p.setPen(makePen(ctx, t.colour, solid ? 1.0 : 1.5, t.line));
    p.setBrush(Qt::NoBrush);
    if (polyline_.size() == 1)
        p.drawPoint(polyline_.front());
    else
        p.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
    // Dots on the points once they are far enough apart to be seen.
    if (!decimated && (spacing >= kDotsFromSpacing || n == 1)) {
        QPen dot = makePen(ctx, t.colour, 3.5);
        dot.setCapStyle(Qt::RoundCap);
        p.setPen(dot);
        p.drawPoints(polyline_.data(), static_cast<int>(polyline_.size()));
    }
}

void ChartRenderer::paintCursors(QPainter& p, const Geometry& g, const PaintContext& ctx,
                                 const Cursors& cursors) const {
    const int n = pointCount();
    if (n <= 0 || cursors.count <= 0) return;
    // The cursors' lines go straight into an image's pixels.
    std::optional<PixelCanvas> canvas;
    if (ctx.raster && ctx.pixelRatio == 1.0) canvas = PixelCanvas::of(p);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The inactive cursor first, so the active one is on top.
    const int activeCursor = cursors.count == 1 ? 0 : cursors.active;
    for (int c : {1 - activeCursor, activeCursor}) {
        if (c >= cursors.count) continue;
        if (!cursorShown(cursors, c)) {
            paintEdgeMarker(p, g, ctx, c, c == activeCursor,
                            cursors.x[static_cast<std::size_t>(c)] < 0);
            continue;
        }
        const QColor colour = cursorColour(c);
        const bool active = c == activeCursor;
        const double point = cursors.x[static_cast<std::size_t>(c)];
        const double x = std::round(g.toX(point)) + 0.5;
        const QPen pen = makePen(ctx, colour, 1.0, active ? Qt::SolidLine : Qt::DashLine);
        const QPointF line[2] = {{x, g.plot.top()}, {x, g.plot.bottom()}};
        if (canvas && active) {
            canvas->setColour(colour);
            canvas->polyline(line, 2, true);
        } else if (canvas) {
            canvas->setColour(colour);
            canvas->dashedSmoothLine(line[0], line[1], pen.dashPattern());
        } else {
            p.setPen(pen);
            p.drawLine(line[0], line[1]);
        }
        // Where the cursor meets each trace.
        p.setPen(makePen(ctx, colour, 1.0));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < traceCount_; ++i) {
            const Trace& t = traces_[static_cast<std::size_t>(i)];
            const std::optional<std::size_t> k = valueAt(t, point);
            if (!k) continue;
            const double y = g.toY(t.axis == Axis::Left ? g.left : g.right, t.values[*k]);
            if (y < g.plot.top() || y > g.plot.bottom()) continue;
            p.drawEllipse(QPointF(x, y), 3.0, 3.0);
        }
        // The handle above the plot: filled when the keys move this cursor.
        const QPointF handle[3] = {{x - 5.0, g.plot.top() - kHandleHeight},
                                   {x + 5.0, g.plot.top() - kHandleHeight},
                                   {x, g.plot.top() - 1.0}};
        p.setBrush(active ? QBrush(colour) : QBrush(kBackground));
        p.drawPolygon(handle, 3);
    }
    p.restore();
}

void ChartRenderer::paintEdgeMarker(QPainter& p, const Geometry& g, const PaintContext& ctx,
                                    int cursor, bool active, bool beforeWindow) const {
    // A cursor whose sample lies outside the window: an arrow at that edge, in the cursor's
    // colour, pointing the way to its sample; the two cursors at different heights so that both
    // show when they lie on the same side.
    const QColor colour = cursorColour(cursor);
    const double y = g.plot.top() + 6.0 + cursor * 12.0;
    const double tip = beforeWindow ? g.plot.left() + 1.0 : g.plot.right() - 1.0;
    const double base = beforeWindow ? tip + 9.0 : tip - 9.0;
    const QPointF arrow[3] = {{tip, y}, {base, y - 5.0}, {base, y + 5.0}};
    p.setPen(makePen(ctx, colour, 1.0));
    p.setBrush(active ? QBrush(colour) : QBrush(kBackground));
    p.drawPolygon(arrow, 3);
}

void ChartRenderer::render(QPainter& painter, const QRectF& target, const QFont& baseFont,
                           const Cursors& cursors) const {
    renderInto(painter, target, [&](const QRectF& area, const DeviceCanvas& canvas) {
        PaintContext ctx;
        ctx.raster = canvas.raster;
        ctx.pixelRatio = canvas.pixelRatio;
        const Geometry g = layout(area, painter.device(), baseFont);
        paintStatic(painter, g, ctx);
        paintCursors(painter, g, ctx, cursors);
    });
}

QString ChartRenderer::documentTitle() const {
    return title_.isEmpty() ? QStringLiteral("Chart") : title_;
}

bool ChartRenderer::exportPng(const QString& path, QSize size, const QFont& baseFont,
                              const Cursors& cursors) const {
    return exportPngImage(path, size, [&](QPainter& p, const QRectF& target) {
        render(p, target, baseFont, cursors);
    });
}

bool ChartRenderer::exportSvg(const QString& path, QSize size, const QFont& baseFont,
                              const Cursors& cursors) const {
    return exportSvgDrawing(path, size, documentTitle(), [&](QPainter& p, const QRectF& target) {
        render(p, target, baseFont, cursors);
    });
}

bool ChartRenderer::exportPdf(const QString& path, const QFont& baseFont,
                              const Cursors& cursors) const {
    return exportPdfPage(path, documentTitle(), [&](QPainter& p, const QRectF& target) {
        render(p, target, baseFont, cursors);
    });
}

} // namespace yavlo::app
