#include "app/chart/pixelcanvas.h"

#include "app/chart/vectorstate.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yavlo::app {

namespace {

// The pixel row (or column) whose centre is the first at or after v.
inline int firstCentreFrom(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// x * a / 255 on each of the four channels at once, rounded: the channels spread over the four
// 16-bit lanes of one 64-bit word, so that one multiplication scales them all.
inline uint32_t scaled(uint32_t x, uint32_t a) {
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    uint64_t t = (x & 0x00FF00FFu) | (static_cast<uint64_t>(x & 0xFF00FF00u) << 24);
    t *= a;
    t = ((t + ((t >> 8) & kLanes) + 0x0080008000800080ull) >> 8) & kLanes;
    return static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The clip of a logical rectangle: pixels whose centres lie inside.
QRect pixelsInside(const QRectF& r, double dx, double dy) {
    const int left = firstCentreFrom(r.left() + dx), top = firstCentreFrom(r.top() + dy);
    const int right = firstCentreFrom(r.right() + dx), bottom = firstCentreFrom(r.bottom() + dy);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Line ends are placed on a grid of 1/64 pixel, positions along a line in 1/65536 pixel.
inline int toGrid(double v) {
    return static_cast<int>(v * 64.0);
}
// a / b in 1/65536, cut towards zero. The quotients here never pass 65536 (a line's shorter
// axis over its longer one), so a floating-point division gives the same, only sooner.
inline int64_t ratio(int64_t a, int64_t b) {
    if (b == 64) return a * 1024; // a one-pixel joint of a decimated trace
    return static_cast<int64_t>(static_cast<double>(a * 65536) / static_cast<double>(b));
}

enum Direction { TopToBottom = 1, BottomToTop = 2, LeftToRight = 4, RightToLeft = 8 };
constexpr int kVertical = TopToBottom | BottomToTop, kHorizontal = LeftToRight | RightToLeft;

// Cuts a line to a pixel beyond the device (the rectangle's right and bottom edges two pixels
// out), as QPainter does before placing it on its grid; false when nothing is left. `endCut`
// tells that the line's end was moved.
bool cutToDevice(const QRect& device, double& x1, double& y1, double& x2, double& y2,
                 bool& endCut) {
    const double left = device.left() - 1, right = device.right() + 2;
    const double top = device.top() - 1, bottom = device.bottom() + 2;
    if (x1 >= left && x1 <= right && x2 >= left && x2 <= right && y1 >= top && y1 <= bottom &&
        y2 >= top && y2 <= bottom)
        return true; // the usual case: nothing to cut
    auto cut = [&](double lo, double hi, double& a1, double& b1, double& a2, double& b2) {
        if (a1 < lo) {
            if (a2 <= lo) return false;
            b1 += (b2 - b1) / (a2 - a1) * (lo - a1);
            a1 = lo;
        } else if (a1 > hi) {
            if (a2 >= hi) return false;
            b1 += (b2 - b1) / (a2 - a1) * (hi - a1);
            a1 = hi;
        }
        if (a2 < lo) {
            endCut = true;
            b2 += (b2 - b1) / (a2 - a1) * (lo - a2);
            a2 = lo;
        } else if (a2 > hi) {
            endCut = true;
            b2 += (b2 - b1) / (a2 - a1) * (hi - a2);
            a2 = hi;
        }
        return true;
    };
    return cut(left, right, x1, y1, x2, y2) && cut(top, bottom, y1, x1, y2, x2);
}

} // namespace

std::optional<PixelCanvas> PixelCanvas::of(QPainter& p) {
    QPaintDevice* device = p.device();
    const QPaintEngine* engine = p.paintEngine();
    if (!device || device->devType() != QInternal::Image || !engine ||
        engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() < 1.0)
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return std::nullopt;

    PixelCanvas c;
    c.dx_ = t.dx();
    c.dy_ = t.dy();
    c.device_ = image->rect();
    c.clip_ = c.device_;
    if (p.hasClipping()) {
        // Only a rectangle: anything else is left to QPainter.
        if (p.clipRegion().rectCount() > 1) return std::nullopt;
        c.clip_ &= pixelsInside(p.clipBoundingRect(), c.dx_, c.dy_);
    }
    // The painter began on the image, so it is not shared and bits() does not copy it.
    c.bits_ = reinterpret_cast<uint32_t*>(image->bits());
    c.stride_ = image->bytesPerLine() / 4;
    return c;
}

PixelCanvas PixelCanvas::clippedTo(const QRectF& logical) const {
    PixelCanvas c = *this;
    c.clip_ &= pixelsInside(logical, dx_, dy_);
    return c;
}

std::optional<QPoint> PixelCanvas::devicePixel(QPointF logical) const {
    const double x = logical.x() + dx_, y = logical.y() + dy_;
    if (x != std::round(x) || y != std::round(y)) return std::nullopt;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void PixelCanvas::setColour(const QColor& colour) {
    const uint32_t premultiplied = qPremultiply(colour.rgba());
    if (premultiplied == colour_ && shadesReady_) return;
    colour_ = premultiplied;
    opaque_ = colour_ >> 24 == 255;
    shadesReady_ = false;
}

// The colour at each coverage, and the same blended over white (most of a chart's background):
// scaled(white, k) is k on every channel.
void PixelCanvas::prepareShades() {
    if (shadesReady_) return;
    // A chart paints with the same few colours every time: their tables are kept (per thread,
    // as canvases are made on any thread that paints).
    struct Shades {
        uint32_t colour = 0;
        bool filled = false;
        uint32_t shaded[256], overWhite[256];
        uint64_t keeps[256];
    };
    static thread_local std::array<Shades, 8> kept;
    static thread_local std::size_t next = 0;
    for (const Shades& k : kept)
        if (k.filled && k.colour == colour_) {
            std::copy(std::begin(k.shaded), std::end(k.shaded), shaded_);
            std::copy(std::begin(k.overWhite), std::end(k.overWhite), overWhite_);
            std::copy(std::begin(k.keeps), std::end(k.keeps), keeps_);
            releaseWideRegisters(); // the copies may go through the C library
            shadesReady_ = true;
            return;
        }
    for (uint32_t a = 0; a < 256; ++a) {
        shaded_[a] = scaled(colour_, a);
        overWhite_[a] = shaded_[a] + (255u - (shaded_[a] >> 24)) * 0x01010101u;
        keeps_[a] = (255u - (shaded_[a] >> 24)) * 0x0001000100010001ull;
    }
    Shades& k = kept[next++ % kept.size()];
    k.colour = colour_;
    k.filled = true;
    std::copy(std::begin(shaded_), std::end(shaded_), k.shaded);
    std::copy(std::begin(overWhite_), std::end(overWhite_), k.overWhite);
    std::copy(std::begin(keeps_), std::end(keeps_), k.keeps);
    releaseWideRegisters();
    shadesReady_ = true;
}

void PixelCanvas::copy(const QImage& source, QPoint at, const std::vector<int>* middleFrom,
                       std::pair<int, int> middle) {
    const QRect r = clip_ & QRect(at, source.size());
    if (r.isEmpty()) return;
    const auto* bits = reinterpret_cast<const uint32_t*>(source.constBits());
    const std::ptrdiff_t sourceStride = source.bytesPerLine() / 4;
    // The row's three parts, in device columns: before the middle, the middle, after it.
    const int left = r.left(), right = r.right() + 1;
    const int middleLeft = std::clamp(middle.first + at.x(), left, right);
    const int middleRight = std::clamp(middle.second + at.x(), middleLeft, right);
    auto part = [&](uint32_t* to, const uint32_t* row, int from, int upTo) {
        if (upTo > from)
            std::memcpy(to + from, row + (from - at.x()),
                        static_cast<std::size_t>(upTo - from) * 4);
    };
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const int sy = y - at.y();
        const uint32_t* row = bits + sy * sourceStride;
        uint32_t* to = bits_ + y * stride_;
        const int alike = middleFrom ? (*middleFrom)[static_cast<std::size_t>(sy)] : sy;
        if (alike == sy) {
            part(to, row, left, right);
            continue;
        }
        part(to, row, left, middleLeft);
        part(to, bits + alike * sourceStride, middleLeft, middleRight);
        part(to, row, middleRight, right);
    }
    // The C library's copy may leave the wide registers in use.
    releaseWideRegisters();
}

inline bool PixelCanvas::inClip(int x, int y) const {
    return x >= clip_.left() && x <= clip_.right() && y >= clip_.top() && y <= clip_.bottom();
}

inline void PixelCanvas::blend(int x, int y, int coverage) {
    if (coverage <= 0 || !inClip(x, y)) return;
    blendInside(x, y, coverage);
}

// Source-over of the colour at `coverage` (0..255), rounded as QPainter rounds it.
inline void PixelCanvas::blendInside(int x, int y, int coverage) {
    blendAt(bits_ + y * stride_ + x, std::clamp(coverage, 0, 255));
}

inline void PixelCanvas::blendAt(uint32_t* d, int coverage) {
    const uint32_t dest = *d;
    *d = dest == kWhite ? overWhite_[coverage]
                        : shaded_[coverage] + scaled(dest, 255u - (shaded_[coverage] >> 24));
}

// The same arithmetic as blendAt, on the eight channels of two pixels in one SSE register:
// white needs no table there, as white scaled is the scale itself.
inline void PixelCanvas::blendPair(uint32_t* first, int firstCoverage, uint32_t* second,
                                   int secondCoverage) {
#if defined(__SSE2__)
    const __m128i pixels = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*first)),
                                              _mm_cvtsi32_si128(static_cast<int>(*second)));
    const __m128i keep = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&keeps_[firstCoverage])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&keeps_[secondCoverage])));
    __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, _mm_setzero_si128()), keep);
    t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)),
                       8);
    const __m128i shades =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(shaded_[firstCoverage])),
                           _mm_cvtsi32_si128(static_cast<int>(shaded_[secondCoverage])));
    const __m128i blended = _mm_add_epi8(_mm_packus_epi16(t, t), shades);
    *first = static_cast<uint32_t>(_mm_cvtsi128_si32(blended));
    *second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(blended, 4)));
