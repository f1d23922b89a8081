#pragma once
// What the chart and the histograms share: their colours and tick sizes, tick steps of 1, 2 or 5
// times a power of ten and their labels, fonts in pixel sizes, and pens that look the same on
// screens and on paper.

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace yavlo::app {

inline const QColor kBackground(0xFF, 0xFF, 0xFF);
inline const QColor kGrid(0xE4, 0xE4, 0xE4);
inline const QColor kFrame(0x9A, 0x9A, 0x9A);
inline const QColor kAxisText(0x30, 0x30, 0x30);
inline constexpr double kTickLength = 4.0;
inline constexpr double kHandleHeight = 8.0; // the cursor handles above a plot

// 1, 2 or 5 times a power of ten, giving about `target` steps over `range`.
inline double niceStep(double range, int target) {
    if (!(range > 0.0) || !std::isfinite(range)) range = 1.0;
    const double raw = range / std::max(1, target);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    const double nice = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
    return nice * mag;
}

inline int decimalsFor(double step) {
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// A tick label without "-0.0". `Scale` has step and decimals.
template <typename Scale> QString tickText(double v, const Scale& s) {
    if (std::abs(v) < s.step * 1e-6) v = 0.0;
    return QString::number(v, 'f', s.decimals);
}

// Calls f(value) for each tick of the scale (min, max, step), at most `limit` of them.
template <typename Scale, typename F> void forEachTick(const Scale& s, F&& f, int limit = 64) {
    double k = std::ceil(s.min / s.step - 1e-9);
    for (int i = 0; i < limit; ++i, k += 1.0) {
        const double v = k * s.step;
        if (v > s.max + s.step * 1e-9) break;
        f(v);
    }
}

// The widget's font in pixel sizes: the painter's transform then scales text like everything
// else, so a drawing on a 1200-dpi PDF page looks like the one on the screen.
inline QFont pixelSizedFont(const QWidget& w) {
    QFont f = w.font();
    double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * w.logicalDpiY() / 72.0;
    if (!(px > 0.0)) px = 12.0;
    f.setPixelSize(std::max(8, static_cast<int>(std::lround(px))));
    return f;
}

// Cosmetic pens in device pixels on raster devices (fast, crisp at any pixel ratio); logical
// widths on vector devices, which scale with the page.
inline QPen devicePen(bool raster, double pixelRatio, const QColor& colour, double width,
                      Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, raster ? width * pixelRatio : width, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(raster);
    return pen;
}

} // namespace yavlo::app
