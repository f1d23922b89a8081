#include "app/print/summaryreport.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/chart/chartrenderer.h"
#include "app/chart/recordtraces.h"
#include "app/print/printing.h"
#include "app/print/reportpainter.h"
#include "app/qtui.h"
#include "app/replacingdevice.h"
#include "core/analysis/channels.h"
#include "core/analysis/report.h"
#include "core/analysis/statistics.h"
#include "core/clock.h"
#include "core/device/models.h"
#include "core/device/traits.h"
#include "core/record/chartview.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

constexpr int kResolution = 600;

// The model codes of a device type ("K1310 / K1320"), or the type's number when none names it.
QString modelText(int deviceType) {
    QStringList codes;
    for (const device::ModelCode& m : device::kModelCodes)
        if (m.deviceType == deviceType) codes << QString::fromLatin1(m.code.data(), m.code.size());
    codes.removeDuplicates();
    return codes.isEmpty() ? QStringLiteral("#%1").arg(deviceType) : codes.join(" / ");
}

QString intervalText(int32_t rate) {
    return QStringLiteral("%1:%2:%3")
        .arg(rate / 3600, 2, 10, QLatin1Char('0'))
        .arg(rate % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(rate % 60, 2, 10, QLatin1Char('0'));
}

QFont pageFont(const QPdfWriter& pdf, double points, bool bold = false) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * pdf.resolution() / 72.0))));
    f.setBold(bold);
    return f;
}

} // namespace

SummaryReport::SummaryReport(const Session& session, const QtUi& ui,
                             const analysis::AlarmSettings& alarms, config::Captions statisticWords,
                             config::Captions tableWords)
    : s_(session), ui_(ui), alarms_(alarms), statisticWords_(std::move(statisticWords)),
      tableWords_(std::move(tableWords)) {}

QString SummaryReport::word(const char* key, const char* fallback) const {
    return caption(s_.texts.mainWindow, key, fallback);
}

QString SummaryReport::caption(const config::Captions& words, const char* key,
                               const char* fallback) const {
    if (const std::string* v = config::findCaption(words, key)) return ui_.text(*v);
    return QString::fromUtf8(fallback);
}

void SummaryReport::paintFirstPage(QPainter& p, QPdfWriter& pdf) const {
    const double width = pdf.width();
    const double mm = pdf.resolution() / 25.4;
    const uint32_t now = s_.now();
    const config::Texts& t = s_.texts;
    double y = 0.0;

    // Title, and when the report was made.
    const QFont title = pageFont(pdf, 16, true);
    const QFont body = pageFont(pdf, 10);
    const QFont bold = pageFont(pdf, 10, true);
    const QFontMetricsF tm(title, &pdf), bm(body, &pdf);
    p.setPen(Qt::black);
    p.setFont(title);
    p.drawText(QPointF(0, y + tm.ascent()), word("ReportTitle", "Summary Report"));
    p.setFont(body);
    const QString created =
        word("ReportCreated", "Created") + ": " +
        QString::fromStdString(dateStr(now, s_.dateFormat()) + " " + timeText(now));
    p.drawText(QRectF(0, y, width, tm.height()), Qt::AlignRight | Qt::AlignBottom, created);
    y += tm.height() + 3 * mm;
    p.drawLine(QPointF(0, y), QPointF(width, y));
    y += 3 * mm;

    // What the record is.
    const record::Record& r = s_.record;
    const record::SampleStore& st = r.samples;
    const int n = std::clamp(st.loggedLength, 0, st.capacity());
    const QString source = r.namesLogger() ? "ID= " + ui_.text(r.id)
                                           : QFile::decodeName(QByteArray::fromStdString(r.file));
    const char u = r.unit;
    const QString unit = ui_.text((u == 'F' || u == 'f') ? t.wDegree[1] : t.wDegree[0]);
    auto stampAt = [&](int i) {
        std::string date, time;
        cRtc2Rtc(st.times[i], s_.dateFormat(), date, time);
        return QString::fromStdString(date + " " + time);
    };
    const std::vector<std::pair<QString, QString>> rows = {
        {word("ReportSource", "Data source"), source},
        {word("ReportModel", "Model"), modelText(r.deviceType)},
        {t.wRate.empty() ? QStringLiteral("Interval") : ui_.text(t.wRate),
         intervalText(r.interval)},
        {t.wUnit.empty() ? QStringLiteral("Unit") : ui_.text(t.wUnit), unit},
        {word("ReportSamples", "Samples"), QString::number(n)},
        {word("ReportFirst", "First sample"), n > 0 ? stampAt(0) : QStringLiteral("-")},
        {word("ReportLast", "Last sample"), n > 0 ? stampAt(n - 1) : QStringLiteral("-")},
    };
    double labelWidth = 0.0;
    const QFontMetricsF boldMetrics(bold, &pdf);
    for (const auto& r : rows)
        labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(r.first));
    for (const auto& [label, value] : rows) {
        p.setFont(bold);
        p.drawText(QPointF(0, y + bm.ascent()), label);
        p.setFont(body);
        // Long paths wrap rather than lose a part: the source must be named in full.
        const QRectF room(labelWidth + 4 * mm, y, width - labelWidth - 4 * mm,
                          10 * bm.lineSpacing());
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
        const QRectF used = p.boundingRect(room, flags, value);
        p.drawText(room, flags, value);
        y += std::max(bm.lineSpacing(), used.height());
    }
    y += 4 * mm;

    // The chart of the whole record, as vectors.
    if (n > 0) {
        const double h = std::min(95 * mm, width * 0.55);
        paintChart(p, QRectF(0, y, width, h));
        y += h + 4 * mm;
    }
    y += paintStatistics(p, pdf, y) + 4 * mm;
    paintAlarms(p, pdf, y);
}

