/*
 * A window showing the record as a paged table beside an alarm check and its counts. updateTable
 * is the hub: it rebuilds the columns when the record's device type, unit or layout changes, fills
 * either a page of alarm samples or the page holding cursor 1, then refreshes the span label. Page
 * buttons, Go to and row clicks do not move the normal page themselves. They emit sampleClicked
 * with a sample index and leave it to the handler to move cursor 1; rowClicked sets holdPage_ only
 * during that emit, so an updateTable reached inside it keeps the current page. Process copies the
 * panel into settings_, which the model's alarm shading, the summary and the alarm-rows list all
 * read. Every update returns early while open_ is false, so nothing is filled until open runs.
 */
#include "app/windows/tablewindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/chart/chartpanel.h"
#include "app/qtui.h"
#include "app/windows/tablemodel.h"
#include "app/windows/windowparts.h"
#include "core/analysis/channels.h"
#include "core/clock.h"
#include "core/config/localisation.h"
#include "core/record/chartview.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// Key under which the window's place is saved and restored.
constexpr const char* kPlaceKey = "table/geometry";
// Limits are typed with two decimals; processing rounds them to one.
constexpr double kLimitRange = 9999.99;

// The table's own style: the cell painter covers every pixel of its cell, so the row panel the
// style would paint beneath each cell first is left out (a sixth of a page repaint).
class TableViewStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelItemViewRow) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// A read-only, right-aligned field whose minimum width comes from a sample of the widest text it
// shows, plus 12 pixels.
QLineEdit* countField(const char* name) {
    auto* f = new QLineEdit;
    f->setObjectName(name);
    f->setReadOnly(true);
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setMinimumWidth(
        f->fontMetrics().horizontalAdvance(QStringLiteral("#16000  2026-12-14 00:00:00")) + 12);
    return f;
}

QDoubleSpinBox* limitField(const char* name, double value) {
    auto* f = new QDoubleSpinBox;
    f->setObjectName(name);
    f->setDecimals(2);
    f->setRange(-kLimitRange, kLimitRange);
    f->setSingleStep(0.1);
    f->setValue(value);
    f->setAccelerated(true);
    // Numbers with a dot, as everywhere in the program, whatever the desktop's locale.
    QLocale dot = QLocale::c();
    // Without group separators, large limits such as 1234.5 show with no comma.
    dot.setNumberOptions(QLocale::OmitGroupSeparator);
    f->setLocale(dot);
    return f;
}

