/*
 * Builds and runs the logger-setting window. The constructor makes every widget once, and each
 * opening runs applyCaptions and then rebuild. rebuild asks the setup core for the current model's
 * lists and field values and fills the controls with their signals blocked, so no change handler
 * runs on half-filled controls. Changes to the sample count, interval, start mode or start fields
 * recompute the span line, and a timer also refreshes it while the window is open. Each OK reads
 * the controls into plain values, encodes text through the ui codec and hands the result to a
 * setup function. The clock fields share s_.link.clockLive: opening sets it, typing, clicking or
 * leaving clears it, and clock Cancel sets it again.
 */
#include "app/windows/loggersettingsdialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/qtui.h"
#include "app/windows/calibrationdialogs.h"
#include "core/clock.h"
#include "core/contexts.h"
#include "core/device/traits.h"
#include "core/linkstate.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// A field typed into and not yet accepted, and one accepted or reset.
const QColor kTypedColour(0xFF, 0xFF, 0x00);
const QColor kAcceptedColour(0xFF, 0xFF, 0xFF);
// The span line while the settings shown cannot be sent.
const QColor kSpanWarnColour(0xC0, 0x00, 0x00);
// The span line's "from now" moves on; a refresh now and then keeps it true.
constexpr int kSpanRefreshMs = 10000;

// Yellow marks a field as typed, white as accepted. The text is forced to black so it stays
// readable on either background, whatever text colour the style uses.
void setFieldColour(QLineEdit* field, bool typed) {
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, typed ? kTypedColour : kAcceptedColour);
    pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
    field->setPalette(pal);
}

// With autoDefault off, a focused button never becomes the default for Enter. This matters because
// the window has several sections, each with its own OK. The button has no parent until a layout
// places it in the dialog.
QPushButton* makeButton(const char* objectName, const char* text) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

// The minimum width is the width of `chars` zeros plus 16 pixels for frame and padding. For
// example, makeField("startDate", 10) fits "0000000000".
QLineEdit* makeField(const char* objectName, int chars) {
    auto* f = new QLineEdit;
    f->setObjectName(objectName);
    const QFontMetrics fm(f->font());
    f->setMinimumWidth(fm.horizontalAdvance(QString(chars, '0')) + 16);
    return f;
}

// Each item carries its entry's value as item data. selectedUnit, startModeChanged and
// alarmChannelChanged later read that value back with toInt. clear and addItem change the current
// index, so rebuild calls this only with the list's signals blocked.
void fillList(QComboBox* box, const std::vector<setup::ListEntry>& entries, const QtUi& ui) {
    box->clear();
    for (const setup::ListEntry& e : entries) box->addItem(ui.text(e.text), e.value);
}

} // namespace

// Nothing is sent or read here. The lists stay empty until openWindow or modelChanged runs
// rebuild, and the span timer is only set up here; openWindow starts it and leave stops it.
LoggerSettingsDialog::LoggerSettingsDialog(Session& session, QtUi& ui, bool locked, QWidget* parent)
    : QDialog(parent), s_(session), ui_(ui), locked_(locked) {
    setObjectName("loggerSettings");
    setWindowTitle("Logger settings");
    buildWidgets();
    // These fallback words let updateSpanLine build a line before applyCaptions first runs. Their
    // order (span title, one day, several days, hours, minutes, seconds) must match the order
    // applyCaptions writes later.
    spanWords_ = {std::string(config::fallbackCaption("RecordingSpan")),
                  std::string(config::fallbackCaption("SpanDay")),
                  std::string(config::fallbackCaption("SpanDays")),
                  std::string(config::fallbackCaption("SpanHours")),
                  std::string(config::fallbackCaption("SpanMinutes")),
                  std::string(config::fallbackCaption("SpanSeconds"))};
    spanTimer_.setInterval(kSpanRefreshMs);
    connect(&spanTimer_, &QTimer::timeout, this, &LoggerSettingsDialog::updateSpanLine);
    updateLockedButtons();
    // What the link reports for this window.
    connect(&ui_, &QtUi::loggerClockShown, this, &LoggerSettingsDialog::showClock);
    // This signal hides the window directly, without going through leave, so s_.link.clockLive and
    // the span timer keep whatever state they had.
    connect(&ui_, &QtUi::loggerSettingHidden, this, &QDialog::hide);
    connect(&ui_, &QtUi::loggerModelReplaced, this, &LoggerSettingsDialog::modelChanged);
    connect(&ui_, &QtUi::calibrationAnswered, this, &LoggerSettingsDialog::calibrationAnswer);
}

// The clock fields are children that QWidget's destructor deletes after this body has run.
// Removing the filter first keeps events that arrive during that teardown from reaching
// eventFilter on a half-destroyed dialog.
LoggerSettingsDialog::~LoggerSettingsDialog() {
    for (QLineEdit* f : {clockDate_, clockTime_}) f->removeEventFilter(this);
}

// --- Building --------------------------------------------------------------------------------

