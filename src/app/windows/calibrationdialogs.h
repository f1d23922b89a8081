#pragma once
// The two calibration windows. Each is captioned when the calibration button is pressed and
// shown only when the logger has answered the read with its current values; Set writes what is
// entered and has it read back at once, and the status line then says whether the logger holds
// exactly that. Recall reads again; Exit and the close box hide the window (a request already
// made still goes out).

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

// Shared by both: the Set / Recall / Exit row and the wait for the read-back.
class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    CalibrationDialog(Session& session, QtUi& ui, QWidget* parent);

    // Captions from the language file (the window's own section and the command words).
    virtual void caption() = 0;
    // The read answer: the logger's values into the fields, then the window is shown.
    void fill();
    // The read-back after Set: compared with the fields (only when a Set is waiting for it).
    void check();

    void setClicked();
    void recallClicked();
    void exitClicked();

    QPushButton* setButton() const { return set_; }
    QPushButton* recallButton() const { return recall_; }
    QPushButton* exitButton() const { return exit_; }
    bool awaitingReadBack() const { return awaitingReadBack_; }

protected:
    // The logger's values into the fields.
    virtual void showValues() = 0;
    // Set: true when the write was requested.
    virtual bool write() = 0;
    // The logger's read-back against the fields; the status line says whether they agree.
    virtual void compare() = 0;
    void captionButtons();
    QLayout* buttonRow();
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    Session& s_;
    QtUi& ui_;
    QPushButton* set_ = nullptr;
    QPushButton* recall_ = nullptr;
    QPushButton* exit_ = nullptr;
    bool awaitingReadBack_ = false;
};

// Three temperature points of the two-temperature models.
class TempCalibrationDialog final : public CalibrationDialog {
    Q_OBJECT
public:
    TempCalibrationDialog(Session& session, QtUi& ui, QWidget* parent);
    void caption() override;
    QSpinBox* pointField(int i) const { return points_[i < 0 ? 0 : (i > 2 ? 2 : i)]; }

protected:
    void showValues() override;
    bool write() override;
    void compare() override;

private:
    QGroupBox* section_ = nullptr;
    QLabel* pointCaption_[3] = {nullptr, nullptr, nullptr};
    QSpinBox* points_[3] = {nullptr, nullptr, nullptr};
    QLabel* note_ = nullptr;
};

// The zero (Z) and slope (S) texts of the temperature-humidity model.
class RhCalibrationDialog final : public CalibrationDialog {
    Q_OBJECT
public:
    RhCalibrationDialog(Session& session, QtUi& ui, QWidget* parent);
    void caption() override;
    QLineEdit* zField() const { return z_; }
    QLineEdit* sField() const { return sValue_; }

protected:
    void showValues() override;
    bool write() override;
    void compare() override;

private:
    QGroupBox* section_ = nullptr;
    QLineEdit* z_ = nullptr;
    QLineEdit* sValue_ = nullptr;
};

} // namespace yavlo::app
