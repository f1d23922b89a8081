#include "app/windows/mainwindow.h"

#include <QAction>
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
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/chart/chartwidget.h"
#include "app/chart/renderexport.h"
#include "app/exportdialog.h"
#include "app/filedialogs.h"
#include "app/printing.h"
#include "app/qtui.h"
#include "app/summaryreport.h"
#include "app/windows/groupfileswindow.h"
#include "app/windows/helpwindow.h"
#include "app/windows/loggersettingsdialog.h"
#include "app/windows/portsettingsdialog.h"
#include "app/windows/statisticswindow.h"
#include "app/windows/tablewindow.h"
#include "core/analysis/csv.h"
#include "core/config/localisation.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/linkstate.h"
#include "core/link/scheduler.h"
#include "core/opensave.h"
#include "core/record/chartview.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

constexpr const char* kDataFilter = "ASCII files(*.txt)";
constexpr int kRecentMax = 8;
// The status line is rewritten at most this often while samples stream in.
constexpr int kStatusRefreshMs = 30;

const QColor kUserColour(0x00, 0x00, 0xFF);
const QColor kWarnColour(0xFF, 0x00, 0x00);
const std::array<QColor, 3> kTraceColour = {QColor(0x00, 0x00, 0x00), QColor(0x80, 0x00, 0x80),
                                            QColor(0x00, 0x00, 0xFF)};

// Span ring entries beyond the six standard ones.
struct ExtraSpan {
    const char* text;
    int value;
};
constexpr std::array<ExtraSpan, 3> kExtraSpans = {{{"8k", 8000}, {"12k", 12000}, {"16k", 16000}}};

void insertExtra(QComboBox& ring, int index, int extra) {
    ring.insertItem(index, kExtraSpans[static_cast<std::size_t>(extra)].text,
                    kExtraSpans[static_cast<std::size_t>(extra)].value);
}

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

QPushButton* makeCommandButton(const char* objectName, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

} // namespace

int adaptSpanRing(QComboBox& ring, int deviceType) {
    const device::ModelTraits& model = device::modelTraits(deviceType);
    if (model.spanRingExtras < 0) return 0; // this model leaves the ring as it is
    // "All" is beyond the model's entries: it leaves while they change and comes back last.
    const int last = ring.count() - 1;
    const bool all = last >= 0 && ring.itemData(last).toInt() == kWholeRecordSpan;
    const QString allText = all ? ring.itemText(last) : QString();
    const bool allChosen = all && ring.currentIndex() == last;
    if (all) ring.removeItem(last);
    const int wanted = static_cast<int>(kSpanRingStandard.size()) + model.spanRingExtras;
    while (ring.count() > wanted) ring.removeItem(ring.count() - 1);
    for (int i = ring.count(); i < wanted; ++i)
        insertExtra(ring, i, i - static_cast<int>(kSpanRingStandard.size()));
    if (all) {
        ring.addItem(allText, kWholeRecordSpan);
        if (allChosen) ring.setCurrentIndex(ring.count() - 1);
    }
    return model.startFieldMax;
}

MainWindow::MainWindow(Session& session, QtUi& ui, FileDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent), s_(session), ui_(ui), dialogs_(dialogs) {
    setObjectName("mainWindow");
    setWindowTitle("Yavlo");
    setAcceptDrops(true);
    printing_ = std::make_unique<Printing>(s_, ui_);
    buildWidgets();
    buildMenus();
    applyCommandTips();
    assignAccessKeys();
    refreshCommandStates();
    // The status count of a long printout shows while the job is built.
    printing_->setProgress([this] {
        flushStatus();
        statusLabel_->repaint();
    });
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(kStatusRefreshMs);
    connect(&statusTimer_, &QTimer::timeout, this, &MainWindow::flushStatus);
    statusBytes_.reserve(256);
}

MainWindow::~MainWindow() {
    // Children going away must not call back into a half-destroyed window (focus changes).
    chart_->disconnect(this);
    for (QObject* o : std::initializer_list<QObject*>{titleLabel_, dateField_, timeField_,
                                                      startField_, spanRing_, scheduleLine_})
        o->removeEventFilter(this);
    for (const CommandTip& t : commandTips_) t.button->removeEventFilter(this);
    delete helpWindow_;
    statusTimer_.stop();
    delete portDialog_;
}

void MainWindow::buildWidgets() {
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(10, 8, 10, 4);
    root->setSpacing(8);
    root->addLayout(buildHeader());
    root->addLayout(buildIdentityRow());
    auto* middle = new QHBoxLayout;
    middle->addLayout(buildCommandColumn());
    middle->addWidget(buildChart(), 1);
    root->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(buildDisplayControls());
    bottom->addWidget(buildCursorReadouts(), 1);
    root->addLayout(bottom);
    setCentralWidget(central);
    buildStatusBar();
    buildScaleMenu();
}

