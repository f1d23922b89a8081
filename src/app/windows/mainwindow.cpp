/*
 * Builds and runs the program's main window: the header, identity row, command column, chart panel
 * and status bar, with a menu bar whose entries call the same slots as the buttons. Session and UI
 * events arrive through the QtUi signals wired in connectUi and update the fields, the command
 * states and the chart. Status text and download progress are buffered and painted at most every
 * kStatusRefreshMs by flushStatus. Captions, tooltips and access keys are applied after the
 * widgets exist and again whenever captions change. Window state goes to an INI file either at
 * once or on a background thread, and it is always written before the window quits.
 */
#include "app/windows/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/archivetexts.h"
#include "app/chart/chartwidget.h"
#include "app/exportdialog.h"
#include "app/filedialogs.h"
#include "app/print/printing.h"
#include "app/print/summaryreport.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/groupfileswindow.h"
#include "app/windows/helpwindow.h"
#include "app/windows/loggersettingsdialog.h"
#include "app/windows/portsettingsdialog.h"
#include "app/windows/statisticswindow.h"
#include "app/windows/tablewindow.h"
#include "app/windows/windowparts.h"
#include "archive/archive.h"
#include "core/analysis/csv.h"
#include "core/config/localisation.h"
#include "core/contexts.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/scheduler.h"
#include "core/linkstate.h"
#include "core/opensave.h"
#include "core/record/chartview.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/timezone/pczone.h"

