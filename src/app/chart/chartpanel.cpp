/*
 * Builds the main window's chart, display controls, cursor readouts and left-axis scaling menu,
 * and keeps them in step with the session's record and view state (`s_.view`). Input arrives from
 * the start field, the span ring, the x-label switch and the chart's own signals (cursor moved,
 * zoom, pan, right click). Each of these either writes the view state and redraws, or changes a
 * control whose signal then redraws. `redrawChart` turns the view state into the window, axis
 * labels, traces, cursor positions and readouts. Where several controls change at once, signal
 * blockers hold back their redraws so that the caller redraws once. `updateCursorReadouts` emits
 * `cursorsMoved` after each update.
 */
#include "app/chart/chartpanel.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/chart/chartwidget.h"
#include "app/chart/recordtraces.h"
#include "app/chart/renderexport.h"
#include "app/qtui.h"
#include "core/config/localisation.h"
#include "core/device/traits.h"
#include "core/record/chartview.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// Span ring entries beyond the six standard ones.
struct ExtraSpan {
    // Indexed by the entry's position past the six standard entries: 0 is "8k", 2 is "16k".
    const char* text;
    int value;
};
constexpr std::array<ExtraSpan, 3> kExtraSpans = {{{"8k", 8000}, {"12k", 12000}, {"16k", 16000}}};

// `extra` counts from the end of the standard entries, so it must lie in 0..2 for `kExtraSpans`.
void insertExtra(QComboBox& ring, int index, int extra) {
    ring.insertItem(index, kExtraSpans[static_cast<std::size_t>(extra)].text,
                    kExtraSpans[static_cast<std::size_t>(extra)].value);
}

} // namespace

// Example: a ring of the six standard entries plus "All", for a model with `spanRingExtras` 2.
// "All" is removed (6 left), wanted is 8, "8k" goes in at 6 and "12k" at 7, then "All" returns at
// 8 and is chosen again if it was chosen before. A model with fewer extras drops entries from the
// end instead.
int adaptSpanRing(QComboBox& ring, int deviceType) {
    const device::ModelTraits& model = device::modelTraits(deviceType);
    if (model.spanRingExtras < 0) return 0; // this model leaves the ring as it is
    // "All" is beyond the model's entries: it leaves while they change and comes back last.
    const int last = ring.count() - 1;
    // "All" is recognised by its data, not its text, because `applyCaptions` may have translated
    // the text.
    const bool all = last >= 0 && ring.itemData(last).toInt() == kWholeRecordSpan;
    const QString allText = all ? ring.itemText(last) : QString();
    const bool allChosen = all && ring.currentIndex() == last;
    if (all) ring.removeItem(last);
    const int wanted = static_cast<int>(kSpanRingStandard.size()) + model.spanRingExtras;
    while (ring.count() > wanted) ring.removeItem(ring.count() - 1);
    // `i - 6` is the extra's index: at position 6 it is 0, "8k".
    for (int i = ring.count(); i < wanted; ++i)
        insertExtra(ring, i, i - static_cast<int>(kSpanRingStandard.size()));
    if (all) {
        ring.addItem(allText, kWholeRecordSpan);
        if (allChosen) ring.setCurrentIndex(ring.count() - 1);
    }
    // Returned even when the ring already had the wanted count, so the caller can still set the
    // start field's maximum.
    return model.startFieldMax;
}

// The scale menu is built last: `setScaleCheck` in `buildScaleMenu` needs the actions it creates.
ChartPanel::ChartPanel(Session& session, QtUi& ui) : s_(session), ui_(ui) {
    buildChart();
    buildDisplayControls();
    buildCursorReadouts();
    buildScaleMenu();
}

// The menu was created without a parent, so the panel deletes it itself.
ChartPanel::~ChartPanel() {
    // The widgets outlive the panel inside their window: they must not call back into it.
    chart_->disconnect(this);
    startField_->removeEventFilter(this);
    spanRing_->removeEventFilter(this);
    delete scaleMenu_;
}