QLayout* MainWindow::buildHeader() {
    // The title (a click clears the data), date and time (right double-clicks: version, reset).
    titleLabel_ = new QLabel("Yavlo");
    titleLabel_->setObjectName("title");
    QFont tf = titleLabel_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    tf.setBold(true);
    titleLabel_->setFont(tf);
    titleLabel_->setCursor(Qt::PointingHandCursor);
    titleLabel_->installEventFilter(this);
    dateCaption_ = new QLabel("Date");
    timeCaption_ = new QLabel("Time");
    dateField_ = readOnlyField("dateField", 10);
    timeField_ = readOnlyField("timeField", 8);
    dateField_->setAlignment(Qt::AlignCenter);
    timeField_->setAlignment(Qt::AlignCenter);
    dateField_->installEventFilter(this);
    timeField_->installEventFilter(this);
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

QLayout* MainWindow::buildIdentityRow() {
    getIdButton_ = new QPushButton("Get ID");
    getIdButton_->setObjectName("getId");
    getIdButton_->setAutoDefault(false);
    connect(getIdButton_, &QPushButton::clicked, this, [this] { identifyAgain(); });
    idField_ = readOnlyField("idField", 18);
    idField_->setText("ID=");
    scheduleLine_ = readOnlyField("scheduleLine", 0);
    scheduleLine_->installEventFilter(this); // re-elided when its width changes
    auto* row = new QHBoxLayout;
    row->addWidget(getIdButton_);
    row->addWidget(idField_);
    row->addWidget(scheduleLine_, 1);
    return row;
}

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
    loggerButton_->setEnabled(false);
    connect(tableButton_, &QPushButton::clicked, this, [this] { showTable(); });
    connect(statisticsButton_, &QPushButton::clicked, this, [this] { showStatistics(); });
    connect(groupButton_, &QPushButton::clicked, this, [this] { showGroupFiles(); });
    connect(printButton_, &QPushButton::clicked, this, [this] { printChartWindow(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { showHelp(); });

    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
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
    commands->addStretch(1);
    exitButton_ = new QPushButton("Exit");
    exitButton_->setObjectName("exit");
    connect(exitButton_, &QPushButton::clicked, this, [this] { exitProgram(); });
    commands->addWidget(exitButton_);
    return commands;
}

std::array<QPushButton*, 9> MainWindow::captionedButtons() const {
    // In the order of their captions Menu1 .. Menu9.
    return {openButton_,       saveButton_,  portButton_,  loggerButton_, tableButton_,
            statisticsButton_, groupButton_, printButton_, helpButton_};
}

QWidget* MainWindow::buildChart() {
    chart_ = new ChartWidget;
    chart_->setObjectName("chart");
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(chart_, &ChartWidget::cursorMoved, this, [this] { updateCursorReadouts(); });
    connect(chart_, &ChartWidget::rightClicked, this, [this](const QPoint& pos) {
        if (s_.view.fLeftYScalEnable) scaleMenu_->popup(pos);
    });
    connect(chart_, &ChartWidget::focusChanged, this, [this](bool in) {
        s_.ui.sendUserMessage(in ? s_.msg(Msg::ChartHint) : std::string());
    });
    connect(chart_, &ChartWidget::zoomRequested, this, &MainWindow::zoomChart);
    connect(chart_, &ChartWidget::panRequested, this, &MainWindow::panChart);
    return chart_;
}

QWidget* MainWindow::buildDisplayControls() {
    displayGroup_ = new QGroupBox("Display");
    auto* dg = new QGridLayout(displayGroup_);
    offsetCaption_ = new QLabel("Start");
    startField_ = new QSpinBox;
    startField_->setObjectName("startField");
    startField_->setRange(0, 15000);
    startField_->setAccelerated(true);
    startField_->installEventFilter(this);
    offsetCaption_->setBuddy(startField_);
    rangeCaption_ = new QLabel("Span");
    spanRing_ = new QComboBox;
    spanRing_->setObjectName("spanRing");
    for (int v : kSpanRingStandard) spanRing_->addItem(QString::number(v), v);
    spanRing_->addItem("All", kWholeRecordSpan);
    spanRing_->setCurrentIndex(3); // 1000
    spanRing_->installEventFilter(this);
    rangeCaption_->setBuddy(spanRing_);
    xLabelGroup_ = new QButtonGroup(this);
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
    connect(startField_, &QSpinBox::valueChanged, this, [this] { updateTemperatureChart(); });
    connect(spanRing_, &QComboBox::currentIndexChanged, this, [this] {
        // The whole record starts at its first sample.
        if (spanRingValue() == kWholeRecordSpan) {
            const QSignalBlocker block(startField_);
            startField_->setValue(0);
        }
        updateTemperatureChart();
    });
    connect(xLabelGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked) return;
        s_.view.xLabelsAsTime = id == 1;
        chart_->setUseXLabels(id == 1);
    });
    return displayGroup_;
}

QWidget* MainWindow::buildCursorReadouts() {
    cursorGroup_ = new QGroupBox("Cursors");
    auto* cg = new QGridLayout(cursorGroup_);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    return cursorGroup_;
}

