#pragma once
// Writes anything that draws itself with QPainter (the chart, a histogram) as a PNG image, an SVG
// drawing or a one-page landscape A4 PDF.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

class QImage;
class QWidget;

namespace yavlo::app {

using RenderFunction = std::function<void(QPainter& painter, const QRectF& target)>;

// How to draw on a painter's device: raster devices get cosmetic pens in device pixels; vector
// devices (SVG, PDF, printers) a 96-dpi canvas scaled to their resolution.
struct DeviceCanvas {
    bool raster = true;
    double pixelRatio = 1.0;
    double scale = 1.0;
};
DeviceCanvas deviceCanvas(QPainter& painter);

// Calls draw(area, canvas) to draw into `target` of any device, on a canvas of `area` (the
// target in the canvas's units), clipped to it.
template <typename Draw> void renderInto(QPainter& painter, const QRectF& target, Draw&& draw) {
    if (target.width() <= 0 || target.height() <= 0) return;
    const DeviceCanvas canvas = deviceCanvas(painter);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(canvas.scale, canvas.scale);
    const QRectF area(0.0, 0.0, target.width() / canvas.scale, target.height() / canvas.scale);
    painter.setClipRect(area, Qt::IntersectClip);
    draw(area, canvas);
    painter.restore();
}

// The dotted frame around a plot that shows the keyboard focus.
void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRectF& plot);

// The size a widget is exported at: the requested size, else the widget's own size when it is
// laid out, else its size hint.
QSize exportSizeOf(const QWidget& widget, QSize requested);

// Each writes through the safe writer: a failure leaves any earlier file as it was.
bool savePngImage(const QImage& image, const QString& path);
bool exportPngImage(const QString& path, QSize size, const RenderFunction& render);
bool exportSvgDrawing(const QString& path, QSize size, const QString& title,
                      const RenderFunction& render);
bool exportPdfPage(const QString& path, const QString& title, const RenderFunction& render);

} // namespace yavlo::app