QLabel* captionFor(const char* text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TableWindow::TableWindow(Session& session, QtUi& ui, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(session), ui_(ui),
      colour_(QColor::fromRgb(analysis::kDefaultAlarmColour)) {
    setObjectName("tableWindow");
    setWindowTitle("Data Table");
    // The settings in force until the first Process: the local defaults, nothing enabled.
    settings_.high = s_.local.defaultHigh;
    settings_.low = s_.local.defaultLow;
    buildWidgets();
    // Each record update reaches followRecord, which ignores it while the window is closed.
    connect(&ui_, &QtUi::recordUpdated, this, &TableWindow::followRecord);
}

void TableWindow::buildWidgets() {
    model_ = new TableModel(s_, ui_, this);
    view_ = new QTableView;
    view_->setObjectName("dataTable");
    view_->setModel(model_);
    // The painter is parented to the view, so it is deleted with the view.
    view_->setItemDelegate(new TableCellPainter(view_));
    auto* style = new TableViewStyle;
    // setStyle does not take ownership, so the style is parented to the view to be deleted with
    // it.
    style->setParent(view_);
    view_->setStyle(style);
    // The cells draw their own rules: the view's grid costs a third of a page repaint.
    view_->setShowGrid(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->verticalHeader()->hide();
    // Fixed row heights: the view never measures its 1000 rows.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font height plus 6 pixels. The cell painter takes its pixmap size from
    // each cell's rect, so this also sets the height of the cached images.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // clicked and activated both lead to rowClicked, so both the mouse and the keyboard pick a
    // sample.
    connect(view_, &QTableView::clicked, this, &TableWindow::rowClicked);
    connect(view_, &QTableView::activated, this, &TableWindow::rowClicked);
    copyAction_ = new QAction("Copy", view_);
    copyAction_->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the table or its children have focus, so other fields keep
    // their own copy.
    copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copyAction_, &QAction::triggered, this, &TableWindow::copySelection);
    view_->addAction(copyAction_);
    // The copy action is also the table's whole context menu.
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    tableSection_ = new QGroupBox("Samples");
    auto* tableBox = new QVBoxLayout(tableSection_);
    buildPageBar(tableBox);
    tableBox->addWidget(view_);

    // The alarm check.
    channelRing_ = new QComboBox;
    channelRing_->setObjectName("alarmChannel");
    channelCaption_ = captionFor("Channel", channelRing_);
    conditionSwitch_ = new QComboBox;
    conditionSwitch_->setObjectName("alarmCondition");
    conditionSwitch_->addItem("Both (AND)", 0);
    conditionSwitch_->addItem("Either (OR)", 1);
    // Either limit: with a high limit above the low one (as every default is) "both" can never
    // fire.
    conditionSwitch_->setCurrentIndex(1);
    conditionCaption_ = captionFor("Condition", conditionSwitch_);
    colourButton_ = new QPushButton;
    colourButton_->setObjectName("alarmColour");
    colourButton_->setAutoDefault(false);
    colourCaption_ = captionFor("Alarm Colour", colourButton_);
    connect(colourButton_, &QPushButton::clicked, this, &TableWindow::chooseColour);
    // Sets the button's swatch and colour name before the first layout.
    setAlarmColour(colour_);
    highEnable_ = new QCheckBox("High");
    highEnable_->setObjectName("highEnable");
    highField_ = limitField("highLimit", s_.local.defaultHigh);
    lowEnable_ = new QCheckBox("Low");
    lowEnable_->setObjectName("lowEnable");
    lowField_ = limitField("lowLimit", s_.local.defaultLow);
    errorEnable_ = new QCheckBox("Errors");
    errorEnable_->setObjectName("errorEnable");
    // A switched-off limit is dimmed; the settings in force change only on Process.
    connect(highEnable_, &QCheckBox::toggled, highField_, &QWidget::setEnabled);
    connect(lowEnable_, &QCheckBox::toggled, lowField_, &QWidget::setEnabled);
    processButton_ = new QPushButton("Apply");
    processButton_->setObjectName("process");
    processButton_->setAutoDefault(false);
    connect(processButton_, &QPushButton::clicked, this, &TableWindow::process);

    alarmSection_ = new QGroupBox("Alarm Check");
    auto* ag = new QGridLayout(alarmSection_);
    ag->addWidget(channelCaption_, 0, 0);
    ag->addWidget(channelRing_, 0, 1);
    ag->addWidget(conditionCaption_, 1, 0);
    ag->addWidget(conditionSwitch_, 1, 1);
    ag->addWidget(highEnable_, 2, 0);
    ag->addWidget(highField_, 2, 1);
    ag->addWidget(lowEnable_, 3, 0);
    ag->addWidget(lowField_, 3, 1);
    ag->addWidget(errorEnable_, 4, 0, 1, 2);
    ag->addWidget(colourCaption_, 5, 0);
    ag->addWidget(colourButton_, 5, 1);
    ag->addWidget(processButton_, 6, 0, 1, 2);

    eventsField_ = countField("alarmEvents");
    eventsCaption_ = captionFor("Events", eventsField_);
    samplesField_ = countField("alarmSamples");
    samplesCaption_ = captionFor("Samples", samplesField_);
    firstField_ = countField("firstAlarm");
    firstField_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    firstCaption_ = captionFor("First Alarm", firstField_);
    longestField_ = countField("longestRun");
    longestCaption_ = captionFor("Longest Run", longestField_);
    timeField_ = countField("timeInAlarm");
    timeCaption_ = captionFor("Time in Alarm", timeField_);
    countSection_ = new QGroupBox("Alarm Count");
    auto* cg = new QGridLayout(countSection_);
    const std::pair<QLabel*, QLineEdit*> rows[] = {{eventsCaption_, eventsField_},
                                                   {samplesCaption_, samplesField_},
                                                   {firstCaption_, firstField_},
                                                   {longestCaption_, longestField_},
                                                   {timeCaption_, timeField_}};
    int r = 0;
    for (const auto& [caption, field] : rows) {
        cg->addWidget(caption, r, 0);
        cg->addWidget(field, r++, 1);
    }

    // Printing is wired by the printing code; until then the button is dimmed.
    buttons_ = makePrintExitButtons(*this);

    auto* side = new QVBoxLayout;
    side->addWidget(alarmSection_);
    side->addWidget(countSection_);
    side->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttons_.print);
    buttons->addWidget(buttons_.exit);
    side->addLayout(buttons);
    auto* root = new QHBoxLayout(this);
    // Stretch 1 gives the table all spare width, while the side column keeps its natural size.
    root->addWidget(tableSection_, 1);
    root->addLayout(side);
}

void TableWindow::buildPageBar(QVBoxLayout* box) {
    const std::pair<analysis::PageMove, const char*> moves[] = {
        {analysis::PageMove::First, "|<"},
        {analysis::PageMove::Previous, "<"},
        {analysis::PageMove::Next, ">"},
        {analysis::PageMove::Last, ">|"},
    };
    const char* names[] = {"firstPage", "previousPage", "nextPage", "lastPage"};
    const char* spoken[] = {"First page", "Previous page", "Next page", "Last page"};
    auto* bar = new QHBoxLayout;
    // The four moves, names and spoken texts match by index (0 first, 1 previous, 2 next, 3 last);
    // applyCaptions relies on that order in pageButtons_.
    for (std::size_t i = 0; i < pageButtons_.size(); ++i) {
        auto* b = new QPushButton(moves[i].second);
        b->setObjectName(names[i]);
        b->setAutoDefault(false);
        b->setAccessibleName(spoken[i]);
        b->setToolTip(spoken[i]);
        // Capped at four wide letters, so the arrow buttons stay narrow.
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
        const analysis::PageMove move = moves[i].first;
        connect(b, &QPushButton::clicked, this, [this, move] { movePage(move); });
        pageButtons_[i] = b;
        bar->addWidget(b);
    }
    pageSpan_ = new QLabel;
    pageSpan_->setObjectName("pageSpan");
    bar->addWidget(pageSpan_);
    bar->addStretch(1);
    goToField_ = new QDateTimeEdit;
    goToField_->setObjectName("goToTime");
    goToField_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    goToField_->setTimeSpec(Qt::UTC); // a wall time of the view shown, read as it stands
    goToCaption_ = captionFor("Go to", goToField_);
    goToButton_ = new QPushButton("Go");
    goToButton_->setObjectName("goTo");
    goToButton_->setAutoDefault(false);
    connect(goToButton_, &QPushButton::clicked, this, &TableWindow::goToTime);
    // editingFinished also fires when focus leaves the field. Acting only while the field still
    // has focus makes Enter jump, but a click elsewhere does not.
    connect(goToField_, &QDateTimeEdit::editingFinished, this, [this] {
        if (goToField_->hasFocus()) goToTime();
    });
    box->addLayout(bar);
    auto* goTo = new QHBoxLayout;
    goTo->addWidget(goToCaption_);
    goTo->addWidget(goToField_, 1);
    goTo->addWidget(goToButton_);
    box->addLayout(goTo);

    auto* second = new QHBoxLayout;
    alarmRowsOnly_ = new QCheckBox("Alarm rows only");
    alarmRowsOnly_->setObjectName("alarmRowsOnly");
    alarmRowsOnly_->setEnabled(false); // until an alarm check has run
    connect(alarmRowsOnly_, &QCheckBox::toggled, this, &TableWindow::showAlarmRowsOnly);
    timeView_ = new QLabel;
    timeView_->setObjectName("timeView");
    timeView_->setWordWrap(true);
    timeView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->addWidget(alarmRowsOnly_);
    second->addWidget(timeView_, 1);
    box->addLayout(second);
}

int TableWindow::pagedRows() const {
    // Paging counts alarm rows in the listed view and samples otherwise.
    return alarmRowsOnly_->isChecked() ? static_cast<int>(alarmRows_.size())
                                       : s_.record.sampleCount();
}

void TableWindow::showPageSpan() {
    // In the listed view the start is listedFirst_, an index into alarmRows_, not a sample index.
    const int start = alarmRowsOnly_->isChecked() ? listedFirst_ : model_->pageStart();
    const analysis::PageSpan span = analysis::pageSpan(start, pagedRows());
    int digits = 1;
    // Digit count of the larger of last and total: 16000 gives 5. Room is reserved again only when
    // that count changes.
    for (int n = std::max(span.last, span.total); n >= 10; n /= 10) ++digits;
    if (digits != pageSpanDigits_) reservePageSpanRoom(digits);
    pageSpan_->setText(pageSpanFormat_.arg(span.first).arg(span.last).arg(span.total));
    timeView_->setText(shownTimeCaption(s_, ui_));
    const bool any = span.total > 0;
    // Page buttons are dimmed when there is nothing to page. Go depends on the record, not the
    // list, because goToTime leaves the listed view.
    for (QPushButton* b : pageButtons_) b->setEnabled(any);
    goToButton_->setEnabled(s_.record.sampleCount() > 0);
}

void TableWindow::reservePageSpanRoom(int digits) {
    // Sized for the widest span of numbers this long: a label that keeps its size changes no
    // layout, and the window is not laid out anew on every page.
    pageSpanDigits_ = digits;
    const QFontMetrics metrics(pageSpan_->font());
    // Finds the widest digit in the label's font. With digits 3, each of the three slots is then
    // filled with three copies of that digit.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest)) widest = d;
    const QString number(digits, widest);
    const QString shown = pageSpan_->text();
    pageSpan_->setMinimumSize(0, 0);
    pageSpan_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    pageSpan_->setText(pageSpanFormat_.arg(number, number, number));
    // Fixes the label at the size of that widest text, then puts back the text it was showing.
    pageSpan_->setFixedSize(pageSpan_->sizeHint());
    pageSpan_->setText(shown);
}

void TableWindow::presetGoTo() {
    // The first sample, as the view shows it: a starting point the user only needs to change.
    const record::Record& r = s_.record;
    if (r.sampleCount() <= 0) return;
    const timezone::SampleTimeFormatter shown = record::timeFormatterOf(s_.chartContext());
    // times[0] is the first sample's clock. Its UTC instant plus the view's offset at that instant
    // gives the shown wall time, which is stored as UTC so the field shows it unshifted, the same
    // way goToTime reads it back.
    const timezone::SysSeconds first = shown.utcOf(r.samples.times[0]);
    const auto wall = (first + shown.shownOffsetAt(first)).time_since_epoch().count();
    goToField_->setDateTime(QDateTime::fromSecsSinceEpoch(wall, Qt::UTC));
}

void TableWindow::movePage(analysis::PageMove move) {
    if (alarmRowsOnly_->isChecked()) {
        // In the listed view, paging only moves listedFirst_ within alarmRows_ and refreshes
        // directly; cursor 1 stays where it is.
        listedFirst_ = analysis::movedPageStart(listedFirst_, pagedRows(), move);
        updateTable();
        return;
    }
    const int length = s_.record.sampleCount();
    if (length <= 0) return;
    const int start = analysis::movedPageStart(model_->pageStart(), length, move);
    // The page follows cursor 1: it goes to the page's first sample.
    emit sampleClicked(std::min(start, length - 1));
}

void TableWindow::goToTime() {
    const record::Record& r = s_.record;
    if (r.sampleCount() <= 0) return;
    const QDateTime typed = goToField_->dateTime();
    // The field's UTC seconds are read as a wall time of the shown view (see presetGoTo) and
    // turned into the record's clock.
    const timezone::LocalSeconds wall{timezone::seconds{typed.toSecsSinceEpoch()}};
    const std::optional<uint32_t> clock = record::clockOfShownTime(s_.chartContext(), wall);
    // A wall time with no matching clock gives sampleCount, as does a time past the last sample;
    // the next line clamps both to the last sample.
    int sample = clock ? analysis::firstSampleAtOrAfter(r.samples, *clock) : r.sampleCount();
    // After the last sample: the last one is the nearest.
    sample = std::min(sample, r.sampleCount() - 1);
    // The chosen sample need not be an alarm row, so the listed view is left before the cursor
    // moves.
    if (alarmRowsOnly_->isChecked()) alarmRowsOnly_->setChecked(false);
    emit sampleClicked(sample);
}

void TableWindow::showAlarmRowsOnly(bool on) {
    if (on) {
        // The list is computed from settings_ as of the last Process, not from the fields as
        // edited since.
        alarmRows_ = analysis::alarmSamples(s_.record.samples, settings_);
        // Turning the view on starts at the first alarm row. Turning it off falls back to the page
        // around cursor 1.
        listedFirst_ = 0;
    }
    updateTable();
}

void TableWindow::applyCaptions() {
    const config::Texts& t = s_.texts;
    captionPrintExitButtons(buttons_, s_, ui_);
    if (!t.cmdGo.empty()) processButton_->setText(ui_.text(t.cmdGo));

    config::Captions captions;
    config::ReadProblems problems;
    // When the local captions cannot be read, the problems are still shown and the built-in texts
    // stay.
    const bool read = config::localTableWindow(s_.texts, captions, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    if (!read) return;
    // A caption is applied only when its key is present, so a missing key keeps the current text.
    auto set = [&](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(captions, key)) apply(ui_.text(*v));
    };
    auto label = [&](const char* key, QLabel* l) {
        set(key, [l](const QString& v) { l->setText(v); });
    };
    set("TableTitle", [this](const QString& v) { setWindowTitle(v); });
    set("TableSectionName", [this](const QString& v) {
        tableSection_->setTitle(v);
        view_->setAccessibleName(v);
    });
    // Starts from the current headings, so a missing Col key keeps its heading. All three headings
    // are then set in one call.
    QString headings[3] = {model_->headerData(0, Qt::Horizontal).toString(),
                           model_->headerData(1, Qt::Horizontal).toString(),
                           model_->headerData(2, Qt::Horizontal).toString()};
    set("Col1", [&headings](const QString& v) { headings[0] = v; });
    set("Col2", [&headings](const QString& v) { headings[1] = v; });
    set("Col3", [&headings](const QString& v) { headings[2] = v; });
    model_->setFixedHeadings(headings[0], headings[1], headings[2]);
    set("DataManipulationName", [this](const QString& v) { alarmSection_->setTitle(v); });
    label("TableChannel", channelCaption_);
    label("TableConditionName", conditionCaption_);
    set("TableCondition1", [this](const QString& v) { conditionSwitch_->setItemText(0, v); });
    set("TableCondition2", [this](const QString& v) { conditionSwitch_->setItemText(1, v); });
    label("TableColor", colourCaption_);
    set("High", [this](const QString& v) { highEnable_->setText(v); });
    set("Low", [this](const QString& v) { lowEnable_->setText(v); });
    set("Err", [this](const QString& v) { errorEnable_->setText(v); });
    set("AlarmCounterUsageName", [this](const QString& v) { countSection_->setTitle(v); });
    label("Counter", eventsCaption_);
    label("Usage", samplesCaption_);
    label("FirstAlarm", firstCaption_);
    label("LongestRun", longestCaption_);
    label("TimeInAlarm", timeCaption_);
    set("CopyRows", [this](const QString& v) { copyAction_->setText(v); });
    set("TableFirstPage", [this](const QString& v) {
        pageButtons_[0]->setAccessibleName(v);
        pageButtons_[0]->setToolTip(v);
    });
    set("TablePreviousPage", [this](const QString& v) {
        pageButtons_[1]->setAccessibleName(v);
        pageButtons_[1]->setToolTip(v);
    });
    set("TableNextPage", [this](const QString& v) {
        pageButtons_[2]->setAccessibleName(v);
        pageButtons_[2]->setToolTip(v);
    });
    set("TableLastPage", [this](const QString& v) {
        pageButtons_[3]->setAccessibleName(v);
        pageButtons_[3]->setToolTip(v);
    });
    set("TablePageRows", [this](const QString& v) {
        // A format lacking any of %1, %2 or %3 is ignored and the current one kept. Room is
        // reserved again because new wording changes the width, but only once the label has been
        // sized (pageSpanDigits_ above 0).
        if (v.contains("%1") && v.contains("%2") && v.contains("%3")) pageSpanFormat_ = v;
        if (pageSpanDigits_ > 0) reservePageSpanRoom(pageSpanDigits_);
    });
    label("TableGoTo", goToCaption_);
    set("TableGo", [this](const QString& v) { goToButton_->setText(v); });
    set("TableAlarmRowsOnly", [this](const QString& v) { alarmRowsOnly_->setText(v); });
    // The limit fields are named by their switches.
    highField_->setAccessibleName(highEnable_->text());
    lowField_->setAccessibleName(lowEnable_->text());
}

void TableWindow::open() {
    open_ = true;
    // Captions come before preparePanel, so the column widths are measured with the final
    // headings. The place is restored before show and fitted after it. updateTable runs last, once
    // open_ is set.
    applyCaptions();
    preparePanel();
    restoreGeometryState();
    show();
    // Placed by the window manager the first time: still all of it on the screen.
    fitOnScreen(*this);
    raise();
    activateWindow();
    updateTable();
}

void TableWindow::preparePanel() {
    adaptToRecord();
    // Each open starts the panel afresh: all three checks on, the shading cleared, the current
    // cell at the top, limits from the record and the go-to time preset.
    highEnable_->setChecked(true);
    lowEnable_->setChecked(true);
    errorEnable_->setChecked(true);
    // setChecked emits toggled only on a change, so the fields are enabled directly as well.
    highField_->setEnabled(true);
    lowField_->setEnabled(true);
    model_->clearAlarmCells();
    view_->setCurrentIndex(model_->index(0, 0));
    // Runs after rebuildChannelList, so the limits come from the channel now selected.
    startLimitsFromRecord();
    presetGoTo();
}

void TableWindow::startLimitsFromRecord() {
    // The record's own limits when it carries them (a download of a logger this program set),
    // else the local settings' defaults.
    const record::Record& r = s_.record;
    const int channel = channelRing_->count() > 0 ? channelRing_->currentData().toInt() : 0;
    // The record's limits hold three channels each; any other channel takes the local defaults.
    if (r.alarmLimits && channel >= 0 && channel < 3) {
        const auto c = static_cast<std::size_t>(channel);
        highField_->setValue(r.alarmLimits->high[c]);
        lowField_->setValue(r.alarmLimits->low[c]);
    } else {
        highField_->setValue(s_.local.defaultHigh);
        lowField_->setValue(s_.local.defaultLow);
    }
}

void TableWindow::adaptToRecord() {
    // Remembered so that updateTable can tell when the columns must be rebuilt.
    shownDeviceType_ = s_.record.deviceType;
    shownUnit_ = s_.record.unit;
    shownLayout_ = s_.record.samples.layout();
    // adaptColumns runs before setColumnWidths, which measures the new headings.
    model_->adaptColumns();
    rebuildChannelList();
    setColumnWidths();
}

void TableWindow::rebuildChannelList() {
    // The chosen channel is kept when the new layout still has it; otherwise the first channel is
    // chosen.
    const QVariant wanted = channelRing_->currentData();
    channelRing_->clear();
    const analysis::ChannelList list = analysis::channelsOf(s_.record.samples.layout());
    for (int i = 0; i < list.count; ++i) {
        const int ch = list.channel[static_cast<std::size_t>(i)];
        channelRing_->addItem(ui_.text(analysis::channelName(s_.texts, s_.record.deviceType, ch)),
                              ch);
    }
    const int keep = channelRing_->findData(wanted);
    channelRing_->setCurrentIndex(keep >= 0 ? keep : 0);
}

void TableWindow::setColumnWidths() {
    const QFontMetrics fm(view_->font());
    const QFontMetrics hm(view_->horizontalHeader()->font());
    const int pad = fm.horizontalAdvance(QStringLiteral("MM"));
    std::string date, time;
    // A date and time formatted from clock 0 in the user's date format serve as width samples for
    // columns 1 and 2.
    cRtc2Rtc(0, s_.local.dateFormat, date, time);
    const QString samples[3] = {QStringLiteral("16000"), QString::fromLatin1(date),
                                QString::fromLatin1(time)};
    int total = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        // Value columns are measured against a five-character negative sample. Each column takes
        // the wider of its sample and its heading, plus two letters of padding.
        const QString widest = c < 3 ? samples[c] : QStringLiteral("-000.0");
        const int heading = hm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString());
        const int width = std::max(fm.horizontalAdvance(widest), heading) + pad;
        view_->setColumnWidth(c, width);
        total += width;
    }
    // Room for every column and the scroll bar.
    view_->setMinimumWidth(total + view_->verticalScrollBar()->sizeHint().width() +
                           2 * view_->frameWidth() + 2);
}

