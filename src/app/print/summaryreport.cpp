/*
 * Paints a PDF certificate for the session's record on one page. The page holds the record's
 * facts, a framed verdict of the alarm check, a chart of the whole record with dashed limit lines,
 * per-channel statistics, the data file's signatures checked against trusted keys, and rules to
 * sign on by hand. When options ask for a listing, the report follows on the next pages through
 * paintReport. The pages are numbered "n of N", with N counted beforehand by listingPages.
 * Captions come from the session's texts, decoded by the codec, with English fallbacks. write sets
 * up an A4 page at 600 dpi with 15 mm margins and keeps the file only when every step succeeded.
 */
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
#include "app/chart/renderexport.h"
#include "app/print/printing.h"
#include "app/print/reportpainter.h"
#include "app/replacingdevice.h"
#include "app/textcodec.h"
#include "core/analysis/channels.h"
#include "core/analysis/limitverdict.h"
#include "core/analysis/report.h"
#include "core/analysis/statistics.h"
#include "core/clock.h"
#include "core/device/models.h"
#include "core/device/traits.h"
#include "core/record/chartview.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/timezone/crossing.h"
#include "core/timezone/timetext.h"
#include "signing/files.h"

namespace yavlo::app {

namespace {

// Every millimetre and point size below is derived from this: at 600 dpi, 1 mm is 600 / 25.4 ≈
// 23.6 device units.
constexpr int kResolution = 600;
// The verdict's frame and text use kPassColour when the check passed and kFailColour when it
// failed; any other outcome is drawn in black.
const QColor kPassColour(0x00, 0x6B, 0x2E);
const QColor kFailColour(0xB0, 0x00, 0x00);
// The pen of the dashed limit lines on the chart and of their labels.
const QColor kLimitColour(0xC0, 0x00, 0x00);

// The model codes of a device type ("K1310 / K1320"), or the type's number when none names it.
QString modelText(int deviceType) {
    QStringList codes;
    for (const device::ModelCode& m : device::kModelCodes)
        if (m.deviceType == deviceType) codes << QString::fromLatin1(m.code.data(), m.code.size());
    // A code listed twice for one type appears once; a type with no entry is shown as "#7", for
    // example.
    codes.removeDuplicates();
    return codes.isEmpty() ? QStringLiteral("#%1").arg(deviceType) : codes.join(" / ");
}

QString intervalText(int32_t rate) {
    // Seconds as zero-padded hh:mm:ss, with hours not wrapped at a day: 3725 gives "01:02:05" and
    // 90000 gives "25:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(rate / 3600, 2, 10, QLatin1Char('0'))
        .arg(rate % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(rate % 60, 2, 10, QLatin1Char('0'));
}

QFont pageFont(const QPdfWriter& pdf, double points, bool bold = false) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Points are turned into pixels at the writer's resolution, as reportFont does: 9.5 points at
    // 600 dpi is 79 pixels, and never less than 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * pdf.resolution() / 72.0))));
    f.setBold(bold);
    return f;
}

QString fromUtf8(const std::string& text) {
    // The string's full size is passed, so decoding does not stop at an embedded null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One decimal with a dot, whatever the locale: a certificate reads the same everywhere.
QString limitNumber(double v) {
    // 8 gives "8.0".
    return QString::number(v, 'f', 1);
}

} // namespace

analysis::AlarmSettings defaultCertificateLimits(const Session& session) {
    analysis::AlarmSettings a;
    a.channel = 0;
    // Condition 1 with both limits on is worded by conditionText as "above or below"; only 0 means
    // "above and below at once".
    a.condition = 1;
    // The session's local default limits, each passed through roundLimit.
    a.high = analysis::roundLimit(session.local.defaultHigh);
    a.low = analysis::roundLimit(session.local.defaultLow);
    a.highEnabled = a.lowEnabled = true;
    return a;
}

SummaryReport::SummaryReport(const Session& session, const TextCodec& codec, SummaryOptions options,
                             config::Captions statisticWords, config::Captions tableWords)
    : s_(session), codec_(codec), options_(std::move(options)),
      statisticWords_(std::move(statisticWords)), tableWords_(std::move(tableWords)) {}

QString SummaryReport::word(const char* key, const char* fallback) const {
    return caption(s_.texts.mainWindow, key, fallback);
}

QString SummaryReport::caption(const config::Captions& words, const char* key,
                               const char* fallback) const {
    // A caption that is present is used even when it decodes to empty; only a missing key falls
    // back.
    if (const std::string* v = config::findCaption(words, key)) return codec_.decode(*v);
    return QString::fromUtf8(fallback);
}

QString SummaryReport::valueWithUnit(double value) const {
    const config::Texts& t = s_.texts;
    const char u = s_.record.unit;
    QString unit;
    // The humidity channel uses its own unit word, or "%RH" when that is blank; any other channel
    // takes the degree word, index 1 for a record in 'F' or 'f' and index 0 otherwise.
    if (options_.alarms.channel == device::kHumidity)
        unit = t.wRhUnit.empty() ? QStringLiteral("%RH") : codec_.decode(t.wRhUnit);
    else
        unit = codec_.decode((u == 'F' || u == 'f') ? t.wDegree[1] : t.wDegree[0]);
    return limitNumber(value) + " " + unit;
}

QString SummaryReport::limitsText() const {
    const analysis::AlarmSettings& a = options_.alarms;
    const QString channel =
        codec_.decode(analysis::channelName(s_.texts, s_.record.deviceType, a.channel));
    QStringList parts;
    if (a.highEnabled) parts << word("CertHigh", "high %1").arg(valueWithUnit(a.high));
    if (a.lowEnabled) parts << word("CertLow", "low %1").arg(valueWithUnit(a.low));
    // With neither limit on, the text reads "<channel>: none".
    if (parts.isEmpty()) parts << word("CertNoLimit", "none");
    return channel + ": " + parts.join(", ");
}

QString SummaryReport::conditionText() const {
    const analysis::AlarmSettings& a = options_.alarms;
    QString text;
    // The condition value matters only when both limits are on: 0 asks for both at once, and any
    // other value for either one.
    if (a.highEnabled && a.lowEnabled && a.condition == 0)
        text = word("CertConditionBoth", "alarm when a sample is above %1 and below %2 at once")
                   .arg(valueWithUnit(a.high), valueWithUnit(a.low));
    else if (a.highEnabled && a.lowEnabled)
        text = word("CertConditionEither", "alarm when a sample is above %1 or below %2")
                   .arg(valueWithUnit(a.high), valueWithUnit(a.low));
    else if (a.highEnabled)
        text =
            word("CertConditionHigh", "alarm when a sample is above %1").arg(valueWithUnit(a.high));
    else if (a.lowEnabled)
        text =
            word("CertConditionLow", "alarm when a sample is below %1").arg(valueWithUnit(a.low));
    if (a.errorsEnabled) {
        const QString errors = word("CertConditionErrors", "a logger error code is an alarm");
        // The error clause stands alone or follows the limit clause after "; ".
        text = text.isEmpty() ? errors : text + "; " + errors;
    }
    return text.isEmpty() ? word("CertConditionNone", "no alarm is checked") : text;
}

QString SummaryReport::verdictText(QColor& colour) const {
    const analysis::AlarmSettings& a = options_.alarms;
    const analysis::LimitVerdict v =
        analysis::checkLimits(s_.record.samples, a, s_.record.interval);
    using Outcome = analysis::LimitVerdict::Outcome;
    // The colour is set before the switch, so the caller gets one for every outcome.
    colour = v.outcome == Outcome::Passed   ? kPassColour
             : v.outcome == Outcome::Failed ? kFailColour
                                            : QColor(Qt::black);
    switch (v.outcome) {
    case Outcome::NoLimits:
        return word("CertNotChecked", "NOT CHECKED: no alarm limit is set");
    case Outcome::NeverMet:
        return word("CertNeverMet", "NOT CHECKED: no sample can be above %1 and below %2 at once")
            .arg(valueWithUnit(a.high), valueWithUnit(a.low));
    case Outcome::Passed:
        if (a.highEnabled && a.lowEnabled)
            return word("CertPassBand", "PASS: no sample outside %1")
                .arg(limitNumber(a.low) + QChar(0x2013) + valueWithUnit(a.high));
        if (a.highEnabled)
            return word("CertPassHigh", "PASS: no sample above %1").arg(valueWithUnit(a.high));
        if (a.lowEnabled)
            return word("CertPassLow", "PASS: no sample below %1").arg(valueWithUnit(a.low));
        return word("CertPassErrors", "PASS: no logger error code");
    case Outcome::Failed:
        break;
    }
    // Only a failure gets here: event count, time above and below for the sides that have samples
    // outside, the error count, and the first alarm.
    QStringList parts;
    parts << (v.alarms.events == 1 ? word("CertFailOne", "FAIL: 1 event")
                                   : word("CertFail", "FAIL: %1 events").arg(v.alarms.events));
    auto duration = [](int64_t seconds) {
        return QString::fromStdString(analysis::durationWords(seconds));
    };
    if (v.samplesAbove > 0)
        parts << word("CertFailAbove", "%1 above %2")
                     .arg(duration(v.secondsAbove), valueWithUnit(a.high));
    if (v.samplesBelow > 0)
        parts << word("CertFailBelow", "%1 below %2")
                     .arg(duration(v.secondsBelow), valueWithUnit(a.low));
    if (v.errorSamples > 0)
        parts << word("CertFailErrors", "%1 samples with a logger error code").arg(v.errorSamples);
    // The formatter is given the first alarm's time as both its first and last clock, so it spans
    // only that moment.
    const timezone::SampleTimeFormatter times(s_.record.timeBasis, options_.timeView,
                                              s_.dateFormat(), v.alarms.firstTime,
                                              v.alarms.firstTime);
    const timezone::ShownTime first = times.show(v.alarms.firstTime);
    parts << word("CertFirstAt", "first at %1")
                 .arg(QStringLiteral("%1 %2 (#%3)")
                          .arg(QString::fromLatin1(first.date().data(), first.date().size()),
                               QString::fromLatin1(first.timeAndOffset().data(),
                                                   first.timeAndOffset().size()))
                          .arg(v.alarms.firstIndex + 1));
    return parts.join(", ");
}

// y runs down the page in device units, and each section adds its own height; nothing here starts
// a new page.
void SummaryReport::paintCertificate(QPainter& p, QPdfWriter& pdf) const {
    const double width = pdf.width();
    // Device units per millimetre: at 600 dpi, about 23.6.
    const double mm = pdf.resolution() / 25.4;
    const uint32_t now = s_.now();
    const config::Texts& t = s_.texts;
    double y = 0.0;

    // Title, and when the certificate was made.
    const QFont title = pageFont(pdf, 16, true);
    const QFont body = pageFont(pdf, 9.5);
    const QFont bold = pageFont(pdf, 9.5, true);
    const QFontMetricsF tm(title, &pdf), bm(body, &pdf), boldMetrics(bold, &pdf);
    p.setPen(Qt::black);
    p.setFont(title);
    p.drawText(QPointF(0, y + tm.ascent()), word("CertTitle", "Certificate of Record"));
    p.setFont(body);
    const QString created =
        word("ReportCreated", "Created") + ": " +
        QString::fromStdString(dateStr(now, s_.dateFormat()) + " " + timeText(now));
    // Drawn right-aligned and bottom-aligned in the title's line box, so it sits level with the
    // title at the right edge.
    p.drawText(QRectF(0, y, width, tm.height()), Qt::AlignRight | Qt::AlignBottom, created);
    y += tm.height() + 2 * mm;
    p.drawLine(QPointF(0, y), QPointF(width, y));
    y += 2.5 * mm;

    // What the record is, and which time it shows.
    const record::Record& r = s_.record;
    const record::SampleStore& st = r.samples;
    // The count is clamped to the store's capacity so that index n - 1 is valid; an empty record
    // gives 0, both clocks 0 and "-" for the first and last sample.
    const int n = std::clamp(st.loggedLength, 0, st.capacity());
    const timezone::TimeBasis& basis = r.timeBasis;
    const uint32_t firstClock = n > 0 ? st.times[0] : 0;
    const uint32_t lastClock = n > 0 ? st.times[n - 1] : 0;
    const timezone::SampleTimeFormatter times(basis, options_.timeView, s_.dateFormat(), firstClock,
                                              lastClock);
    const std::string shownAs = timezone::captionText(times.caption());
    // One sample's date, then its time with offset, then the time view's caption in parentheses.
    auto stampAt = [&](int i) {
        const timezone::ShownTime shown = times.show(st.times[i]);
        return QString::fromLatin1(shown.date().data(), shown.date().size()) + " " +
               QString::fromLatin1(shown.timeAndOffset().data(), shown.timeAndOffset().size()) +
               "  (" + fromUtf8(shownAs) + ")";
    };
    QString source;
    if (r.source.kind == record::RecordSource::Kind::Download) {
        source = word("CertDownloaded", "downloaded from the logger on %1")
                     .arg(QString::fromStdString(r.source.port));
        // A downloaded record names its port, and also its file once it has been saved; any other
        // record is named by its file alone.
        if (r.isSaved()) source += "; " + QFile::decodeName(QByteArray::fromStdString(r.file));
    } else {
        source = QFile::decodeName(QByteArray::fromStdString(r.file));
    }
    QString zone =
        fromUtf8(basis.zoneName) + ", UTC" + fromUtf8(timezone::offsetText(basis.offset));
    // The zone name and UTC offset, marked as assumed when the time basis is not known for sure.
    if (basis.isAssumed) zone += " (" + word("CertAssumed", "assumed") + ")";
    const QString none = QStringLiteral("-");
    const char u = r.unit;
    std::vector<std::pair<QString, QString>> rows = {
        {word("CertLoggerId", "Logger identifier"), r.id.empty() ? none : codec_.decode(r.id)},
        {word("ReportModel", "Model"),
         r.model.empty() ? modelText(r.deviceType)
                         : QString::fromStdString(r.model) + " (" + modelText(r.deviceType) + ")"},
        {word("ReportSource", "Data source"), source},
        {word("ReportFirst", "First sample"), n > 0 ? stampAt(0) : none},
        {word("ReportLast", "Last sample"), n > 0 ? stampAt(n - 1) : none},
        {word("CertTimeZone", "Logger clock's zone"), zone},
    };
    if (n > 0) {
        const std::string crossing = timezone::crossingText(
            timezone::changesCrossed(basis, firstClock, lastClock), times.caption(),
            s_.dateFormat(), config::crossingWords(s_.texts));
        // The clock-change row appears only for a non-empty record whose span crosses a change,
        // that is, when the crossing text is not empty.
        if (!crossing.empty())
            rows.push_back({word("CertClockChange", "Clock change"),
                            word("CertCrossing", "the record %1").arg(codec_.decode(crossing))});
    }
    // The interval and unit labels fall back to English words when the texts leave them blank.
    rows.insert(rows.end(), {{t.wRate.empty() ? QStringLiteral("Interval") : codec_.decode(t.wRate),
                              intervalText(r.interval)},
                             {word("ReportSamples", "Samples"), QString::number(n)},
                             {t.wUnit.empty() ? QStringLiteral("Unit") : codec_.decode(t.wUnit),
                              codec_.decode((u == 'F' || u == 'f') ? t.wDegree[1] : t.wDegree[0])},
                             {word("CertLimits", "Alarm limits"), limitsText()},
                             {word("CertCondition", "Alarm condition"), conditionText()}});
    double labelWidth = 0.0;
    // The label column is as wide as the widest bold label; values start 4 mm to the right of it.
    for (const auto& row : rows)
        labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(row.first));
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
        // y moves down by the value's wrapped height, and by at least one line.
        y += std::max(bm.lineSpacing(), used.height());
    }
    y += 2 * mm;