namespace yavlo::app {

namespace {

// File-dialog filter shared by Open and Save of data files.
constexpr const char* kDataFilter = "ASCII files(*.txt)";
// Longest length of the recent-files list; older entries are dropped from the end.
constexpr int kRecentMax = 8;
// The status line is rewritten at most this often while samples stream in.
constexpr int kStatusRefreshMs = 30;

// Status-line colour for ordinary messages; kWarnColour is used for warnings and for the unsaved
// mark.
const QColor kUserColour(0x00, 0x00, 0xFF);
const QColor kWarnColour(0xFF, 0x00, 0x00);
// Makes a display-only line edit that takes no focus and has no context menu. When chars > 0 its
// minimum width fits that many zeros plus 16 px of margin, so chars 10 gives the width of
// "0000000000" + 16; with 0 the layout alone decides the width.
QLineEdit* readOnlyField(const QString& name, int chars) {
    auto* f = new QLineEdit;
    f->setObjectName(name);
    f->setReadOnly(true);
    f->setFocusPolicy(Qt::NoFocus);
    f->setContextMenuPolicy(Qt::NoContextMenu);
    if (chars > 0) {
        const QFontMetrics fm(f->font());
        f->setMinimumWidth(fm.horizontalAdvance(QString(chars, '0')) + 16);
    }
    return f;
}

// A command-column button whose autoDefault is off, so pressing Enter in the window does not click
// it.
QPushButton* makeCommandButton(const char* objectName, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The chart panel and printing helper are created before buildWidgets, because the layout embeds
// the panel's widgets. Tips and access keys are applied after the menus are built, because both
// work on the actions. The printing helper gets the dialogs through a lambda, so it always reads
// the current dialogs_ pointer.
MainWindow::MainWindow(Session& session, QtUi& ui, FileDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent), s_(session), ui_(ui), dialogs_(dialogs) {
    setObjectName("mainWindow");
    setWindowTitle("Yavlo");
    setAcceptDrops(true);
    // The printing helper needs the session and UI before any print command can be reached.
    printing_ = std::make_unique<Printing>(s_, ui_);
    printing_->setFileDialogs([this] { return dialogs_; });
    chartPanel_ = std::make_unique<ChartPanel>(s_, ui_);
    buildWidgets();
    connectUi();
    buildMenus();
    buildRecordKeeping();
    applyCommandTips();
    assignAccessKeys();
    // Sets the first enabled states of Start, End and Get ID from the link state.
    refreshCommandStates();
    // The status count of a long printout shows while the job is built.
    printing_->setProgress([this] {
        // Flushes the pending status and repaints it at once, because the event loop is not
        // running while a print job is being built.
        flushStatus();
        statusLabel_->repaint();
    });
    // Single shot: setStatus and downloadProgress restart the timer only when it is idle, so a
    // burst of updates produces one paint per interval.
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(kStatusRefreshMs);
    connect(&statusTimer_, &QTimer::timeout, this, &MainWindow::flushStatus);
    // Reserved up front so that a stream of status messages rarely reallocates the buffer.
    statusBytes_.reserve(256);
}

// The chart panel goes first, then the event filters are removed, so that focus or resize events
// raised while children are deleted never reach eventFilter.
MainWindow::~MainWindow() {
    // Children going away must not call back into a half-destroyed window (focus changes).
    chartPanel_.reset();
    for (QObject* o :
         std::initializer_list<QObject*>{titleLabel_, dateField_, timeField_, scheduleLine_})
        o->removeEventFilter(this);
    // Every button registered in setCommandTip got this window as an event filter, and each one is
    // removed here.
    for (const CommandTip& t : commandTips_) t.button->removeEventFilter(this);
    delete helpWindow_;
    statusTimer_.stop();
    delete portDialog_;
    // Blocks until any background window-state write has finished, since that write still runs
    // while members are being torn down.
    waitForStateSave();
}

// Layout from top to bottom: header, identity row, then the command column beside the chart (which
// takes the stretch), then the display controls and cursor readouts, then the status bar.
void MainWindow::buildWidgets() {
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(10, 8, 10, 4);
    root->setSpacing(8);
    root->addLayout(buildHeader());
    root->addLayout(buildIdentityRow());
    auto* middle = new QHBoxLayout;
    middle->addLayout(buildCommandColumn());
    middle->addWidget(chartPanel_->chart(), 1);
    // Stretch factor 1: extra height goes to the chart row rather than to the header or bottom
    // rows.
    root->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chartPanel_->displayControls());
    bottom->addWidget(chartPanel_->cursorReadouts(), 1);
    root->addLayout(bottom);
    setCentralWidget(central);
    buildStatusBar();
}

// Routes every QtUi notification to a slot of this window. Popups are parented here so they centre
// on the main window.
void MainWindow::connectUi() {
    ui_.setPopupParent(this);
    connect(&ui_, &QtUi::statusChanged, this, &MainWindow::setStatus);
    connect(&ui_, &QtUi::idShown, this, &MainWindow::showId);
    connect(&ui_, &QtUi::scheduleShown, this, &MainWindow::showSchedule);
    connect(&ui_, &QtUi::dateTimeShown, this, &MainWindow::showDateTime);
    connect(&ui_, &QtUi::loggerLockChanged, this, &MainWindow::setLoggerLocked);
    connect(&ui_, &QtUi::recordUpdated, this, &MainWindow::recordChanged);
    connect(&ui_, &QtUi::downloadProgressed, this, &MainWindow::downloadProgress);
    connect(&ui_, &QtUi::downloadEnded, this, &MainWindow::downloadFinished);
    connect(&ui_, &QtUi::loggerConnectionChanged, this, &MainWindow::setLoggerConnected);
    connect(&ui_, &QtUi::scanPortShown, this, &MainWindow::showScanPort);
}

// The header widgets get this window as an event filter, so clicks on them are handled in
// eventFilter rather than in subclasses.
QLayout* MainWindow::buildHeader() {
    // The title (a click clears the data), date and time (right double-clicks: version, reset).
    titleLabel_ = new QLabel("Yavlo");
    titleLabel_->setObjectName("title");
    QFont tf = titleLabel_->font();
    // One and a half times the default point size, in bold.
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    tf.setBold(true);
    titleLabel_->setFont(tf);
    titleLabel_->setCursor(Qt::PointingHandCursor);
    titleLabel_->installEventFilter(this);
    dateCaption_ = new QLabel("Date");
    timeCaption_ = new QLabel("Time");
    // Sized for 10 and 8 characters, enough for a date and an hh:mm:ss time in the default font.
    dateField_ = readOnlyField("dateField", 10);
    timeField_ = readOnlyField("timeField", 8);
    dateField_->setAlignment(Qt::AlignCenter);
    timeField_->setAlignment(Qt::AlignCenter);
    dateField_->installEventFilter(this);
    timeField_->installEventFilter(this);
    // The buddies give the date and time fields the access keys of their captions.
    dateCaption_->setBuddy(dateField_);
    timeCaption_->setBuddy(timeField_);
    auto* header = new QHBoxLayout;
    header->addWidget(titleLabel_);
    header->addStretch(1);
    header->addWidget(dateCaption_);
    header->addWidget(dateField_);
    header->addSpacing(8);
    header->addWidget(timeCaption_);
    header->addWidget(timeField_);
    return header;
}

// The ID field starts as "ID=". identifyAgain sets the same text while the logger is asked again.
QLayout* MainWindow::buildIdentityRow() {
    getIdButton_ = new QPushButton("Get ID");
    getIdButton_->setObjectName("getId");
    getIdButton_->setAutoDefault(false);
    // Get ID asks the logger again; identifyAgain ignores the click while the link is busy.
    connect(getIdButton_, &QPushButton::clicked, this, [this] { identifyAgain(); });
    idField_ = readOnlyField("idField", 18);
    idField_->setText("ID=");
    // No minimum width: this field takes all the remaining width of the row, and
    // showScheduleElided fits the text to it.
    scheduleLine_ = readOnlyField("scheduleLine", 0);
    scheduleLine_->installEventFilter(this); // re-elided when its width changes
    auto* row = new QHBoxLayout;
    row->addWidget(getIdButton_);
    row->addWidget(idField_);
    row->addWidget(scheduleLine_, 1);
    return row;
}

// Object names menu1..menu9 follow the order of captionedButtons, which applyCaptions maps to the
// caption keys Menu1..Menu9.
QLayout* MainWindow::buildCommandColumn() {
    openButton_ = makeCommandButton("menu1", "Open");
    saveButton_ = makeCommandButton("menu2", "Save");
    portButton_ = makeCommandButton("menu3", "Port settings");
    loggerButton_ = makeCommandButton("menu4", "Logger");
    tableButton_ = makeCommandButton("menu5", "Data table");
    statisticsButton_ = makeCommandButton("menu6", "Statistics");
    groupButton_ = makeCommandButton("menu7", "Group files");
    printButton_ = makeCommandButton("menu8", "Print");
    helpButton_ = makeCommandButton("menu9", "Help");
    connect(openButton_, &QPushButton::clicked, this, [this] { openDataFile(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveDataFile(); });
    connect(portButton_, &QPushButton::clicked, this, [this] { showPortSettings(); });
    connect(loggerButton_, &QPushButton::clicked, this, [this] { showLoggerSettings(); });
    // Stays dimmed until setLoggerLocked reports an unlocked, connected logger.
    loggerButton_->setEnabled(false);
    connect(tableButton_, &QPushButton::clicked, this, [this] { showTable(); });
    connect(statisticsButton_, &QPushButton::clicked, this, [this] { showStatistics(); });
    connect(groupButton_, &QPushButton::clicked, this, [this] { showGroupFiles(); });
    connect(printButton_, &QPushButton::clicked, this, [this] { printChartWindow(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { showHelp(); });

    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    // Added in captionedButtons order, so the column reads Open .. Help from top to bottom.
    for (QPushButton* b : captionedButtons()) commands->addWidget(b);

    downloadGroup_ = new QGroupBox("Download");
    auto* dl = new QVBoxLayout(downloadGroup_);
    startButton_ = new QPushButton("Start");
    startButton_->setObjectName("start");
    endButton_ = new QPushButton("End");
    endButton_->setObjectName("end");
    dl->addWidget(startButton_);
    dl->addWidget(endButton_);
    connect(startButton_, &QPushButton::clicked, this, [this] { startDownload(); });
    connect(endButton_, &QPushButton::clicked, this, [this] { endDownload(); });
    commands->addSpacing(6);
    commands->addWidget(downloadGroup_);
    // The stretch pushes Exit to the bottom of the column.
    commands->addStretch(1);
    exitButton_ = new QPushButton("Exit");
    exitButton_->setObjectName("exit");
    connect(exitButton_, &QPushButton::clicked, this, [this] { exitProgram(); });
    commands->addWidget(exitButton_);
    return commands;
}

// The single source of the button order used by the layout, by applyCaptions (index i gets key
// "Menu" + (i+1)) and by commandButton.
std::array<QPushButton*, 9> MainWindow::captionedButtons() const {
    // In the order of their captions Menu1 .. Menu9.
    return {openButton_,       saveButton_,  portButton_,  loggerButton_, tableButton_,
            statisticsButton_, groupButton_, printButton_, helpButton_};
}

// The status label stretches; the unsaved mark and progress bar are permanent widgets, so status
// messages never cover them.
void MainWindow::buildStatusBar() {
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName("statusLine");
    statusLabel_->setMinimumWidth(200);
    statusLabel_->setContentsMargins(6, 0, 0, 0);
    progress_ = new QProgressBar;
    progress_->setObjectName("downloadProgress");
    progress_->setMaximumWidth(240);
    // Shows received against expected, for example "150 / 400". The bar stays hidden until
    // downloadProgress first marks it dirty.
    progress_->setFormat("%v / %m");
    progress_->hide();
    // Unsaved data are marked here for as long as they are unsaved, never by replacing the
    // last message.
    unsavedMark_ = new QLabel;
    unsavedMark_->setObjectName("unsavedIndicator");
    unsavedMark_->setContentsMargins(6, 0, 6, 0);
    QPalette markPalette = unsavedMark_->palette();
    markPalette.setColor(QPalette::WindowText, kWarnColour);
    unsavedMark_->setPalette(markPalette);
    unsavedMark_->hide();
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->addPermanentWidget(unsavedMark_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->setSizeGripEnabled(true);
}

// Each menu action calls the same slot as its button, so both paths share one behaviour. The
// standard key sequences resolve to the platform's usual keys.
void MainWindow::buildMenus() {
    fileMenu_ = menuBar()->addMenu("&File");
    openAction_ =
        fileMenu_->addAction("Open", QKeySequence::Open, this, [this] { openDataFile(); });
    saveAction_ =
        fileMenu_->addAction("Save", QKeySequence::Save, this, [this] { saveDataFile(); });
    recentMenu_ = fileMenu_->addMenu("Recent files");
    recentMenu_->setObjectName("recentMenu");
    exportAction_ = fileMenu_->addAction("Export chart...", this, [this] { exportChart(); });
    exportDataAction_ =
        fileMenu_->addAction("Export Data (CSV)...", this, [this] { exportData(); });
    exportReportAction_ =
        fileMenu_->addAction("Export Report (PDF)...", this, [this] { exportReport(); });
    // How reports are written: the sample list after the certificate, PDF/A for archiving.
    reportListingAction_ = fileMenu_->addAction("Add the sample list to reports");
    reportListingAction_->setCheckable(true);
    reportPdfAAction_ = fileMenu_->addAction("Write reports as PDF/A-1b");
    reportPdfAAction_->setCheckable(true);
    fileMenu_->addSeparator();
    printAction_ =
        fileMenu_->addAction("Print", QKeySequence::Print, this, [this] { printChartWindow(); });
    fileMenu_->addSeparator();
    exitAction_ = fileMenu_->addAction("Exit", QKeySequence::Quit, this, [this] { exitProgram(); });
    // The quit and about roles let Qt move these entries to the platform's application menu where
    // it has one.
    exitAction_->setMenuRole(QAction::QuitRole);

    linkMenu_ = menuBar()->addMenu("&Logger");
    startAction_ =
        linkMenu_->addAction("Start", QKeySequence(Qt::Key_F5), this, [this] { startDownload(); });
    endAction_ =
        linkMenu_->addAction("End", QKeySequence(Qt::Key_Escape), this, [this] { endDownload(); });
    linkMenu_->addSeparator();
    loggerAction_ = linkMenu_->addAction("Logger", QKeySequence(Qt::CTRL | Qt::Key_L), this,
                                         [this] { showLoggerSettings(); });
    loggerAction_->setEnabled(false);
    // Port settings has no shortcut. Start (F5), End (Esc) and Logger (Ctrl+L) do.
    portAction_ = linkMenu_->addAction("Port settings", this, [this] { showPortSettings(); });

    viewMenu_ = menuBar()->addMenu("&View");
    tableAction_ = viewMenu_->addAction("Data table", QKeySequence(Qt::CTRL | Qt::Key_T), this,
                                        [this] { showTable(); });
    statisticsAction_ = viewMenu_->addAction("Statistics", QKeySequence(Qt::CTRL | Qt::Key_I), this,
                                             [this] { showStatistics(); });
    groupAction_ = viewMenu_->addAction("Group files", this, [this] { showGroupFiles(); });
    buildTimeViewMenu();

    helpMenu_ = menuBar()->addMenu("&Help");
    helpAction_ =
        helpMenu_->addAction("Help", QKeySequence::HelpContents, this, [this] { showHelp(); });
    versionAction_ = helpMenu_->addAction("Version", this, [this] { showVersion(); });
    versionAction_->setMenuRole(QAction::AboutRole);
    // Fills the recent menu from recent_, which is still empty here until restoreWindowState loads
    // it.
    rebuildRecentMenu();
    // The English words give the access keys of texts in scripts Alt cannot type.
    for (QMenu* menu : {fileMenu_, linkMenu_, viewMenu_, helpMenu_}) {
        menu->menuAction()->setProperty("englishText", menu->title());
        for (QAction* a : menu->actions()) a->setProperty("englishText", a->text());
    }
}

// The three views form an exclusive group. Index i of timeViewActions_ holds entries[i], which
// applyCaptions relies on for the MenuTime* keys.
void MainWindow::buildTimeViewMenu() {
    viewMenu_->addSeparator();
    timeViewMenu_ = viewMenu_->addMenu("Time shown");
    timeViewMenu_->setObjectName("timeViewMenu");
    auto* group = new QActionGroup(timeViewMenu_);
    const std::pair<timezone::TimeView, const char*> entries[] = {
        {timezone::TimeView::LoggerClock, "Logger clock (as recorded)"},
        {timezone::TimeView::LocalTime, "Local time"},
        {timezone::TimeView::Utc, "UTC"},
    };
    for (std::size_t i = 0; i < timeViewActions_.size(); ++i) {
        const timezone::TimeView view = entries[i].first;
        QAction* a = timeViewMenu_->addAction(entries[i].second, this,
                                              [this, view] { chooseTimeView(view); });
        a->setCheckable(true);
        // Only the entry matching the session's current view starts checked.
        a->setChecked(view == s_.view.timeView.view);
        group->addAction(a);
        timeViewActions_[i] = a;
    }
}

// Local time takes the PC's zone at the moment of choosing. The other views keep the default zone
// of TimeViewChoice.
void MainWindow::chooseTimeView(timezone::TimeView view) {
    timezone::TimeViewChoice choice;
    choice.view = view;
    // Local time is the PC's: the zone the user reads the clocks in.
    if (view == timezone::TimeView::LocalTime) choice.zone = timezone::pcZone().zone;
    s_.view.timeView = choice;
    // Checks the entry whose index equals the enum's integer value, which matches the order of the
    // entries in buildTimeViewMenu.
    for (std::size_t i = 0; i < timeViewActions_.size(); ++i)
        timeViewActions_[i]->setChecked(static_cast<int>(i) == static_cast<int>(view));
    // Every view of the record shows its times anew.
    recordChanged(RecordChange::Changed);
    // The table, if it has been opened, reformats its time column too.
    if (tableWindow_) tableWindow_->showTimes();
}

// Looks up a main-window caption by key, converts it through the UI, and returns the fallback when
// the key is absent.
QString MainWindow::caption(const char* key, const QString& fallback) const {
    const std::string* v = config::findCaption(s_.texts.mainWindow, key);
    return v ? ui_.text(*v) : fallback;
}

// The set lambda changes a widget only when its key exists in the captions, so any widget without
// a caption keeps its current text. Order matters: the menu texts copy the button and group texts,
// so those are set first.
void MainWindow::applyCaptions() {
    const config::Texts& t = s_.texts;
    auto set = [this](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(s_.texts.mainWindow, key))
            apply(ui_.text(*v));
    };
    set("MainTitle", [this](const QString& v) {
        mainTitle_ = v;
        setWindowTitle(v);
        titleLabel_->setText(v);
    });
    const std::array<QPushButton*, 9> menuButtons = captionedButtons();
    for (std::size_t i = 0; i < menuButtons.size(); ++i) {
        const std::string key = "Menu" + std::to_string(i + 1);
        set(key.c_str(), [b = menuButtons[i]](const QString& v) { b->setText(v); });
    }
    set("CMDGetID", [this](const QString& v) { getIdButton_->setText(v); });
    set("TXTDate", [this](const QString& v) { dateCaption_->setText(v); });
    set("TXTTime", [this](const QString& v) { timeCaption_->setText(v); });
    set("DownloadSectionName", [this](const QString& v) { downloadGroup_->setTitle(v); });
    set("CMDStart", [this](const QString& v) { startButton_->setText(v); });
    set("CMDEnd", [this](const QString& v) { endButton_->setText(v); });
    // Must run before the View menu title is copied from the display-controls group below.
    chartPanel_->applyCaptions(t.mainWindow);
    if (!t.cmdExit.empty()) exitButton_->setText(ui_.text(t.cmdExit));

    // The menu bar mirrors the commands with the same words.
    if (!t.wFile.empty()) fileMenu_->setTitle(ui_.text(t.wFile));
    // The menu entries repeat the button words, so a translation applies to both.
    openAction_->setText(openButton_->text());
    saveAction_->setText(saveButton_->text());
    portAction_->setText(portButton_->text());
    loggerAction_->setText(loggerButton_->text());
    tableAction_->setText(tableButton_->text());
    statisticsAction_->setText(statisticsButton_->text());
    groupAction_->setText(groupButton_->text());
    printAction_->setText(printButton_->text());
    helpAction_->setText(helpButton_->text());
    helpMenu_->setTitle(helpButton_->text());
    startAction_->setText(startButton_->text());
    endAction_->setText(endButton_->text());
    exitAction_->setText(exitButton_->text());
    // The Logger menu is titled like the Download group, and the Help menu like the Help button.
    linkMenu_->setTitle(downloadGroup_->title());
    viewMenu_->setTitle(chartPanel_->displayControls()->title());
    if (!t.wVersion.empty()) versionAction_->setText(ui_.text(t.wVersion));
    set("MenuExportData", [this](const QString& v) { exportDataAction_->setText(v); });
    set("MenuExportReport", [this](const QString& v) { exportReportAction_->setText(v); });
    set("MenuReportListing", [this](const QString& v) { reportListingAction_->setText(v); });
    set("MenuReportPdfA", [this](const QString& v) { reportPdfAAction_->setText(v); });
    set("MenuRecentFiles", [this](const QString& v) { recentMenu_->setTitle(v); });
    set("MenuExportChart", [this](const QString& v) { exportAction_->setText(v); });
    set("MenuTimeShown", [this](const QString& v) { timeViewMenu_->setTitle(v); });
    set("MenuTimeLogger", [this](const QString& v) { timeViewActions_[0]->setText(v); });
    set("MenuTimeLocal", [this](const QString& v) { timeViewActions_[1]->setText(v); });
    set("MenuTimeUtc", [this](const QString& v) { timeViewActions_[2]->setText(v); });
    // Captions of record keeping.
    applyRecordCaptions();

    // Tooltips and access keys are rebuilt because the texts they derive from have just changed.
    // setCommandTip only updates its existing entries, so filters are not installed twice.
    applyCommandTips();
    assignAccessKeys();
    refreshTitle();
}

void MainWindow::setWindowSettingsPath(const QString& path) {
    windowSettingsPath_ = path;
}

// Without a settings path nothing is restored and the constructed state stays.
void MainWindow::restoreWindowState() {
    if (windowSettingsPath_.isEmpty()) return;
    QSettings st(windowSettingsPath_, QSettings::IniFormat);
    const QByteArray geometry = st.value("window/geometry").toByteArray();
    // A missing or unusable geometry falls back to 1180 × 760. fitOnScreen then keeps the window
    // inside the screen either way.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(1180, 760);
    fitOnScreen(*this);
    recent_ = st.value("recent/files").toStringList();
    fileAutomaticallyAction_->setChecked(st.value("archive/fileAutomatically", true).toBool());
    while (recent_.size() > kRecentMax) recent_.removeLast();
    rebuildRecentMenu();
    // Both report options default to off when not stored.
    reportListingAction_->setChecked(st.value("report/listing", false).toBool());
    reportPdfAAction_->setChecked(st.value("report/pdfa", false).toBool());
}

namespace {

// What the main window keeps of itself between runs.
struct WindowState {
    QString path;
    QByteArray geometry;
    QStringList recent;
    bool reportListing = false;
    bool reportPdfA = false;
};

// Works only on its argument, which holds values taken on the GUI thread, so it can run on the
// worker started in addRecentFile without touching widgets.
void writeWindowState(const WindowState& w) {
    QSettings st(w.path, QSettings::IniFormat);
    st.setValue("window/geometry", w.geometry);
    st.setValue("recent/files", w.recent);
    st.setValue("report/listing", w.reportListing);
    st.setValue("report/pdfa", w.reportPdfA);
}

} // namespace

// get() waits for the pending write and leaves the future invalid, so later calls return at once.
void MainWindow::waitForStateSave() {
    if (stateSave_.valid()) stateSave_.get();
}

// Writes the state synchronously. The table and statistics windows save their own geometry only if
// they have been created.
void MainWindow::saveWindowState() {
    if (windowSettingsPath_.isEmpty()) return;
    // A save still under way in the background ends first: this one holds newer values.
    waitForStateSave();
    writeWindowState({windowSettingsPath_, saveGeometry(), recent_,
                      reportListingAction_->isChecked(), reportPdfAAction_->isChecked()});
    if (tableWindow_) tableWindow_->saveGeometryState();
    if (statisticsWindow_) statisticsWindow_->saveGeometryState();
}

// Only stores the text and starts the timer. When several calls arrive within 30 ms, only the last
// one is painted.
void MainWindow::setStatus(const std::string& text, bool warning) {
    statusBytes_.assign(text);
    statusWarning_ = warning;
    statusDirty_ = true;
    if (!statusTimer_.isActive()) statusTimer_.start();
}

// Stopping the timer first lets direct callers (statusText, the print progress, downloadFinished)
// paint now without a second paint following. Each half runs only when its dirty flag is set.
void MainWindow::flushStatus() {
    statusTimer_.stop();
    if (statusDirty_) {
        statusDirty_ = false;
        // The colour is kept in statusColour_ so statusColour() can report what was painted.
        statusColour_ = statusWarning_ ? kWarnColour : kUserColour;
        QPalette pal = statusLabel_->palette();
        pal.setColor(QPalette::WindowText, statusColour_);
        statusLabel_->setPalette(pal);
        statusLabel_->setText(ui_.text(statusBytes_));
    }
    if (progressDirty_) {
        progressDirty_ = false;
        // For example, expected 400 with received 150 shows 150 / 400. Received is clamped, so 450
        // shows 400. An expected count of 0 or less gives a busy indicator instead.
        if (progressExpected_ > 0) {
            progress_->setRange(0, progressExpected_);
            progress_->setValue(std::min(progressReceived_, progressExpected_));
        } else {
            progress_->setRange(0, 0); // how many will come is not known yet
        }
        progress_->show();
    }
}

// Flushes first, so the text returned includes a message still waiting for the timer.
QString MainWindow::statusText() {
    flushStatus();
    return statusLabel_->text();
}

QColor MainWindow::statusColour() {
    flushStatus();
    return statusColour_;
}

QString MainWindow::idText() const {
    return idField_->text();
}
// The full schedule text; scheduleShownText returns the elided text in the field.
QString MainWindow::scheduleText() const {
    return scheduleFull_;
}
QString MainWindow::scheduleShownText() const {
    return scheduleLine_->text();
}
QString MainWindow::dateText() const {
    return dateField_->text();
}
QString MainWindow::timeText() const {
    return timeField_->text();
}
// n runs from 1 to 9 as in the captions, for example 4 for Logger. Any other n gives nullptr.
QPushButton* MainWindow::commandButton(int n) const {
    return n >= 1 && n <= 9 ? captionedButtons()[static_cast<std::size_t>(n - 1)] : nullptr;
}

void MainWindow::showId(const QString& text) {
    idField_->setText(text);
}

// When the record has a file and the text ends with its short name, that tail is replaced by the
// full path, for example "... x.txt" becomes "... C:/data/run/x.txt". The elision then shortens it
// in the middle to fit.
void MainWindow::showSchedule(const QString& text) {
    scheduleFull_ = text;
    // The file name is shown whole, elided in the middle to the field's real width, rather than
    // cut to a fixed number of characters.
    const std::string& file = s_.record.file;
    const std::string shortName = record::shortFileName(file);
    const QString shortText = ui_.text(shortName);
    if (!file.empty() && shortName != file && text.endsWith(shortText))
        scheduleFull_ = text.chopped(shortText.size()) + QFile::decodeName(file.c_str());
    showScheduleElided();
}

void MainWindow::showScheduleElided() {
    // Leaves 12 px for the line edit's margins. The elision width never drops below 40 px, even
    // when the field is narrower.
    const int room = scheduleLine_->contentsRect().width() - 12; // the field's text margins
    const QString shown =
        scheduleLine_->fontMetrics().elidedText(scheduleFull_, Qt::ElideMiddle, std::max(room, 40));
    scheduleLine_->setText(shown);
    // Shows the start of the text, and the tooltip carries the full text only when it was elided.
    scheduleLine_->setCursorPosition(0);
    scheduleLine_->setToolTip(shown == scheduleFull_ ? QString() : scheduleFull_);
}

void MainWindow::showDateTime(const QString& date, const QString& time) {
    dateField_->setText(date);
    timeField_->setText(time);
}

// The Logger command is enabled only when the logger is not locked, is not kept dimmed, and is
// still connected. The open logger dialog follows the lock.
void MainWindow::setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) {
    keepLoggerButtonDimmed_ = keepLoggerButtonDimmed;
    const bool enabled = !locked && !keepLoggerButtonDimmed && !loggerDisconnected_;
    loggerButton_->setEnabled(enabled);
    loggerAction_->setEnabled(enabled);
    loggerLocked_ = locked;
    if (loggerDialog_) loggerDialog_->setLocked(locked);
}

// Returns at once when the state is unchanged, so the mark is never added or removed twice.
void MainWindow::setLoggerConnected(bool connected) {
    if (loggerDisconnected_ == !connected) return;
    loggerDisconnected_ = !connected;
    // Dimmed and marked: the identifier and schedule are what the logger said before the line
    // was lost.
    for (QWidget* w : std::initializer_list<QWidget*>{idField_, scheduleLine_})
        w->setEnabled(connected);
    // The mark is " (" + warning text + ")". It is appended on loss and chopped on return, but
    // only when the text still ends with it.
    const QString mark = " (" + ui_.text(s_.warn(Warn::LoggerDisconnected)) + ")";
    if (!connected && !idField_->text().endsWith(mark))
        idField_->setText(idField_->text() + mark);
    else if (connected && idField_->text().endsWith(mark))
        idField_->setText(idField_->text().chopped(mark.size()));
    idField_->setAccessibleDescription(connected ? QString() : mark.trimmed());
    // A lost line is passed on as locked, which dims the Logger command and locks an open logger
    // dialog.
    setLoggerLocked(loggerLocked_ || !connected, keepLoggerButtonDimmed_);
    // Start and the other commands follow the connection state too.
    refreshCommandStates();
}

void MainWindow::recordChanged(RecordChange change) {
    // What the signatures said was about the record that went.
    if (change == RecordChange::Replaced) signatureLabel_->hide();
    // The chart panel redraws from the record, and the title then follows the record's saved
    // state.
    chartPanel_->recordChanged(change);
    refreshTitle();
}

// The table window is created once and reused. Its connections are made only at creation, so
// reopening does not duplicate them.
void MainWindow::showTable() {
    if (!tableWindow_) {
        tableWindow_ = new TableWindow(s_, ui_, this);
        tableWindow_->setSettingsPath(windowSettingsPath_);
        connect(tableWindow_, &TableWindow::sampleClicked, this,
                [this](int index) { moveCursorToSample(0, index); });
        // The table's page follows cursor 1.
        connect(chartPanel_.get(), &ChartPanel::cursorsMoved, tableWindow_,
                &TableWindow::updateTable);
        // The table's Print prints the report of the record.
        tableWindow_->printButton()->setEnabled(true);
        connect(tableWindow_->printButton(), &QPushButton::clicked, this,
                [this] { printing_->printReport(tableWindow_); });
    }
    tableWindow_->open();
}

// Created once. The window gets a lambda for the dialogs, so it reads the current pointer whenever
// it needs one.
void MainWindow::showStatistics() {
    if (!statisticsWindow_) {
        statisticsWindow_ = new StatisticsWindow(
            s_, ui_, [this] { return dialogs_; }, this);
        statisticsWindow_->setSettingsPath(windowSettingsPath_);
        // The statistics' Print prints that window, scaled to the page.
        statisticsWindow_->printButton()->setEnabled(true);
        connect(statisticsWindow_->printButton(), &QPushButton::clicked, this, [this] {
            printing_->printWindow(*statisticsWindow_, WindowFit::Page, statisticsWindow_);
        });
    }
    statisticsWindow_->open();
}

// Stores the counts and lets the timer paint them, like setStatus.
void MainWindow::downloadProgress(int received, int expected) {
    progressReceived_ = received;
    progressExpected_ = expected;
    progressDirty_ = true;
    if (!statusTimer_.isActive()) statusTimer_.start();
}

// Applies any pending status and progress, then hides the bar until the next download reports
// progress.
void MainWindow::downloadFinished(bool complete) {
    (void)complete;
    flushStatus();
    progressDirty_ = false;
    progress_->hide();
    // Filed the moment it ends, complete or not, before any save: a crash loses nothing.
    recordKeeper_->fileDownload(filingAlarms());
}

// A dialog created here is marked as opened for the scan and is closed when the scan reports it
// has stopped. A dialog the user opened stays open after the scan.
void MainWindow::showScanPort(int port, bool scanning) {
    if (!portDialog_) {
        // The start-up scan shows the port-settings window while it runs.
        portDialog_ = new PortSettingsDialog(s_, ui_, detectedDevices_, this);
        portDialog_->load();
        portDialog_->show();
        fitOnScreen(*portDialog_);
        portDialogForScan_ = true;
    }
    portDialog_->showScanPort(port, scanning);
    if (!scanning && portDialogForScan_) {
        portDialogForScan_ = false;
        portDialog_->hide();
        // deleteLater rather than delete, because this may run inside a signal from code that
        // still uses the dialog.
        portDialog_->deleteLater();
        portDialog_ = nullptr;
    }
}

// Starts the dialog in the default data folder. An empty path means the user cancelled.
void MainWindow::openDataFile() {
    const QString folder = dataFolder();
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs_->openFile(this, ui_.text(s_.texts.wRetrieveFile), folder, kDataFilter);
    }
    if (path.isEmpty()) return;
    openDataFile(path);
}

bool MainWindow::openDataFile(const QString& path) {
    return openDataFile(path, Moment::Now);
}

bool MainWindow::openStartupFile(const QString& path) {
    return openDataFile(path, Moment::InBackground);
}

// The path is passed in the local 8-bit file encoding. Only a file that opened goes into the
// recent list and is filed with the record keeper. A start-up file saves the list and files the
// record in the background, so start-up does not wait on the disk.
bool MainWindow::openDataFile(const QString& path, Moment filing) {
    const LoadResult r = loadDataFile(s_, QFile::encodeName(path).toStdString());
    if (r.opened) {
        addRecentFile(QFileInfo(path).absoluteFilePath(), filing);
        if (filing == Moment::InBackground)
            recordKeeper_->fileOpenedInBackground(filingAlarms());
        else
            recordKeeper_->fileOpened(filingAlarms());
        // Given the absolute path, like the recent list.
        showSignatures(QFileInfo(path).absoluteFilePath());
    }
    // Messages from loading show at once, whether or not the file opened.
    flushStatus();
    return r.opened;
}

// Proposes a name from the record and the current time. Returns false on cancel, on a refused
// path, or on a failed save; settleUnsavedRecord relies on this to keep the program open.
bool MainWindow::saveDataFile() {
    const QString folder = dataFolder();
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs_->saveFile(
            this, ui_.text(s_.texts.wSaveFile), folder,
            QFile::decodeName(record::proposedFileName(s_.record, "txt", s_.now()).c_str()),
            kDataFilter);
    }
    if (path.isEmpty()) return false;
    const std::string file = QFile::encodeName(path).toStdString();
    // Stops when confirmSavePath returns false for the chosen file.
    if (!confirmSavePath(s_, file)) return false;
    const SaveResult r = yavlo::saveDataFile(s_, file);
    if (r.ok) {
        addRecentFile(QFileInfo(path).absoluteFilePath());
        // Only a successful save is audited, with the absolute path.
        recordKeeper_->audit(archive::AuditAction::Save,
                             recordKeeper_->recordObject(QFileInfo(path).absoluteFilePath()));
    }
    flushStatus();
    return r.ok;
}

// The link does the work; the command states are then refreshed at once, so Start and End reflect
// the new state.
void MainWindow::startDownload() {
    link::startDownload(linkContext(s_));
    refreshCommandStates();
}

void MainWindow::endDownload() {
    link::stopDownload(linkContext(s_));
    refreshCommandStates();
}

void MainWindow::clearData() {
    link::clearRecord(linkContext(s_));
}

// Resets the ID field and locks the link settings while the logger is asked again.
void MainWindow::identifyAgain() {
    // Not while a download runs or a stream is being stopped: the answers would mix.
    if (s_.link.busy()) return;
    s_.link.requestIdentification();
    link::lockSettings(linkContext(s_));
    showId("ID=");
}

// A second request raises the existing dialog rather than opening another one. A dialog opened
// here is not marked as a scan dialog, so showScanPort never closes it.
void MainWindow::showPortSettings() {
    if (portDialog_) {
        portDialog_->raise();
        portDialog_->activateWindow();
        return;
    }
    portDialog_ = new PortSettingsDialog(s_, ui_, detectedDevices_, this);
    portDialogForScan_ = false;
    portDialog_->load();
    portDialog_->show();
    fitOnScreen(*portDialog_);
}

// The check on the button also covers the Ctrl+L entry. The dialog is created once with the
// current lock state; later changes reach it through setLoggerLocked.
void MainWindow::showLoggerSettings() {
    if (!loggerButton_->isEnabled()) return;
    if (!loggerDialog_) loggerDialog_ = new LoggerSettingsDialog(s_, ui_, loggerLocked_, this);
    loggerDialog_->openWindow();
    fitOnScreen(*loggerDialog_);
}

void MainWindow::showHelp() {
    // programDir_ overrides the executable's folder when it is set.
    const QString programDir =
        programDir_.isEmpty() ? QApplication::applicationDirPath() : programDir_;
    // The help file lives with the settings or beside the program.
    const QString name = "DevaDodudi.chm";
    // Searches the settings folder first, then the program folder, and opens the first file found
    // with the system handler.
    for (const QString& dir : {QString::fromStdString(s_.paths.folder), programDir + "/"}) {
        const QString path = dir + name;
        if (QFileInfo::exists(path)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
            return;
        }
    }
    // Without it, the user section of the README shipped beside the program.
    if (helpWindow_) {
        helpWindow_->show();
        helpWindow_->raise();
        helpWindow_->activateWindow();
        return;
    }
    const QString readme = findUserGuide(programDir);
    QWidget* window =
        readme.isEmpty() ? nullptr : makeHelpWindow(readme, helpButton_->text(), this);
    // When there is neither a help file nor a README with a user section, the user gets a warning
    // instead.
    if (!window) {
        s_.ui.sendWarnMessage(s_.warn(Warn::NoHelp));
        return;
    }
    helpWindow_ = window;
    helpWindow_->show();
}

void MainWindow::showVersion() {
    // YAVLO_VERSION is joined to the literal at compile time.
    ui_.messageBox("MiniVersion", "Version " YAVLO_VERSION);
}

// Opened by a right double-click on the time field. After confirmation it handles unsaved data,
// forgets the port settings and quits; a cancel at either question stops it.
void MainWindow::softwareReset() {
    // Only Yes resets and quits.
    if (!ui_.confirmBox("Reset", "Software reset ? ")) return;
    if (!settleUnsavedRecord()) return;
    settlePortIni(true);
    finishRun();
}

// Like the reset, but the port dialog's settings are saved instead of forgotten.
void MainWindow::exitProgram() {
    if (!settleUnsavedRecord()) return;
    settlePortIni(false);
    finishRun();
}

// Returns true when nothing is unsaved, on Discard, or after a successful save. It returns false
// on Cancel or when the save fails.
bool MainWindow::settleUnsavedRecord() {
    if (!s_.record.hasUnsavedSamples()) return true;
    switch (ui_.saveQuestion(ui_.text(s_.warn(Warn::ExitTitle)),
                             ui_.text(s_.warn(Warn::SaveBeforeQuit)))) {
    case SaveChoice::Save:
        return saveDataFile();
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

// remove forgets the stored port settings. Otherwise the dialog's state is saved, but only when a
// port dialog exists.
void MainWindow::settlePortIni(bool remove) {
    // Through the session's store: the demo keeps its settings in memory, never in Yavlo.ini.
    if (remove)
        link::forgetPortSettings(portContext(s_));
    else if (portDialog_)
        portDialog_->saveState();
}

// finished_ makes this run once. The close() below re-enters closeEvent, which then only accepts.
void MainWindow::finishRun() {
    if (finished_) return;
    finished_ = true;
    // Written synchronously, so the window state is on disk before quitRequested is emitted.
    saveWindowState();
    if (portDialog_) {
        portDialog_->hide();
        portDialog_->deleteLater();
        portDialog_ = nullptr;
    }
    emit quitRequested();
    close();
}

// A close from the title bar goes through the same steps as Exit. Declining to save keeps the
// window open. When the window is already finished, the event is simply accepted.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        if (!settleUnsavedRecord()) {
            event->ignore();
            return;
        }
        // The demo's settings live in memory only: there is nothing to forget.
        const bool forget =
            !s_.portSettingsStore.inMemoryOnly &&
            ui_.confirmPopup(s_.warn(Warn::ExitTitle), s_.warn(Warn::ForgetPortSettings));
        settlePortIni(forget);
        finishRun();
    }
    event->accept();
}

// The proposed .png name is used without its suffix, so the export dialog can add the suffix of
// the chosen format.
void MainWindow::exportChart() {
    const QString name =
        QFile::decodeName(record::proposedFileName(s_.record, "png", s_.now()).c_str());
    exportWithDialog(s_, ui_, *dialogs_, this, "Export chart", QFileInfo(name).completeBaseName(),
                     [this](const QString& path, const QString& suffix) {
                         return chartPanel_->exportChart(path, suffix);
                     });
}

// Created once with this window's icon, then reopened and kept on screen.
void MainWindow::showGroupFiles() {
    if (!groupWindow_) {
        groupWindow_ = new GroupFilesWindow(
            s_, ui_, [this] { return dialogs_; }, this);
        groupWindow_->setWindowIcon(windowIcon());
    }
    groupWindow_->open();
    fitOnScreen(*groupWindow_);
}

// Prints this whole window at its own size, titled with the GraphSectionName caption or "Recorded
// Data". Only a print that returns true is audited.
void MainWindow::printChartWindow() {
    // The window that holds the chart, at its own size, named after the chart.
    const std::string* chart = config::findCaption(s_.texts.mainWindow, "GraphSectionName");
    if (printing_->printWindow(*this, WindowFit::OwnSize, this,
                               chart ? ui_.text(*chart) : QStringLiteral("Recorded Data")))
        recordKeeper_->audit(archive::AuditAction::Print, recordKeeper_->recordObject(),
                             {{"what", "chart window"}});
}

namespace {

// A save dialog's answer with the extension the format needs, and the overwrite question
// answered; empty when the user cancelled either.
QString chooseOutputFile(QtUi& ui, const Session& s, FileDialogs& dialogs, QWidget* parent,
                         const QString& title, const QString& suffix, const QString& filter) {
    // Always starts in the default data folder, whatever folder the record came from.
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // Named after the record: its logger and first sample, or the file it was opened from.
    const QString name = QFile::decodeName(
        record::proposedFileName(s.record, suffix.toStdString(), s.now()).c_str());
    QString path;
    {
        QtUi::ModalScope modal(ui);
        path = dialogs.saveFile(parent, title, folder, name, filter);
    }
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty()) return {};
    // The suffix is compared case-insensitively: "r.PDF" stays as it is, "r" becomes "r.pdf", and
    // "r.txt" becomes "r.txt.pdf".
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0) path += "." + suffix;
    // The overwrite question is asked here, for the name with the suffix added. A No returns an
    // empty path, like a cancel.
    if (QFileInfo::exists(path)) {
        const QString question = ui.text(s.warn(Warn::TheFile)) + " " + path + " " +
                                 ui.text(s.warn(Warn::AlreadyExists));
        if (!ui.confirmBox(ui.text(s.warn(Warn::ProgramTitle)), question)) return {};
    }
    return path;
}

} // namespace