#else
    blendAt(first, firstCoverage);
    blendAt(second, secondCoverage);
#endif
}

// A column of rows at one coverage: the colour itself where it covers fully.
void PixelCanvas::blendRows(int x, int top, int bottom, int coverage) {
    if (coverage <= 0 || x < clip_.left() || x > clip_.right()) return;
    top = std::max(top, clip_.top());
    bottom = std::min(bottom, clip_.bottom());
    if (coverage == 255 && opaque_) {
        fillColumn(x, top, bottom);
        return;
    }
    const uint32_t shade = shaded_[coverage], over = overWhite_[coverage];
    const uint32_t keep = 255u - (shade >> 24);
    uint32_t* d = bits_ + static_cast<std::ptrdiff_t>(top) * stride_ + x;
    for (int rows = bottom - top + 1; rows > 0; --rows, d += stride_)
        *d = *d == kWhite ? over : shade + scaled(*d, keep);
}

inline void PixelCanvas::put(int x, int y) {
    if (!inClip(x, y)) return;
    uint32_t& d = bits_[y * stride_ + x];
    d = opaque_ ? colour_ : colour_ + scaled(d, 255u - (colour_ >> 24));
}

void PixelCanvas::fillColumn(int x, int top, int bottom) {
    if (x < clip_.left() || x > clip_.right()) return;
    top = std::max(top, clip_.top());
    bottom = std::min(bottom, clip_.bottom());
    if (!opaque_) {
        for (int y = top; y <= bottom; ++y) put(x, y);
        return;
    }
    uint32_t* d = bits_ + static_cast<std::ptrdiff_t>(top) * stride_ + x;
    const std::ptrdiff_t stride = stride_;
    const uint32_t colour = colour_;
    int rows = bottom - top + 1;
    for (; rows >= 4; rows -= 4, d += 4 * stride) {
        d[0] = colour;
        d[stride] = colour;
        d[2 * stride] = colour;
        d[3 * stride] = colour;
    }
    for (; rows > 0; --rows, d += stride) *d = colour;
}

