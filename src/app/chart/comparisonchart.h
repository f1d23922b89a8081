#pragma once
// The comparison chart of the group-files window: the traces of up to eight files aligned by
// sample number or on a common time axis (where a file's traces start part-way along it), a left
// axis for temperatures, a right one for humidity, and one cursor that snaps to points and
// follows the mouse and the keys (arrows, PgUp/PgDn, Home/End). Painted by the chart renderer,
// like the main chart.

#include <QImage>
#include <QWidget>

#include "app/chart/chartrenderer.h"

namespace yavlo::app {

class ComparisonChart : public QWidget {
    Q_OBJECT
public:
    using Axis = ChartRenderer::Axis;

    explicit ComparisonChart(QWidget* parent = nullptr);

    // Traces are grouped by slot: a slot's traces are replaced together.
    void removeSlotTraces(int slot);
    void addSlotTrace(int slot, const QString& name, QColor colour, Axis axis, float nameHeight,
                      const double* values, int count, Qt::PenStyle line = Qt::SolidLine,
                      double firstPoint = 0.0, double pointsPerSample = 1.0);
    void clearPlots();
    int traceCount() const { return renderer_.traceCount(); }
    const ChartRenderer::Trace& trace(int i) const { return renderer_.trace(i); }
    int pointCount() const { return renderer_.pointCount(); }

    void setXOffset(int offset);
    // Labels on the x axis at points of it (a time axis) instead of sample numbers; none: sample
    // numbers again.
    void setTimeLabels(const std::vector<std::pair<double, QString>>& labels);
    void setSampleNumbers();
    bool showsTimeLabels() const { return renderer_.useXLabels(); }
    void setAxisNames(const QString& left, const QString& x);
    void setRightAxis(bool visible, const QString& name);
    bool rightAxisVisible() const { return renderer_.rightAxisVisible(); }
    QString rightAxisName() const { return renderer_.rightAxisName(); }
    void setTitle(const QString& title);

    // The cursor's point of the window (0 = the first point drawn).
    int cursorPoint() const { return cursor_; }
    // Moves the cursor (held to the points drawn); no signal.
    void setCursorPoint(int point);
    // Where a point of a trace is drawn on the widget (tests and tool tips).
    QPointF mapToWidget(Axis axis, double x, double y) const;
    QRectF plotRect() const;

    void render(QPainter& painter, const QRectF& target) const;
    bool exportPng(const QString& path) const;
    bool exportSvg(const QString& path) const;
    bool exportPdf(const QString& path) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved the cursor: the readouts follow.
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
    const ChartRenderer::Geometry& geometry() const;
    QFont baseFont() const;
    ChartRenderer::Cursors cursors() const;
    void invalidate();
    int pointAt(double widgetX) const;
    bool moveCursorTo(int point);

    ChartRenderer renderer_;
    QString leftAxisName_;
    std::vector<std::pair<double, QString>> timeLabels_;
    int cursor_ = 0;
    bool dragging_ = false;
    mutable QImage cache_;
    mutable bool cacheValid_ = false;
    mutable ChartRenderer::Geometry geometry_;
    mutable bool geometryValid_ = false;
};

} // namespace yavlo::app