// The dialog title is the menu text without its access key and dots, for example "Export Data
// (CSV)".
void MainWindow::exportData() {
    const QString path =
        chooseOutputFile(ui_, s_, *dialogs_, this,
                         exportDataAction_->text().remove('&').remove("..."), "csv", "CSV (*.csv)");
    if (path.isEmpty()) return;
    // Asks how the time column is written; closing that question cancels the export.
    const CsvTimes times = askCsvTimes(s_, ui_);
    if (!times.chosen) return;
    const record::Record& rec = s_.record;
    std::optional<timezone::SampleTimeFormatter> formatter;
    // A formatter is built only when a time view was chosen and there are samples. It is given the
    // record's time basis and its first and last sample times; otherwise the CSV is written
    // without one.
    if (times.view && rec.sampleCount() > 0)
        formatter.emplace(rec.timeBasis, *times.view, s_.dateFormat(), rec.samples.times[0],
                          rec.samples.times[rec.sampleCount() - 1]);
    const analysis::CsvWriteResult r =
        analysis::writeCsvFile(QFile::encodeName(path).toStdString(), rec.samples, rec.unit, {},
                               formatter ? &*formatter : nullptr);
    // On failure the message shows the path and the writer's error. Only a success is audited,
    // with the format noted.
    if (!r.ok)
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                       path + "\n" + QString::fromLocal8Bit(r.error.c_str()));
    else
        recordKeeper_->audit(archive::AuditAction::Export, recordKeeper_->recordObject(path),
                             {{"format", "csv"}});
}