void ChartPanel::buildChart() {
    // Created without a parent: the main window takes it over through `chart()`.
    chart_ = new ChartWidget;
    chart_->setObjectName("chart");
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(chart_, &ChartWidget::cursorMoved, this, [this] { cursorsMovedOnChart(); });
    connect(chart_, &ChartWidget::rightClicked, this, [this](const QPoint& pos) {
        // Only models whose left axis can be chosen get the scaling menu.
        if (s_.view.leftAxisSelectable) scaleMenu_->popup(pos);
    });
    connect(chart_, &ChartWidget::focusChanged, this, [this](bool in) {
        // An empty message clears the hint when the chart loses focus.
        s_.ui.sendUserMessage(in ? s_.msg(Msg::ChartHint) : std::string());
    });
    connect(chart_, &ChartWidget::zoomRequested, this, &ChartPanel::zoom);
    connect(chart_, &ChartWidget::panRequested, this, &ChartPanel::pan);
}

void ChartPanel::buildDisplayControls() {
    displayGroup_ = new QGroupBox("Display");
    auto* dg = new QGridLayout(displayGroup_);
    offsetCaption_ = new QLabel("Start");
    startField_ = new QSpinBox;
    startField_->setObjectName("startField");
    // A general range until `adaptToRecord` sets the model's maximum.
    startField_->setRange(0, 15000);
    startField_->setAccelerated(true);
    startField_->installEventFilter(this);
    offsetCaption_->setBuddy(startField_);
    rangeCaption_ = new QLabel("Span");
    spanRing_ = new QComboBox;
    spanRing_->setObjectName("spanRing");
    for (int v : kSpanRingStandard) spanRing_->addItem(QString::number(v), v);
    spanRing_->addItem("All", kWholeRecordSpan);
    // Index 3 of `kSpanRingStandard` is 1000.
    spanRing_->setCurrentIndex(3); // 1000
    spanRing_->installEventFilter(this);
    rangeCaption_->setBuddy(spanRing_);
    xLabelGroup_ = new QButtonGroup(displayGroup_);
    xLabelSwitch_[0] = new QRadioButton("Sample");
    xLabelSwitch_[1] = new QRadioButton("Time");
    xLabelSwitch_[0]->setObjectName("xLabelNumbers");
    xLabelSwitch_[1]->setObjectName("xLabelTimes");
    xLabelGroup_->addButton(xLabelSwitch_[0], 0);
    xLabelGroup_->addButton(xLabelSwitch_[1], 1);
    xLabelSwitch_[0]->setChecked(true);
    dg->addWidget(offsetCaption_, 0, 0);
    dg->addWidget(startField_, 0, 1);
    dg->addWidget(rangeCaption_, 1, 0);
    dg->addWidget(spanRing_, 1, 1);
    auto* sw = new QHBoxLayout;
    sw->addWidget(xLabelSwitch_[0]);
    sw->addWidget(xLabelSwitch_[1]);
    sw->addStretch(1);
    dg->addLayout(sw, 2, 0, 1, 2);
    connect(startField_, &QSpinBox::valueChanged, this, [this] { redrawChart(); });
    connect(spanRing_, &QComboBox::currentIndexChanged, this, [this] {
        // The whole record starts at its first sample.
        if (spanRingValue() == kWholeRecordSpan) {
            // Blocked so that setting the start does not redraw a second time; the redraw follows
            // below.
            const QSignalBlocker block(startField_);
            startField_->setValue(0);
        }
        redrawChart();
    });
    connect(xLabelGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // `idToggled` fires for the button that goes off as well; only the newly checked one acts.
        if (!checked) return;
        s_.view.xLabelsAsTime = id == 1;
        // Id 1 is "Time": the chart then shows time labels instead of sample numbers.
        chart_->setUseXLabels(id == 1);
        showTimeViewCaption();
    });
}