void PixelCanvas::columnTrace(double x0, const double* first, const double* second, int columns,
                              bool smooth) {
    releaseWideRegisters();
    if (smooth) {
        smoothColumns(x0, first, second, columns);
        return;
    }
    if (!opaque_) {
        // The polyline's points: each column's first and second extreme.
        drawPolyline(2 * columns, false, [&](int k) {
            const int c = k / 2;
            return QPointF(x0 + c, k % 2 ? second[c] : first[c]);
        });
        return;
    }
    aliasedColumns(x0, first, second, columns);
}

// The aliased polyline of a decimated trace in an opaque colour: the same lines as drawPolyline
// draws through the columns' extremes. The two kinds nearly all of them are, a column's span
// (vertical) and a steep joint to the next column, are taken straight where they need no
// cutting, without the general line's checks of what kind of line it has.
void PixelCanvas::aliasedColumns(double x0, const double* first, const double* second,
                                 int columns) {
    const int count = 2 * columns;
    if (count < 2) return;
    const double left = device_.left() - 1, right = device_.right() + 2;
    const double top = device_.top() - 1, bottom = device_.bottom() + 2;
    // A trace whose every point is inside (the usual one) needs no check per line.
    bool allInside = x0 + dx_ >= left && (x0 + (columns - 1)) + dx_ <= right;
    for (int c = 0; c < columns && allInside; c += 64) {
        bool inside = true; // false for not-a-number too
        for (int i = c; i < std::min(c + 64, columns); ++i)
            inside &= (first[i] + dy_ >= top) & (first[i] + dy_ <= bottom) &
                      (second[i] + dy_ >= top) & (second[i] + dy_ <= bottom);
        allInside = inside;
    }
    double px = x0 + dx_, py = first[0] + dy_;
    LineState state;
    for (int k = 1; k < count; ++k) {
        const int c = k / 2;
        const double x = (x0 + c) + dx_;
        const double y = (k % 2 ? second[c] : first[c]) + dy_;
        const bool inside = allInside || (px >= left && px <= right && x >= left && x <= right &&
                                          py >= top && py <= bottom && y >= top && y <= bottom);
        bool moved;
        if (inside && px == x)
            moved = aliasedVertical(state, x, py, y);
        else if (!inside || !steepJoint(state, px, py, x, y, moved))
            moved = aliasedLine(state, px, py, x, y);
        if (moved || k == 1 || k == count - 1) px = x, py = y;
    }
    flushRuns();
}

// aliasedLine for a line that needs no cutting and is steeper than 45 degrees; false, with
// nothing drawn, for any other.
inline bool PixelCanvas::steepJoint(LineState& state, double x1, double y1, double x2, double y2,
                                    bool& moved) {
    const int ax1 = toGrid(x1), ay1 = toGrid(y1), ax2 = toGrid(x2), ay2 = toGrid(y2);
    if (std::abs(ax2 - ax1) >= std::abs(ay2 - ay1)) return false;
    moved =
        aliasedSteps<true>(state, ax1, ay1, ax2, ay2, std::abs(x2 - x1) + std::abs(y2 - y1) >= 1.0);
    return true;
}

