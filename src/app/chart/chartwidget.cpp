#include "app/chart/chartwidget.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/chart/axisscale.h"
#include "app/chart/cursorkeys.h"
#include "app/chart/renderexport.h"

namespace yavlo::app {

namespace {

const QColor kMissing(0xFF, 0x00, 0x00);

constexpr double kGrabDistance = 5.0;    // pixels within which a cursor is picked up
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

double ChartWidget::Geometry::toX(double x) const {
    return plot.left() + (x - xMin) / (xMax - xMin) * plot.width();
}

double ChartWidget::Geometry::toY(const Scale& s, double y) const {
    if (std::isnan(y)) return plot.bottom();
    const double r = plot.bottom() - (y - s.min) / (s.max - s.min) * plot.height();
    // Far-off values still draw as steep lines, without overflowing the rasteriser.
    return std::clamp(r, plot.top() - 1.0e5, plot.bottom() + 1.0e5);
}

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

QFont ChartWidget::baseFont() const {
    return pixelSizedFont(*this);
}

ChartWidget::Geometry ChartWidget::layout(const QRectF& area, const QPaintDevice* device) const {
    Geometry g;
    g.area = area;
    g.font = baseFont();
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
    const double bottom = kTickLength + 3.0 + lh + pad * 0.5;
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

const ChartWidget::Geometry& ChartWidget::widgetGeometry() const {
    if (!geometryValid_) {
        geometry_ = layout(QRectF(rect()), this);
        geometryValid_ = true;
    }
    return geometry_;
}

// ---------------------------------------------------------------------------------------------
// Construction and data

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartWidget::invalidate() {
    cacheValid_ = false;
    geometryValid_ = false;
    update();
}

void ChartWidget::clearPlots() {
    traceCount_ = 0; // the buffers stay for the next redraw
    // One deferred repaint: traces added right after (a redraw) show without an empty frame.
    invalidate();
}

void ChartWidget::addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                           const double* values, const uint8_t* missing, int count) {
    count = values ? std::max(0, count) : 0;
    if (static_cast<std::size_t>(traceCount_) == traces_.size()) traces_.emplace_back();
    Trace& t = traces_[static_cast<std::size_t>(traceCount_++)];
    t.name = withoutTabs(name);
    t.colour = colour;
    t.axis = axis;
    t.nameHeight = nameHeight;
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
    placeCursorsIfUnset();
    // The cursors keep their positions: one past a shorter window is off the chart (and its
    // readout empty) until a longer window shows its point again.
    invalidate();
}

int ChartWidget::traceCount() const {
    return traceCount_;
}

bool ChartWidget::cursorShown(int cursor) const {
    return cursors_[cursor == 1 ? 1 : 0] <= pointCount() - 1;
}

int ChartWidget::pointCount() const {
    int n = 0;
    for (int i = 0; i < traceCount_; ++i)
        n = std::max(n, static_cast<int>(traces_[static_cast<std::size_t>(i)].values.size()));
    return n;
}

void ChartWidget::placeCursorsIfUnset() {
    const int n = pointCount();
    if (cursorsPlaced_ || n <= 0) return;
    cursors_[0] = std::round((n - 1) / 3.0);
    cursors_[1] = std::round(2.0 * (n - 1) / 3.0);
    cursorsPlaced_ = true;
}

void ChartWidget::setXOffset(int offset) {
    if (offset == xOffset_) return;
    xOffset_ = offset;
    invalidate();
}

void ChartWidget::setXLabels(const std::vector<std::pair<int, QString>>& labels) {
    xLabels_ = labels;
    for (auto& l : xLabels_) l.second = withoutTabs(l.second);
    invalidate();
}

void ChartWidget::setUseXLabels(bool useTimeLabels) {
    if (useTimeLabels == useXLabels_) return;
    useXLabels_ = useTimeLabels;
    invalidate();
}

bool ChartWidget::useXLabels() const {
    return useXLabels_;
}

void ChartWidget::setLeftAxisAuto() {
    leftAuto_ = true;
    invalidate();
}

void ChartWidget::setLeftAxisRange(double min, double max) {
    leftAuto_ = false;
    leftMin_ = min;
    leftMax_ = max;
    invalidate();
}

void ChartWidget::setLeftAxisName(const QString& name) {
    leftName_ = withoutTabs(name);
    invalidate();
}

void ChartWidget::setRightAxisVisible(bool visible, const QString& name) {
    rightVisible_ = visible;
    rightName_ = withoutTabs(name);
    invalidate();
}

void ChartWidget::setTitle(const QString& title) {
    title_ = withoutTabs(title);
    invalidate();
}

// ---------------------------------------------------------------------------------------------
// Cursors

QColor ChartWidget::cursorColour(int cursor) {
    // Dark yellow and green: both read well on white and against the black, purple and blue
    // traces.
    return cursor == 0 ? QColor(0xB8, 0x86, 0x0B) : QColor(0x1E, 0x8C, 0x3C);
}

double ChartWidget::cursorX(int cursor) const {
    return cursors_[cursor == 1 ? 1 : 0];
}

void ChartWidget::setCursorX(int cursor, double x) {
    const int c = cursor == 1 ? 1 : 0;
    double p = std::isfinite(x) ? std::max(0.0, std::round(x)) : 0.0;
    const int n = pointCount();
    if (n > 0) p = std::min(p, static_cast<double>(n - 1));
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
    const double x = g.xMin + (widgetX - g.plot.left()) / g.plot.width() * (g.xMax - g.xMin);
    const int n = pointCount();
    return std::clamp(static_cast<int>(std::lround(x)), 0, std::max(0, n - 1));
}

int ChartWidget::cursorNear(double widgetX) const {
    const int n = pointCount();
    if (n <= 0) return -1;
    const Geometry& g = widgetGeometry();
    int best = -1;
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

namespace {

// Cosmetic pens in device pixels on raster devices (fast, crisp at any pixel ratio); logical
// widths on vector devices, which scale with the page.
template <typename Context>
QPen makePen(const Context& ctx, const QColor& colour, double width,
             Qt::PenStyle style = Qt::SolidLine) {
    return devicePen(ctx.raster, ctx.pixelRatio, colour, width, style);
}

} // namespace

void ChartWidget::paintStatic(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const QRectF& plot = g.plot;
    const QFontMetricsF fm(g.font, p.device());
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
    // Vertical grid and the x labels (labels drawn after the traces, same positions).
    paintXAxis(p, g, ctx);

    // Traces: every line first, then the crosses over them, then the names.
    p.save();
    p.setClipRect(plot.adjusted(-1.0, -1.0, 1.0, 1.0));
    for (int i = 0; i < traceCount_; ++i)
        paintTrace(p, g, ctx, traces_[static_cast<std::size_t>(i)]);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(makePen(ctx, kMissing, 1.0));
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        const Scale& s = t.axis == Axis::Left ? g.left : g.right;
        crosses_.clear();
        double lastX = -1e9, lastY = -1e9;
        const int n = static_cast<int>(t.values.size());
        for (int k = 0; k < n; ++k) {
            if (!t.missing[static_cast<std::size_t>(k)]) continue;
            // Whole pixels keep the cross crisp; repeats on one pixel are drawn once.
            const double x = std::round(g.toX(k)) + 0.5,
                         y = std::round(g.toY(s, t.values[k])) + 0.5;
            if (std::abs(x - lastX) < 1.0 && std::abs(y - lastY) < 1.0) continue;
            lastX = x;
            lastY = y;
            crosses_.emplace_back(x - kCrossHalf, y, x + kCrossHalf, y);
            crosses_.emplace_back(x, y - kCrossHalf, x, y + kCrossHalf);
        }
        if (!crosses_.empty()) p.drawLines(crosses_.data(), static_cast<int>(crosses_.size()));
    }
    // Names at x = 0 and their heights, moved down a line when they would cover each other.
    p.setFont(g.font);
    std::array<QRectF, 8> placed;
    int placedCount = 0;
    for (int i = 0; i < traceCount_; ++i) {
        const Trace& t = traces_[static_cast<std::size_t>(i)];
        if (t.name.isEmpty() || t.values.empty()) continue;
        const Scale& s = t.axis == Axis::Left ? g.left : g.right;
        const double w = fm.horizontalAdvance(t.name);
        const double x = g.toX(0.0) + 4.0;
        double baseline = g.toY(s, t.nameHeight) - 3.0;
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
        p.drawText(QPointF(r.left(), r.top() + fm.ascent()), t.name);
    }
    p.restore();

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
}

void ChartWidget::paintXAxis(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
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

void ChartWidget::paintTrace(QPainter& p, const Geometry& g, const PaintContext& ctx,
                             const Trace& t) const {
    const int n = static_cast<int>(t.values.size());
    if (n == 0) return;
    const Scale& s = t.axis == Axis::Left ? g.left : g.right;
    const double* v = t.values.data();
    const double columns = std::max(1.0, std::ceil(g.plot.width()));
    const double spacing = g.plot.width() / (g.xMax - g.xMin);

    polyline_.clear();
    if (polyline_.capacity() < static_cast<std::size_t>(2 * columns + 8))
        polyline_.reserve(static_cast<std::size_t>(2 * columns + 8));
    const bool decimated = n > 2 * columns;
    if (decimated) {
        // Per pixel column its lowest and highest value, in the order they occur: a vertical
        // span per column, joined to the next. Every extreme stays visible at a fraction of
        // the segments.
        const double left = g.plot.left();
        auto push = [&](int col, double value) {
            polyline_.emplace_back(left + col + 0.5, g.toY(s, value));
        };
        int col = -1;
        double lo = 0, hi = 0;
        int iLo = 0, iHi = 0;
        auto flush = [&] {
            push(col, iLo < iHi ? lo : hi);
            push(col, iLo < iHi ? hi : lo);
        };
        for (int i = 0; i < n; ++i) {
            const int c = static_cast<int>((i - g.xMin) * spacing);
            const double y = v[i];
            if (c != col) {
                if (col >= 0) flush();
                col = c;
                lo = hi = y;
                iLo = iHi = i;
                continue;
            }
            if (y < lo) lo = y, iLo = i;
            if (y > hi) hi = y, iHi = i;
        }
        flush();
    } else {
        for (int i = 0; i < n; ++i) polyline_.emplace_back(g.toX(i), g.toY(s, v[i]));
    }

    // Smoothing costs per pixel covered: a noisy dense trace is a band of column spans on pixel
    // centres and is drawn crisp without it; smooth and sparse lines are smoothed.
    bool smooth = !decimated;
    if (decimated) {
        double travel = 0.0;
        for (std::size_t i = 1; i < polyline_.size(); ++i)
            travel += std::abs(polyline_[i].y() - polyline_[i - 1].y());
        smooth = travel < 3.0 * columns;
    }
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setPen(makePen(ctx, t.colour, 1.0));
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

void ChartWidget::paintCursors(QPainter& p, const Geometry& g, const PaintContext& ctx) const {
    const int n = pointCount();
    if (n <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The inactive cursor first, so the active one is on top.
    for (int c : {1 - activeCursor_, activeCursor_}) {
        if (!cursorShown(c)) continue;
        const QColor colour = cursorColour(c);
        const bool active = c == activeCursor_;
        const double point = cursors_[c];
        const double x = std::round(g.toX(point)) + 0.5;
        p.setPen(makePen(ctx, colour, 1.0, active ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(QPointF(x, g.plot.top()), QPointF(x, g.plot.bottom()));
        // Where the cursor meets each trace.
        p.setPen(makePen(ctx, colour, 1.0));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < traceCount_; ++i) {
            const Trace& t = traces_[static_cast<std::size_t>(i)];
            const auto k = static_cast<std::size_t>(point);
            if (k >= t.values.size()) continue;
            const double y = g.toY(t.axis == Axis::Left ? g.left : g.right, t.values[k]);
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

void ChartWidget::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    const Geometry& g = widgetGeometry();
    const PaintContext ctx{true, ratio, true};
    if (!cacheValid_ || cache_.size() != pixels || cache_.devicePixelRatio() != ratio) {
        if (cache_.size() != pixels) cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(ratio);
        QPainter cp(&cache_);
        paintStatic(cp, g, ctx);
        cacheValid_ = true;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), cache_);
    paintCursors(p, g, ctx);
    if (hasFocus()) drawFocusFrame(p, *this, g.plot);
}

void ChartWidget::render(QPainter& painter, const QRectF& target) const {
    renderInto(painter, target, [&](const QRectF& area, const DeviceCanvas& canvas) {
        PaintContext ctx;
        ctx.raster = canvas.raster;
        ctx.pixelRatio = canvas.pixelRatio;
        const Geometry g = layout(area, painter.device());
        paintStatic(painter, g, ctx);
        paintCursors(painter, g, ctx);
    });
}

bool ChartWidget::exportPng(const QString& path, QSize size) const {
    return exportPngImage(path, exportSizeOf(*this, size),
                          [this](QPainter& p, const QRectF& target) { render(p, target); });
}

bool ChartWidget::exportSvg(const QString& path, QSize size) const {
    return exportSvgDrawing(path, exportSizeOf(*this, size),
                            title_.isEmpty() ? QStringLiteral("Chart") : title_,
                            [this](QPainter& p, const QRectF& target) { render(p, target); });
}

bool ChartWidget::exportPdf(const QString& path) const {
    return exportPdfPage(path, title_.isEmpty() ? QStringLiteral("Chart") : title_,
                         [this](QPainter& p, const QRectF& target) { render(p, target); });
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
        auto* key = static_cast<QKeyEvent*>(event);
        const bool other = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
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
    cacheValid_ = false;
    geometryValid_ = false;
}

void ChartWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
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
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (pan && pointCount() > 1) {
        const Geometry& g = widgetGeometry();
        panning_ = true;
        panStartX_ = event->position().x();
        panPixelsPerPoint_ = g.plot.width() / (g.xMax - g.xMin);
        panStartFirst_ = panLastFirst_ = xOffset_ - 1;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || pointCount() <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const int near = cursorNear(x);
    if (near >= 0) {
        dragging_ = near;
        setActiveCursor(near);
    } else {
        const QRectF& plot = widgetGeometry().plot;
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
        if (first != panLastFirst_) {
            panLastFirst_ = first;
            emit panRequested(first);
        }
        event->accept();
        return;
    }
    if (dragging_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        if (moveCursorTo(dragging_, snappedPoint(x))) emit cursorMoved();
        event->accept();
        return;
    }
    setCursor(cursorNear(x) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_ && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        panning_ = false;
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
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
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        const Geometry& g = widgetGeometry();
        const double fraction =
            std::clamp((event->position().x() - g.plot.left()) / g.plot.width(), 0.0, 1.0);
        emit zoomRequested(steps, g.xMin + fraction * (g.xMax - g.xMin), fraction);
    }
    event->accept();
}

void ChartWidget::keyPressEvent(QKeyEvent* event) {
    const int n = pointCount();
    if (n <= 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A cursor off the chart comes back from its last point.
    const int current = static_cast<int>(std::lround(std::min(cursors_[activeCursor_], n - 1.0)));
    const std::optional<int> target = cursorKeyTarget(event->key(), current, n);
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
    emit focusChanged(true);
}

void ChartWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    emit focusChanged(false);
}

} // namespace yavlo::app