void ChartPanel::buildCursorReadouts() {
    cursorGroup_ = new QGroupBox("Cursors");
    auto* cg = new QGridLayout(cursorGroup_);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Placeholders until `applyCaptions` or the first readouts replace them.
    windowStart_ = new QLabel("[Date & Time");
    windowEnd_ = new QLabel("Date & Time]");
    windowStart_->setObjectName("windowStart");
    windowEnd_->setObjectName("windowEnd");
    windowStart_->setFont(mono);
    windowEnd_->setFont(mono);
    windowEnd_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* span = new QHBoxLayout;
    span->addWidget(windowStart_);
    span->addStretch(1);
    span->addWidget(windowEnd_);
    cg->addLayout(span, 0, 0, 1, 2);
    for (int i = 0; i < 2; ++i) {
        auto* c = new QLabel(QString("Cursor %1").arg(i + 1));
        auto* r = new QLabel;
        r->setObjectName(QString("cursor%1").arg(i + 1));
        r->setFont(mono);
        r->setTextInteractionFlags(Qt::TextSelectableByMouse);
        r->setFrameShape(QFrame::StyledPanel);
        r->setFrameShadow(QFrame::Sunken);
        // At least as wide as 58 digits of the fixed font.
        r->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(58, '0')));
        c->setBuddy(r);
        // The cursor colours of the chart mark which readout is which.
        QPalette pal = c->palette();
        pal.setColor(QPalette::WindowText, ChartWidget::cursorColour(i));
        c->setPalette(pal);
        QFont bold = c->font();
        bold.setBold(true);
        c->setFont(bold);
        cursorCaption_[static_cast<std::size_t>(i)] = c;
        cursorReadout_[static_cast<std::size_t>(i)] = r;
        cg->addWidget(c, i + 1, 0);
        cg->addWidget(r, i + 1, 1);
    }
    cg->setColumnStretch(1, 1);
}

void ChartPanel::buildScaleMenu() {
    // The scaling popup menu of the chart (two-temperature models).
    scaleMenu_ = new QMenu;
    scaleMenu_->setObjectName("scaleMenu");
    // Modes 0 and 1 are channel indices into the record's minima and maxima; 255 is automatic
    // scaling.
    const int modes[3] = {0, 1, 255};
    static const char* const kScaleDefaults[3] = {"Temperature 1", "Temperature 2", "Auto"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = scaleMenu_->addAction(kScaleDefaults[i]);
        a->setCheckable(true);
        const int mode = modes[i];
        connect(a, &QAction::triggered, this, [this, mode] { chooseScale(mode); });
        scaleActions_[static_cast<std::size_t>(i)] = a;
    }
    // Matches the initial `checkedScaleMode_` of 255.
    setScaleCheck(255);
}

void ChartPanel::applyCaptions(const config::Captions& captions) {
    const config::Texts& t = s_.texts;
    // A key missing from the language file leaves the current text as it is.
    auto set = [&](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(captions, key)) apply(ui_.text(*v));
    };
    set("TXTTime", [this, &t](const QString&) {
        // The value of "TXTTime" is not used; the texts' date and time words make up both window
        // labels.
        const QString date = ui_.text(t.wDate), time = ui_.text(t.wTime);
        windowStart_->setText("[" + date + " & " + time);
        windowEnd_->setText(date + " & " + time + "]");
    });
    set("GraphSectionName", [this](const QString& v) {
        chartTitle_ = v;
        chart_->setTitle(v);
    });
    set("TXTYAxisR", [this](const QString& v) { chart_->setRightAxisVisible(false, v); });
    set("SWXAxisL", [this](const QString& v) { xLabelSwitch_[0]->setText(v); });
    set("SWXAxisR", [this](const QString& v) { xLabelSwitch_[1]->setText(v); });
    set("CursorSectionName", [this](const QString& v) { cursorSectionName_ = v; });
    // After "CursorSectionName", so the cursor group's title uses the new name.
    showTimeViewCaption();
    set("Cursor1", [this](const QString& v) { cursorCaption_[0]->setText(v); });
    set("Cursor2", [this](const QString& v) { cursorCaption_[1]->setText(v); });
    set("DisplayControlSectionName", [this](const QString& v) { displayGroup_->setTitle(v); });
    set("SWOffset", [this](const QString& v) { offsetCaption_->setText(v); });
    set("SWRange", [this](const QString& v) { rangeCaption_->setText(v); });
    set("SWRangeAll", [this](const QString& v) {
        // Looked up by data, since "All" need not be at a fixed index after `adaptSpanRing`.
        spanRing_->setItemText(spanRing_->findData(kWholeRecordSpan), v);
    });
    for (int i = 0; i < 3; ++i) {
        // Keys "ScaleMenu1".."ScaleMenu3" name actions 0..2, that is modes 0, 1 and 255.
        const std::string key = "ScaleMenu" + std::to_string(i + 1);
        set(key.c_str(), [this, i](const QString& v) {
            scaleActions_[static_cast<std::size_t>(i)]->setText(v);
        });
    }
    // The status-line hints of the chart controls also show as tooltips.
    chart_->setToolTip(ui_.text(s_.msg(Msg::ChartHint)));
    startField_->setToolTip(ui_.text(s_.msg(Msg::StartFieldHint)));
    spanRing_->setToolTip(ui_.text(s_.msg(Msg::SpanHint)));
}