// The anti-aliased polyline of a decimated trace, its two kinds of lines taken apart: the
// vertical span of a column and, nearly always, a flat joint one pixel long. Both cover a few
// pixels that are set straight, with the coverage smoothLine gives them; steep joints go through
// smoothLine itself.
void PixelCanvas::smoothColumns(double x0, const double* first, const double* second, int columns) {
    prepareShades();
    // Far-off ends are cut at the device (QPainter does so before its grid; the steps beyond
    // are never seen).
    const double top = device_.top() - 1, bottom = device_.bottom() + 2;
    auto gridY = [&](double y) { return toGrid(std::clamp(y + dy_, top, bottom)); };
    // Two pixels side by side (a vertical line's step) and one above the other (a flat one's).
    const int left = clip_.left(), right = clip_.right();
    const int highest = clip_.top(), lowest = clip_.bottom();
    const std::ptrdiff_t stride = stride_;
    // Inside the clip (nearly every column of a trace) the pixels are blended without a check
    // each; a coverage of 0 leaves a pixel as it is.
    bool inside = false;
    auto across = [&](int x, int y, int share, int cover) {
        const int a = (255 - share) * cover >> 6, b = share * cover >> 6;
        if (inside || (x >= left && x < right && y >= highest && y <= lowest)) {
            uint32_t* d = bits_ + y * stride + x;
            blendPair(d, a, d + 1, b);
        } else {
            blend(x, y, a);
            blend(x + 1, y, b);
        }
    };
    auto upDown = [&](int x, int64_t position, int cover) {
        const int share = static_cast<int>((position >> 8) & 0xFF);
        const int y = static_cast<int>(position >> 16);
        const int a = (255 - share) * cover >> 6, b = share * cover >> 6;
        if (inside || (x >= left && x <= right && y >= highest && y < lowest)) {
            uint32_t* d = bits_ + y * stride + x;
            blendPair(d, a, d + stride, b);
        } else {
            blend(x, y, a);
            blend(x, y + 1, b);
        }
    };
    // Columns on the 1/64 grid (a chart's usual place) lie exactly 64 apart there: their span's
    // split and their joint's run are the same for every column. Those well inside the clip,
    // with no steep joint, are drawn from the ends in grid units alone (see the loop below for
    // what each step does).
    const bool onGrid = x0 * 64.0 == std::floor(x0 * 64.0) &&
                        dx_ * 64.0 == std::floor(dx_ * 64.0) && std::abs(x0) < 1.0e9 &&
                        std::abs(dx_) < 1.0e9;
    static thread_local std::vector<int> ends;
    int fastFrom = 0, fastTo = 0, gridX0 = 0, spanX0 = 0;
    if (onGrid && columns > 1) {
        ends.resize(2 * static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) ends[static_cast<std::size_t>(c)] = gridY(first[c]);
        for (int c = 0; c < columns; ++c)
            ends[static_cast<std::size_t>(columns + c)] = gridY(second[c]);
        gridX0 = toGrid(x0 + dx_);
        // The columns whose pixels (two either side of the span) are inside left and right.
        spanX0 = (gridX0 - 32) >> 6;
        fastFrom = std::clamp(left + 1 - spanX0, 0, columns - 1);
        fastTo = std::clamp(right - 2 - spanX0, fastFrom, columns - 1);
    }
    const int phase = gridX0 & 63;
    const int spanShare = ((gridX0 - 32) & 63) << 2;
    const int spanKeep = 255 - spanShare;
    const int jointFirst = 64 - phase;
    const int64_t jointOffset = phase - 32;
    const int jointX0 = gridX0 >> 6;
    auto fastColumn = [&](int c) {
        const int f = ends[static_cast<std::size_t>(c)];
        const int s = ends[static_cast<std::size_t>(columns + c)];
        const int next = ends[static_cast<std::size_t>(c + 1)];
        const int rise = next - s;
        const int lo = std::min({f, s, next}) >> 6, hi = std::max({f, s, next}) >> 6;
        if (lo - 1 < highest || hi + 2 >= lowest || rise > 64 || rise < -64) return false;
        if (f != s) {
            const int y1 = std::min(f, s), y2 = std::max(f, s);
            const int a = y1 >> 6, end = y2 >> 6;
            uint32_t* d = bits_ + (spanX0 + c + static_cast<std::ptrdiff_t>(a) * stride);
            if (a == end) {
                const int cover = y2 - y1;
                blendPair(d, spanKeep * cover >> 6, d + 1, spanShare * cover >> 6);
            } else {
                const int top = 64 - (y1 & 63), bottom = y2 & 63;
                uint32_t* e = bits_ + (spanX0 + c + static_cast<std::ptrdiff_t>(end) * stride);
                blendPair(d, spanKeep * top >> 6, d + 1, spanShare * top >> 6);
                if (spanShare == 0 && opaque_) {
                    if (a + 1 < end) fillColumn(spanX0 + c, a + 1, end - 1);
                } else {
                    for (uint32_t* r = d + stride; r != e; r += stride)
                        blendPair(r, spanKeep, r + 1, spanShare);
                }
                blendPair(e, spanKeep * bottom >> 6, e + 1, spanShare * bottom >> 6);
            }
        }
        // The joint: a flat line one pixel long, one step in each of two pixel columns.
        const int64_t step = static_cast<int64_t>(rise) * 1024;
        int64_t position = (static_cast<int64_t>(s - 32) << 10) - (jointOffset * step >> 6);
        const int j = jointX0 + c;
        auto upDown = [&](int column, int64_t at, int cover) {
            const int share = static_cast<int>((at >> 8) & 0xFF);
            uint32_t* d = bits_ + (column + static_cast<std::ptrdiff_t>(at >> 16) * stride);
            blendPair(d, (255 - share) * cover >> 6, d + stride, share * cover >> 6);
        };
        upDown(j, position, jointFirst);
        if (phase) upDown(j + 1, position + step, phase);
        return true;
    };
    for (int c = 0; c < columns; ++c) {
        if (c >= fastFrom && c < fastTo && fastColumn(c)) continue;
        const double xc = x0 + c + dx_;
        const int x1 = toGrid(xc);
        const int f = gridY(first[c]), s = gridY(second[c]);
        // The pixels this column and its joint to the next can touch: two pixel columns either
        // side of the span, the rows of both ends and of the next column's start, a row more.
        {
            const int x = (x1 - 32) >> 6;
            const int next = c + 1 < columns ? gridY(first[c + 1]) : s;
            const int lo = std::min({f, s, next}) >> 6, hi = std::max({f, s, next}) >> 6;
            inside = x - 1 >= left && x + 2 < right && lo - 1 >= highest && hi + 2 < lowest;
        }
        if (f != s) {
            // The column's span: a vertical line at a fixed split between two pixel columns,
            // its end rows partly covered, the rows between at one coverage each side.
            const int y1 = std::min(f, s), y2 = std::max(f, s);
            const int64_t position = static_cast<int64_t>(x1 - 32) << 10;
            const int x = static_cast<int>(position >> 16);
            const int share = static_cast<int>((position >> 8) & 0xFF);
            const int a = y1 >> 6, end = y2 >> 6;
            if (a == end) {
                across(x, a, share, y2 - y1);
            } else {
                across(x, a, share, 64 - (y1 & 63));
                if (a + 1 < end && inside && opaque_ && share == 0) {
                    fillColumn(x, a + 1, end - 1);
                } else if (a + 1 < end && inside) {
                    uint32_t* d = bits_ + static_cast<std::ptrdiff_t>(a + 1) * stride + x;
                    for (int rows = end - a - 1; rows > 0; --rows, d += stride)
                        blendPair(d, 255 - share, d + 1, share);
                } else if (a + 1 < end) {
                    blendRows(x, a + 1, end - 1, 255 - share);
                    blendRows(x + 1, a + 1, end - 1, share);
                }
                if (y2 & 63) across(x, end, share, y2 & 63);
            }
        }
        if (c + 1 == columns) break;
        const double nextX = xc + 1.0, nextY = first[c + 1] + dy_;
        const int x2 = toGrid(nextX), y2 = toGrid(std::clamp(nextY, top, bottom));
        const int run = x2 - x1, rise = y2 - s;
        const double startY = second[c] + dy_;
        if (std::abs(run) < std::abs(rise) || run <= 0 || startY < top || startY > bottom ||
            nextY < top || nextY > bottom) {
            smoothLine(xc, startY, nextX, nextY);
            continue;
        }
        const int64_t step = ratio(rise, run);
        int64_t position = (static_cast<int64_t>(s - 32) << 10) - (((x1 & 63) - 32) * step >> 6);
        const int a = x1 >> 6, end = x2 >> 6;
        if (a == end) {
            upDown(a, position, run);
            continue;
        }
        upDown(a, position, 64 - (x1 & 63));
        position += step;
        for (int x = a + 1; x < end; ++x, position += step) upDown(x, position, 64);
        if (x2 & 63) upDown(end, position, x2 & 63);
    }
}

