#pragma once
// The main chart: up to three traces drawn with QPainter, min/max decimated per pixel column,
// red crosses on error-coded samples, trace names at x = 0, left and right axes, eleven time
// labels or sample numbers, and two cursors that snap to samples. The same paint code renders
// onto a screen, an image, an SVG generator, a PDF writer or a printer.

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QPainter;

namespace yavlo {

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    enum class Axis { Left, Right };

    struct Trace {
        QString name;
        QColor colour;
        Axis axis = Axis::Left;
        float nameHeight = 0.0f;
        // The window's display values and missing flags (copied; the widget owns its buffers).
        std::vector<double> values;
        std::vector<uint8_t> missing;
    };

    explicit ChartWidget(QWidget* parent = nullptr);

    // Removes every trace and repaints at once.
    void clearPlots();
    // Adds one trace: `count` values from `values` / `missing` (missing[k] = 1 -> red cross).
    void addTrace(const QString& name, QColor colour, Axis axis, float nameHeight,
                  const double* values, const uint8_t* missing, int count);
    int traceCount() const;

    // Points are plotted at x = 0..n-1 and numbered from `offset` (sample numbers from 1).
    void setXOffset(int offset);
    // Time labels at 1-based sample positions; shown instead of numbers when enabled.
    void setXLabels(const std::vector<std::pair<int, QString>>& labels);
    void setUseXLabels(bool useTimeLabels);
    bool useXLabels() const;

    // Left axis: automatic, or fixed to [min, max].
    void setLeftAxisAuto();
    void setLeftAxisRange(double min, double max);
    void setLeftAxisName(const QString& name);
    void setRightAxisVisible(bool visible, const QString& name);
    void setTitle(const QString& title);

    // Cursors 0 and 1: x position in points of the window (snapped to integers when plotted).
    double cursorX(int cursor) const;
    void setCursorX(int cursor, double x);
    int activeCursor() const;

    // Draws the whole chart into `target` on any paint device (screen, image, SVG, PDF, printer).
    void render(QPainter& painter, const QRectF& target) const;
    bool exportPng(const QString& path, QSize size = {}) const;
    bool exportSvg(const QString& path, QSize size = {}) const;
    bool exportPdf(const QString& path) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A cursor was moved by the user (drag, click or keyboard): the readouts must follow.
    void cursorMoved();
    // Right click at a global position (the scaling popup menu).
    void rightClicked(const QPoint& globalPos);
    // The chart got or lost the keyboard focus (the status-line hint).
    void focusChanged(bool hasFocus);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::vector<Trace> traces_;
    int xOffset_ = 1;
    std::vector<std::pair<int, QString>> xLabels_;
    bool useXLabels_ = false;
    bool leftAuto_ = true;
    double leftMin_ = 0.0, leftMax_ = 1.0;
    QString leftName_, rightName_, title_;
    bool rightVisible_ = false;
    std::array<double, 2> cursors_{{0.0, 0.0}};
    int activeCursor_ = 0;
    int dragging_ = -1;
};

} // namespace yavlo