void LoggerSettingsDialog::buildWidgets() {
    // The recording and alarm sections share one OK/Cancel row. The sections in the right column
    // each carry their own buttons.
    auto* left = new QVBoxLayout;
    left->addWidget(buildRecording());
    left->addWidget(buildAlarm());
    // No default button: Enter in one section's field must not send another section.
    ok_ = makeButton("recordingOk", "OK");
    cancel_ = makeButton("recordingCancel", "Cancel");
    lastUsed_ = makeButton("lastUsed", "Last used for this model");
    auto* okRow = new QHBoxLayout;
    okRow->addWidget(lastUsed_);
    okRow->addStretch(1);
    okRow->addWidget(ok_);
    okRow->addWidget(cancel_);
    left->addLayout(okRow);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(buildClock());
    right->addWidget(buildIdentifier());
    right->addWidget(buildSleep());
    right->addWidget(buildCalibration());
    right->addStretch(1);
    exit_ = makeButton("exit", "Exit");
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch(1);
    exitRow->addWidget(exit_);
    right->addLayout(exitRow);

    auto* root = new QHBoxLayout(this);
    // The stretch factors 3 and 2 give the left column three fifths of any extra width.
    root->addLayout(left, 3);
    root->addSpacing(8);
    root->addLayout(right, 2);

    connect(ok_, &QPushButton::clicked, this, &LoggerSettingsDialog::okClicked);
    // The preset, interval included, over what the logger reported.
    connect(lastUsed_, &QPushButton::clicked, this, [this] { rebuild(false); });
    connect(cancel_, &QPushButton::clicked, this, &LoggerSettingsDialog::cancelClicked);
    connect(exit_, &QPushButton::clicked, this, &LoggerSettingsDialog::leave);
}

QGroupBox* LoggerSettingsDialog::buildRecording() {
    recordingGroup_ = new QGroupBox("Recording");
    auto* form = new QFormLayout(recordingGroup_);
    // This lets combo boxes and fields widen with the window instead of staying at their size
    // hint.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    samplePoints_ = new QComboBox;
    samplePoints_->setObjectName("samplePoints");
    samplePointsCaption_ = new QLabel("Samples");
    form->addRow(samplePointsCaption_, samplePoints_);
    // What the logger holds now, beside the count it will be given.
    loggerHolds_ = new QLabel;
    loggerHolds_->setObjectName("loggerHolds");
    loggerHolds_->setWordWrap(true);
    form->addRow(loggerHolds_);

    // The interval in three fields: hours up to the longest interval, minutes and seconds.
    hours_ = new QSpinBox;
    hours_->setObjectName("rateHours");
    // The interval is split over three boxes, so 1:30:05 is entered as 1, 30 and 5. fields()
    // passes the three numbers on separately.
    hours_->setRange(0, 12);
    minutes_ = new QSpinBox;
    minutes_->setObjectName("rateMinutes");
    minutes_->setRange(0, 59);
    seconds_ = new QSpinBox;
    seconds_->setObjectName("rateSeconds");
    seconds_->setRange(0, 59);
    for (QSpinBox* f : {hours_, minutes_, seconds_})
        f->setMinimumWidth(QFontMetrics(f->font()).horizontalAdvance("000") + 36);
    auto* rate = new QHBoxLayout;
    rate->addWidget(hours_);
    rate->addWidget(new QLabel(":"));
    rate->addWidget(minutes_);
    rate->addWidget(new QLabel(":"));
    rate->addWidget(seconds_);
    intervalSource_ = new QLabel;
    intervalSource_->setObjectName("intervalFromLogger");
    rate->addWidget(intervalSource_);
    rate->addStretch(1);
    rateCaption_ = new QLabel("Interval");
    form->addRow(rateCaption_, rate);

    startMode_ = new QComboBox;
    startMode_->setObjectName("startMode");
    startModeCaption_ = new QLabel("Start");
    form->addRow(startModeCaption_, startMode_);
    startModeHint_ = new QLabel;
    startModeHint_->setObjectName("startModeHint");
    startModeHint_->setWordWrap(true);
    form->addRow(startModeHint_);
    startDate_ = makeField("startDate", 10);
    startTime_ = makeField("startTime", 8);
    startDateCaption_ = new QLabel("Start date");
    startTimeCaption_ = new QLabel("Start time");
    auto* moment = new QHBoxLayout;
    moment->addWidget(startDate_);
    moment->addSpacing(8);
    moment->addWidget(startTimeCaption_);
    moment->addWidget(startTime_);
    moment->addStretch(1);
    form->addRow(startDateCaption_, moment);

    unit_ = new QComboBox;
    unit_->setObjectName("unit");
    unitCaption_ = new QLabel("Unit");
    unitSource_ = new QLabel;
    unitSource_->setObjectName("unitFromLogger");
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(unit_);
    unitRow->addWidget(unitSource_);
    unitRow->addStretch(1);
    form->addRow(unitCaption_, unitRow);

    spanLine_ = new QLabel;
    spanLine_->setObjectName("spanLine");
    spanLine_->setWordWrap(true);
    spanLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(spanLine_);

    // Each caption's mnemonic moves focus to its control. The interval caption targets hours_, the
    // first of its three boxes.
    for (auto [label, field] : {std::pair<QLabel*, QWidget*>{samplePointsCaption_, samplePoints_},
                                {rateCaption_, hours_},
                                {startModeCaption_, startMode_},
                                {startDateCaption_, startDate_},
                                {startTimeCaption_, startTime_},
                                {unitCaption_, unit_}})
        label->setBuddy(field);

    // A different sample count changes how long the recording lasts, so the span line is
    // recomputed.
    connect(samplePoints_, &QComboBox::currentIndexChanged, this,
            &LoggerSettingsDialog::updateSpanLine);
    for (QSpinBox* f : {hours_, minutes_, seconds_}) {
        connect(f, &QSpinBox::valueChanged, this, &LoggerSettingsDialog::updateSpanLine);
        // Changing any part of the interval hides the mark saying it came from the logger.
        // rebuilding_ keeps rebuild's own setting of these values from counting as an edit.
        connect(f, &QSpinBox::valueChanged, this, [this] { fieldEdited(intervalSource_); });
    }
    // This is the first of two handlers on unit_. Qt calls them in the order they were connected,
    // so the mark is hidden before unitChanged converts the limits.
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { fieldEdited(unitSource_); });
    connect(startMode_, &QComboBox::currentIndexChanged, this,
            &LoggerSettingsDialog::startModeChanged);
    // Text edits to the start date or time only refresh the span line. Whether these fields are
    // enabled depends on the start mode alone.
    for (QLineEdit* f : {startDate_, startTime_})
        connect(f, &QLineEdit::textChanged, this, &LoggerSettingsDialog::updateSpanLine);
    connect(unit_, &QComboBox::currentIndexChanged, this, &LoggerSettingsDialog::unitChanged);
    return recordingGroup_;
}