void TableWindow::followRecord(RecordChange change) {
    if (!open_) return;
    // Only a replaced record drops the alarm results and limits; any other change just refreshes
    // the table.
    if (change == RecordChange::Replaced) {
        // The alarms found were another record's.
        model_->clearAlarmCells();
        summary_ = {};
        alarmRows_.clear();
        alarmRowsOnly_->setChecked(false);
        alarmRowsOnly_->setEnabled(false);
        startLimitsFromRecord();
        presetGoTo();
        for (QLineEdit* f : {eventsField_, samplesField_, firstField_, longestField_, timeField_})
            f->clear();
    }
    updateTable();
}

void TableWindow::updateTable() {
    if (!open_) return;
    const record::Record& r = s_.record;
    // Any difference from the shown device type, unit or layout rebuilds the columns and channel
    // list before filling.
    if (r.deviceType != shownDeviceType_ || r.unit != shownUnit_ ||
        r.samples.layout() != shownLayout_)
        adaptToRecord();
    const int cursor = s_.view.cursor1X;
    if (alarmRowsOnly_->isChecked()) {
        // The cursor's index in alarmRows_, minus the page start, gives its row; a cursor on a
        // non-alarm sample or off this page gives -1. Example: with alarm rows {4, 17, 30}, cursor
        // 30 and listedFirst_ 0, the row is 2.
        const auto it = std::find(alarmRows_.begin(), alarmRows_.end(), cursor);
        const int at = it == alarmRows_.end() ? -1 : static_cast<int>(it - alarmRows_.begin());
        const int row = at - listedFirst_;
        model_->refreshListed(alarmRows_, listedFirst_,
                              row >= 0 && row < analysis::kTableRows ? row : -1);
        showPageSpan();
        return;
    }
    // Normally the page is the one holding cursor 1. While a row click is being handled the
    // current page stays, so a click never jumps the view.
    const int start = holdPage_ ? model_->pageStart() : analysis::tablePageStart(cursor);
    const int row = cursor - start;
    // A cursor past the record's end or outside the page is not marked.
    const bool shown = cursor < r.sampleCount() && row >= 0 && row < analysis::kTableRows;
    const int before = model_->pageStart();
    model_->refresh(start, shown ? row : -1);
    // A new page is repainted anyway: it comes with cursor 1's row in view. Within a page the
    // view stays where the user put it, and a cursor move repaints two rows.
    if (shown && start != before) view_->scrollTo(model_->index(row, 0));
    showPageSpan();
}