void ChartPanel::recordChanged(RecordChange change) {
    // Other changes keep scaling, window and cursors and only redraw.
    if (change == RecordChange::Replaced) {
        // A new record starts with automatic scaling, and the controls its model needs.
        record::startRecordView(s_.view, s_.record.deviceType);
        // The cursors go onto the new record's samples when it is first drawn.
        s_.view.cursorsPlaced = false;
        setScaleCheck(s_.view.leftAxisMode);
        adaptToRecord();
        // A window past the end of the new record would show nothing of it.
        if (s_.record.sampleCount() > 0 && startField_->value() >= s_.record.sampleCount()) {
            const QSignalBlocker block(startField_);
            startField_->setValue(0);
        }
    }
    if (s_.record.sampleCount() > 0)
        redrawChart();
    else
        clearChart();
}

void ChartPanel::adaptToRecord() {
    const int d = s_.record.deviceType;
    const bool humidity = device::hasChannel(d, device::kHumidity);
    // The language's one humidity unit, as the readouts show it.
    const QString unit =
        s_.texts.wRhUnit.empty() ? QStringLiteral("%RH") : ui_.text(s_.texts.wRhUnit);
    chart_->setRightAxisVisible(humidity, humidity ? unit : QString());
    // The controls are adapted without redrawing: the caller redraws.
    const QSignalBlocker ringBlock(spanRing_);
    const QSignalBlocker startBlock(startField_);
    const int max = adaptSpanRing(*spanRing_, d);
    // A returned 0 keeps the previous maximum.
    if (max > 0) startField_->setMaximum(max);
}

void ChartPanel::showUnit(char unit) {
    const config::Texts& t = s_.texts;
    QString name;
    // Unit letters in either case; any other letter gives the generic "Temp.".
    if (unit == 'F' || unit == 'f')
        name = ui_.text(t.wTempF);
    else if (unit == 'C' || unit == 'c')
        name = ui_.text(t.wTempC);
    else
        name = "Temp.";
    chart_->setLeftAxisName(name);
}

int ChartPanel::startFieldValue() const {
    return startField_->value();
}

int ChartPanel::spanRingValue() const {
    bool ok = false;
    const int v = spanRing_->currentData().toInt(&ok);
    // 1000 when the current entry has no integer data, for example when nothing is chosen.
    return ok ? v : 1000;
}

void ChartPanel::setScaleCheck(int mode) {
    checkedScaleMode_ = mode;
    scaleActions_[0]->setChecked(mode == 0);
    scaleActions_[1]->setChecked(mode == 1);
    scaleActions_[2]->setChecked(mode == 255);
}