QGroupBox* LoggerSettingsDialog::buildAlarm() {
    alarmGroup_ = new QGroupBox("Alarm");
    auto* form = new QFormLayout(alarmGroup_);
    alarmChannel_ = new QComboBox;
    alarmChannel_->setObjectName("alarmChannel");
    alarmChannelCaption_ = new QLabel("Channel");
    form->addRow(alarmChannelCaption_, alarmChannel_);
    high_ = new QDoubleSpinBox;
    high_->setObjectName("highLimit");
    low_ = new QDoubleSpinBox;
    low_->setObjectName("lowLimit");
    for (QDoubleSpinBox* f : {high_, low_}) {
        f->setDecimals(2);
        // This range is only a starting point. rebuild and showLimits replace it with the range
        // the core returns for the model, unit and channel.
        f->setRange(-3276.8, 3276.7);
        f->setAccelerated(true);
    }
    highCaption_ = new QLabel("High limit");
    lowCaption_ = new QLabel("Low limit");
    form->addRow(highCaption_, high_);
    form->addRow(lowCaption_, low_);
    alarmChannelCaption_->setBuddy(alarmChannel_);
    highCaption_->setBuddy(high_);
    lowCaption_->setBuddy(low_);
    connect(alarmChannel_, &QComboBox::currentIndexChanged, this,
            &LoggerSettingsDialog::alarmChannelChanged);
    return alarmGroup_;
}