double SummaryReport::paintStatistics(QPainter& p, QPdfWriter& pdf, double top) const {
    const double width = pdf.width();
    const double mm = pdf.resolution() / 25.4;
    const QFont heading = pageFont(pdf, 11, true);
    const QFont body = pageFont(pdf, 9);
    const QFont bold = pageFont(pdf, 9, true);
    const QFontMetricsF hm(heading, &pdf), bm(body, &pdf);
    double y = top;
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QPointF(0, y + hm.ascent()),
               caption(statisticWords_, "StatisticTitle", "Statistics") + ": " +
                   caption(statisticWords_, "Range1", "Whole Record"));
    y += hm.lineSpacing() + 1 * mm;

    // One row per channel: its column heading (with the unit), then the figures.
    const QString columns[7] = {
        caption(tableWords_, "TableChannel", "Channel"),
        caption(statisticWords_, "Maximum", "Maximum"),
        caption(statisticWords_, "Minimum", "Minimum"),
        caption(statisticWords_, "Mean", "Mean"),
        caption(statisticWords_, "StdDev", "Std. Deviation"),
        caption(statisticWords_, "Num", "Samples"),
        caption(statisticWords_, "MKT", "Mean Kinetic Temp."),
    };
    const double first = width * 0.22;
    const double each = (width - first) / 6.0;
    auto cellRect = [&](int c, double rowTop, double height) {
        return c == 0 ? QRectF(0, rowTop, first, height)
                      : QRectF(first + (c - 1) * each, rowTop, each, height);
    };
    auto cell = [&](int c, double rowTop, const QString& text, const QFont& f) {
        p.setFont(f);
        const QRectF r = cellRect(c, rowTop, bm.lineSpacing());
        p.drawText(r, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                   QFontMetricsF(f, &pdf).elidedText(text, Qt::ElideRight, r.width()));
    };
    // Headings wrap onto more lines rather than lose words; they sit on the rule below them.
    const int headingFlags = Qt::TextWordWrap | Qt::AlignBottom;
    const QFontMetricsF boldMetrics(bold, &pdf);
    double headingHeight = bm.lineSpacing();
    for (int c = 0; c < 7; ++c) {
        const QRectF room = cellRect(c, 0, 4 * bm.lineSpacing()).adjusted(1 * mm, 0, 0, 0);
        headingHeight = std::max(headingHeight,
                                 boldMetrics.boundingRect(room, headingFlags, columns[c]).height());
    }
    p.setFont(bold);
    for (int c = 0; c < 7; ++c)
        p.drawText(cellRect(c, y, headingHeight).adjusted(c == 0 ? 0 : 1 * mm, 0, 0, 0),
                   headingFlags | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), columns[c]);
    y += headingHeight;
    p.drawLine(QPointF(0, y), QPointF(width, y));
    y += 0.5 * mm;

    const int d = s_.record.deviceType;
    const char unit = s_.record.unit;
    const analysis::ChannelList list = analysis::channelsOf(s_.record.samples.layout());
    auto figure = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < list.count; ++i) {
        const int ch = list.channel[static_cast<std::size_t>(i)];
        const analysis::BlockStatistics b = analysis::recordStatistics(
            s_.record.samples, ch, analysis::kDefaultHistogramIntervals, unit);
        const QString none = QStringLiteral("-");
        cell(0, y, ui_.text(analysis::columnHeading(s_.texts, d, unit, ch)), body);
        cell(1, y, b.cleared() ? none : figure(b.maximum), body);
        cell(2, y, b.cleared() ? none : figure(b.minimum), body);
        cell(3, y, b.cleared() ? none : figure(b.mean), body);
        cell(4, y, b.cleared() ? none : figure(b.deviation), body);
        cell(5, y, b.cleared() ? none : QString::number(b.count), body);
        cell(6, y, b.meanKinetic ? figure(*b.meanKinetic) : none, body);
        y += bm.lineSpacing();
    }
    return y - top;
}