    // The verdict, framed, in the colour of its outcome.
    {
        const QFont verdictFont = pageFont(pdf, 12, true);
        QColor colour;
        const QString verdict = verdictText(colour);
        // The text is inset 2 mm at the sides and 1.5 mm at the top; the frame is the text height
        // plus 3 mm, which leaves 1.5 mm below as well.
        const QRectF room(2 * mm, y + 1.5 * mm, width - 4 * mm, 6 * bm.lineSpacing());
        p.setFont(verdictFont);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QRectF used = p.boundingRect(room, flags, verdict);
        p.setPen(QPen(colour, 0.4 * mm));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0, y, width, used.height() + 3 * mm));
        p.drawText(room, flags, verdict);
        p.setPen(Qt::black);
        // The frame's height, then a 3 mm gap before the chart.
        y += used.height() + 3 * mm + 3 * mm;
    }

    // The chart of the whole record, as vectors, with the limit lines.
    if (n > 0) {
        // The page is 180 mm wide between the margins, so 42% of it is 75.6 mm, and the 72 mm cap
        // applies.
        const double h = std::min(72 * mm, width * 0.42);
        paintChart(p, QRectF(0, y, width, h));
        y += h + 3 * mm;
    }
    // paintStatistics returns the height it used, so the note below follows the table.
    y += paintStatistics(p, pdf, y);
    // The mean kinetic temperature's activation energy, stated with the figures.
    p.setFont(pageFont(pdf, 8));
    p.setPen(Qt::black);
    const QString mkt =
        word("CertMkt", "Mean kinetic temperature with an activation energy of %1 kJ/mol.")
            .arg(QString::number(analysis::kActivationEnergyKilojoulesPerMole, 'f', 3));
    p.drawText(QPointF(0, y + bm.ascent()), mkt);
    // The note is set in 8 points but advances by the 9.5-point line spacing.
    y += bm.lineSpacing() + 3 * mm;
    // Signatures come last; the height they return is not needed.
    paintSignatures(p, pdf, y);
}