QGroupBox* LoggerSettingsDialog::buildClock() {
    clockGroup_ = new QGroupBox("Logger clock");
    auto* grid = new QGridLayout(clockGroup_);
    clockDate_ = makeField("clockDate", 10);
    clockTime_ = makeField("clockTime", 8);
    clockDateCaption_ = new QLabel("Date");
    clockTimeCaption_ = new QLabel("Time");
    clockDateCaption_->setBuddy(clockDate_);
    clockTimeCaption_->setBuddy(clockTime_);
    clockOk_ = makeButton("clockOk", "OK");
    clockCancel_ = makeButton("clockCancel", "Cancel");
    grid->addWidget(clockDateCaption_, 0, 0);
    grid->addWidget(clockDate_, 0, 1);
    grid->addWidget(clockTimeCaption_, 1, 0);
    grid->addWidget(clockTime_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(clockOk_);
    buttons->addWidget(clockCancel_);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The filter lets eventFilter see left clicks in the clock fields. Both fields start white, as
    // accepted.
    for (QLineEdit* f : {clockDate_, clockTime_}) {
        f->installEventFilter(this);
        setFieldColour(f, false);
        // Typing stops the fields following the PC clock (the next tick would overwrite what is
        // being typed) and marks both as not accepted yet.
        connect(f, &QLineEdit::textEdited, this, [this] {
            s_.link.clockLive = false;
            setFieldColour(clockDate_, true);
            setFieldColour(clockTime_, true);
        });
    }
    connect(clockOk_, &QPushButton::clicked, this, &LoggerSettingsDialog::clockOkClicked);
    connect(clockCancel_, &QPushButton::clicked, this, &LoggerSettingsDialog::clockCancelClicked);
    return clockGroup_;
}

QGroupBox* LoggerSettingsDialog::buildIdentifier() {
    idGroup_ = new QGroupBox("Identifier");
    auto* row = new QHBoxLayout;
    identifier_ = makeField("identifier", 11);
    // Typing beyond setup::kIdMax characters is refused outright; identifierNote_ tells the user
    // about this limit.
    identifier_->setMaxLength(static_cast<int>(setup::kIdMax));
    setFieldColour(identifier_, false);
    identifierCaption_ = new QLabel("ID");
    identifierCaption_->setBuddy(identifier_);
    idOk_ = makeButton("idOk", "OK");
    idCancel_ = makeButton("idCancel", "Cancel");
    row->addWidget(identifierCaption_);
    row->addWidget(identifier_, 1);
    row->addWidget(idOk_);
    row->addWidget(idCancel_);
    // The field takes no more than a logger gives back, and says so.
    identifierNote_ = new QLabel;
    identifierNote_->setObjectName("identifierNote");
    identifierNote_->setWordWrap(true);
    auto* column = new QVBoxLayout(idGroup_);
    column->addLayout(row);
    column->addWidget(identifierNote_);
    connect(identifier_, &QLineEdit::textEdited, this,
            [this] { setFieldColour(identifier_, true); });
    connect(idOk_, &QPushButton::clicked, this, &LoggerSettingsDialog::idOkClicked);
    connect(idCancel_, &QPushButton::clicked, this, &LoggerSettingsDialog::idCancelClicked);
    return idGroup_;
}

QGroupBox* LoggerSettingsDialog::buildSleep() {
    sleepGroup_ = new QGroupBox("Sleep mode");
    auto* row = new QHBoxLayout(sleepGroup_);
    // The button group gets this dialog as its parent because it is not a widget and no layout
    // owns it. The ids 0 (Off) and 1 (On) are what checkedId later hands to acceptIdForm.
    sleepGroupButtons_ = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        sleep_[i] = new QRadioButton(i == 0 ? "Off" : "On");
        sleep_[i]->setObjectName(i == 0 ? "sleepOff" : "sleepOn");
        sleepGroupButtons_->addButton(sleep_[i], i);
        row->addWidget(sleep_[i]);
    }
    // Checking Off at the start means the exclusive group always has one button checked. checkedId
    // therefore gives 0 or 1, not -1.
    sleep_[0]->setChecked(true);
    row->addStretch(1);
    sleepOk_ = makeButton("sleepOk", "OK");
    row->addWidget(sleepOk_);
    connect(sleepOk_, &QPushButton::clicked, this, &LoggerSettingsDialog::sleepOkClicked);
    return sleepGroup_;
}

QGroupBox* LoggerSettingsDialog::buildCalibration() {
    calibrationGroup_ = new QGroupBox("Calibration");
    auto* col = new QVBoxLayout(calibrationGroup_);
    calibrationTitle_ = new QLabel("Calibration");
    calibrationTitle_->setWordWrap(true);
    calibrate_ = makeButton("calibrate", "Calibrate...");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(calibrate_);
    col->addWidget(calibrationTitle_);
    col->addLayout(row);
    connect(calibrate_, &QPushButton::clicked, this, &LoggerSettingsDialog::calibrationClicked);
    return calibrationGroup_;
}

// A caption from the language file is converted by ui_.text. If the key is missing there, the
// built-in fallback is read as UTF-8 and may be empty.
QString LoggerSettingsDialog::caption(const char* key) const {
    if (const std::string* v = config::findCaption(captions_, key)) return ui_.text(*v);
    return QString::fromUtf8(config::fallbackCaption(key));
}

