#pragma once
// The main window: title, identifier and schedule, the nine commands, Start and End, the chart
// with its display controls and cursor readouts, date and time, and the status line. It holds no
// logic of its own: it reads its controls, calls the core and shows what the core reports.

#include <QColor>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/chart/chartpanel.h"
#include "app/windows/loggersettingsdialog.h"
#include "app/windows/portsettingsdialog.h"
#include "core/analysis/alarms.h"
#include "core/timezone/display.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ArchiveTexts;
class ArchiveWindow;
class AuditTrailWindow;
class ChartWidget;
class FileDialogs;
class RecordKeeper;
class GroupFilesWindow;
class Printing;
class QtUi;
class StatisticsWindow;
class TableWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session& session, QtUi& ui, FileDialogs* dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setFileDialogs(FileDialogs* dialogs) { dialogs_ = dialogs; }
    // Names the device the port map detects for a port number (for the port-settings window);
    // called with 0 it looks for the devices anew.
    void setDetectedDevices(std::function<QString(int)> f) { detectedDevices_ = std::move(f); }

    // Captions from the language file's MainWindow section, read at start-up.
    void applyCaptions();
    // The folder of the running program (the help beside it).
    void setProgramDir(const QString& dir) { programDir_ = dir; }
    // Window size and position, and the recent files, are kept in this file.
    void setWindowSettingsPath(const QString& path);
    void restoreWindowState();
    void saveWindowState();
    // The chart of the record with its controls and readouts.
    ChartPanel& chartPanel() { return *chartPanel_; }

    // What the core asks of the window (through QtUi's signals).
    void setStatus(const std::string& text, bool warning);
    void showId(const QString& text);
    void showSchedule(const QString& text);
    void showDateTime(const QString& date, const QString& time);
    void setLoggerLocked(bool locked, bool keepLoggerButtonDimmed);
    void recordChanged(RecordChange change);
    // View > Time shown: the chart, the readouts and the table show the record's times so.
    void chooseTimeView(timezone::TimeView view);
    QMenu* timeViewMenu() const { return timeViewMenu_; }
    void downloadProgress(int received, int expected);
    void downloadFinished(bool complete);
    void showScanPort(int port, bool scanning);

    // Commands.
    void openDataFile();
    // Opens a named file without the dialog (command line, drop, recent files).
    bool openDataFile(const QString& path);
    // The file named on the command line, opened the same way, except that what the first paint
    // does not need (filing it in the archive, writing the recent-files list) runs on threads of
    // its own while the window paints.
    bool openStartupFile(const QString& path);
    // True when the record was saved (not when cancelled or refused).
    bool saveDataFile();
    void startDownload();
    void endDownload();
    void clearData();
    // Asks the logger who it is again (the get-identifier control).
    void identifyAgain();
    void showPortSettings();
    // Opens the logger-setting window (made on first use, then kept).
    void showLoggerSettings();
    void showHelp();
    void showVersion();
    void softwareReset();
    void exitProgram();
    void exportChart();
    // The data-table and statistics windows (made when first opened, kept until the end).
    void showTable();
    void showStatistics();
    // Puts a chart cursor (0 or 1) on a record index, bringing the chart window to it first
    // when it lies outside.
    void moveCursorToSample(int cursor, int index) {
        chartPanel_->moveCursorToSample(cursor, index);
    }
    // Start, Stop and Get ID follow the download (Start and Get ID wait while one runs).
    void refreshCommandStates();
    // The logger was identified (true) or the line to it was lost (false).
    void setLoggerConnected(bool connected);
    QLabel* unsavedIndicator() const { return unsavedMark_; }
    bool showsLoggerDisconnected() const { return loggerDisconnected_; }
    // Output: the group-files window, the chart window's printout, the record as CSV and the
    // summary report as PDF.
    void showGroupFiles();
    void printChartWindow();
    void exportData();
    void exportReport();

    // For tests and the application.
    ChartWidget* chart() const { return chartPanel_->chart(); }
    QString statusText();
    QColor statusColour();
    QString idText() const;
    QString scheduleText() const;      // the whole text
    QString scheduleShownText() const; // as shown, elided to the field's width
    QString dateText() const;
    QString timeText() const;
    QString windowStartText() const { return chartPanel_->windowStartText(); }
    QString windowEndText() const { return chartPanel_->windowEndText(); }
    QString cursorText(int cursor) const { return chartPanel_->cursorText(cursor); }
    QPushButton* commandButton(int n) const; // Menu1..Menu9
    QPushButton* startButton() const { return startButton_; }
    QPushButton* endButton() const { return endButton_; }
    QPushButton* exitButton() const { return exitButton_; }
    QPushButton* getIdButton() const { return getIdButton_; }
    QSpinBox* startField() const { return chartPanel_->startField(); }
    QComboBox* spanRing() const { return chartPanel_->spanRing(); }
    QLabel* titleLabel() const { return titleLabel_; }
    QLineEdit* dateField() const { return dateField_; }
    QLineEdit* timeField() const { return timeField_; }
    QMenu* scaleMenu() const { return chartPanel_->scaleMenu(); }
    QProgressBar* progressBar() const { return progress_; }
    QAction* startAction() const { return startAction_; }
    QAction* endAction() const { return endAction_; }
    QWidget* helpWindow() const { return helpWindow_; }
    PortSettingsDialog* portSettingsDialog() const { return portDialog_; }
    TableWindow* tableWindow() const { return tableWindow_; }
    StatisticsWindow* statisticsWindow() const { return statisticsWindow_; }
    // Null until the logger-setting window was first opened.
    LoggerSettingsDialog* loggerSettingsDialog() const { return loggerDialog_; }
    QStringList recentFiles() const { return recent_; }
    // Writes the status line now instead of at the next repaint slot.
    void flushStatus();
    Printing& printing() { return *printing_; }
    // Null until the window was first opened.
    GroupFilesWindow* groupFilesWindow() const { return groupWindow_; }
    QAction* printAction() const { return printAction_; }
    QAction* exportDataAction() const { return exportDataAction_; }
    QAction* exportReportAction() const { return exportReportAction_; }
    QAction* reportListingAction() const { return reportListingAction_; }
    QAction* reportPdfAAction() const { return reportPdfAAction_; }

    // The records archive, its audit trail, signatures and the sync (mainwindowrecords.cpp).
    // The archive and audit-trail windows are made when first opened, then kept.
    void showArchive();
    void showAuditTrail();
    void showSync();
    void showSigningKey();
    void showSign();
    // Checks the signatures of a data file just opened or signed and shows what they say.
    void showSignatures(const QString& path);
    // The alarm check a record is filed with: the data table's settings in force after its
    // Process, else the default limits of the local settings.
    analysis::AlarmSettings filingAlarms() const;
    // Writes the PDF report (the certificate) of the record in `session`.
    bool writeSummaryReport(const Session& session, const QString& path, QString& error);
    ArchiveWindow* archiveWindow() const { return archiveWindow_; }
    AuditTrailWindow* auditTrailWindow() const { return auditWindow_; }
    RecordKeeper& recordKeeper() { return *recordKeeper_; }
    const ArchiveTexts& archiveTexts() const { return *archiveTexts_; }
    QLabel* signatureLine() const { return signatureLabel_; }
    QLabel* lastSyncLine() const { return lastSyncLabel_; }
    QAction* fileAutomaticallyAction() const { return fileAutomaticallyAction_; }
    QAction* archiveAction() const { return archiveAction_; }
    QAction* syncAction() const { return syncAction_; }
    QAction* signAction() const { return signAction_; }
    QAction* signingKeyAction() const { return signingKeyAction_; }