void PixelCanvas::polyline(const QPointF* points, int count, bool smooth) {
    drawPolyline(count, smooth, [&](int k) { return points[k]; });
}

void PixelCanvas::line(QPointF from, QPointF to) {
    LineState state;
    aliasedLine(state, from.x() + dx_, from.y() + dy_, to.x() + dx_, to.y() + dy_);
    flushRuns();
}

// Opaque aliased lines are gathered into runs of rows per pixel column first: in a dense trace
// a column's span and the joints on either side cover mostly the same pixels, which are then
// written once.
inline void PixelCanvas::addRun(int x, int top, int rows) {
    if (rows <= 0) return;
    const int bottom = top + rows - 1;
    Run* r = runs_[0].x == x ? &runs_[0] : runs_[1].x == x ? &runs_[1] : nullptr;
    if (r && top <= r->bottom + 1 && bottom >= r->top - 1) {
        r->top = std::min(r->top, top);
        r->bottom = std::max(r->bottom, bottom);
        return;
    }
    if (!r) {
        // A new column: the lines go left to right, so the leftmost run is done.
        r = runs_[0].x <= runs_[1].x ? &runs_[0] : &runs_[1];
    }
    if (r->x != kNoRun) fillColumn(r->x, r->top, r->bottom);
    *r = {x, top, bottom};
}

