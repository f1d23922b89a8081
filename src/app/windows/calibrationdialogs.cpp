/*
 * Dialogs that show a logger's calibration values, write edited values, and check them against
 * what the logger reports back. CalibrationDialog holds the shared Set, Recall and Exit buttons.
 * Set calls the subclass's write, and only when that write is accepted does the next check call
 * compare, once. Recall queues a calibration read on the session's link. fill loads the session's
 * logger values through showValues before showing the dialog. The temperature dialog edits three
 * integer points and the humidity dialog edits two text values, Z and S. caption replaces the
 * English defaults with texts read from localisation.
 */
#include "app/windows/calibrationdialogs.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>
#include <functional>

#include "app/qtui.h"
#include "core/config/localisation.h"
#include "core/contexts.h"
#include "core/linkstate.h"
#include "core/session.h"
#include "core/setup/loggerform.h"

namespace yavlo::app {

namespace {

// Applies a caption only when its key is present, so a missing key keeps the text set in the
// constructor.
void setCaption(const config::Captions& captions, QtUi& ui, const char* key,
                const std::function<void(const QString&)>& apply) {
    if (const std::string* v = config::findCaption(captions, key)) apply(ui.text(*v));
}

} // namespace

// --- Shared ----------------------------------------------------------------------------------

CalibrationDialog::CalibrationDialog(Session& session, QtUi& ui, QWidget* parent)
    : QDialog(parent), s_(session), ui_(ui) {
    set_ = new QPushButton("Set");
    set_->setObjectName("set");
    // Set is the default button, so Enter sets; the other two buttons do not respond to Enter.
    set_->setDefault(true);
    recall_ = new QPushButton("Recall");
    recall_->setObjectName("recall");
    recall_->setAutoDefault(false);
    exit_ = new QPushButton("Exit");
    exit_->setObjectName("exit");
    exit_->setAutoDefault(false);
    connect(set_, &QPushButton::clicked, this, &CalibrationDialog::setClicked);
    connect(recall_, &QPushButton::clicked, this, &CalibrationDialog::recallClicked);
    connect(exit_, &QPushButton::clicked, this, &CalibrationDialog::exitClicked);
    setMinimumWidth(320);
}

QLayout* CalibrationDialog::buttonRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(set_);
    row->addWidget(recall_);
    row->addStretch(1);
    row->addWidget(exit_);
    return row;
}

void CalibrationDialog::captionButtons() {
    const config::Texts& t = s_.texts;
    if (!t.cmdSet.empty()) set_->setText(ui_.text(t.cmdSet));
    if (!t.cmdRecall.empty()) recall_->setText(ui_.text(t.cmdRecall));
    if (!t.cmdExit.empty()) exit_->setText(ui_.text(t.cmdExit));
}

// Values are loaded before the dialog is shown, so the fields already hold the session's current
// values when it appears.
void CalibrationDialog::fill() {
    showValues();
    show();
    raise();
    activateWindow();
}

void CalibrationDialog::check() {
    // A late answer to a read that was given up is no read-back of anything.
    if (!awaitingReadBack_) return;
    // Clearing the flag first means each accepted Set compares at most one answer; later answers
    // return at the guard.
    awaitingReadBack_ = false;
    compare();
}

void CalibrationDialog::setClicked() {
    // A rejected write leaves the flag unchanged.
    if (write()) awaitingReadBack_ = true;
}

void CalibrationDialog::recallClicked() {
    s_.link.requests.push(ReadCalibration{true});
}

void CalibrationDialog::exitClicked() {
    // Exit only hides the dialog, so the dialog and its fields remain for the next fill.
    hide();
}

// Escape goes through reject, so it hides the dialog the same way Exit does instead of ending it
// with a result.
void CalibrationDialog::reject() {
    exitClicked();
}

void CalibrationDialog::closeEvent(QCloseEvent* event) {
    exitClicked();
    // The event is accepted after hiding, so the window's close button also just hides the dialog.
    event->accept();
}

// --- Temperature -----------------------------------------------------------------------------

TempCalibrationDialog::TempCalibrationDialog(Session& session, QtUi& ui, QWidget* parent)
    : CalibrationDialog(session, ui, parent) {
    setObjectName("tempCalibration");
    setWindowTitle("Temperature calibration");
    section_ = new QGroupBox("Calibration points");
    auto* form = new QFormLayout(section_);
    for (int i = 0; i < 3; ++i) {
        auto* f = new QSpinBox;
        f->setObjectName(QString("point%1").arg(i + 1));
        // The logger's values are 32-bit integers; the field holds any of them, so that what
        // was read can be written back unchanged.
        f->setRange(INT_MIN, INT_MAX);
        // Wide enough for the eleven characters of a negative ten-digit value, plus 32 pixels.
        f->setMinimumWidth(QFontMetrics(f->font()).horizontalAdvance("-0000000000") + 32);
        auto* c = new QLabel(QString("Point %1").arg(i + 1));
        c->setBuddy(f);
        form->addRow(c, f);
        points_[i] = f;
        pointCaption_[i] = c;
    }
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setObjectName("note");
    auto* root = new QVBoxLayout(this);
    root->addWidget(section_);
    root->addWidget(note_);
    root->addLayout(buttonRow());
}