// After a change of time view: dates and times, the go-to preset, the caption and the first-alarm
// time are all drawn anew.
void TableWindow::showTimes() {
    if (!open_) return;
    model_->refreshTimes();
    presetGoTo();
    showPageSpan();
    showSummary();
}

void TableWindow::rowClicked(const QModelIndex& index) {
    const int sample = model_->sampleAt(index.row());
    // Empty rows past the end of the record give -1 and are ignored.
    if (sample < 0) return;
    holdPage_ = true;
    emit sampleClicked(sample);
    holdPage_ = false;
}

void TableWindow::process() {
    analysis::AlarmSettings& a = settings_;
    a.channel = channelRing_->count() > 0 ? channelRing_->currentData().toInt() : 0;
    a.condition = conditionSwitch_->currentData().toInt();
    // Limits are rounded the way processing uses them, to one decimal; for example, 12.34 becomes
    // 12.3.
    a.high = analysis::roundLimit(highField_->value());
    a.low = analysis::roundLimit(lowField_->value());
    // The alpha byte is masked off, leaving a 24-bit RGB value.
    a.colour = colour_.rgb() & 0xFFFFFFu;
    a.highEnabled = highEnable_->isChecked();
    a.lowEnabled = lowEnable_->isChecked();
    a.errorsEnabled = errorEnable_->isChecked();

    // settings_ drives the shading, the counts and the alarm list until the next Process.
    model_->setAlarmCheck(a);
    summary_ = analysis::countAlarms(s_.record.samples, a, s_.record.interval);
    showSummary();
    alarmRowsOnly_->setEnabled(true);
    // A view already listing alarm rows is recomputed for the new settings.
    if (alarmRowsOnly_->isChecked()) showAlarmRowsOnly(true);
}