// Example: Auto is checked and the user clicks Auto. The click has already unchecked it,
// `setScaleCheck(255)` checks it again, and since the mode is unchanged nothing is redrawn.
void ChartPanel::chooseScale(int mode) {
    // Triggering a checkable entry toggles it; the marks follow the mode, not the click.
    const int before = checkedScaleMode_;
    setScaleCheck(before);
    if (mode == before) return;
    s_.view.leftAxisMode = mode;
    setScaleCheck(mode);
    redrawChart();
}

void ChartPanel::redrawChart() {
    Session& s = s_;
    const record::Record& r = s.record;
    if (r.sampleCount() == 0) return;
    // Computes the view's offset and gain from the two controls, then pulls the cursors back onto
    // the record.
    record::setChartWindow(s.view, r.deviceType, startFieldValue(), spanRingValue());
    record::keepCursorsOnRecord(s.view, r.sampleCount());
    const record::ChartContext context = s.chartContext();
    // About one time label per label width and a half.
    const QFontMetrics fm(chart_->font());
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00MM"));
    // Example: a chart 800 px wide with labels 160 px wide allows 5 ticks; narrow or wide charts
    // stay within 3..10.
    const int maxTicks = std::clamp(chart_->width() / std::max(1, labelWidth), 3, 10);
    const record::AxisLabels labels = record::xLabelString(s.view, context, maxTicks);
    std::vector<std::pair<double, QString>> xl;
    xl.reserve(static_cast<std::size_t>(labels.count));
    for (int i = 0; i < labels.count; ++i)
        xl.emplace_back(labels.position[static_cast<std::size_t>(i)],
                        QString::fromStdString(labels.text[static_cast<std::size_t>(i)]));
    chart_->setXLabels(xl);
    showTimeViewCaption();
    showUnit(r.unit);

    chart_->clearPlots();
    // The chart is given the zero-based window offset plus one.
    chart_->setXOffset(s.view.chartOffset + 1);
    const int m = s.view.leftAxisMode;
    if (m == 0 || m == 1) {
        const int lo = static_cast<int>(r.samples.minima[m]);
        // Adding 1 before truncating rounds the top up: minima 18.4 and maxima 23.7 give an axis
        // of 18..24.
        const int hi = static_cast<int>(r.samples.maxima[m] + 1.0f);
        // A channel without a single valid reading has no range to fix the axis to.
        if (lo < hi)
            chart_->setLeftAxisRange(lo, hi);
        else
            chart_->setLeftAxisAuto();
    } else {
        chart_->setLeftAxisAuto();
    }
    forEachRecordTrace(s.view, context, ui_.codec(), [this](const RecordTrace& t) {
        chart_->addTrace(t.name, t.colour, t.axis, t.nameHeight, t.values, t.missing, t.count);
    });
    // The cursors stay on their samples, inside the window or beyond its edges.
    chart_->setCursorX(0, s.view.cursor1X - s.view.chartOffset);
    chart_->setCursorX(1, s.view.cursor2X - s.view.chartOffset);
    updateCursorReadouts();
}

void ChartPanel::clearChart() {
    chart_->clearPlots();
    windowStart_->clear();
    windowEnd_->clear();
    for (QLabel* r : cursorReadout_) r->clear();
    showTimeViewCaption();
    // Emitted with cleared readouts so that what follows the cursors clears too.
    emit cursorsMoved();
}

// Words come from the MainWindow captions, with English when a key is missing.
QString shownTimeCaption(const Session& s, const QtUi& ui) {
    const timezone::ViewCaption c = record::timeFormatterOf(s.chartContext()).caption();
    auto word = [&](const char* key, const char* english) {
        const std::string* v = config::findCaption(s.texts.mainWindow, key);
        return v ? ui.text(*v) : QString::fromLatin1(english);
    };
    switch (c.view) {
    case timezone::TimeView::LoggerClock:
        return word("TXTTimeLogger", "logger clock") + " (" +
               QString::fromStdString(timezone::offsetText(c.loggerOffset)) + ")";
    case timezone::TimeView::LocalTime:
        return word("TXTTimeLocal", "local time") + " (" + QString::fromStdString(c.zoneName) + ")";
    case timezone::TimeView::Utc:
        return word("TXTTimeUtc", "UTC");
    }
    // Reached only for a view value outside the three handled cases.
    return {};
}

