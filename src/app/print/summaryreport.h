#pragma once
// The summary report as PDF, the page users hand to auditors: a one-page certificate of the
// record (the logger, the source, the first and last sample with the time zone and the time
// shown, a clock change the record crosses, the interval and sample count, the alarm limits and
// condition in words, the verdict, the statistics with the mean kinetic temperature's activation
// energy, the chart with the limit lines, the data file's signatures and lines to sign on),
// followed by the sample listing through the printed report's layout when it is asked for.
// Pages are numbered "1 of N". The desktop program and yavlo-cli write it alike.

#include <QColor>
#include <QString>
#include <optional>

#include "core/analysis/alarms.h"
#include "core/analysis/report.h"
#include "core/config/localisation.h"
#include "core/timezone/display.h"

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;
class QRectF;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class TextCodec;

struct SummaryOptions {
    // The alarm settings the verdict is judged by.
    analysis::AlarmSettings alarms;
    // Which time the certificate and the listing show.
    timezone::TimeViewChoice timeView;
    // The samples listed after the certificate; none without a value.
    std::optional<analysis::ReportRange> listing;
    // PDF/A-1b, for archiving: fonts embedded, nothing transparent.
    bool pdfA = false;
};

// The limits the certificate judges by when nobody chose any: local.ini's default limits on the
// first channel, either one crossed.
analysis::AlarmSettings defaultCertificateLimits(const Session& session);

class SummaryReport {
public:
    // `statisticWords` and `tableWords` are the captions of the statistics and data-table windows
    // (built-in English where one is missing); `codec` decodes the language file's texts.
    SummaryReport(const Session& session, const TextCodec& codec, SummaryOptions options,
                  config::Captions statisticWords = {}, config::Captions tableWords = {});

    // Writes the PDF (through a temporary file, so a failure keeps an existing one).
    bool write(const QString& path, QString& error) const;

private:
    void paintCertificate(QPainter& p, QPdfWriter& pdf) const;
    // The whole record as the main chart draws it, with the limit lines, into `target`.
    void paintChart(QPainter& p, const QRectF& target) const;
    // The statistics of every channel over the whole record; returns the height used.
    double paintStatistics(QPainter& p, QPdfWriter& pdf, double top) const;
    // The data file's signatures and the lines to sign on; returns the height used.
    double paintSignatures(QPainter& p, QPdfWriter& pdf, double top) const;
    // Lines of the listing after the certificate.
    int listingPages(const QPagedPaintDevice& device) const;
    QString word(const char* key, const char* fallback) const;
    QString caption(const config::Captions& words, const char* key, const char* fallback) const;
    QString limitsText() const;
    QString conditionText() const;
    // The verdict line, and its colour: green passed, red failed, black not checked.
    QString verdictText(QColor& colour) const;
    QString valueWithUnit(double value) const;

    const Session& s_;
    const TextCodec& codec_;
    SummaryOptions options_;
    config::Captions statisticWords_, tableWords_;
};

} // namespace yavlo::app