// Returns the height drawn below top, so the caller can carry on beneath the table.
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
    // The channel column takes 22% of the width, and the six figure columns share the rest
    // equally.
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
    // Headings wrap onto more lines rather than lose words; they sit on the rule below them. A
    // word wider than its column ("Standardabw.") is set smaller rather than run into the next.
    const int headingFlags = Qt::TextWordWrap | Qt::AlignBottom;
    QFont headingFonts[7];
    double headingHeight = bm.lineSpacing();
    for (int c = 0; c < 7; ++c) {
        const QRectF room = cellRect(c, 0, 4 * bm.lineSpacing()).adjusted(1 * mm, 0, 0, 0);
        QFont f = bold;
        double widest = 0.0;
        for (const QString& w : columns[c].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, QFontMetricsF(f, &pdf).horizontalAdvance(w));
        if (widest > room.width())
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * room.width() / widest)));
        headingFonts[c] = f;
        // The tallest wrapped heading, and at least one line, sets the row, so every heading ends
        // on the same rule.
        headingHeight =
            std::max(headingHeight,
                     QFontMetricsF(f, &pdf).boundingRect(room, headingFlags, columns[c]).height());
    }
    for (int c = 0; c < 7; ++c) {
        p.setFont(headingFonts[c]);
        // Figure columns keep the same 1 mm inset their headings were measured with.
        p.drawText(cellRect(c, y, headingHeight).adjusted(c == 0 ? 0 : 1 * mm, 0, 0, 0),
                   headingFlags | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), columns[c]);
    }
    y += headingHeight;
    p.drawLine(QPointF(0, y), QPointF(width, y));
    y += 0.5 * mm;

    const int d = s_.record.deviceType;
    const char unit = s_.record.unit;
    const analysis::ChannelList list = analysis::channelsOf(s_.record.samples.layout());
    auto figure = [](double v) { return QString::number(v, 'f', 2); };
    // One row for each channel in the sample layout.
    for (int i = 0; i < list.count; ++i) {
        const int ch = list.channel[static_cast<std::size_t>(i)];
        const analysis::BlockStatistics b = analysis::recordStatistics(
            s_.record.samples, ch, analysis::kDefaultHistogramIntervals, unit);
        const QString none = QStringLiteral("-");
        cell(0, y, codec_.decode(analysis::columnHeading(s_.texts, d, unit, ch)), body);
        // A cleared block shows "-" for every figure; the mean kinetic temperature appears only
        // when the statistics hold one.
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

double SummaryReport::paintSignatures(QPainter& p, QPdfWriter& pdf, double top) const {
    const double width = pdf.width();
    const double mm = pdf.resolution() / 25.4;
    const QFont heading = pageFont(pdf, 11, true);
    const QFont body = pageFont(pdf, 9);
    const QFontMetricsF hm(heading, &pdf), bm(body, &pdf);
    double y = top;
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QPointF(0, y + hm.ascent()), word("CertSignatures", "Signatures"));
    y += hm.lineSpacing();
    p.setFont(body);

    // The data file's own signatures, checked against the keys the user trusts.
    QStringList lines;
    const std::string& file = s_.record.file;
    if (file.empty()) {
        lines << word("CertNotInFile", "The record is in no file, so it carries no signature.");
    } else {
        std::vector<std::string> problems;
        const std::vector<signing::TrustedKey> keys =
            signing::loadTrustedKeys(s_.paths.folder + signing::kTrustedKeysFolderName, problems);
        const signing::FileSignatures found = signing::checkFileSignatures(file, keys);
        // One line per signature: its meaning, signer, time and checked status.
        for (const signing::SignatureCheck& c : found.signatures) {
            QString status;
            switch (c.status) {
            case signing::SignatureStatus::Valid:
                status = word("CertSignatureValid", "valid");
                break;
            case signing::SignatureStatus::Changed:
                status = word("CertSignatureChanged", "THE FILE WAS CHANGED AFTER IT WAS SIGNED");
                break;
            case signing::SignatureStatus::UnknownKey:
                status = word("CertSignatureUnknown", "signed with a key that is not trusted");
                break;
            case signing::SignatureStatus::OtherSigner:
                status = word("CertSignatureOther", "the signer does not match the key");
                break;
            case signing::SignatureStatus::Damaged:
                status = word("CertSignatureDamaged", "the signature file is damaged");
                break;
            }
            lines << word("CertSignature", "%1 by %2 at %3: %4")
                         .arg(fromUtf8(c.meaning), fromUtf8(c.signer), fromUtf8(c.time), status);
        }
        // A checking error, in the local 8-bit encoding, is shown after any signature lines; "not
        // signed" appears only when there is neither an error nor a signature.
        if (!found.error.empty())
            lines << QString::fromLocal8Bit(found.error.data(),
                                            static_cast<qsizetype>(found.error.size()));
        else if (lines.isEmpty())
            lines << word("CertNoSignature", "The data file is not signed.");
    }
    for (const QString& line : lines) {
        const QRectF room(0, y, width, 4 * bm.lineSpacing());
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QRectF used = p.boundingRect(room, flags, line);
        p.drawText(room, flags, line);
        // Each line wraps at the page width, and y advances by its wrapped height, at least one
        // line.
        y += std::max(bm.lineSpacing(), used.height());
    }

    // Lines to sign on by hand: name, date and signature.
    y += 9 * mm;
    const QString labels[3] = {word("CertName", "Name"), word("CertDate", "Date"),
                               word("CertSignHere", "Signature")};
    const double gap = 6 * mm;
    // Three equal rules with two 6 mm gaps across the width: on the 180 mm page each is 56 mm.
    const double each = (width - 2 * gap) / 3.0;
    p.setPen(QPen(Qt::black, 0.25 * mm));
    for (int i = 0; i < 3; ++i) {
        const double left = i * (each + gap);
        p.drawLine(QPointF(left, y), QPointF(left + each, y));
        // Each label sits 1 mm below its rule.
        p.drawText(QPointF(left, y + 1 * mm + bm.ascent()), labels[i]);
    }
    y += 1 * mm + bm.lineSpacing();
    return y - top;
}