// This refreshes every caption from the language file each time the window opens. It also rebuilds
// accessible names and the span words from the resulting texts.
void LoggerSettingsDialog::applyCaptions() {
    config::Captions read;
    // A language file that cannot be read leaves the captions as they are (and says why).
    config::ReadProblems problems;
    // captions_ is replaced only when the file reads successfully. The problems are shown either
    // way, so a failed read keeps the previous captions and still reports why.
    if (config::localLoggerSetWindow(s_.texts, read, s_.local, s_.paths, problems))
        captions_ = std::move(read);
    ui_.showProblems(problems);
    // An empty caption is skipped, so the label keeps the text it was built with or was last
    // given.
    auto set = [this](const char* key, auto&& apply) {
        const QString v = caption(key);
        if (!v.isEmpty()) apply(v);
    };
    set("LoggerSetTitle", [this](const QString& v) { setWindowTitle(v); });
    set("LoggerSetSectionName", [this](const QString& v) { recordingGroup_->setTitle(v); });
    set("SamplePoints", [this](const QString& v) { samplePointsCaption_->setText(v); });
    set("SampleRate", [this](const QString& v) { rateCaption_->setText(v); });
    set("StartMode", [this](const QString& v) { startModeCaption_->setText(v); });
    set("StartDate", [this](const QString& v) { startDateCaption_->setText(v); });
    set("StartTime", [this](const QString& v) { startTimeCaption_->setText(v); });
    set("Unit", [this](const QString& v) { unitCaption_->setText(v); });
    set("AlarmSetSetionName", [this](const QString& v) { alarmGroup_->setTitle(v); });
    set("AlarmChannel", [this](const QString& v) { alarmChannelCaption_->setText(v); });
    set("HighAlarm", [this](const QString& v) { highCaption_->setText(v); });
    set("LowAlarm", [this](const QString& v) { lowCaption_->setText(v); });
    set("ClockSetSectionName", [this](const QString& v) { clockGroup_->setTitle(v); });
    set("LoggerDate", [this](const QString& v) { clockDateCaption_->setText(v); });
    set("LoggerTime", [this](const QString& v) { clockTimeCaption_->setText(v); });
    set("SleepSetSectionName", [this](const QString& v) { sleepGroup_->setTitle(v); });
    set("SleepMode1", [this](const QString& v) { sleep_[0]->setText(v); });
    set("SleepMode2", [this](const QString& v) { sleep_[1]->setText(v); });
    set("IDSetSectionName", [this](const QString& v) { idGroup_->setTitle(v); });
    set("Identifier", [this](const QString& v) { identifierCaption_->setText(v); });
    set("CaliSetSetionName", [this](const QString& v) { calibrationGroup_->setTitle(v); });
    set("CaliTitle", [this](const QString& v) { calibrationTitle_->setText(v); });
    set("SettingTitle", [this](const QString& v) { calibrate_->setText(v); });

    const config::Texts& t = s_.texts;
    // The shared OK, Cancel and Exit words from s_.texts replace a button's text only when they
    // are not empty.
    for (QPushButton* b : {ok_, clockOk_, idOk_, sleepOk_})
        if (!t.cmdOk.empty()) b->setText(ui_.text(t.cmdOk));
    for (QPushButton* b : {cancel_, clockCancel_, idCancel_})
        if (!t.cmdCancel.empty()) b->setText(ui_.text(t.cmdCancel));
    if (!t.cmdExit.empty()) exit_->setText(ui_.text(t.cmdExit));
    // These three texts come from s_.warn and are set without an emptiness check.
    lastUsed_->setText(ui_.text(s_.warn(Warn::LastUsedPreset)));
    identifierNote_->setText(ui_.text(s_.warn(Warn::IdentifierTooLong)));
    identifier_->setAccessibleDescription(identifierNote_->text());
    for (QLabel* mark : {intervalSource_, unitSource_})
        mark->setText(ui_.text(s_.warn(Warn::FromLoggerMark)));
    // This runs after the captions above are set, so the name joins the current interval caption
    // with the mark, for example "Interval" followed by the mark's words.
    intervalSource_->setAccessibleName(rateCaption_->text() + " " + intervalSource_->text());
    unitSource_->setAccessibleName(unitCaption_->text() + " " + unitSource_->text());

    // Several buttons share a word: a screen reader names each with its section's heading.
    const std::pair<QPushButton*, QGroupBox*> sectionButtons[] = {
        {ok_, recordingGroup_},      {cancel_, recordingGroup_}, {clockOk_, clockGroup_},
        {clockCancel_, clockGroup_}, {idOk_, idGroup_},          {idCancel_, idGroup_},
        {sleepOk_, sleepGroup_}};
    // This uses the group titles just set above, giving names such as "Logger clock OK". The loop
    // must therefore stay after the title captions.
    for (auto [button, group] : sectionButtons)
        button->setAccessibleName(group->title() + " " + button->text());
    hours_->setAccessibleName(rateCaption_->text() + " " + caption("SpanHours"));
    minutes_->setAccessibleName(rateCaption_->text() + " " + caption("SpanMinutes"));
    seconds_->setAccessibleName(rateCaption_->text() + " " + caption("SpanSeconds"));
    sleepOk_->setAccessibleDescription(sleep_[0]->text() + " / " + sleep_[1]->text());

    // The span words are kept as codec bytes because recordingSpan builds a byte string, which
    // ui_.text turns back into a QString in updateSpanLine.
    auto word = [this](const char* key) { return ui_.codec().encode(caption(key)); };
    spanWords_ = {word("RecordingSpan"), word("SpanDay"),     word("SpanDays"),
                  word("SpanHours"),     word("SpanMinutes"), word("SpanSeconds")};
}

// --- Opening and rebuilding ------------------------------------------------------------------

void LoggerSettingsDialog::openWindow() {
    // Captions come before rebuild because rebuild ends with updateSpanLine, which uses the
    // spanWords_ set here.
    applyCaptions();
    rebuild();
    // The clock fields show PC time straight away, so they are not blank before the first tick.
    // Both are marked accepted.
    const uint32_t now = s_.now();
    clockDate_->setText(QString::fromStdString(dateStr(now, s_.dateFormat())));
    clockTime_->setText(QString::fromStdString(yavlo::timeText(now)));
    setFieldColour(clockDate_, false);
    setFieldColour(clockTime_, false);
    // The identifier is reset to the logger's id at every opening, so an unsent edit is dropped.
    // Recording fields, by contrast, keep what was typed.
    identifier_->setText(ui_.text(s_.logger.id));
    setFieldColour(identifier_, false);
    show();
    raise();
    activateWindow();
    // This is set only after the window is shown. Clock Cancel sets it again; typing, a left click
    // in a clock field and leave clear it.
    s_.link.clockLive = true;
    spanTimer_.start();
}