// Writes a PDF summary using the table's alarm settings, the report options from the File menu,
// and the window's time view.
void MainWindow::exportReport() {
    const QString path = chooseOutputFile(ui_, s_, *dialogs_, this,
                                          exportReportAction_->text().remove('&').remove("..."),
                                          "pdf", "PDF document (*.pdf)");
    if (path.isEmpty()) return;
    // The data table's alarm settings in force: those of its last Process, else local.ini's
    // default limits.
    SummaryOptions options;
    options.alarms = tableWindow_ ? tableWindow_->alarmSettings() : defaultCertificateLimits(s_);
    // When checked, the listing covers samples 1 to the sample count.
    if (reportListingAction_->isChecked())
        options.listing = analysis::ReportRange{1, s_.record.sampleCount()};
    options.pdfA = reportPdfAAction_->isChecked();
    options.timeView = s_.view.timeView; // the certificate shows times as the window does
    config::Captions statisticWords, tableWords;
    config::ReadProblems problems;
    // The statistics and table wording is read from the localisation files. Any read problems are
    // shown before the report is built.
    config::localStatisticWindow(s_.texts, statisticWords, s_.local, s_.paths, problems);
    config::localTableWindow(s_.texts, tableWords, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    const SummaryReport summary(s_, ui_.codec(), std::move(options), std::move(statisticWords),
                                std::move(tableWords));
    QString error;
    // The error text follows the path only when the writer gave one.
    if (!summary.write(path, error))
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                       error.isEmpty() ? path : path + "\n" + error);
    else
        recordKeeper_->audit(archive::AuditAction::Export, recordKeeper_->recordObject(path),
                             {{"format", "pdf"}});
}