void SummaryReport::paintChart(QPainter& p, const QRectF& target) const {
    // The whole record, with the main chart's traces.
    auto view = std::make_unique<record::ViewState>();
    const int d = s_.record.deviceType;
    // The chart window runs from sample 0 over kMaxSamples, so the whole record is shown.
    record::setChartWindow(*view, d, 0, record::kMaxSamples);
    const config::Texts& t = s_.texts;
    ChartRenderer chart;
    forEachRecordTrace(*view, s_.chartContext(), codec_, [&chart](const RecordTrace& trace) {
        chart.addTrace(trace.name, trace.colour, trace.axis, trace.nameHeight, trace.values,
                       trace.missing, trace.count);
    });
    const char u = s_.record.unit;
    chart.setLeftAxisName(codec_.decode((u == 'F' || u == 'f') ? t.wTempF : t.wTempC));
    const bool humidity = device::hasChannel(d, device::kHumidity);
    chart.setRightAxisVisible(humidity, humidity ? codec_.decode(t.wRh) : QString());
    if (const std::string* title = config::findCaption(t.mainWindow, "GraphSectionName"))
        chart.setTitle(codec_.decode(*title));
    const analysis::AlarmSettings& a = options_.alarms;
    const bool limitsShown = device::hasChannel(d, a.channel) && (a.highEnabled || a.lowEnabled);
    const bool right = a.channel == device::kHumidity;
    // Only limits on the left (temperature) axis widen the scale.
    if (limitsShown && !right) {
        // The temperature scale takes in the limits too, so that both lines are on the chart.
        double low = 0.0, high = 0.0;
        bool any = false;
        for (int i = 0; i < chart.traceCount(); ++i) {
            const ChartRenderer::Trace& tr = chart.trace(i);
            if (tr.axis != ChartRenderer::Axis::Left || !tr.hasRange) continue;
            // The range is taken from the left-axis traces that have one; without any such trace,
            // the chart keeps its own scale.
            low = any ? std::min(low, tr.minValue) : tr.minValue;
            high = any ? std::max(high, tr.maxValue) : tr.maxValue;
            any = true;
        }
        if (any) {
            const double dataLow = low, dataHigh = high;
            if (a.highEnabled) high = std::max(high, a.high), low = std::min(low, a.high);
            if (a.lowEnabled) high = std::max(high, a.low), low = std::min(low, a.low);
            // The scale is changed only when a limit lies outside the data, with a margin of 5% of
            // the span and at least 0.5. Data 3..7 with limits 2 and 8 spans 6, so the margin is
            // 0.5 and the axis runs 1.5..8.5.
            if (low < dataLow || high > dataHigh) {
                const double margin = std::max(0.5, (high - low) * 0.05);
                chart.setLeftAxisRange(low - margin, high + margin);
            }
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    // The 12-pixel font is passed to render here and again to layout below, so both produce the
    // same geometry.
    chart.render(p, target, font, ChartRenderer::Cursors{{0.0, 0.0}, 0, 0});

    // The limit lines of the alarm check over the plot, dashed, on the channel's axis. A
    // humidity limit off the humidity scale is not drawn: the limits are stated above.
    if (!limitsShown) return;
    // On the chart's own canvas, so the lines fall on its scale.
    renderInto(p, target, [&](const QRectF& area, const DeviceCanvas&) {
        const ChartRenderer::Geometry g = chart.layout(area, p.device(), font);
        // A humidity limit on a chart with no right axis draws nothing.
        if (right && !g.rightAxis) return;
        const ChartRenderer::Scale& scale = right ? g.right : g.left;
        const double pen = 1.2;
        // The clip is the plot widened by the pen width, so a line on the plot's edge is drawn
        // whole.
        p.setClipRect(g.plot.adjusted(-pen, -pen, pen, pen), Qt::IntersectClip);
        p.setFont(g.font);
        const QFontMetricsF fm(g.font, p.device());
        auto limitLine = [&](double value) {
            const double yLine = g.toY(scale, value);
            // A value off the scale draws neither line nor label.
            if (yLine < g.plot.top() - pen || yLine > g.plot.bottom() + pen) return;
            p.setPen(QPen(kLimitColour, pen, Qt::DashLine));
            p.drawLine(QPointF(g.plot.left(), yLine), QPointF(g.plot.right(), yLine));
            const QString label = limitNumber(value);
            const double w = fm.horizontalAdvance(label);
            const double above = yLine - fm.descent() - pen;
            // The label sits above its line, or below it when it would rise past the top of the
            // plot.
            const double textY =
                above - fm.ascent() < g.plot.top() ? yLine + fm.ascent() + pen : above;
            // An opaque ground keeps the label readable over the traces (no transparency:
            // PDF/A).
            const QRectF box(g.plot.right() - w - 4 * pen, textY - fm.ascent(), w + 2 * pen,
                             fm.height());
            p.fillRect(box, Qt::white);
            p.drawText(QPointF(box.left() + pen, textY), label);
        };
        if (a.highEnabled) limitLine(a.high);
        if (a.lowEnabled) limitLine(a.low);
    });
}

int SummaryReport::listingPages(const QPagedPaintDevice& device) const {
    // With no listing requested, the certificate has no extra pages.
    if (!options_.listing) return 0;
    const analysis::ReportSource source{s_.record, s_.dateFormat(), s_.now()};
    long lines = 0;
    bool open = false; // text after the last line feed
    // Counts line feeds in the same blocks the listing prints, plus one for trailing text without
    // a line feed, just as ReportPainter::finish draws it.
    analysis::forEachReportBlock(source, *options_.listing, [&](const std::string& block, int) {
        for (char c : block) {
            if (c == '\n') {
                ++lines;
                open = false;
            } else {
                open = true;
            }
        }
        return true;
    });
    if (open) ++lines;
    // pagesFor uses the same lines-per-page as ReportPainter, so this total matches the pages the
    // listing fills.
    return ReportPainter::pagesFor(device, lines);
}

bool SummaryReport::write(const QString& path, QString& error) const {
    ReplacingDevice out(path);
    bool ok = false;
    if (out.isOpen()) {
        QPdfWriter pdf(&out);
        // PDF/A-1b when the options ask for it.
        if (options_.pdfA) pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setTitle(word("CertTitle", "Certificate of Record"));
        pdf.setCreator(QStringLiteral("Yavlo"));
        QPainter painter;
        if (painter.begin(&pdf)) {
            // The certificate page plus the listing's pages.
            const int pages = 1 + listingPages(pdf);
            // "%1 of N": the page's number is filled in page by page.
            QString pageOf = word("CertPageOf", "%1 of %2");
            // %2 is filled in once, leaving %1 for each page: with 3 pages, "%1 of 3" becomes "1
            // of 3" on the certificate.
            pageOf.replace(QLatin1String("%2"), QString::number(pages));
            paintCertificate(painter, pdf);
            ReportPainter::drawPageNumber(painter, pdf, pageOf.arg(1));
            ok = true;
            if (options_.listing) {
                // The listing starts on a fresh page, numbered 2 in the paintReport call below.
                ok = pdf.newPage();
                const record::SampleStore& st = s_.record.samples;
                const int n = std::clamp(st.loggedLength, 0, st.capacity());
                // The formatter spans the first to the last sample, so the listing uses the same
                // time view as the certificate.
                const timezone::SampleTimeFormatter times(s_.record.timeBasis, options_.timeView,
                                                          s_.dateFormat(), n > 0 ? st.times[0] : 0,
                                                          n > 0 ? st.times[n - 1] : 0);
                const analysis::ReportSource source{s_.record, s_.dateFormat(), s_.now(), &times};
                if (ok) ok = paintReport(painter, pdf, source, *options_.listing, {}, 2, pageOf);
            }
            // end() is called even after a failed step, and both results must hold.
            ok = painter.end() && ok;
        }
    }
    // A page that could not be painted leaves no reason of the system's: the path alone is shown.
    if (ok && out.commit()) return true;
    // Any failure, whether of opening, painting or the commit, reports out's error text.
    error = out.errorText();
    return false;
}

} // namespace yavlo::app