void LoggerSettingsDialog::modelChanged() {
    rebuild();
}

// Everything the recording and alarm sections show comes from one RecordingSection returned by the
// core. The flags it carries decide which marks and lines are visible.
void LoggerSettingsDialog::rebuild(bool fromLogger) {
    const setup::RecordingSection section =
        setup::prepareRecordingSection(setupContext(s_), true, fromLogger);
    // fields() and okRecordingSection interpret the combo indices through lists_. So lists_ must
    // be replaced in the same step as the combo boxes are refilled.
    lists_ = section.lists;
    const setup::RecordingFields& f = section.fields;
    {
        // Without the blockers, setting these values would run startModeChanged (which writes
        // s_.setting.startMode), unitChanged (which converts the limits), alarmChannelChanged and
        // updateSpanLine against half-filled controls. The blockers release at the closing brace.
        rebuilding_ = true;
        const QSignalBlocker b1(samplePoints_), b2(startMode_), b3(unit_), b4(alarmChannel_),
            b5(hours_), b6(minutes_), b7(seconds_), b8(high_), b9(low_), b10(startDate_),
            b11(startTime_);
        fillList(samplePoints_, lists_.samplePoints, ui_);
        fillList(startMode_, lists_.startModes, ui_);
        fillList(unit_, lists_.units, ui_);
        fillList(alarmChannel_, lists_.alarmChannels, ui_);
        alarmChannel_->setEnabled(lists_.alarmChannelEnabled);
        samplePoints_->setCurrentIndex(f.samplePointsIndex);
        startMode_->setCurrentIndex(f.startModeIndex);
        unit_->setCurrentIndex(f.unitIndex);
        alarmChannel_->setCurrentIndex(f.alarmChannelIndex);
        hours_->setValue(f.hours);
        minutes_->setValue(f.minutes);
        seconds_->setValue(f.seconds);
        startDate_->setText(QString::fromStdString(f.startDate));
        startTime_->setText(QString::fromStdString(f.startTime));
        // The range is set before the values because QDoubleSpinBox clamps a value to its current
        // range. Setting the values first could clamp them to the previous model's range.
        setLimitRange(section.range);
        high_->setValue(f.high);
        low_->setValue(f.low);
        // The list holds what the logger's memory counts: values, shown as samples too.
        for (int i = 0; i < samplePoints_->count(); ++i) {
            const int values =
                std::atoi(lists_.samplePoints[static_cast<std::size_t>(i)].text.c_str());
            samplePoints_->setItemText(
                i, ui_.text(setup::valuesAsSamplesText(s_.texts, values, s_.logger.deviceType)));
        }
        rebuilding_ = false;
    }
    intervalSource_->setVisible(section.intervalFromLogger);
    unitSource_->setVisible(section.unitFromLogger);
    // A negative loggerValues means there is no count from the logger, so the line is hidden and
    // its text left unchanged.
    loggerHolds_->setVisible(section.loggerValues >= 0);
    if (section.loggerValues >= 0) {
        std::string holds = s_.warn(Warn::LoggerHolds);
        const std::string values =
            setup::valuesAsSamplesText(s_.texts, section.loggerValues, s_.logger.deviceType);
        // The first "%1" in the warning is replaced by the count text. Without a placeholder, the
        // count is appended after a space, so "Holds" becomes "Holds" plus a space plus the count.
        if (const std::size_t at = holds.find("%1"); at != std::string::npos)
            holds.replace(at, 2, values);
        else
            holds += " " + values;
        loggerHolds_->setText(ui_.text(holds));
    }
    lastUsed_->setEnabled(section.hasPreset);
    const bool calibrates = lists_.calibrationEnabled;
    calibrationGroup_->setEnabled(calibrates);
    // The updates below run once, explicitly, after the blockers are released, because the signals
    // that would normally trigger them were blocked.
    updateLockedButtons();
    updateStartFields();
    updateSpanLine();
}

// Only ever hides the mark; rebuild is the one place that shows it again.
void LoggerSettingsDialog::fieldEdited(QLabel* mark) {
    if (!rebuilding_) mark->setVisible(false);
}

// Each date and time string is trimmed and encoded through the ui codec. An empty combo box gives
// index -1, which is passed on unchanged.
setup::RecordingFields LoggerSettingsDialog::fields() const {
    setup::RecordingFields f;
    f.samplePointsIndex = samplePoints_->currentIndex();
    f.hours = hours_->value();
    f.minutes = minutes_->value();
    f.seconds = seconds_->value();
    f.startModeIndex = startMode_->currentIndex();
    f.startDate = bytes(startDate_->text().trimmed());
    f.startTime = bytes(startTime_->text().trimmed());
    f.unitIndex = unit_->currentIndex();
    f.alarmChannelIndex = alarmChannel_->currentIndex();
    f.high = high_->value();
    f.low = low_->value();
    return f;
}