void ChartPanel::showTimeViewCaption() {
    // Time labels say which time they show, and its offset.
    const bool times = chart_->useXLabels() && s_.record.sampleCount() > 0;
    const QString caption = shownTimeCaption(s_, ui_);
    chart_->setXAxisName(times ? caption : QString());
    // The readouts' times are in the same view.
    cursorGroup_->setTitle(s_.record.sampleCount() > 0 ? cursorSectionName_ + " \u2013 " + caption
                                                       : cursorSectionName_);
}

// Example: offset 2000 and a chart cursor at 37.6 give sample 2038; results are clamped to
// 0..length-1.
void ChartPanel::cursorsMovedOnChart() {
    if (s_.record.sampleCount() == 0) return;
    // The user put a cursor on a point of the window: that sample is the cursor's now.
    const int length = s_.record.sampleCount();
    s_.view.cursor1X = std::clamp(
        static_cast<int>(std::lround(chart_->cursorX(0))) + s_.view.chartOffset, 0, length - 1);
    s_.view.cursor2X = std::clamp(
        static_cast<int>(std::lround(chart_->cursorX(1))) + s_.view.chartOffset, 0, length - 1);
    s_.view.cursorsPlaced = true;
    updateCursorReadouts();
}

void ChartPanel::updateCursorReadouts() {
    record::CursorReadouts r;
    // Nothing is updated or emitted when no readouts can be computed.
    if (!record::cursorReadouts(s_.view, s_.chartContext(), r)) return;
    windowStart_->setText(ui_.text(r.windowStart));
    windowEnd_->setText(ui_.text(r.windowEnd));
    cursorReadout_[0]->setText(ui_.text(r.cursor1));
    cursorReadout_[1]->setText(ui_.text(r.cursor2));
    emit cursorsMoved();
}

void ChartPanel::moveCursorToSample(int cursor, int index) {
    if (index < 0 || index >= s_.record.sampleCount()) return;
    // `shown` is the number of samples in the current window.
    const int shown = record::disLength(s_.view, s_.record.samples);
    if (index < s_.view.chartOffset || index >= s_.view.chartOffset + shown) {
        // The start field redraws the chart; the sample then lies in the middle of the window.
        const int span = std::max(1, s_.view.chartGain);
        // Example: span 1000 and index 4300 outside the window give start 3800. `setValue` is not
        // blocked, so the chart redraws and `chartOffset` is current before the cursor is placed
        // below; a start equal to the current value leaves the window as it is.
        startField_->setValue(std::clamp(index - span / 2, 0, startField_->maximum()));
    }
    (cursor == 1 ? s_.view.cursor2X : s_.view.cursor1X) = index;
    chart_->setCursorX(cursor, index - s_.view.chartOffset);
    updateCursorReadouts();
}

// Positive `steps` move to a lower ring index, that is to fewer samples. Example: offset 1000,
// span 1000 becoming 500, `anchorPoint` 250 and `anchorFraction` 0.25. The anchor is 1250 and the
// first sample is 1250 - 0.25 * 499, rounded to 1125. It is then kept at or below length - span
// and inside the start field's range.
void ChartPanel::zoom(int steps, double anchorPoint, double anchorFraction) {
    const int from = spanRing_->currentIndex();
    const int to = std::clamp(from - steps, 0, spanRing_->count() - 1);
    const int length = s_.record.sampleCount();
    if (to == from || length <= 0) return;
    const int span = spanRing_->itemData(to).toInt();
    int first = 0;
    // "All" always starts at the first sample.
    if (span != kWholeRecordSpan) {
        // The sample under the pointer stays under it; the window stays inside the record.
        const double anchor = s_.view.chartOffset + anchorPoint;
        first = static_cast<int>(std::lround(anchor - anchorFraction * (span - 1)));
        first = std::min(first, length - span);
        first = std::clamp(first, 0, startField_->maximum());
    }
    {
        // Both controls change silently; one redraw follows.
        const QSignalBlocker ringBlock(spanRing_);
        const QSignalBlocker startBlock(startField_);
        spanRing_->setCurrentIndex(to);
        startField_->setValue(first);
    }
    redrawChart();
}

