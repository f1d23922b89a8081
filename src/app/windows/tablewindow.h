#pragma once
// The data-table window: a page of 1000 samples that follows cursor 1 of the chart, and the
// alarm check of one channel (limits, condition, colour; Process colours the alarm cells of the
// page and counts the alarm samples and events of the whole record). A click on a row moves
// cursor 1 to that sample; Ctrl+C copies the selected rows as tab-separated text.

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "app/windows/windowparts.h"
#include "core/analysis/alarms.h"
#include "core/analysis/tablepage.h"
#include "core/seams.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QVBoxLayout;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;
class TableModel;

class TableWindow : public QWidget {
    Q_OBJECT
public:
    TableWindow(Session& session, QtUi& ui, QWidget* parent = nullptr);

    // The data-table command: captions from the language file, the window prepared for the
    // record's model (columns, channel list, alarm switches on, colours reset), shown and filled.
    void open();
    // True from open() until the window is closed; only then does the page follow the record.
    bool isOpen() const { return open_; }
    // Refills the page for cursor 1 (nothing while the window is closed).
    void updateTable();
    // The record on screen was replaced or changed: an open window shows it; a replaced one
    // drops the alarms found in the record before.
    void followRecord(RecordChange change);
    // The time view changed: dates and times are shown anew.
    void showTimes();
    // The Process button: takes over the alarm settings, colours the page and counts the record.
    void process();
    // Copies the selected rows (or the current one) to the clipboard.
    void copySelection();
    void setAlarmColour(const QColor& colour);

    // Window size and position are kept in this settings file.
    void setSettingsPath(const QString& path) { settingsPath_ = path; }
    void saveGeometryState();

    // The settings in force and the last count.
    const analysis::AlarmSettings& alarmSettings() const { return settings_; }
    const analysis::AlarmSummary& alarmSummary() const { return summary_; }

    TableModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QComboBox* channelList() const { return channelRing_; }
    QComboBox* conditionSwitch() const { return conditionSwitch_; }
    QDoubleSpinBox* highField() const { return highField_; }
    QDoubleSpinBox* lowField() const { return lowField_; }
    QCheckBox* highSwitch() const { return highEnable_; }
    QCheckBox* lowSwitch() const { return lowEnable_; }
    QCheckBox* errorSwitch() const { return errorEnable_; }
    QPushButton* colourButton() const { return colourButton_; }
    QPushButton* processButton() const { return processButton_; }
    QPushButton* printButton() const { return buttons_.print; }
    QPushButton* exitButton() const { return buttons_.exit; }
    QLineEdit* eventCountField() const { return eventsField_; }
    QLineEdit* sampleCountField() const { return samplesField_; }
    QLineEdit* firstAlarmField() const { return firstField_; }
    QLineEdit* longestRunField() const { return longestField_; }
    QLineEdit* timeInAlarmField() const { return timeField_; }
    QPushButton* pageButton(analysis::PageMove move) const {
        return pageButtons_[static_cast<std::size_t>(move)];
    }
    QLabel* pageSpanLabel() const { return pageSpan_; }
    QLabel* timeViewLabel() const { return timeView_; }
    QDateTimeEdit* goToField() const { return goToField_; }
    QPushButton* goToButton() const { return goToButton_; }
    QCheckBox* alarmRowsSwitch() const { return alarmRowsOnly_; }
    // The page buttons: cursor 1 goes to the first sample of the page (the page follows it).
    void movePage(analysis::PageMove move);
    // Go to: cursor 1 goes to the first sample at or after the date and time in the field, read
    // in the time view shown.
    void goToTime();
    // Alarm rows only: the table lists the samples in alarm of the last processing.
    void showAlarmRowsOnly(bool on);

signals:
    // A row of the record was clicked: cursor 1 should go to this record index.
    void sampleClicked(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWidgets();
    void applyCaptions();
    void preparePanel();
    void adaptToRecord();
    void rebuildChannelList();
    void setColumnWidths();
    void rowClicked(const QModelIndex& index);
    void chooseColour();
    void showSummary();
    void restoreGeometryState();
    void buildPageBar(QVBoxLayout* box);
    void showPageSpan();
    void reservePageSpanRoom(int digits);
    void startLimitsFromRecord();
    void presetGoTo();
    // The rows the table pages through: the record's samples, or the listed alarm samples.
    int pagedRows() const;

    Session& s_;
    QtUi& ui_;
    bool open_ = false;
    bool holdPage_ = false; // a click on a row moves cursor 1 without moving the page
    bool geometryRestored_ = false;
    QString settingsPath_;
    // What the columns were made for.
    int shownDeviceType_ = -1, shownLayout_ = -1;
    char shownUnit_ = 0;
    analysis::AlarmSettings settings_;
    analysis::AlarmSummary summary_;
    QColor colour_;

    TableModel* model_ = nullptr;
    QGroupBox* tableSection_ = nullptr;
    QTableView* view_ = nullptr;
    QAction* copyAction_ = nullptr;
    QGroupBox* alarmSection_ = nullptr;
    QLabel* channelCaption_ = nullptr;
    QComboBox* channelRing_ = nullptr;
    QLabel* conditionCaption_ = nullptr;
    QComboBox* conditionSwitch_ = nullptr;
    QLabel* colourCaption_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QCheckBox* highEnable_ = nullptr;
    QDoubleSpinBox* highField_ = nullptr;
    QCheckBox* lowEnable_ = nullptr;
    QDoubleSpinBox* lowField_ = nullptr;
    QCheckBox* errorEnable_ = nullptr;
    QPushButton* processButton_ = nullptr;
    QGroupBox* countSection_ = nullptr;
    QLabel* eventsCaption_ = nullptr;
    QLineEdit* eventsField_ = nullptr;
    QLabel* samplesCaption_ = nullptr;
    QLineEdit* samplesField_ = nullptr;
    QLabel* firstCaption_ = nullptr;
    QLineEdit* firstField_ = nullptr;
    QLabel* longestCaption_ = nullptr;
    QLineEdit* longestField_ = nullptr;
    QLabel* timeCaption_ = nullptr;
    QLineEdit* timeField_ = nullptr;
    PrintExitButtons buttons_;
    std::array<QPushButton*, 4> pageButtons_{};
    QLabel* pageSpan_ = nullptr;
    QLabel* timeView_ = nullptr;
    QLabel* goToCaption_ = nullptr;
    QDateTimeEdit* goToField_ = nullptr;
    QPushButton* goToButton_ = nullptr;
    QCheckBox* alarmRowsOnly_ = nullptr;
    // The alarm rows view: the samples in alarm and the first one the page shows.
    std::vector<int> alarmRows_;
    int listedFirst_ = 0;
    QString pageSpanFormat_ = QStringLiteral("rows %1\u2013%2 of %3");
    int pageSpanDigits_ = 0; // the page-span label is sized for numbers this long
};

} // namespace yavlo::app