// Moves the path to the front without duplicates and keeps at most eight entries. For example, a
// path at position 4 moves to 1, and a ninth entry drops the oldest. Moment::Now, or having no
// settings path, saves synchronously.
void MainWindow::addRecentFile(const QString& path, Moment save) {
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kRecentMax) recent_.removeLast();
    rebuildRecentMenu();
    if (save == Moment::Now || windowSettingsPath_.isEmpty()) {
        saveWindowState();
        return;
    }
    // The settings file is written under its lock and flushed to the disk: slow, and nothing
    // on screen waits for it.
    waitForStateSave();
    // The state is captured here on the GUI thread, and only writeWindowState runs on the worker.
    stateSave_ =
        std::async(std::launch::async, writeWindowState,
                   WindowState{windowSettingsPath_, saveGeometry(), recent_,
                               reportListingAction_->isChecked(), reportPdfAAction_->isChecked()});
}

// Returns when the menu is not built yet. The digits 1..8 become the entries' access keys, for
// example "&1  run.txt". Each lambda holds its own copy of the path.
void MainWindow::rebuildRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        const QString path = recent_[i];
        QAction* a =
            recentMenu_->addAction(QString("&%1  %2").arg(i + 1).arg(QFileInfo(path).fileName()),
                                   this, [this, path] { openDataFile(path); });
        a->setToolTip(path);
        a->setStatusTip(path);
    }
    // An empty list dims the submenu instead of showing it empty.
    recentMenu_->setEnabled(!recent_.isEmpty());
}