double SummaryReport::paintAlarms(QPainter& p, QPdfWriter& pdf, double top) const {
    const double width = pdf.width();
    const double mm = pdf.resolution() / 25.4;
    const QFont heading = pageFont(pdf, 11, true);
    const QFont body = pageFont(pdf, 9);
    const QFont bold = pageFont(pdf, 9, true);
    const QFontMetricsF hm(heading, &pdf), bm(body, &pdf), boldMetrics(bold, &pdf);
    double y = top;
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QPointF(0, y + hm.ascent()),
               caption(tableWords_, "DataManipulationName", "Alarm Check"));
    y += hm.lineSpacing() + 1 * mm;

    // Counted afresh with the settings in force, so the page matches the record it describes.
    const analysis::AlarmSettings& a = alarms_;
    const analysis::AlarmSummary r =
        analysis::countAlarms(s_.record.samples, a, s_.record.interval);
    const QString none = QStringLiteral("-");
    auto limit = [&](bool on, double v) { return on ? QString::number(v, 'f', 1) : none; };
    QString first = none;
    if (r.firstIndex >= 0) {
        std::string date, time;
        cRtc2Rtc(r.firstTime, s_.dateFormat(), date, time);
        first = QStringLiteral("#%1  %2 %3")
                    .arg(r.firstIndex + 1)
                    .arg(QString::fromLatin1(date), QString::fromLatin1(time));
    }
    using Rows = std::vector<std::pair<QString, QString>>;
    const Rows settings = {
        {caption(tableWords_, "TableChannel", "Channel"),
         ui_.text(analysis::channelName(s_.texts, s_.record.deviceType, a.channel))},
        {caption(tableWords_, "High", "High"), limit(a.highEnabled, a.high)},
        {caption(tableWords_, "Low", "Low"), limit(a.lowEnabled, a.low)},
        {caption(tableWords_, "Err", "Errors"),
         a.errorsEnabled ? word("ReportYes", "yes") : word("ReportNo", "no")},
        {caption(tableWords_, "TableConditionName", "Condition"),
         a.condition == 0 ? caption(tableWords_, "TableCondition1", "Both (AND)")
                          : caption(tableWords_, "TableCondition2", "Either (OR)")},
    };
    const Rows counts = {
        {caption(tableWords_, "Counter", "Events"), QString::number(r.events)},
        {caption(tableWords_, "Usage", "Samples"), QString::number(r.samples)},
        {caption(tableWords_, "FirstAlarm", "First Alarm"), first},
        {caption(tableWords_, "LongestRun", "Longest Run"), QString::number(r.longestRun)},
        {caption(tableWords_, "TimeInAlarm", "Time in Alarm"),
         QString::fromStdString(analysis::durationText(r.timeInAlarmSeconds))},
    };
    // Settings on the left half, counts on the right.
    auto column = [&](const Rows& rows, double left) {
        double labelWidth = 0.0;
        for (const auto& row : rows)
            labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(row.first));
        double rowTop = y;
        for (const auto& [label, value] : rows) {
            p.setFont(bold);
            p.drawText(QPointF(left, rowTop + bm.ascent()), label);
            p.setFont(body);
            p.drawText(QPointF(left + labelWidth + 4 * mm, rowTop + bm.ascent()), value);
            rowTop += bm.lineSpacing();
        }
        return rowTop;
    };
    const double end = std::max(column(settings, 0.0), column(counts, width * 0.5));
    return end - top;
}

void SummaryReport::paintChart(QPainter& p, const QRectF& target) const {
    // The whole record, with the main chart's traces.
    auto view = std::make_unique<record::ViewState>();
    const int d = s_.record.deviceType;
    record::setChartWindow(*view, d, 0, record::kMaxSamples);
    const config::Texts& t = s_.texts;
    ChartRenderer chart;
    forEachRecordTrace(*view, s_.chartContext(), ui_.codec(), [&chart](const RecordTrace& trace) {
        chart.addTrace(trace.name, trace.colour, trace.axis, trace.nameHeight, trace.values,
                       trace.missing, trace.count);
    });
    const char u = s_.record.unit;
    chart.setLeftAxisName(ui_.text((u == 'F' || u == 'f') ? t.wTempF : t.wTempC));
    const bool humidity = device::hasChannel(d, device::kHumidity);
    chart.setRightAxisVisible(humidity, humidity ? ui_.text(t.wRh) : QString());
    if (const std::string* title = config::findCaption(t.mainWindow, "GraphSectionName"))
        chart.setTitle(ui_.text(*title));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    chart.render(p, target, font, ChartRenderer::Cursors{{0.0, 0.0}, 0, 0});
}

bool SummaryReport::write(const QString& path, QString& error) const {
    ReplacingDevice out(path);
    bool ok = false;
    if (out.isOpen()) {
        QPdfWriter pdf(&out);
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setTitle(word("ReportTitle", "Summary Report"));
        pdf.setCreator(QStringLiteral("Yavlo"));
        QPainter painter;
        if (painter.begin(&pdf)) {
            paintFirstPage(painter, pdf);
            ReportPainter::drawPageNumber(painter, pdf, 1);
            ok = pdf.newPage();
            const analysis::ReportSource source{s_.record, s_.dateFormat(), s_.now()};
            if (ok)
                ok = paintReport(painter, pdf, source,
                                 analysis::ReportRange{1, s_.record.sampleCount()}, {}, 2);
            ok = painter.end() && ok;
        }
    }
    // A page that could not be painted leaves no reason of the system's: the path alone is shown.
    if (ok && out.commit()) return true;
    error = out.errorText();
    return false;
}

} // namespace yavlo::app
