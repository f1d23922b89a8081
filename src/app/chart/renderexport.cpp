/*
 * Exports anything drawn through a `RenderFunction` to a PNG image, an SVG drawing or a PDF page.
 * Each exporter writes through a `ReplacingDevice`, ends the painter and its device first, and
 * calls `commit()` last, so an early failure never commits. `deviceCanvas` tells `renderInto`
 * whether the painter draws in pixels or needs a 96-dpi canvas scaled up.
 */
#include "app/chart/renderexport.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QSvgGenerator>
#include <QWidget>

#include "app/replacingdevice.h"

namespace yavlo::app {

DeviceCanvas deviceCanvas(QPainter& painter) {
    DeviceCanvas c;
    const QPaintEngine* engine = painter.paintEngine();
    // A painter with no engine, and the OpenGL engine, are handled like raster images.
    c.raster = engine == nullptr || engine->type() == QPaintEngine::Raster ||
               engine->type() == QPaintEngine::OpenGL2;
    // Raster devices keep scale 1 and only report their pixel ratio. Vector devices get scale =
    // dpi/96; the 1200-dpi PDF below gives 12.5, so a 10-unit line spans 125 device units.
    if (c.raster)
        c.pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    else if (painter.device() && painter.device()->logicalDpiY() > 0)
        c.scale = painter.device()->logicalDpiY() / 96.0;
    return c;
}

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRectF& plot) {
    QPen focus(widget.palette().color(QPalette::Highlight), 1.0, Qt::DotLine);
    // Cosmetic keeps the frame one device pixel wide whatever scale the painter carries.
    focus.setCosmetic(true);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    // The frame sits 2 units outside the plot, so it never covers the plot's own border.
    painter.drawRect(plot.adjusted(-2.0, -2.0, 2.0, 2.0));
}

QSize exportSizeOf(const QWidget& w, QSize requested) {
    // An invalid size such as (-1, -1), or one with a zero side, falls through to the widget's own
    // size.
    if (requested.isValid() && !requested.isEmpty()) return requested;
    const QSize min = w.minimumSizeHint();
    // A widget at least as big as its minimum size hint is taken as laid out; a smaller one, for
    // example one never shown, uses its size hint.
    if (w.width() >= min.width() && w.height() >= min.height()) return w.size();
    return w.sizeHint();
}

bool savePngImage(const QImage& image, const QString& path) {
    ReplacingDevice out(path);
    // Short-circuit order: nothing is saved into an unopened device, and commit runs only after a
    // successful save.
    return out.isOpen() && image.save(&out, "PNG") && out.commit();
}

bool exportPngImage(const QString& path, QSize size, const RenderFunction& render) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A null image (empty or oversized `size`) fails before any file is opened.
    if (image.isNull()) return false;
    image.fill(Qt::white);
    {
        // The painter is ended by the block's close before the image is saved.
        QPainter p(&image);
        render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return savePngImage(image, path);
}

bool exportSvgDrawing(const QString& path, QSize size, const QString& title,
                      const RenderFunction& render) {
    ReplacingDevice out(path);
    if (!out.isOpen()) return false;
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(size);
        // The view box equals the size and the resolution is 96, so `deviceCanvas` yields scale 1
        // and one unit is one pixel.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(title);
        QPainter p;
        if (!p.begin(&svg)) return false;
        render(p, QRectF(QPointF(0, 0), QSizeF(size)));
        // The painter is ended inside the block so the generator has finished its output before
        // commit.
        if (!p.end()) return false;
    }
    return out.commit();
}

bool exportPdfPage(const QString& path, const QString& title, const RenderFunction& render) {
    ReplacingDevice out(path);
    if (!out.isOpen()) return false;
    {
        QPdfWriter pdf(&out);
        // At 1200 dpi with 12 mm margins, the landscape A4 paint rectangle is about 12898 × 8787
        // device pixels, and `render` receives that size.
        pdf.setResolution(1200);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Yavlo"));
        QPainter p;
        if (!p.begin(&pdf)) return false;
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        render(p, QRectF(QPointF(0, 0), QSizeF(page.size())));
        if (!p.end()) return false;
    }
    return out.commit();
}

} // namespace yavlo::app