void MainWindow::buildStatusBar() {
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName("statusLine");
    statusLabel_->setMinimumWidth(200);
    statusLabel_->setContentsMargins(6, 0, 0, 0);
    progress_ = new QProgressBar;
    progress_->setObjectName("downloadProgress");
    progress_->setMaximumWidth(240);
    progress_->setFormat("%v / %m");
    progress_->hide();
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->setSizeGripEnabled(true);
}

void MainWindow::buildScaleMenu() {
    // The scaling popup menu of the chart (two-temperature models).
    scaleMenu_ = new QMenu(this);
    scaleMenu_->setObjectName("scaleMenu");
    const int modes[3] = {0, 1, 255};
    static const char* const kScaleDefaults[3] = {"Temperature 1", "Temperature 2", "Auto"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = scaleMenu_->addAction(kScaleDefaults[i]);
        a->setCheckable(true);
        const int mode = modes[i];
        connect(a, &QAction::triggered, this, [this, mode] { scaleMenuChosen(mode); });
        scaleActions_[static_cast<std::size_t>(i)] = a;
    }
    setScalingMenuCheck(255);
}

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
    fileMenu_->addSeparator();
    printAction_ =
        fileMenu_->addAction("Print", QKeySequence::Print, this, [this] { printChartWindow(); });
    fileMenu_->addSeparator();
    exitAction_ = fileMenu_->addAction("Exit", QKeySequence::Quit, this, [this] { exitProgram(); });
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
    portAction_ = linkMenu_->addAction("Port settings", this, [this] { showPortSettings(); });

    viewMenu_ = menuBar()->addMenu("&View");
    tableAction_ = viewMenu_->addAction("Data table", QKeySequence(Qt::CTRL | Qt::Key_T), this,
                                        [this] { showTable(); });
    statisticsAction_ = viewMenu_->addAction("Statistics", QKeySequence(Qt::CTRL | Qt::Key_I), this,
                                             [this] { showStatistics(); });
    groupAction_ = viewMenu_->addAction("Group files", this, [this] { showGroupFiles(); });

    helpMenu_ = menuBar()->addMenu("&Help");
    helpAction_ =
        helpMenu_->addAction("Help", QKeySequence::HelpContents, this, [this] { showHelp(); });
    versionAction_ = helpMenu_->addAction("Version", this, [this] { showVersion(); });
    versionAction_->setMenuRole(QAction::AboutRole);
    rebuildRecentMenu();
}