void TableWindow::showSummary() {
    const analysis::AlarmSummary& r = summary_;
    eventsField_->setText(QString::number(r.events));
    samplesField_->setText(QString::number(r.samples));
    // A negative firstIndex means no alarm, shown as "-". Otherwise the text is the sample number
    // counted from one, then its date and time.
    if (r.firstIndex >= 0) {
        const timezone::ShownTime t = record::timeFormatterOf(s_.chartContext()).show(r.firstTime);
        firstField_->setText(
            QString("#%1  %2 %3")
                .arg(r.firstIndex + 1)
                .arg(QString::fromLatin1(t.date().data(), t.date().size()),
                     QString::fromLatin1(t.timeAndOffset().data(), t.timeAndOffset().size())));
    } else {
        firstField_->setText("-");
    }
    longestField_->setText(QString::number(r.longestRun));
    timeField_->setText(QString::fromStdString(analysis::durationText(r.timeInAlarmSeconds)));
    // Moves the cursor back to the start, so a long first-alarm text shows its beginning.
    firstField_->setCursorPosition(0);
}

void TableWindow::copySelection() {
    std::vector<int> rows;
    // selectedRows follows selection order, so the rows are sorted below and copied top to bottom.
    // With no selection, the current row is copied.
    for (const QModelIndex& i : view_->selectionModel()->selectedRows()) rows.push_back(i.row());
    if (rows.empty() && view_->currentIndex().isValid())
        rows.push_back(view_->currentIndex().row());
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(model_->rowsAsText(rows));
}