signals:
    // The close box, Exit or the settings reset ended the run.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window is built area by area, top to bottom.
    void buildWidgets();
    QLayout* buildHeader();
    QLayout* buildIdentityRow();
    QLayout* buildCommandColumn();
    void buildStatusBar();
    // The window seam's signals this window follows.
    void connectUi();
    // The command buttons in the order of their captions Menu1 .. Menu9.
    std::array<QPushButton*, 9> captionedButtons() const;
    void buildMenus();
    void buildTimeViewMenu();
    // Yavlo.ini at the end of the run: deleted, or the port-settings window's values saved
    // while it is open.
    void settlePortIni(bool remove);
    void finishRun();
    // Before any way out: false when the user stays (Cancel, or the save did not happen).
    bool settleUnsavedRecord();
    // The title names the record's file or logger and marks unsaved data.
    void refreshTitle();
    void showScheduleElided();
    // The default data folder, created with its parents.
    QString dataFolder() const;
    // Alt+letter for the menus and their entries, from whatever words the language file gives.
    void assignAccessKeys();
    // Tooltips of the command buttons; a disabled one also says why.
    void setCommandTip(QAbstractButton* button, QAction* action, const char* tipKey,
                       const QString& tip, const char* whyKey = nullptr, const QString& why = {});
    void updateCommandTip(QAbstractButton* button);
    void applyCommandTips();
    enum class Moment { Now, InBackground };
    bool openDataFile(const QString& path, Moment filing);
    void addRecentFile(const QString& path, Moment save = Moment::Now);
    // Waits for the window settings being written in the background.
    void waitForStateSave();
    void rebuildRecentMenu();
    QString caption(const char* key, const QString& fallback) const;
    // The archive's part of the window: its menu entries, the signature and last-sync lines in
    // the status bar, the filing of downloads and opened files (mainwindowrecords.cpp).
    void buildRecordKeeping();
    void applyRecordCaptions();
    void showLastSync(const QDateTime& utc);

    Session& s_;
    QtUi& ui_;
    FileDialogs* dialogs_;
    std::function<QString(int)> detectedDevices_;
    QString windowSettingsPath_;
    std::future<void> stateSave_; // the window settings being written in the background
    QStringList recent_;
    bool finished_ = false;

    QLabel* titleLabel_ = nullptr;
    QPushButton* getIdButton_ = nullptr;
    QLineEdit* idField_ = nullptr;
    QLineEdit* scheduleLine_ = nullptr;
    QLabel* dateCaption_ = nullptr;
    QLabel* timeCaption_ = nullptr;
    QLineEdit* dateField_ = nullptr;
    QLineEdit* timeField_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* portButton_ = nullptr;
    QPushButton* loggerButton_ = nullptr;
    QPushButton* tableButton_ = nullptr;
    QPushButton* statisticsButton_ = nullptr;
    QPushButton* groupButton_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QGroupBox* downloadGroup_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* endButton_ = nullptr;
    std::unique_ptr<ChartPanel> chartPanel_;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;

    QMenu* fileMenu_ = nullptr;
    QMenu* linkMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* startAction_ = nullptr;
    QAction* endAction_ = nullptr;
    QAction* portAction_ = nullptr;
    QAction* loggerAction_ = nullptr;
    QAction* tableAction_ = nullptr;
    QAction* statisticsAction_ = nullptr;
    QAction* groupAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* versionAction_ = nullptr;

    // The status line is written at most once per repaint slot: a download or a file load
    // reports every sample, and the texts are kept without allocating per sample.
    std::string statusBytes_;
    bool statusWarning_ = false;
    bool statusDirty_ = false;
    int progressReceived_ = 0, progressExpected_ = 0;
    bool progressDirty_ = false;
    QTimer statusTimer_;
    QColor statusColour_;

    QPointer<PortSettingsDialog> portDialog_;
    bool portDialogForScan_ = false;
    TableWindow* tableWindow_ = nullptr; // children of this window
    StatisticsWindow* statisticsWindow_ = nullptr;
    QPointer<LoggerSettingsDialog> loggerDialog_;
    bool loggerLocked_ = true; // the logger's settings are locked
    bool keepLoggerButtonDimmed_ = false;
    // The line to the logger was lost: what the window shows of it is no longer the logger's,
    // and nothing is asked of it until it is identified again.
    bool loggerDisconnected_ = false;
    QLabel* unsavedMark_ = nullptr; // the status bar's permanent "not saved" indicator

    QString programDir_;
    QString mainTitle_ = "Yavlo";
    QString scheduleFull_;
    struct CommandTip {
        QAbstractButton* button;
        QAction* action; // the menu entry doing the same (its shortcut), or null
        QString tip, why;
    };
    std::vector<CommandTip> commandTips_;
    QPointer<QWidget> helpWindow_;

    std::unique_ptr<Printing> printing_;
    GroupFilesWindow* groupWindow_ = nullptr; // a child of this window, made when first opened
    QAction* exportDataAction_ = nullptr;
    QAction* exportReportAction_ = nullptr;
    QAction* reportListingAction_ = nullptr;
    QAction* reportPdfAAction_ = nullptr;
    // View > Time shown: logger clock, local time, UTC (in TimeView's order).
    QMenu* timeViewMenu_ = nullptr;
    std::array<QAction*, 3> timeViewActions_{};

    std::unique_ptr<ArchiveTexts> archiveTexts_;
    RecordKeeper* recordKeeper_ = nullptr;   // a child of this window
    ArchiveWindow* archiveWindow_ = nullptr; // children of this window, made when first opened
    AuditTrailWindow* auditWindow_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QAction* archiveAction_ = nullptr;
    QAction* auditAction_ = nullptr;
    QAction* syncAction_ = nullptr;
    QAction* signAction_ = nullptr;
    QAction* signingKeyAction_ = nullptr;
    QAction* fileAutomaticallyAction_ = nullptr;
    QLabel* signatureLabel_ = nullptr;
    QLabel* lastSyncLabel_ = nullptr;
};

} // namespace yavlo::app