void TempCalibrationDialog::caption() {
    captionButtons();
    config::Captions c;
    config::ReadProblems problems;
    const bool read = config::localTempCaliWindow(s_.texts, c, s_.local, s_.paths, problems);
    // Problems are shown even when reading failed, and in that case the English defaults stay.
    ui_.showProblems(problems);
    if (!read) return;
    setCaption(c, ui_, "TempCaliTitle", [this](const QString& v) { setWindowTitle(v); });
    setCaption(c, ui_, "TempCaliSectionName", [this](const QString& v) { section_->setTitle(v); });
    const char* const keys[3] = {"TempCaliStep1Lable", "TempCaliStep2Lable", "TempCaliStep3Lable"};
    for (int i = 0; i < 3; ++i)
        setCaption(c, ui_, keys[i], [this, i](const QString& v) { pointCaption_[i]->setText(v); });
    setCaption(c, ui_, "TempCaliNote", [this](const QString& v) { note_->setText(v); });
}

void TempCalibrationDialog::showValues() {
    const auto& d = s_.logger.calibrationPoints;
    // Field i shows point i + 1: points_[0] shows calibrationPoints[1], and points_[2] shows [3].
    for (int i = 0; i < 3; ++i) points_[i]->setValue(d[static_cast<std::size_t>(i) + 1]);
}

bool TempCalibrationDialog::write() {
    // Commits text that was typed but not yet confirmed in each spin box, so value() returns what
    // is on screen.
    for (QSpinBox* f : points_) f->interpretText();
    return setup::acceptTempCali(setupContext(s_), points_[0]->value(), points_[1]->value(),
                                 points_[2]->value()) == setup::FormResult::Accepted;
}

void TempCalibrationDialog::compare() {
    setup::checkTemperatureCalibration(setupContext(s_), points_[0]->value(), points_[1]->value(),
                                       points_[2]->value());
}

// --- Humidity --------------------------------------------------------------------------------

RhCalibrationDialog::RhCalibrationDialog(Session& session, QtUi& ui, QWidget* parent)
    : CalibrationDialog(session, ui, parent) {
    setObjectName("rhCalibration");
    setWindowTitle("Humidity calibration");
    section_ = new QGroupBox("Humidity calibration");
    auto* form = new QFormLayout(section_);
    z_ = new QLineEdit;
    z_->setObjectName("z");
    // The maximum lengths bound how many characters each field accepts.
    z_->setMaxLength(static_cast<int>(setup::kRhCaliZMax));
    sValue_ = new QLineEdit;
    sValue_->setObjectName("s");
    sValue_->setMaxLength(static_cast<int>(setup::kRhCaliSMax));
    // Z and S are the logger's own names for the two values.
    auto* zCaption = new QLabel("Z");
    auto* sCaption = new QLabel("S");
    zCaption->setBuddy(z_);
    sCaption->setBuddy(sValue_);
    form->addRow(zCaption, z_);
    form->addRow(sCaption, sValue_);
    auto* root = new QVBoxLayout(this);
    root->addWidget(section_);
    root->addLayout(buttonRow());
}

void RhCalibrationDialog::caption() {
    captionButtons();
    config::Captions c;
    config::ReadProblems problems;
    const bool read = config::localRhCaliWindow(s_.texts, c, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    if (!read) return;
    setCaption(c, ui_, "RhCaliTitle", [this](const QString& v) { setWindowTitle(v); });
    setCaption(c, ui_, "RhCaliSectionName", [this](const QString& v) { section_->setTitle(v); });
}

void RhCalibrationDialog::showValues() {
    // The session's humidity values are converted for display through ui_.text.
    z_->setText(ui_.text(s_.logger.humidityZero));
    sValue_->setText(ui_.text(s_.logger.humiditySlope));
}

bool RhCalibrationDialog::write() {
    // The field texts are passed on as std::string, with their lengths already bounded by
    // kRhCaliZMax and kRhCaliSMax.
    return setup::acceptRhCali(setupContext(s_), z_->text().toStdString(),
                               sValue_->text().toStdString()) == setup::FormResult::Accepted;
}

// Compares against whatever the fields hold when the logger's answer arrives.
void RhCalibrationDialog::compare() {
    setup::checkHumidityCalibration(setupContext(s_), z_->text().toStdString(),
                                    sValue_->text().toStdString());
}

} // namespace yavlo::app
