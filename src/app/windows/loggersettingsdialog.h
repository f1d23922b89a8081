#pragma once
// The logger-setting window: the recording and alarm sections with their OK, Cancel and Exit;
// the logger clock (following the PC clock until the user types), the identifier with the sleep
// mode, and the button that reads the calibration. It is made once, on first opening, and then
// only shown and hidden, so its fields keep their values between openings. Every OK reads the
// controls into a plain form and hands it to the core; the link sends what the core requests.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/windows/calibrationdialogs.h"
#include "core/config/localisation.h"
#include "core/setup/loggerform.h"
#include "core/setup/recordingspan.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

class LoggerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `locked`: the logger's settings are locked now (the OK buttons start dimmed).
    LoggerSettingsDialog(Session& session, QtUi& ui, bool locked, QWidget* parent = nullptr);
    ~LoggerSettingsDialog() override;

    // Opening: captions, the model's lists with its preset, the PC clock and the logger's
    // identifier; shown with the clock following the PC clock.
    void openWindow();
    // Another model was identified: its lists, defaults and preset.
    void modelChanged();
    // A tick while the clock follows the PC clock.
    void showClock(const QString& date, const QString& time);
    // The logger's settings were locked or unlocked.
    void setLocked(bool locked);
    // The logger answered a calibration read (`fill`) or the read-back after a write.
    void calibrationAnswer(bool fill);

    // Commands.
    void okClicked();
    void cancelClicked();
    void clockOkClicked();
    void clockCancelClicked();
    void idOkClicked();
    void sleepOkClicked();
    void idCancelClicked();
    void calibrationClicked();

    // The recording section as shown.
    setup::RecordingFields fields() const;
    const setup::LoggerFormLists& lists() const { return lists_; }

    QComboBox* samplePointsList() const { return samplePoints_; }
    QSpinBox* hoursField() const { return hours_; }
    QSpinBox* minutesField() const { return minutes_; }
    QSpinBox* secondsField() const { return seconds_; }
    QComboBox* startModeList() const { return startMode_; }
    QLineEdit* startDateField() const { return startDate_; }
    QLineEdit* startTimeField() const { return startTime_; }
    QComboBox* unitList() const { return unit_; }
    QLabel* spanLine() const { return spanLine_; }
    QLabel* loggerHoldsLine() const { return loggerHolds_; }
    QLabel* startModeHintLine() const { return startModeHint_; }
    QLabel* identifierNote() const { return identifierNote_; }
    QLabel* intervalSourceMark() const { return intervalSource_; }
    QLabel* unitSourceMark() const { return unitSource_; }
    QPushButton* lastUsedButton() const { return lastUsed_; }
    QComboBox* alarmChannelList() const { return alarmChannel_; }
    QDoubleSpinBox* highField() const { return high_; }
    QDoubleSpinBox* lowField() const { return low_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exitButton() const { return exit_; }
    QLineEdit* clockDateField() const { return clockDate_; }
    QLineEdit* clockTimeField() const { return clockTime_; }
    QPushButton* clockOkButton() const { return clockOk_; }
    QPushButton* clockCancelButton() const { return clockCancel_; }
    QLineEdit* identifierField() const { return identifier_; }
    QPushButton* idOkButton() const { return idOk_; }
    QPushButton* idCancelButton() const { return idCancel_; }
    QRadioButton* sleepSwitch(int position) const { return sleep_[position == 0 ? 0 : 1]; }
    QPushButton* sleepOkButton() const { return sleepOk_; }
    QPushButton* calibrationButton() const { return calibrate_; }
    TempCalibrationDialog* tempCalibration() const { return tempCali_; }
    RhCalibrationDialog* rhCalibration() const { return rhCali_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape is Cancel
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    QGroupBox* buildRecording();
    QGroupBox* buildAlarm();
    QGroupBox* buildClock();
    QGroupBox* buildIdentifier();
    QGroupBox* buildSleep();
    QGroupBox* buildCalibration();
    void applyCaptions();
    QString caption(const char* key) const;
    // Lists and defaults for the current model, then its preset, then (`fromLogger`) what the
    // logger reported.
    void rebuild(bool fromLogger = true);
    // Hides a field's "from the logger" mark once the user changes it.
    void fieldEdited(QLabel* mark);
    void showLimits(const setup::LimitFields& limits);
    void setLimitRange(const setup::AlarmRange& range);
    void startModeChanged();
    void unitChanged();
    void alarmChannelChanged();
    void updateStartFields();
    void updateSpanLine();
    void updateLockedButtons();
    // Clear the live clock and hide (Cancel, Exit, the close box).
    void leave();
    char selectedUnit() const;
    std::string bytes(const QString& text) const;

    Session& s_;
    QtUi& ui_;
    bool locked_;
    setup::LoggerFormLists lists_;
    config::Captions captions_;
    setup::SpanWords spanWords_;
    QTimer spanTimer_;

    QGroupBox* recordingGroup_ = nullptr;
    QLabel* samplePointsCaption_ = nullptr;
    QComboBox* samplePoints_ = nullptr;
    QLabel* rateCaption_ = nullptr;
    QSpinBox* hours_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QSpinBox* seconds_ = nullptr;
    QLabel* startModeCaption_ = nullptr;
    QComboBox* startMode_ = nullptr;
    QLabel* startDateCaption_ = nullptr;
    QLineEdit* startDate_ = nullptr;
    QLabel* startTimeCaption_ = nullptr;
    QLineEdit* startTime_ = nullptr;
    QLabel* unitCaption_ = nullptr;
    QComboBox* unit_ = nullptr;
    QLabel* spanLine_ = nullptr;
    QLabel* loggerHolds_ = nullptr;
    QLabel* startModeHint_ = nullptr;
    QLabel* identifierNote_ = nullptr;
    QLabel* intervalSource_ = nullptr;
    QLabel* unitSource_ = nullptr;
    QPushButton* lastUsed_ = nullptr;
    bool rebuilding_ = false;
    QGroupBox* alarmGroup_ = nullptr;
    QLabel* alarmChannelCaption_ = nullptr;
    QComboBox* alarmChannel_ = nullptr;
    QLabel* highCaption_ = nullptr;
    QDoubleSpinBox* high_ = nullptr;
    QLabel* lowCaption_ = nullptr;
    QDoubleSpinBox* low_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* exit_ = nullptr;

    QGroupBox* clockGroup_ = nullptr;
    QLabel* clockDateCaption_ = nullptr;
    QLineEdit* clockDate_ = nullptr;
    QLabel* clockTimeCaption_ = nullptr;
    QLineEdit* clockTime_ = nullptr;
    QPushButton* clockOk_ = nullptr;
    QPushButton* clockCancel_ = nullptr;

    QGroupBox* idGroup_ = nullptr;
    QLabel* identifierCaption_ = nullptr;
    QLineEdit* identifier_ = nullptr;
    QPushButton* idOk_ = nullptr;
    QPushButton* idCancel_ = nullptr;

    QGroupBox* sleepGroup_ = nullptr;
    QButtonGroup* sleepGroupButtons_ = nullptr;
    QRadioButton* sleep_[2] = {nullptr, nullptr};
    QPushButton* sleepOk_ = nullptr;

    QGroupBox* calibrationGroup_ = nullptr;
    QLabel* calibrationTitle_ = nullptr;
    QPushButton* calibrate_ = nullptr;

    QPointer<TempCalibrationDialog> tempCali_;
    QPointer<RhCalibrationDialog> rhCali_;
};

} // namespace yavlo::app