// --- The recording and alarm sections --------------------------------------------------------

void LoggerSettingsDialog::okClicked() {
    // What is still being typed counts as typed.
    for (QAbstractSpinBox* f :
         std::initializer_list<QAbstractSpinBox*>{hours_, minutes_, seconds_, high_, low_})
        f->interpretText();
    // The core receives the lists that the indices refer to together with the shown fields. The
    // fields keep their contents afterwards, whatever the core decides.
    setup::okRecordingSection(setupContext(s_), lists_, fields());
}

void LoggerSettingsDialog::cancelClicked() {
    leave();
}

// Cancel, Exit, Escape and the close box all end here. Stopping clockLive and the timer while the
// window is hidden leaves the fields as they were.
void LoggerSettingsDialog::leave() {
    // Nothing is requested; what was typed stays in the fields for the next opening.
    s_.link.clockLive = false;
    spanTimer_.stop();
    hide();
}

// Overriding reject sends Escape through leave, so clockLive and the span timer are stopped as
// well as the window being hidden.
void LoggerSettingsDialog::reject() {
    leave();
}

// The close is accepted after leave has cleared the live clock and stopped the span timer.
void LoggerSettingsDialog::closeEvent(QCloseEvent* event) {
    leave();
    event->accept();
}

// The unit item's data holds a character code, which is narrowed to char. 'C' is used when the
// list is empty or the data is not a number.
char LoggerSettingsDialog::selectedUnit() const {
    bool ok = false;
    const int v = unit_->currentData().toInt(&ok);
    return ok ? static_cast<char>(v) : 'C';
}

// The start mode is written straight into s_.setting.startMode on every user change, before any
// OK. The other recording fields reach the session only through okRecordingSection.
void LoggerSettingsDialog::startModeChanged() {
    bool ok = false;
    const int mode = startMode_->currentData().toInt(&ok);
    if (ok) s_.setting.startMode = mode;
    updateStartFields();
    updateSpanLine();
}

// The hint is blank when no mode is selected. Whether the date and time fields and their captions
// are enabled comes from setup::startFieldsEnabled, applied to the current form.
void LoggerSettingsDialog::updateStartFields() {
    bool ok = false;
    const int mode = startMode_->currentData().toInt(&ok);
    startModeHint_->setText(ok ? ui_.text(setup::startModeHint(s_.texts, mode)) : QString());
    startMode_->setAccessibleDescription(startModeHint_->text());
    const bool enabled = setup::startFieldsEnabled(lists_, fields());
    for (QWidget* w : std::initializer_list<QWidget*>{startDate_, startTime_, startDateCaption_,
                                                      startTimeCaption_})
        w->setEnabled(enabled);
}

// interpretText first commits a half-typed limit, so the value the core converts to the new unit
// includes it. showLimits then writes the result back without firing these fields' signals.
void LoggerSettingsDialog::unitChanged() {
    high_->interpretText();
    low_->interpretText();
    showLimits(setup::changeUnit(setupContext(s_), selectedUnit(), high_->value(), low_->value()));
}

// A list entry whose data does not convert to a number is ignored, and the limits stay as they
// are.
void LoggerSettingsDialog::alarmChannelChanged() {
    bool ok = false;
    const int channel = alarmChannel_->currentData().toInt(&ok);
    if (!ok) return;
    high_->interpretText();
    low_->interpretText();
    const setup::LimitFields limits = setup::changeAlarmChannel(
        setupContext(s_), channel, selectedUnit(), high_->value(), low_->value());
    if (!limits.accepted) {
        // Refused: the list goes back to the channel the fields still belong to.
        const QSignalBlocker block(alarmChannel_);
        // The signal is blocked so putting the old channel back does not run this handler again.
        // limits.channel is the channel the limit fields still describe.
        alarmChannel_->setCurrentIndex(setup::positionOf(lists_.alarmChannels, limits.channel));
        return;
    }
    showLimits(limits);
}

void LoggerSettingsDialog::setLimitRange(const setup::AlarmRange& range) {
    for (QDoubleSpinBox* f : {high_, low_}) f->setRange(range.min, range.max);
}

// The range is set before the values for the same clamping reason as in rebuild. The blockers stop
// valueChanged from reaching other handlers.
void LoggerSettingsDialog::showLimits(const setup::LimitFields& limits) {
    const QSignalBlocker b1(high_), b2(low_);
    setLimitRange(limits.range);
    high_->setValue(limits.high);
    low_->setValue(limits.low);
}

// The text colour is reset on every call, so a span that becomes valid again returns from red to
// the dialog's normal text colour.
void LoggerSettingsDialog::updateSpanLine() {
    const setup::SpanInput in = setup::spanInputOf(lists_, fields(), s_.logger.deviceType);
    const setup::RecordingSpan span =
        setup::recordingSpan(spanWords_, s_.texts, s_.dateFormat(), s_.now(), in);
    spanLine_->setText(ui_.text(span.text));
    QPalette pal = spanLine_->palette();
    pal.setColor(QPalette::WindowText,
                 span.valid ? palette().color(QPalette::WindowText) : kSpanWarnColour);
    spanLine_->setPalette(pal);
}