void ChartPanel::pan(int firstSample) {
    const int length = s_.record.sampleCount();
    if (length <= 0) return;
    // Never beyond the record: the last window still shows as many samples as it can.
    const int last = std::max(0, length - std::max(1, s_.view.chartGain));
    // The start field's signal redraws the chart.
    startField_->setValue(std::clamp(firstSample, 0, std::min(last, startField_->maximum())));
}

QString ChartPanel::windowStartText() const {
    return windowStart_->text();
}
QString ChartPanel::windowEndText() const {
    return windowEnd_->text();
}
QString ChartPanel::cursorText(int cursor) const {
    return cursorReadout_[cursor == 0 ? 0 : 1]->text();
}

QString ChartPanel::exportTitle() const {
    QStringList parts;
    if (!chartTitle_.isEmpty()) parts << chartTitle_;
    const record::Record& r = s_.record;
    if (r.sampleCount() > 0) {
        if (r.isSaved())
            parts << QFileInfo(QFile::decodeName(r.file.c_str())).fileName();
        else if (r.namesLogger())
            parts << "ID= " + ui_.text(r.id);
        // The window's first and last sample, as the readouts show them ("[start", "end]").
        if (!windowStart_->text().isEmpty() && !windowEnd_->text().isEmpty())
            parts << windowStart_->text() + " \u2013 " + windowEnd_->text();
    }
    // Parts are separated by three spaces; the result is empty when there is neither a title nor a
    // record.
    return parts.join("   ");
}

bool ChartPanel::exportChart(const QString& path, const QString& suffix) {
    // The exported chart says what it shows; the window keeps its own title.
    chart_->setTitle(exportTitle());
    const bool ok = suffix == "svg"   ? chart_->exportSvg(path)
                    : suffix == "pdf" ? chart_->exportPdf(path)
                                      : exportPngDoubleSize(path);
    chart_->setTitle(chartTitle_);
    return ok;
}

bool ChartPanel::exportPngDoubleSize(const QString& path) const {
    // Twice the pixels of the chart on screen, laid out as on screen: crisp when printed or
    // shown on a high-resolution display.
    QSize size = chart_->size();
    // A chart smaller than its minimum size hint, for example one never laid out, is drawn at its
    // size hint instead.
    if (size.width() < chart_->minimumSizeHint().width() ||
        size.height() < chart_->minimumSizeHint().height())
        size = chart_->sizeHint();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    // A null image means the pixel buffer could not be allocated.
    if (image.isNull()) return false;
    // With a pixel ratio of 2, the chart renders into the logical size and fills twice as many
    // pixels.
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        chart_->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return savePngImage(image, path);
}

bool ChartPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Focus on the start field shows its hint in the status line and colours the field; losing
    // focus clears both.
    if (watched == startField_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        const bool in = type == QEvent::FocusIn;
        s_.ui.sendUserMessage(in ? s_.msg(Msg::StartFieldHint) : std::string());
        // Yellow text while the field has the focus, on a dark field so that it stays legible.
        QPalette pal = startField_->palette();
        if (in) {
            pal.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0x00));
            pal.setColor(QPalette::Base, QColor(0x20, 0x20, 0x60));
        } else {
            // The application's palette for the field, with black text.
            pal = QApplication::palette(startField_);
            pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
        }
        startField_->setPalette(pal);
    } else if (watched == spanRing_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        s_.ui.sendUserMessage(type == QEvent::FocusIn ? s_.msg(Msg::SpanHint) : std::string());
    }
    // Events are always passed on; the filter only observes them.
    return QObject::eventFilter(watched, event);
}

} // namespace yavlo::app