QString MainWindow::caption(const char* key, const QString& fallback) const {
    const std::string* v = config::findCaption(s_.texts.mainWindow, key);
    return v ? ui_.text(*v) : fallback;
}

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
    set("TXTTime", [this, &t](const QString& v) {
        timeCaption_->setText(v);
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
    set("CursorSectionName", [this](const QString& v) { cursorGroup_->setTitle(v); });
    set("Cursor1", [this](const QString& v) { cursorCaption_[0]->setText(v); });
    set("Cursor2", [this](const QString& v) { cursorCaption_[1]->setText(v); });
    set("DownloadSectionName", [this](const QString& v) { downloadGroup_->setTitle(v); });
    set("CMDStart", [this](const QString& v) { startButton_->setText(v); });
    set("CMDEnd", [this](const QString& v) { endButton_->setText(v); });
    set("DisplayControlSectionName", [this](const QString& v) { displayGroup_->setTitle(v); });
    set("SWOffset", [this](const QString& v) { offsetCaption_->setText(v); });
    set("SWRange", [this](const QString& v) { rangeCaption_->setText(v); });
    set("SWRangeAll", [this](const QString& v) {
        spanRing_->setItemText(spanRing_->findData(kWholeRecordSpan), v);
    });
    for (int i = 0; i < 3; ++i) {
        const std::string key = "ScaleMenu" + std::to_string(i + 1);
        set(key.c_str(), [this, i](const QString& v) {
            scaleActions_[static_cast<std::size_t>(i)]->setText(v);
        });
    }
    if (!t.cmdExit.empty()) exitButton_->setText(ui_.text(t.cmdExit));

    // The status-line hints of the chart controls also show as tooltips.
    chart_->setToolTip(ui_.text(s_.msg(Msg::ChartHint)));
    startField_->setToolTip(ui_.text(s_.msg(Msg::StartFieldHint)));
    spanRing_->setToolTip(ui_.text(s_.msg(Msg::SpanHint)));

    // The menu bar mirrors the commands with the same words.
    if (!t.wFile.empty()) fileMenu_->setTitle(ui_.text(t.wFile));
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
    linkMenu_->setTitle(downloadGroup_->title());
    viewMenu_->setTitle(displayGroup_->title());
    if (!t.wVersion.empty()) versionAction_->setText(ui_.text(t.wVersion));
    set("MenuExportData", [this](const QString& v) { exportDataAction_->setText(v); });
    set("MenuExportReport", [this](const QString& v) { exportReportAction_->setText(v); });

    applyCommandTips();
    assignAccessKeys();
    refreshTitle();
}

void MainWindow::setWindowSettingsPath(const QString& path) {
    windowSettingsPath_ = path;
}

void MainWindow::restoreWindowState() {
    if (windowSettingsPath_.isEmpty()) return;
    QSettings st(windowSettingsPath_, QSettings::IniFormat);
    const QByteArray geometry = st.value("window/geometry").toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(1180, 760);
    recent_ = st.value("recent/files").toStringList();
    while (recent_.size() > kRecentMax) recent_.removeLast();
    rebuildRecentMenu();
}

void MainWindow::saveWindowState() {
    if (windowSettingsPath_.isEmpty()) return;
    QSettings st(windowSettingsPath_, QSettings::IniFormat);
    st.setValue("window/geometry", saveGeometry());
    st.setValue("recent/files", recent_);
    if (tableWindow_) tableWindow_->saveGeometryState();
    if (statisticsWindow_) statisticsWindow_->saveGeometryState();
}

void MainWindow::updateUnit(char unit) {
    const config::Texts& t = s_.texts;
    QString name;
    if (unit == 'F' || unit == 'f')
        name = ui_.text(t.wTempF);
    else if (unit == 'C' || unit == 'c')
        name = ui_.text(t.wTempC);
    else
        name = "Temp.";
    chart_->setLeftAxisName(name);
}

int MainWindow::startFieldValue() const {
    return startField_->value();
}

int MainWindow::spanRingValue() const {
    bool ok = false;
    const int v = spanRing_->currentData().toInt(&ok);
    return ok ? v : 1000;
}

void MainWindow::setStatus(const std::string& text, bool warning) {
    statusBytes_.assign(text);
    statusWarning_ = warning;
    statusDirty_ = true;
    if (!statusTimer_.isActive()) statusTimer_.start();
}

void MainWindow::flushStatus() {
    statusTimer_.stop();
    refreshTitle();
    if (statusDirty_) {
        statusDirty_ = false;
        statusColour_ = statusWarning_ ? kWarnColour : kUserColour;
        QPalette pal = statusLabel_->palette();
        pal.setColor(QPalette::WindowText, statusColour_);
        statusLabel_->setPalette(pal);
        statusLabel_->setText(ui_.text(statusBytes_));
    }
    if (progressDirty_) {
        progressDirty_ = false;
        if (progressExpected_ > 0) {
            progress_->setRange(0, progressExpected_);
            progress_->setValue(std::min(progressReceived_, progressExpected_));
        } else {
            progress_->setRange(0, 0); // how many will come is not known yet
        }
        progress_->show();
    }
}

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
QString MainWindow::windowStartText() const {
    return windowStart_->text();
}
QString MainWindow::windowEndText() const {
    return windowEnd_->text();
}
QString MainWindow::cursorText(int cursor) const {
    return cursorReadout_[cursor == 0 ? 0 : 1]->text();
}
QPushButton* MainWindow::commandButton(int n) const {
    return n >= 1 && n <= 9 ? captionedButtons()[static_cast<std::size_t>(n - 1)] : nullptr;
}

void MainWindow::showId(const QString& text) {
    idField_->setText(text);
    refreshTitle();
}

void MainWindow::showSchedule(const QString& text) {
    scheduleFull_ = text;
    // The file name is shown whole, elided in the middle to the field's real width, rather than
    // cut to a fixed number of characters.
    const std::string shortName = record::FileNamePrintOut(s_.fileName);
    const QString shortText = ui_.text(shortName);
    if (!s_.fileName.empty() && shortName != s_.fileName && text.endsWith(shortText))
        scheduleFull_ = text.chopped(shortText.size()) + QFile::decodeName(s_.fileName.c_str());
    showScheduleElided();
}

void MainWindow::showScheduleElided() {
    const int room = scheduleLine_->contentsRect().width() - 12; // the field's text margins
    const QString shown =
        scheduleLine_->fontMetrics().elidedText(scheduleFull_, Qt::ElideMiddle, std::max(room, 40));
    scheduleLine_->setText(shown);
    scheduleLine_->setCursorPosition(0);
    scheduleLine_->setToolTip(shown == scheduleFull_ ? QString() : scheduleFull_);
}

void MainWindow::showDateTime(const QString& date, const QString& time) {
    dateField_->setText(date);
    timeField_->setText(time);
}

void MainWindow::setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) {
    const bool enabled = !locked && !keepLoggerButtonDimmed;
    loggerButton_->setEnabled(enabled);
    loggerAction_->setEnabled(enabled);
    loggerLocked_ = locked;
    if (loggerDialog_) loggerDialog_->setLocked(locked);
}

void MainWindow::updatePanelMonitor() {
    const int d = s_.logger.currDeviceId;
    const bool humidity = device::hasChannel(d, device::kHumidity);
    chart_->setRightAxisVisible(humidity, humidity ? QString("%Rh") : QString());
    // The controls are adapted without redrawing: the caller redraws when the data are in.
    const QSignalBlocker ringBlock(spanRing_);
    const QSignalBlocker startBlock(startField_);
    const int max = adaptSpanRing(*spanRing_, d);
    if (max > 0) startField_->setMaximum(max);
}

