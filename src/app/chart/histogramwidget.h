#pragma once
// A histogram of the statistics window: red bars over equal intervals on fixed axes (x from the
// histogram's base to its top, y from 0 to the largest count + 1), a caption, and a cursor that
// snaps to the intervals and reads out an interval's centre and count. The same paint code
// renders onto the screen, an image, an SVG drawing, a PDF page or a printer.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "core/analysis/statistics.h"

class QPainter;

namespace yavlo::app {

class HistogramWidget : public QWidget {
    Q_OBJECT
public:
    explicit HistogramWidget(QWidget* parent = nullptr);

    // Shows a block's histogram; one without intervals (a cleared block) deletes the bars. The
    // cursor keeps its interval when it can, else it goes to the tallest bar.
    void setHistogram(const analysis::Histogram& histogram);
    const analysis::Histogram& histogram() const { return histogram_; }
    void setTitle(const QString& title);
    QString title() const { return title_; }

    // The interval under the cursor, -1 without bars.
    int cursorInterval() const;
    void setCursorInterval(int interval);
    // What the cursor reads: the interval's centre and its count (0 without bars).
    double cursorPosition() const;
    int cursorCount() const;

    // Where things are on the widget: the plot area and the point (x, count).
    QRectF plotRect() const;
    QPointF mapToWidget(double x, double count) const;

    // Draws the whole histogram into `target` on any paint device.
    void render(QPainter& painter, const QRectF& target) const;
    bool exportPng(const QString& path, QSize size = {}) const;
    bool exportSvg(const QString& path, QSize size = {}) const;
    bool exportPdf(const QString& path) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved the cursor (click, drag or keys).
    void cursorMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Axis {
        double min = 0.0, max = 1.0, step = 0.2;
        int decimals = 1;
    };
    struct Geometry {
        QRectF area, plot;
        QFont font, titleFont;
        double lineHeight = 12.0;
        Axis x, y;
        double toX(double v) const;
        double toY(double count) const;
    };
    struct PaintContext {
        bool raster = true;
        double pixelRatio = 1.0;
    };

    Geometry layout(const QRectF& area, const QPaintDevice* device) const;
    QFont baseFont() const;
    void paint(QPainter& p, const Geometry& g, const PaintContext& ctx) const;
    int intervalAt(double widgetX) const;
    bool moveCursorTo(int interval);

    analysis::Histogram histogram_;
    QString title_;
    int cursor_ = -1;
    bool cursorPlaced_ = false; // the user put it somewhere: keep that interval
    bool dragging_ = false;
};

} // namespace yavlo::app