void PixelCanvas::flushRuns() {
    for (Run& r : runs_) {
        if (r.x != kNoRun) fillColumn(r.x, r.top, r.bottom);
        r.x = kNoRun;
    }
}

QRect PixelCanvas::pixelsOf(const QRectF& logical) const {
    return clip_ & pixelsInside(logical, dx_, dy_);
}

void PixelCanvas::findColour(const QImage& source, QPoint at, const QRect& within, QRgb colour,
                             std::vector<QPoint>& found) const {
    const QRect r = within & clip_ & QRect(at, source.size());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(source.constScanLine(y - at.y()));
        for (int x = r.left(); x <= r.right(); ++x)
            if (from[x - at.x()] == colour) found.emplace_back(x, y);
    }
}

void PixelCanvas::setPixels(const std::vector<QPoint>& pixels, QRgb colour) {
    for (const QPoint& pixel : pixels)
        if (inClip(pixel.x(), pixel.y())) bits_[pixel.y() * stride_ + pixel.x()] = colour;
}

template <typename Point> void PixelCanvas::drawPolyline(int count, bool smooth, Point&& point) {
    if (count < 2) return;
    QPointF p = point(0);
    double px = p.x() + dx_, py = p.y() + dy_;
    LineState state;
    for (int k = 1; k < count; ++k) {
        p = point(k);
        const double x = p.x() + dx_, y = p.y() + dy_;
        if (smooth) {
            smoothLine(px, py, x, y);
            px = x, py = y;
            continue;
        }
        // A line shorter than a pixel that sets no pixel is drawn again from its start with the
        // next one, so that runs of tiny steps still move.
        if (aliasedLine(state, px, py, x, y) || k == 1 || k == count - 1) px = x, py = y;
    }
    flushRuns();
}

// An aliased one-pixel line takes, per step along its longer axis, the pixel whose centre it
// passes: steps from the first centre at or after its start up to, not including, the first at
// or after its end. The axes are swapped for flat lines, so one routine serves both.
bool PixelCanvas::aliasedLine(LineState& state, double x1, double y1, double x2, double y2) {
    // Half the lines of a decimated trace are vertical spans well inside the device.
    if (x1 == x2 && x1 >= device_.left() - 1 && x1 <= device_.right() + 2 &&
        std::min(y1, y2) >= device_.top() - 1 && std::max(y1, y2) <= device_.bottom() + 2)
        return aliasedVertical(state, x1, y1, y2);
    bool moved = std::abs(x2 - x1) + std::abs(y2 - y1) >= 1.0;
    bool endCut = false;
    if (!cutToDevice(device_, x1, y1, x2, y2, endCut)) {
        state.lastX = -1;
        return true;
    }
    if (endCut) state.lastX = -1;
    const int ax1 = toGrid(x1), ay1 = toGrid(y1), ax2 = toGrid(x2), ay2 = toGrid(y2);
    return std::abs(ax2 - ax1) < std::abs(ay2 - ay1)
               ? aliasedSteps<true>(state, ax1, ay1, ax2, ay2, moved)
               : aliasedSteps<false>(state, ax1, ay1, ax2, ay2, moved);
}

