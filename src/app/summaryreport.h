#pragma once
// The summary report as PDF, the page users hand to auditors: page 1 names the data source,
// model, interval, unit, sample count and the first and last time stamps, shows the chart as
// vector graphics, the statistics of every channel and the alarm summary of the data table's
// settings in force; the full report listing follows, through the printed report's layout.

#include <QString>

class QPainter;
class QPdfWriter;
class QRectF;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ChartWidget;
class QtUi;

class SummaryReport {
public:
    SummaryReport(const Session& session, const QtUi& ui);

    // The chart shown on page 1 (the main window's); none: no chart.
    void setChart(const ChartWidget* chart) { chart_ = chart; }
    // Writes the PDF (through a temporary file, so a failure keeps an existing one).
    bool write(const QString& path, QString& error) const;

private:
    void paintFirstPage(QPainter& p, QPdfWriter& pdf) const;
    QString word(const char* key, const char* fallback) const;

    const Session& s_;
    const QtUi& ui_;
    const ChartWidget* chart_ = nullptr;
};

} // namespace yavlo::app