// Accepts a drag only when its first URL is a local file. Other URLs are ignored.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* m = event->mimeData();
    if (m->hasUrls() && !m->urls().isEmpty() && m->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // Opened after the drop has finished, so the file's popups are not inside the drag.
    QTimer::singleShot(0, this, [this, path] { openDataFile(path); });
}

// Handles the title click, the right double-clicks on the date and time, the re-elision of the
// schedule on resize, and tooltip updates of registered buttons. Only the title click and the
// double-clicks are consumed; all other events go on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == titleLabel_ && type == QEvent::MouseButtonPress) {
        // Only the left button clears the data; other buttons fall through.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            clearData();
            return true;
        }
    } else if ((watched == dateField_ || watched == timeField_) &&
               type == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (watched == dateField_)
                showVersion();
            else
                softwareReset();
            return true;
        }
    } else if (watched == scheduleLine_ && type == QEvent::Resize) {
        showScheduleElided();
    } else if (type == QEvent::EnabledChange) {
        // Whoever enables or disables a command, its tooltip says why it is dimmed.
        if (auto* b = qobject_cast<QAbstractButton*>(watched)) updateCommandTip(b);
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The window title: the record's file or logger, and a mark while the data are unsaved.

void MainWindow::refreshTitle() {
    // Names a saved record with samples by its file name. Otherwise it uses the logger ID when the
    // record names a logger, or nothing.
    const record::Record& r = s_.record;
    QString source;
    if (r.sampleCount() > 0 && r.isSaved())
        source = QFileInfo(QFile::decodeName(r.file.c_str())).fileName();
    else if (r.namesLogger())
        source = ui_.text(r.id);
    const bool unsaved = r.hasUnsavedSamples();
    // For example "run.txt[*] - Yavlo". Qt shows [*] as "*" only while the window is marked
    // modified.
    const QString title = !source.isEmpty() ? source + "[*] - " + mainTitle_
                          : unsaved         ? mainTitle_ + "[*]"
                                            : mainTitle_;
    // The title is set only when it changes. The unsaved mark's text is set again each time so a
    // language change reaches it.
    if (title != windowTitle()) setWindowTitle(title);
    setWindowModified(unsaved);
    unsavedMark_->setText(ui_.text(s_.warn(Warn::NotSavedMark)));
    unsavedMark_->setVisible(unsaved);
}

// ---------------------------------------------------------------------------------------------
// The default data folder.

QString MainWindow::dataFolder() const {
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // With its parents: a new account may not have a documents folder yet.
    QDir().mkpath(folder);
    return folder;
}

// ---------------------------------------------------------------------------------------------
// Keyboard: access keys, Start/Stop state, tooltips.

namespace {

// The text without its access-key marks ("&Open" -> "Open", "R&&D" -> "R&D").
QString withoutAccessKey(const QString& text) {
    // A '&' followed by another character is dropped and that character kept, so "R&&D" gives
    // "R&D". A trailing '&' is kept as it is.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// `text` with an access key on its first letter or digit not in `used` (then added to it). Only
// Latin letters and digits can be typed with Alt on every keyboard: a text without a free one
// (Chinese, say) gets "(&F)" after it, the letter taken from `hint` (the English text) where
// free. The text unchanged (ampersands doubled) when every letter is taken.
QString withAccessKey(const QString& text, QString& used, const QString& hint = {}) {
    // Existing marks are stripped first, so applying the function again does not stack marks.
    QString plain = withoutAccessKey(text);
    // A key added before, by this function.
    const QRegularExpression added(QStringLiteral("\\s?\\([A-Za-z0-9]\\)$"));
    // Only ASCII letters and digits count. used holds lowercase keys, so 'O' and 'o' clash.
    auto typable = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    auto free = [&](QChar c) { return typable(c) && !used.contains(c.toLower()); };
    qsizetype at = -1;
    for (qsizetype i = 0; i < plain.size() && at < 0; ++i)
        if (free(plain[i])) at = i;
    // With no free letter in the text, any earlier " (X)" suffix is removed. A key is then taken
    // from the hint, or from A–Z and 0–9. For example, "Open" is given as the hint, so a text with
    // no Latin letters gains "(&O)" when O is free.
    if (at < 0) {
        plain.remove(added);
        QChar key;
        for (QChar c :
             withoutAccessKey(hint) + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
            if (free(c)) {
                key = c.toUpper();
                break;
            }
        // Every candidate is taken: the literal ampersands are doubled so none of them becomes a
        // mark.
        if (key.isNull()) return QString(plain).replace('&', QStringLiteral("&&"));
        used += key.toLower();
        return QString(plain).replace('&', QStringLiteral("&&")) + "(&" + key + ")";
    }
    // Inserts '&' before the chosen character and doubles literal ampersands. For example, "Save"
    // with used "o" gives "&Save" and adds "s".
    QString out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i == at) out += '&';
        out += plain[i];
        if (plain[i] == '&') out += '&';
    }
    used += plain[at].toLower();
    return out;
}

} // namespace

// Menu titles share one set of used keys, and each menu has its own set for its entries.
// Separators are skipped.
void MainWindow::assignAccessKeys() {
    QString usedInBar;
    for (QMenu* menu : {fileMenu_, linkMenu_, viewMenu_, toolsMenu_, helpMenu_}) {
        menu->setTitle(withAccessKey(menu->title(), usedInBar,
                                     menu->menuAction()->property("englishText").toString()));
        QString usedInMenu;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            a->setText(withAccessKey(a->text(), usedInMenu, a->property("englishText").toString()));
        }
    }
}

