#pragma once
// The summary report as PDF, the page users hand to auditors: page 1 names the data source,
// model, interval, unit, sample count and the first and last time stamps, shows the chart as
// vector graphics (the whole record), the statistics of every channel and the alarm summary of the
// data table's settings in force; the full report listing follows, through the printed report's
// layout.

#include <QString>

#include "core/analysis/alarms.h"
#include "core/config/localisation.h"

class QPainter;
class QPdfWriter;
class QRectF;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

class SummaryReport {
public:
    // `alarms` are the data table's alarm settings in force; `statisticWords` and `tableWords` the
    // captions of the statistics and data-table windows (built-in English where one is missing).
    SummaryReport(const Session& session, const QtUi& ui, const analysis::AlarmSettings& alarms,
                  config::Captions statisticWords = {}, config::Captions tableWords = {});

    // Writes the PDF (through a temporary file, so a failure keeps an existing one).
    bool write(const QString& path, QString& error) const;

private:
    void paintFirstPage(QPainter& p, QPdfWriter& pdf) const;
    // The whole record as the main chart draws it, into `target`.
    void paintChart(QPainter& p, const QRectF& target) const;
    // The statistics of every channel over the whole record; returns the height used.
    double paintStatistics(QPainter& p, QPdfWriter& pdf, double top) const;
    // The alarm check of the settings in force over the whole record; returns the height used.
    double paintAlarms(QPainter& p, QPdfWriter& pdf, double top) const;
    QString word(const char* key, const char* fallback) const;
    QString caption(const config::Captions& words, const char* key, const char* fallback) const;

    const Session& s_;
    const QtUi& ui_;
    analysis::AlarmSettings alarms_;
    config::Captions statisticWords_, tableWords_;
};

} // namespace yavlo::app