void TableWindow::setAlarmColour(const QColor& colour) {
    // QColorDialog returns an invalid colour on cancel, which leaves the colour unchanged.
    if (!colour.isValid()) return;
    colour_ = colour;
    QPixmap swatch(16, 16);
    swatch.fill(colour_);
    colourButton_->setIcon(QIcon(swatch));
    colourButton_->setText(colour_.name(QColor::HexRgb).toUpper());
}

void TableWindow::chooseColour() {
    QColor chosen;
    {
        QtUi::ModalScope modal(ui_);
        chosen = QColorDialog::getColor(colour_, this, colourCaption_->text());
    }
    setAlarmColour(chosen);
}

void TableWindow::restoreGeometryState() {
    // Restored once per window object; later opens keep the window where it was.
    if (geometryRestored_) return;
    geometryRestored_ = true;
    // The first time just wide enough for the record's columns.
    if (!restoreWindowPlace(*this, settingsPath_, kPlaceKey)) {
        // The first time, the width comes from the layout's size hint, which includes the view's
        // minimum width, and the height is 640.
        resize(sizeHint().width(), 640);
        fitOnScreen(*this);
    }
}

void TableWindow::saveGeometryState() {
    // Nothing is saved before a restore, so the stored place is only written after it has been
    // read.
    if (geometryRestored_) saveWindowPlace(*this, settingsPath_, kPlaceKey);
}

void TableWindow::closeEvent(QCloseEvent* event) {
    // open_ is cleared first, so record updates stop refreshing the table while it is closed.
    open_ = false;
    saveGeometryState();
    event->accept();
}

} // namespace yavlo::app