// Start needs no download or stop under way and a connected logger. End needs a running download
// that is not already stopping. Get ID follows busy().
void MainWindow::refreshCommandStates() {
    const LinkState& l = s_.link;
    const bool downloading = l.downloading || l.stopping;
    // After a lost line Start waits for the logger to be identified again.
    startButton_->setEnabled(!downloading && !loggerDisconnected_);
    startAction_->setEnabled(!downloading && !loggerDisconnected_);
    getIdButton_->setEnabled(!l.busy());
    const bool stoppable = l.downloading && !l.stopping;
    endButton_->setEnabled(stoppable);
    endAction_->setEnabled(stoppable);
}

// The first call for a button installs this window as its filter and adds an entry. Later calls
// only refresh the texts from the captions. A null whyKey leaves the button with no reason text.
void MainWindow::setCommandTip(QAbstractButton* button, QAction* action, const char* tipKey,
                               const QString& tip, const char* whyKey, const QString& why) {
    auto it = std::find_if(commandTips_.begin(), commandTips_.end(),
                           [button](const CommandTip& t) { return t.button == button; });
    if (it == commandTips_.end()) {
        button->installEventFilter(this);
        commandTips_.push_back({button, action, {}, {}});
        it = commandTips_.end() - 1;
    }
    it->tip = caption(tipKey, tip);
    it->why = whyKey ? caption(whyKey, why) : QString();
    updateCommandTip(button);
}