void MainWindow::setScalingMenuCheck(int leftYScalMode) {
    checkedScaleMode_ = leftYScalMode;
    scaleActions_[0]->setChecked(leftYScalMode == 0);
    scaleActions_[1]->setChecked(leftYScalMode == 1);
    scaleActions_[2]->setChecked(leftYScalMode == 255);
}

void MainWindow::scaleMenuChosen(int mode) {
    // Triggering a checkable entry toggles it; the marks follow the mode, not the click.
    const int before = checkedScaleMode_;
    setScalingMenuCheck(before);
    if (mode == before) return;
    s_.view.leftYScalMode = mode;
    setScalingMenuCheck(mode);
    updateTemperatureChart();
}

void MainWindow::updateTemperatureChart() {
    Session& s = s_;
    if (s.store.loggedLength == 0) return;
    record::getDisplayControlSetting(s.view, s.logger.currDeviceId, startFieldValue(),
                                     spanRingValue());
    const record::ChartContext context = s.chartContext();
    const record::AxisLabels labels = record::xLabelString(s.view, context);
    std::vector<std::pair<int, QString>> xl;
    xl.reserve(static_cast<std::size_t>(labels.count));
    for (int i = 0; i < labels.count; ++i)
        xl.emplace_back(labels.position[static_cast<std::size_t>(i)],
                        QString::fromStdString(labels.text[static_cast<std::size_t>(i)]));
    chart_->setXLabels(xl);
    updateUnit(s.logger.eUnit);

    chart_->clearPlots();
    chart_->setXOffset(s.view.chartOffset + 1);
    const int m = s.view.leftYScalMode;
    if (m == 0 || m == 1) {
        const int lo = static_cast<int>(s.store.lpMinVal[m]);
        const int hi = static_cast<int>(s.store.lpMaxVal[m] + 1.0f);
        // A channel without a single valid reading has no range to fix the axis to.
        if (lo < hi)
            chart_->setLeftAxisRange(lo, hi);
        else
            chart_->setLeftAxisAuto();
    } else {
        chart_->setLeftAxisAuto();
    }

    const int d = s.logger.currDeviceId;
    const bool k1220 = device::usesK1220Captions(d);
    const config::Texts& t = s.texts;
    for (int ch : {device::kTemperature, device::kTemperature2, device::kHumidity}) {
        if (!device::hasChannel(d, ch)) continue;
        float nameHeight = 0.0f;
        if (!record::buildDisplayValues(s.view, context, ch, nameHeight)) continue;
        const int n = record::disLength(s.view, s.store);
        if (n <= 0) continue;
        const std::string& name = ch == 0   ? (k1220 ? t.wTemperature_K1220 : t.wTemperature)
                                  : ch == 1 ? (k1220 ? t.wTemperature2_K1220 : t.wTemperature2)
                                            : t.wHumidity;
        const auto off = static_cast<std::size_t>(s.view.chartOffset);
        chart_->addTrace(ui_.text(name), kTraceColour[static_cast<std::size_t>(ch)],
                         ch == 2 ? ChartWidget::Axis::Right : ChartWidget::Axis::Left, nameHeight,
                         s.view.tmpValArray.data() + off, s.view.chartFlag.data() + off, n);
    }
    updateCursorReadouts();
}

void MainWindow::updateCursorReadouts() {
    record::CursorReadouts r;
    if (!record::updateCursorLocation(s_.view, s_.chartContext(), chart_->cursorX(0),
                                      chart_->cursorX(1), r))
        return;
    windowStart_->setText(ui_.text(r.windowStart));
    windowEnd_->setText(ui_.text(r.windowEnd));
    cursorReadout_[0]->setText(ui_.text(r.cursor1));
    cursorReadout_[1]->setText(ui_.text(r.cursor2));
    s_.ui.updateTable();
}

void MainWindow::showTable() {
    if (!tableWindow_) {
        tableWindow_ = new TableWindow(s_, ui_, this);
        tableWindow_->setSettingsPath(windowSettingsPath_);
        connect(tableWindow_, &TableWindow::sampleClicked, this,
                [this](int index) { moveCursorToSample(0, index); });
        // The table's Print prints the report of the record.
        tableWindow_->printButton()->setEnabled(true);
        connect(tableWindow_->printButton(), &QPushButton::clicked, this,
                [this] { printing_->printReport(tableWindow_); });
    }
    tableWindow_->open();
}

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

void MainWindow::updateTable() {
    if (tableWindow_) tableWindow_->updateTable();
}