// The steps of one aliased line between its ends on the grid, along its longer axis (y when
// `steep`); `moved` as aliasedLine returns it when no step is taken.
template <bool steep>
inline bool PixelCanvas::aliasedSteps(LineState& state, int ax1, int ay1, int ax2, int ay2,
                                      bool moved) {
    // Along: the longer axis (y when steep); across: the other. Which way a noisy trace's next
    // line goes cannot be guessed: the ends are put in order by selection, not by a branch.
    const int along1 = steep ? ay1 : ax1, along2 = steep ? ay2 : ax2;
    const int across1 = steep ? ax1 : ay1, across2 = steep ? ax2 : ay2;
    if (!steep && along1 == along2) return true; // a point: nothing, yet the next line starts here
    const bool swapped = along1 > along2;
    int a1 = swapped ? along2 : along1, a2 = swapped ? along1 : along2;
    const int c1 = swapped ? across2 : across1, c2 = swapped ? across1 : across2;
    const int direction =
        steep ? (swapped ? BottomToTop : TopToBottom) : (swapped ? RightToLeft : LeftToRight);
    const int64_t step = ratio(c2 - c1, a2 - a1);
    int64_t across = static_cast<int64_t>(c1) << 10;
    int a = (a1 + 32) >> 6;
    // Turning back on the same axis: a line back against the previous one is lengthened by
    // half a pixel at the turn; a line turning forward again keeps its first step and only
    // counts its crossings from half a pixel earlier.
    const int mask = steep ? kVertical : kHorizontal;
    if ((state.lastDirection ^ mask) == direction) {
        if (swapped) {
            a2 += 32;
        } else {
            a1 -= 32;
            across -= step >> 1;
        }
    }
    int end = (a2 + 32) >> 6;
    int lastX = state.lastX, lastY = state.lastY;
    if (a != end) {
        across += ((static_cast<int64_t>(a) << 6) + (step > 0 ? 32 : 0) - a1) * step >> 6;
        const int startAcross = static_cast<int>(across >> 16);
        const int endAcross = static_cast<int>((across + (end - a - 1) * step) >> 16);
        const int firstAlong = swapped ? end - 1 : a, lastAlong = swapped ? a : end - 1;
        const int firstAcross = swapped ? endAcross : startAcross;
        const int lastAcross = swapped ? startAcross : endAcross;
        const int firstX = steep ? firstAcross : firstAlong,
                  firstY = steep ? firstAlong : firstAcross;
        lastX = steep ? lastAcross : lastAlong;
        lastY = steep ? lastAlong : lastAcross;
        const bool axisAligned = std::abs(step) < (1 << 14);
        if (state.lastX >= 0) {
            if (firstX == state.lastX && firstY == state.lastY) {
                // Drawn already by the previous line.
                if (swapped) {
                    --end;
                } else {
                    ++a;
                    across += step;
                }
            } else if (state.lastDirection != direction &&
                       ((axisAligned && state.lastAxisAligned && state.lastX != firstX &&
                         state.lastY != firstY) ||
                        std::abs(state.lastX - firstX) > 1 || std::abs(state.lastY - firstY) > 1)) {
                // The two would not touch: one more pixel.
                if (swapped) {
                    ++end;
                } else {
                    --a;
                    across -= step;
                }
            }
        }
        state.lastDirection = direction;
        state.lastAxisAligned = axisAligned;
        moved = true;

        // At least one pixel, as the steps are counted after drawing.
        end = std::max(end, a + 1);
        // Only the steps that can be seen.
        const int lo = steep ? clip_.top() : clip_.left();
        const int hi = steep ? clip_.bottom() : clip_.right();
        if (a < lo) {
            across += (static_cast<int64_t>(lo) - a) * step;
            a = lo;
        }
        end = std::min(end, hi + 1);
        if (!opaque_) {
            // Blended: every pixel as often as QPainter draws it.
            for (; a < end; ++a, across += step) {
                const int c = static_cast<int>(across >> 16);
                if (steep)
                    put(c, a);
                else
                    put(a, c);
            }
        } else if (!steep) {
            for (; a < end; ++a, across += step) addRun(a, static_cast<int>(across >> 16), 1);
        } else if (step == 0) {
            addRun(static_cast<int>(across >> 16), a, end - a);
        } else {
            // Rows in runs, one per pixel column the line passes: the steps left before the
            // next column's border (|step| is below a pixel).
            while (a < end) {
                const int column = static_cast<int>(across >> 16);
                const int64_t room = step > 0
                                         ? ((static_cast<int64_t>(column) + 1) << 16) - 1 - across
                                         : across - (static_cast<int64_t>(column) << 16);
                // Both below 65536: a 32-bit division, the quickest there is.
                const int rows =
                    std::min<int64_t>(end - a, 1 + static_cast<uint32_t>(room) /
                                                       static_cast<uint32_t>(std::abs(step)));
                addRun(column, a, rows);
                a += rows;
                across += rows * step;
            }
        }
    }
    state.lastX = lastX;
    state.lastY = lastY;
    return moved;
}

// aliasedLine for a vertical line that needs no cutting: the same steps, the same joins to the
// line before, without the arithmetic of a slope.
inline bool PixelCanvas::aliasedVertical(LineState& state, double x, double y1, double y2) {
    const bool moved = std::abs(y2 - y1) >= 1.0;
    int a1 = toGrid(y1), a2 = toGrid(y2);
    if (a1 == a2) return true; // a point: nothing, yet the next line starts here
    const int column = toGrid(x) >> 6;
    const bool swapped = a1 > a2;
    const int direction = swapped ? BottomToTop : TopToBottom;
    if (swapped) std::swap(a1, a2);
    int a = (a1 + 32) >> 6;
    // Turning back: lengthened by half a pixel at the turn (a turn forward changes nothing on
    // a line without a slope).
    if (swapped && (state.lastDirection ^ kVertical) == direction) a2 += 32;
    int end = (a2 + 32) >> 6;
    if (a == end) return moved;
    const int firstY = swapped ? end - 1 : a, lastY = swapped ? a : end - 1;
    if (state.lastX >= 0) {
        if (column == state.lastX && firstY == state.lastY) {
            // Drawn already by the previous line.
            if (swapped)
                --end;
            else
                ++a;
        } else if (state.lastDirection != direction &&
                   ((state.lastAxisAligned && state.lastX != column && state.lastY != firstY) ||
                    std::abs(state.lastX - column) > 1 || std::abs(state.lastY - firstY) > 1)) {
            // The two would not touch: one more pixel.
            if (swapped)
                ++end;
            else
                --a;
        }
    }
    state.lastDirection = direction;
    state.lastAxisAligned = true;
    end = std::max(end, a + 1);
    a = std::max(a, clip_.top());
    end = std::min(end, clip_.bottom() + 1);
    if (!opaque_) {
        for (; a < end; ++a) put(column, a);
    } else {
        addRun(column, a, end - a);
    }
    state.lastX = column;
    state.lastY = lastY;
    return true;
}