// The tip gains the menu shortcut, for example "Stop the download. (Esc)". While the button is
// disabled it also gains the reason on a new line. The same text is used as the accessible
// description.
void MainWindow::updateCommandTip(QAbstractButton* button) {
    for (const CommandTip& t : commandTips_) {
        if (t.button != button) continue;
        QString text = t.tip;
        // The shortcut of the menu entry doing the same.
        if (t.action && !t.action->shortcut().isEmpty())
            text += " (" + t.action->shortcut().toString(QKeySequence::NativeText) + ")";
        if (!button->isEnabled() && !t.why.isEmpty()) text += "\n" + t.why;
        button->setToolTip(text);
        button->setAccessibleDescription(text);
        return;
    }
}

// Runs from the constructor and again from applyCaptions. Each key is looked up, and the English
// text is used when the key is absent.
void MainWindow::applyCommandTips() {
    const QString downloading = "Not while a download runs.";
    setCommandTip(openButton_, openAction_, "TipMenu1", "Open a data file.");
    setCommandTip(saveButton_, saveAction_, "TipMenu2", "Save the data to a file.");
    setCommandTip(portButton_, portAction_, "TipMenu3", "Choose the serial port of the logger.");
    setCommandTip(loggerButton_, loggerAction_, "TipMenu4", "Program the connected logger.",
                  "TipLocked", "Available when a logger that allows changes is connected.");
    setCommandTip(tableButton_, tableAction_, "TipMenu5", "Show the samples as a table.");
    setCommandTip(statisticsButton_, statisticsAction_, "TipMenu6",
                  "Show statistics and histograms.");
    setCommandTip(groupButton_, groupAction_, "TipMenu7", "Compare up to eight data files.");
    setCommandTip(printButton_, printAction_, "TipMenu8", "Print the chart and a report.");
    setCommandTip(helpButton_, helpAction_, "TipMenu9", "Show the help.");
    // Get ID has no menu entry, so its tip shows no shortcut.
    setCommandTip(getIdButton_, nullptr, "TipGetID", "Ask the logger who it is again.",
                  "TipDownloading", downloading);
    setCommandTip(startButton_, startAction_, "TipStart", "Download the logger's record.",
                  "TipDownloading", downloading);
    setCommandTip(endButton_, endAction_, "TipEnd", "Stop the download.", "TipNoDownload",
                  "No download is running.");
    setCommandTip(exitButton_, exitAction_, "TipExit", "Quit Yavlo.");
    // The title is a label, not a button, so it gets a plain tooltip with no shortcut or reason.
    titleLabel_->setToolTip(caption("TipTitle", "Click to clear the data from the window."));
}

} // namespace yavlo::app
