#pragma once
// Writes anything that draws itself with QPainter (the chart, a histogram) as a PNG image, an SVG
// drawing or a one-page landscape A4 PDF.

#include <QSize>
#include <QString>
#include <functional>

class QPainter;
class QRectF;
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

// The size a widget is exported at: the requested size, else the widget's own size when it is
// laid out, else its size hint.
QSize exportSizeOf(const QWidget& widget, QSize requested);

bool exportPngImage(const QString& path, QSize size, const RenderFunction& render);
bool exportSvgDrawing(const QString& path, QSize size, const QString& title,
                      const RenderFunction& render);
bool exportPdfPage(const QString& path, const QString& title, const RenderFunction& render);

} // namespace yavlo::app
