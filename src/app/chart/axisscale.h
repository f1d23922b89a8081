#pragma once
// Axis arithmetic shared by the chart and the histograms: tick steps of 1, 2 or 5 times a power
// of ten, the decimals their labels need, and pens that look the same on screens and on paper.

#include <QColor>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace yavlo::app {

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

// Cosmetic pens in device pixels on raster devices (fast, crisp at any pixel ratio); logical
// widths on vector devices, which scale with the page.
inline QPen devicePen(bool raster, double pixelRatio, const QColor& colour, double width,
                      Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, raster ? width * pixelRatio : width, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(raster);
    return pen;
}

} // namespace yavlo::app
