#pragma once
// The group-files window: eight file slots A..H, each with its file button, colour and readout,
// the comparison chart with one cursor, the start and span of the window of sample numbers, the
// alignment (by sample number, or by time on a common UTC axis), and a status line. Loading a file
// here changes nothing of the main window's record. Closing the window only hides it; the slots
// keep their files for the whole run.

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/analysis/groupfiles.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ComparisonChart;
class FileDialogs;
class QtUi;

class GroupFilesWindow : public QWidget {
    Q_OBJECT
public:
    // `dialogs` gives the file dialogs in force when one is needed.
    GroupFilesWindow(Session& session, QtUi& ui, std::function<FileDialogs*()> dialogs,
                     QWidget* parent = nullptr);
    ~GroupFilesWindow() override;

    // Captions the window from the language file and shows it.
    void open();

    // Commands.
    void chooseFile(int slot);
    // Loads a file into the slot without the dialog; false when it could not be opened.
    bool loadFile(int slot, const QString& path);
    void emptySlot(int slot);
    void chooseColour(int slot);
    void setSlotColour(int slot, QColor colour);
    // Redraws every slot (`all`) or the current one, then the readouts.
    void redraw(bool all);
    // Moves the cursor to a point of the window and updates the readouts, as a drag does.
    void moveCursorTo(int point);
    // Lays the files side by side by sample number or by time, and redraws them all.
    void setAlignment(analysis::GroupAlignment alignment);
    void exportChart();

    // For tests and the application.
    const analysis::GroupComparison& comparison() const { return *group_; }
    ComparisonChart* chart() const { return chart_; }
    QPushButton* fileButton(int slot) const { return fileButtons_[static_cast<std::size_t>(slot)]; }
    QPushButton* colourButton(int slot) const {
        return colourButtons_[static_cast<std::size_t>(slot)];
    }
    QString readoutText(int slot) const;
    QString statusText() const;
    QSpinBox* startField() const { return startField_; }
    QSpinBox* spanField() const { return spanField_; }
    QComboBox* alignmentBox() const { return alignBox_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void applyCaptions();
    void applyRightAxis();
    void applyXAxis();
    void updateReadouts();
    void showColour(int slot);
    void setStatus(const std::string& bytes);
    QString defaultCaption(int slot) const;

    Session& s_;
    QtUi& ui_;
    std::function<FileDialogs*()> dialogs_;
    std::unique_ptr<analysis::GroupComparison> group_;

    ComparisonChart* chart_ = nullptr;
    std::array<QPushButton*, analysis::kGroupSlotCount> fileButtons_{};
    std::array<QPushButton*, analysis::kGroupSlotCount> colourButtons_{};
    std::array<QLabel*, analysis::kGroupSlotCount> readouts_{};
    QGroupBox* displayGroup_ = nullptr;
    QLabel* startCaption_ = nullptr;
    QLabel* spanCaption_ = nullptr;
    QSpinBox* startField_ = nullptr;
    QSpinBox* spanField_ = nullptr;
    QLabel* alignCaption_ = nullptr;
    QComboBox* alignBox_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* status_ = nullptr;
    QString emptySlotWord_ = QStringLiteral("Empty this slot");
    QString colourWord_ = QStringLiteral("Colour");
    QString leftAxisName_, xAxisName_;
    QString timeAxisName_ = QStringLiteral("Time (UTC)");
};

} // namespace yavlo::app