// An anti-aliased one-pixel line: per step along its longer axis two pixels across it, sharing
// the step's coverage by where the line passes between their centres; the end steps cover the
// part of their pixel the line reaches.
void PixelCanvas::dashedSmoothLine(QPointF from, QPointF to, const QList<qreal>& dashes) {
    smoothLine(from.x() + dx_, from.y() + dy_, to.x() + dx_, to.y() + dy_, &dashes);
}

// The pattern is walked from the line's start; a line drawn backwards walks it from the end.
PixelCanvas::Dasher PixelCanvas::Dasher::along(const QList<qreal>& dashes, bool backwards, int a1,
                                               int a2) {
    Dasher d;
    d.count = static_cast<int>(dashes.size());
    for (int i = 0; i < d.count; ++i) {
        const qreal dash = dashes[backwards ? d.count - 1 - i : i];
        d.length += static_cast<int>(std::max(1.0, dash * 64.0));
        d.ends[i] = d.length;
    }
    d.offset = backwards ? d.length - (a2 - a1) - ((a1 & 63) - 32) : -((a1 & 63) - 32);
    d.on = backwards ? 0 : 1;
    d.offset %= d.length;
    if (d.offset < 0) d.offset += d.length;
    while (d.index < d.count - 1 && d.offset >= d.ends[d.index]) ++d.index;
    return d;
}

void PixelCanvas::Dasher::step() {
    offset += 64;
    if (offset >= ends[index]) index = (index + 1) % count;
    offset %= length;
}

void PixelCanvas::smoothLine(double x1, double y1, double x2, double y2,
                             const QList<qreal>* dashes) {
    prepareShades();
    bool endCut = false;
    if (!cutToDevice(device_, x1, y1, x2, y2, endCut)) return;
    const int ax1 = toGrid(x1), ay1 = toGrid(y1), ax2 = toGrid(x2), ay2 = toGrid(y2);
    const bool steep = std::abs(ax2 - ax1) < std::abs(ay2 - ay1);
    int a1 = steep ? ay1 : ax1, a2 = steep ? ay2 : ax2;
    int c1 = steep ? ax1 : ay1, c2 = steep ? ax2 : ay2;
    if (!steep && a1 == a2) return;
    const int64_t step = ratio(c2 - c1, a2 - a1);
    const bool backwards = a1 > a2;
    if (backwards) {
        std::swap(a1, a2);
        std::swap(c1, c2);
    }
    // Across position at the first step's centre, less half a pixel: the split between pixels.
    int64_t across = static_cast<int64_t>(c1 - 32) << 10;
    across -= ((a1 & 63) - 32) * step >> 6;
    int a = a1 >> 6;
    const int end = a2 >> 6;
    const int startCover = a == end ? a2 - a1 : 64 - (a1 & 63);
    const int endCover = a == end ? 0 : a2 & 63;
    auto plot = [&](int along, int cover) {
        const int share = static_cast<int>((across >> 8) & 0xFF);
        const int pixel = static_cast<int>(across >> 16);
        if (steep) {
            blend(pixel, along, (255 - share) * cover >> 6);
            blend(pixel + 1, along, share * cover >> 6);
        } else {
            blend(along, pixel, (255 - share) * cover >> 6);
            blend(along, pixel + 1, share * cover >> 6);
        }
    };
    if (dashes && !dashes->isEmpty() && dashes->size() <= 8) {
        // Only the steps a dash covers; every step is walked (a cursor line is short), the
        // clip deciding which pixels change.
        Dasher dasher = Dasher::along(*dashes, backwards, a1, a2);
        if (dasher.drawn()) plot(a, startCover);
        dasher.step();
        across += step;
        for (++a; a < end; ++a, across += step) {
            if (dasher.drawn()) plot(a, 64);
            dasher.step();
        }
        if (endCover && dasher.drawn()) plot(a, endCover);
        return;
    }
    plot(a, startCover);
    across += step;
    ++a;
    // Only the steps that can be seen.
    const int lo = (steep ? clip_.top() : clip_.left()) - 1;
    const int hi = (steep ? clip_.bottom() : clip_.right()) + 1;
    if (a < lo) {
        const int skip = std::max(0, std::min(lo, end) - a);
        across += static_cast<int64_t>(skip) * step;
        a += skip;
    }
    for (; a < std::min(end, hi); ++a, across += step) plot(a, 64);
    if (a < end) {
        across += (static_cast<int64_t>(end) - a) * step;
        a = end;
    }
    if (endCover && a == end) plot(a, endCover);
}

} // namespace yavlo::app