void MainWindow::moveCursorToSample(int cursor, int index) {
    if (index < 0 || index >= s_.store.loggedLength) return;
    const int shown = record::disLength(s_.view, s_.store);
    if (index < s_.view.chartOffset || index >= s_.view.chartOffset + shown) {
        // The start field redraws the chart; the sample then lies in the middle of the window.
        const int span = std::max(1, s_.view.chartGain);
        startField_->setValue(std::clamp(index - span / 2, 0, startField_->maximum()));
    }
    chart_->setCursorX(cursor, index - s_.view.chartOffset);
    updateCursorReadouts();
}

void MainWindow::clearTemperatureChart() {
    chart_->clearPlots();
    // Nothing of the dropped record stays on screen.
    windowStart_->clear();
    windowEnd_->clear();
    for (QLabel* r : cursorReadout_) r->clear();
}

void MainWindow::downloadProgress(int received, int expected) {
    progressReceived_ = received;
    progressExpected_ = expected;
    progressDirty_ = true;
    if (!statusTimer_.isActive()) statusTimer_.start();
}

void MainWindow::downloadFinished(bool complete) {
    (void)complete;
    flushStatus();
    progressDirty_ = false;
    progress_->hide();
}

void MainWindow::showScanPort(int port, bool scanning) {
    if (!portDialog_) {
        // The start-up scan shows the port-settings window while it runs.
        portDialog_ = new PortSettingsDialog(s_, ui_, detectedDevices_, this);
        portDialog_->load();
        portDialog_->show();
        portDialogForScan_ = true;
    }
    portDialog_->showScanPort(port, scanning);
    if (!scanning && portDialogForScan_) {
        portDialogForScan_ = false;
        portDialog_->hide();
        portDialog_->deleteLater();
        portDialog_ = nullptr;
    }
}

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
    const LoadResult r = loadDataFile(s_, QFile::encodeName(path).toStdString());
    if (r.opened) addRecentFile(QFileInfo(path).absoluteFilePath());
    flushStatus();
    return r.opened;
}

bool MainWindow::saveDataFile() {
    const QString folder = dataFolder();
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs_->saveFile(this, ui_.text(s_.texts.wSaveFile), folder,
                                  QString::fromStdString(record::defaultFileName(s_.now())),
                                  kDataFilter);
    }
    if (path.isEmpty()) return false;
    const std::string file = QFile::encodeName(path).toStdString();
    if (!confirmSavePath(s_, file)) return false;
    const SaveResult r = yavlo::saveDataFile(s_, file);
    if (r.ok) addRecentFile(QFileInfo(path).absoluteFilePath());
    flushStatus();
    return r.ok;
}

void MainWindow::startDownload() {
    link::cStartCallBack(s_);
    refreshCommandStates();
}

void MainWindow::endDownload() {
    link::cEndCallBack(s_);
    refreshCommandStates();
}

void MainWindow::clearData() {
    if (link::tTitle1CallBack(s_)) refreshTitle();
}

void MainWindow::identifyAgain() {
    // Not while a download runs or a stream is being stopped: the answers would mix.
    if (s_.link.busy()) return;
    s_.link.requestIdentification();
    link::SetLoggerDisable(s_);
    showId("ID=");
}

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
}

void MainWindow::showLoggerSettings() {
    if (!loggerButton_->isEnabled()) return;
    if (!loggerDialog_) loggerDialog_ = new LoggerSettingsDialog(s_, ui_, loggerLocked_, this);
    loggerDialog_->openWindow();
}

void MainWindow::showHelp() {
    const QString programDir =
        programDir_.isEmpty() ? QApplication::applicationDirPath() : programDir_;
    // The help file lives with the settings or beside the program.
    const QString name = "DevaDodudi.chm";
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
    if (!window) {
        s_.ui.sendWarnMessage(s_.warn(Warn::NoHelp));
        return;
    }
    helpWindow_ = window;
    helpWindow_->show();
}

void MainWindow::showVersion() {
    ui_.messageBox("MiniVersion", "Version " YAVLO_VERSION);
}

void MainWindow::softwareReset() {
    // Only Yes resets and quits.
    if (!ui_.confirmBox("Reset", "Software reset ? ")) return;
    if (!settleUnsavedRecord()) return;
    settlePortIni(true);
    finishRun();
}

void MainWindow::exitProgram() {
    if (!settleUnsavedRecord()) return;
    settlePortIni(false);
    finishRun();
}