// --- Clock, identifier and sleep -------------------------------------------------------------

void LoggerSettingsDialog::showClock(const QString& date, const QString& time) {
    // Ticks go through setText, so the fields stay white. This method does not check clockLive
    // itself.
    clockDate_->setText(date);
    clockTime_->setText(time);
}

// The filter only watches and never swallows the event. The click still places the cursor, and the
// field colours stay as they are until the user types.
bool LoggerSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == clockDate_ || watched == clockTime_) &&
        event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click into the clock stops it following the PC clock.
        s_.link.clockLive = false;
    }
    return QDialog::eventFilter(watched, event);
}

// When the form is not accepted, both fields stay yellow. Following the PC clock resumes only
// through clock Cancel or the next opening.
void LoggerSettingsDialog::clockOkClicked() {
    if (setup::acceptClockForm(setupContext(s_), bytes(clockDate_->text().trimmed()),
                               bytes(clockTime_->text().trimmed())) ==
        setup::FormResult::Accepted) {
        setFieldColour(clockDate_, false);
        setFieldColour(clockTime_, false);
    }
}

// The typed text stays visible until the next tick overwrites it, now that following has resumed.
void LoggerSettingsDialog::clockCancelClicked() {
    s_.link.clockLive = true;
    setFieldColour(clockDate_, false);
    setFieldColour(clockTime_, false);
}

// ID OK and sleep OK both send the identifier text and the sleep choice, differing only in the
// last argument. Only an accepted form turns the field white.
void LoggerSettingsDialog::idOkClicked() {
    if (setup::acceptIdForm(setupContext(s_), bytes(identifier_->text()),
                            sleepGroupButtons_->checkedId(), true) == setup::FormResult::Accepted)
        setFieldColour(identifier_, false);
}

void LoggerSettingsDialog::sleepOkClicked() {
    if (setup::acceptIdForm(setupContext(s_), bytes(identifier_->text()),
                            sleepGroupButtons_->checkedId(), false) == setup::FormResult::Accepted)
        setFieldColour(identifier_, false);
}

void LoggerSettingsDialog::idCancelClicked() {
    // Cancel shows a fixed row of dashes, marked as accepted. The logger's own id returns at the
    // next openWindow.
    identifier_->setText("--------");
    setFieldColour(identifier_, false);
}

// --- Locking and calibration -----------------------------------------------------------------

void LoggerSettingsDialog::setLocked(bool locked) {
    locked_ = locked;
    updateLockedButtons();
}

void LoggerSettingsDialog::updateLockedButtons() {
    // The constructor runs this before any rebuild, so calibrate_ then depends on the
    // default-constructed lists_. rebuild runs it again with the model's lists.
    for (QPushButton* b : {ok_, clockOk_, idOk_}) b->setEnabled(!locked_);
    // The sleep OK is never dimmed: its request waits for a logger.
    calibrate_->setEnabled(!locked_ && lists_.calibrationEnabled);
}

void LoggerSettingsDialog::calibrationClicked() {
    // Each kind of calibration window is created once, the first time it is needed, with this
    // dialog as its parent. The QPointer becomes null if that window is deleted, and the next
    // click then creates a new one.
    CalibrationDialog* window = nullptr;
    switch (device::modelTraits(s_.logger.deviceType).calibration) {
    case device::Calibration::ThreePoints:
        if (!tempCali_) tempCali_ = new TempCalibrationDialog(s_, ui_, this);
        window = tempCali_;
        break;
    case device::Calibration::Humidity:
        if (!rhCali_) rhCali_ = new RhCalibrationDialog(s_, ui_, this);
        window = rhCali_;
        break;
    case device::Calibration::None:
        return;
    }
    // The window's captions are prepared before the read is queued, and the window opens once the
    // answer arrives.
    window->caption();
    // The window opens when the logger's answer arrives.
    s_.link.requests.push(ReadCalibration{true});
}

// The window is chosen by the current model's calibration kind. An answer for a kind whose window
// was never created, or has been deleted, is dropped.
void LoggerSettingsDialog::calibrationAnswer(bool fill) {
    CalibrationDialog* window = nullptr;
    switch (device::modelTraits(s_.logger.deviceType).calibration) {
    case device::Calibration::ThreePoints:
        window = tempCali_;
        break;
    case device::Calibration::Humidity:
        window = rhCali_;
        break;
    case device::Calibration::None:
        break;
    }
    if (!window) return;
    if (fill)
        window->fill();
    else
        window->check();
}

// The same codec turns every field into bytes for the core and also encodes spanWords_, so both
// sides agree on the encoding.
std::string LoggerSettingsDialog::bytes(const QString& text) const {
    return ui_.codec().encode(text);
}

} // namespace yavlo::app