bool MainWindow::settleUnsavedRecord() {
    if (!hasUnsavedRecord(s_)) return true;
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

void MainWindow::settlePortIni(bool remove) {
    // Through the session's store: the demo keeps its settings in memory, never in Yavlo.ini.
    if (remove)
        link::forgetPortSettings(s_);
    else if (portDialog_)
        portDialog_->saveState();
}

void MainWindow::finishRun() {
    if (finished_) return;
    finished_ = true;
    saveWindowState();
    if (portDialog_) {
        portDialog_->hide();
        portDialog_->deleteLater();
        portDialog_ = nullptr;
    }
    emit quitRequested();
    close();
}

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

void MainWindow::exportChart() {
    const QString name = QString::fromStdString(record::defaultFileName(s_.now()));
    exportWithDialog(s_, ui_, *dialogs_, this, "Export chart", QFileInfo(name).completeBaseName(),
                     [this](const QString& path, const QString& suffix) {
                         // The exported chart says what it shows; the window keeps its own title.
                         chart_->setTitle(exportTitle());
                         const bool ok = suffix == "svg"   ? chart_->exportSvg(path)
                                         : suffix == "pdf" ? chart_->exportPdf(path)
                                                           : exportPngDoubleSize(path);
                         chart_->setTitle(chartTitle_);
                         return ok;
                     });
}

void MainWindow::showGroupFiles() {
    if (!groupWindow_) {
        groupWindow_ = new GroupFilesWindow(
            s_, ui_, [this] { return dialogs_; }, this);
        groupWindow_->setWindowIcon(windowIcon());
    }
    groupWindow_->open();
}

void MainWindow::printChartWindow() {
    // The window that holds the chart, at its own size.
    printing_->printWindow(*this, WindowFit::OwnSize, this);
}

namespace {

// A save dialog's answer with the extension the format needs, and the overwrite question
// answered; empty when the user cancelled either.
QString chooseOutputFile(QtUi& ui, const Session& s, FileDialogs& dialogs, QWidget* parent,
                         const QString& title, const QString& suffix, const QString& filter) {
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    const QString name =
        QFileInfo(QString::fromStdString(record::defaultFileName(s.now()))).completeBaseName() +
        "." + suffix;
    QString path;
    {
        QtUi::ModalScope modal(ui);
        path = dialogs.saveFile(parent, title, folder, name, filter);
    }
    if (path.isEmpty()) return {};
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0) path += "." + suffix;
    if (QFileInfo::exists(path)) {
        const QString question = ui.text(s.warn(Warn::TheFile)) + " " + path + " " +
                                 ui.text(s.warn(Warn::AlreadyExists));
        if (!ui.confirmBox(ui.text(s.warn(Warn::ProgramTitle)), question)) return {};
    }
    return path;
}

} // namespace

void MainWindow::exportData() {
    const QString path =
        chooseOutputFile(ui_, s_, *dialogs_, this,
                         exportDataAction_->text().remove('&').remove("..."), "csv", "CSV (*.csv)");
    if (path.isEmpty()) return;
    const analysis::CsvWriteResult r =
        analysis::writeCsvFile(QFile::encodeName(path).toStdString(), s_.store, s_.logger.eUnit);
    if (!r.ok)
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                       path + "\n" + QString::fromLocal8Bit(r.error.c_str()));
}

void MainWindow::exportReport() {
    const QString path = chooseOutputFile(ui_, s_, *dialogs_, this,
                                          exportReportAction_->text().remove('&').remove("..."),
                                          "pdf", "PDF document (*.pdf)");
    if (path.isEmpty()) return;
    // The data table's alarm settings in force: those of its last Process, else its defaults.
    analysis::AlarmSettings alarms;
    if (tableWindow_) {
        alarms = tableWindow_->alarmSettings();
    } else {
        alarms.high = s_.local.defaultHigh;
        alarms.low = s_.local.defaultLow;
    }
    config::Captions statisticWords, tableWords;
    config::localStatisticWindow(s_.texts, statisticWords, s_.local, s_.paths, ui_);
    config::localTableWindow(s_.texts, tableWords, s_.local, s_.paths, ui_);
    const SummaryReport summary(s_, ui_, alarms, std::move(statisticWords), std::move(tableWords));
    QString error;
    if (!summary.write(path, error))
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                       error.isEmpty() ? path : path + "\n" + error);
}

QString MainWindow::exportTitle() const {
    QStringList parts;
    if (!chartTitle_.isEmpty()) parts << chartTitle_;
    if (s_.store.loggedLength > 0) {
        if (!s_.fileName.empty())
            parts << QFileInfo(QFile::decodeName(s_.fileName.c_str())).fileName();
        else if (!s_.logger.eId.empty())
            parts << "ID= " + ui_.text(s_.logger.eId);
        // The window's first and last sample, as the readouts show them ("[start", "end]").
        if (!windowStart_->text().isEmpty() && !windowEnd_->text().isEmpty())
            parts << windowStart_->text() + " \u2013 " + windowEnd_->text();
    }
    return parts.join("   ");
}

bool MainWindow::exportPngDoubleSize(const QString& path) const {
    // Twice the pixels of the chart on screen, laid out as on screen: crisp when printed or
    // shown on a high-resolution display.
    QSize size = chart_->size();
    if (size.width() < chart_->minimumSizeHint().width() ||
        size.height() < chart_->minimumSizeHint().height())
        size = chart_->sizeHint();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return false;
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        chart_->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return savePngImage(image, path);
}

void MainWindow::addRecentFile(const QString& path) {
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kRecentMax) recent_.removeLast();
    rebuildRecentMenu();
    saveWindowState();
}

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
    recentMenu_->setEnabled(!recent_.isEmpty());
}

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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == titleLabel_ && type == QEvent::MouseButtonPress) {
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
    } else if (watched == startField_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        const bool in = type == QEvent::FocusIn;
        s_.ui.sendUserMessage(in ? s_.msg(Msg::StartFieldHint) : std::string());
        // Yellow text while the field has the focus, on a dark field so that it stays legible.
        QPalette pal = startField_->palette();
        if (in) {
            pal.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0x00));
            pal.setColor(QPalette::Base, QColor(0x20, 0x20, 0x60));
        } else {
            pal = QApplication::palette(startField_);
            pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
        }
        startField_->setPalette(pal);
    } else if (watched == spanRing_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        s_.ui.sendUserMessage(type == QEvent::FocusIn ? s_.msg(Msg::SpanHint) : std::string());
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
    QString source;
    if (s_.store.loggedLength > 0 && !s_.fileName.empty())
        source = QFileInfo(QFile::decodeName(s_.fileName.c_str())).fileName();
    else if (!s_.logger.eId.empty())
        source = ui_.text(s_.logger.eId);
    const bool unsaved = hasUnsavedRecord(s_);
    const QString title = !source.isEmpty() ? source + "[*] - " + mainTitle_
                          : unsaved         ? mainTitle_ + "[*]"
                                            : mainTitle_;
    if (title != windowTitle()) setWindowTitle(title);
    setWindowModified(unsaved);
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
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// `text` with an access key on its first letter not in `used` (then added to it); the text
// unchanged (ampersands doubled) when every letter is taken.
QString withAccessKey(const QString& text, QString& used) {
    const QString plain = withoutAccessKey(text);
    qsizetype at = -1;
    for (qsizetype i = 0; i < plain.size() && at < 0; ++i) {
        const QChar c = plain[i].toLower();
        if (c.isLetterOrNumber() && !used.contains(c)) at = i;
    }
    QString out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i == at) out += '&';
        out += plain[i];
        if (plain[i] == '&') out += '&';
    }
    if (at >= 0) used += plain[at].toLower();
    return out;
}

} // namespace

void MainWindow::assignAccessKeys() {
    QString usedInBar;
    for (QMenu* menu : {fileMenu_, linkMenu_, viewMenu_, helpMenu_}) {
        menu->setTitle(withAccessKey(menu->title(), usedInBar));
        QString usedInMenu;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            a->setText(withAccessKey(a->text(), usedInMenu));
        }
    }
}

void MainWindow::refreshCommandStates() {
    const link::LinkState& l = s_.link;
    const bool downloading = l.fDownloadNow || l.keyEnd;
    startButton_->setEnabled(!downloading);
    startAction_->setEnabled(!downloading);
    getIdButton_->setEnabled(!l.busy());
    const bool stoppable = l.fDownloadNow && !l.keyEnd;
    endButton_->setEnabled(stoppable);
    endAction_->setEnabled(stoppable);
}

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
    setCommandTip(getIdButton_, nullptr, "TipGetID", "Ask the logger who it is again.",
                  "TipDownloading", downloading);
    setCommandTip(startButton_, startAction_, "TipStart", "Download the logger's record.",
                  "TipDownloading", downloading);
    setCommandTip(endButton_, endAction_, "TipEnd", "Stop the download.", "TipNoDownload",
                  "No download is running.");
    setCommandTip(exitButton_, exitAction_, "TipExit", "Quit Yavlo.");
    titleLabel_->setToolTip(caption("TipTitle", "Click to clear the data from the window."));
}

// ---------------------------------------------------------------------------------------------
// Zooming with the wheel and panning with a drag: both move First Sample and Samples Shown.

void MainWindow::zoomChart(int steps, double anchorPoint, double anchorFraction) {
    const int from = spanRing_->currentIndex();
    const int to = std::clamp(from - steps, 0, spanRing_->count() - 1);
    if (to == from || s_.store.loggedLength <= 0) return;
    const int span = spanRing_->itemData(to).toInt();
    int first = 0;
    if (span != kWholeRecordSpan) {
        // The sample under the pointer stays under it; the window stays inside the record.
        const double anchor = s_.view.chartOffset + anchorPoint;
        first = static_cast<int>(std::lround(anchor - anchorFraction * (span - 1)));
        first = std::min(first, s_.store.loggedLength - span);
        first = std::clamp(first, 0, startField_->maximum());
    }
    {
        const QSignalBlocker ringBlock(spanRing_);
        const QSignalBlocker startBlock(startField_);
        spanRing_->setCurrentIndex(to);
        startField_->setValue(first);
    }
    updateTemperatureChart();
}

void MainWindow::panChart(int firstSample) {
    if (s_.store.loggedLength <= 0) return;
    // Never beyond the record: the last window still shows as many samples as it can.
    const int last = std::max(0, s_.store.loggedLength - std::max(1, s_.view.chartGain));
    startField_->setValue(std::clamp(firstSample, 0, std::min(last, startField_->maximum())));
}

} // namespace yavlo::app
