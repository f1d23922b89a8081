/*
 * Keeps one GroupComparison that holds the slots' data, the window of sample numbers, the
 * alignment and the cursor; the widgets only show what it holds. A file goes chooseFile → loadFile
 * → group_->load, which reports progress through a callback, and then redraw(false). The start and
 * span fields, the alignment box and emptying a slot by time all call redraw(true). redraw reads
 * the two fields into the comparison, rebuilds the traces of the slots the comparison marks, then
 * sets the x axis, the cursor and the readouts. The event filter on the chart, the start field and
 * the file buttons relabels a time axis on resize, offers the empty-slot menu and recolours the
 * start field on focus.
 */
#include "app/windows/groupfileswindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/chart/comparisonchart.h"
#include "app/filedialogs.h"
#include "app/qtui.h"
#include "core/analysis/numbertext.h"
#include "core/config/localisation.h"
#include "core/device/traits.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/timezone/pczone.h"

namespace yavlo::app {

namespace {

// Passed to the open dialog, so only .txt files are listed when choosing a slot's file.
constexpr const char* kDataFilter = "ASCII files(*.txt)";
// While a file loads, the status count is written every so many records.
constexpr int kStatusEvery = 500;

// fromRgb ignores the alpha byte, so a stored 24-bit value such as 0x3366CC still gives an opaque
// colour.
QColor colourOf(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// "&" would mark a shortcut in a button caption.
QString escapeMnemonics(QString text) {
    // Each '&' is doubled, so a file named "a&b.txt" shows as written instead of underlining the
    // b.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

GroupFilesWindow::GroupFilesWindow(Session& session, QtUi& ui,
                                   std::function<FileDialogs*()> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(session), ui_(ui), dialogs_(std::move(dialogs)),
      group_(std::make_unique<analysis::GroupComparison>(timezone::pcZone().zone)) {
    setObjectName("groupFilesWindow");
    setWindowTitle("Group Files");
    // The widgets must exist first: the next line seeds the comparison's window from the fields'
    // starting values, 0 and kGroupWindowEnd.
    buildWidgets();
    // The window's defaults: its start and span, the slots' colours.
    group_->setWindow(startField_->value(), spanField_->value());
    // Until applyCaptions runs, the tooltips use the default word "Colour".
    for (int i = 0; i < analysis::kGroupSlotCount; ++i) showColour(i);
    resize(1040, 720);
}

GroupFilesWindow::~GroupFilesWindow() {
    // Members such as group_ are destroyed after this body, and the children only later in the
    // QWidget destructor; removing the filters first keeps the children's last events from
    // reaching eventFilter, which reads group_ and the button arrays.
    startField_->removeEventFilter(this);
    chart_->removeEventFilter(this);
    for (QPushButton* b : fileButtons_) b->removeEventFilter(this);
}

QString GroupFilesWindow::defaultCaption(int slot) const {
    // The '&' makes the slot's letter the button's shortcut; loadFile keeps that by putting '&'
    // before the letter again.
    return QStringLiteral("&%1 File").arg(analysis::slotLetter(slot));
}

void GroupFilesWindow::buildWidgets() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 6);
    chart_ = new ComparisonChart;
    chart_->setObjectName("comparisonChart");
    connect(chart_, &ComparisonChart::cursorMoved, this, [this] { updateReadouts(); });
    chart_->installEventFilter(this); // a wider chart takes more time labels
    root->addWidget(chart_, 1);

    auto* bottom = new QHBoxLayout;
    auto* slotGrid = new QGridLayout;
    slotGrid->setHorizontalSpacing(6);
    slotGrid->setVerticalSpacing(3);
    // A fixed-pitch font keeps the readouts' columns aligned from one slot to the next.
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < analysis::kGroupSlotCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const QString letter(analysis::slotLetter(i));
        auto* file = new QPushButton(defaultCaption(i));
        file->setObjectName("file" + letter);
        file->setAutoDefault(false);
        // The default policy delivers a ContextMenu event, which eventFilter turns into the
        // empty-slot menu.
        file->setContextMenuPolicy(Qt::DefaultContextMenu);
        file->installEventFilter(this);
        // Wide enough for about 40 characters, so most file names fit without changing the column
        // width.
        file->setMinimumWidth(QFontMetrics(file->font()).horizontalAdvance(QString(40, 'x')));
        file->setStyleSheet("text-align: left; padding: 2px 8px;");
        // The slot index is captured by value, so each button acts on its own slot.
        connect(file, &QPushButton::clicked, this, [this, i] { chooseFile(i); });
        auto* colour = new QPushButton;
        colour->setObjectName("colour" + letter);
        colour->setAutoDefault(false);
        colour->setFixedWidth(36);
        connect(colour, &QPushButton::clicked, this, [this, i] { chooseColour(i); });
        auto* readout = new QLabel;
        readout->setObjectName("readout" + letter);
        readout->setFont(mono);
        readout->setFrameShape(QFrame::StyledPanel);
        readout->setFrameShadow(QFrame::Sunken);
        readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for 50 digits of readout text; column 2 also takes the grid's spare width.
        readout->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(50, '0')));
        readout->setAccessibleName(letter);
        fileButtons_[k] = file;
        colourButtons_[k] = colour;
        readouts_[k] = readout;
        slotGrid->addWidget(file, i, 0);
        slotGrid->addWidget(colour, i, 1);
        slotGrid->addWidget(readout, i, 2);
    }
    slotGrid->setColumnStretch(2, 1);
    bottom->addLayout(slotGrid, 1);

    displayGroup_ = new QGroupBox("Display");
    auto* dg = new QGridLayout(displayGroup_);
    startCaption_ = new QLabel("First Sample");
    startField_ = new QSpinBox;
    startField_->setObjectName("groupStart");
    // The start is zero-based while the chart shows start + 1 (see applyXAxis), so the first
    // sample is shown as 1.
    startField_->setRange(0, analysis::kGroupWindowEnd - 1);
    startField_->setValue(0);
    startField_->setAccelerated(true);
    startField_->setKeyboardTracking(false); // a commit redraws, not every digit typed
    startField_->installEventFilter(this);
    startCaption_->setBuddy(startField_);
    spanCaption_ = new QLabel("Samples Shown");
    spanField_ = new QSpinBox;
    spanField_->setObjectName("groupSpan");
    spanField_->setRange(1, analysis::kGroupWindowEnd);
    // The span starts at its maximum, so the whole window is shown at first.
    spanField_->setValue(analysis::kGroupWindowEnd);
    spanField_->setAccelerated(true);
    spanField_->setKeyboardTracking(false);
    spanCaption_->setBuddy(spanField_);
    exportButton_ = new QPushButton("Export Chart...");
    exportButton_->setObjectName("exportChart");
    exportButton_->setAutoDefault(false);
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportChart(); });
    // By sample number (the default, as files were always compared) or on one UTC time axis.
    alignCaption_ = new QLabel("Al&ign Files");
    alignBox_ = new QComboBox;
    alignBox_->setObjectName("groupAlignment");
    alignBox_->addItem("By Sample Number");
    alignBox_->addItem("By Time (UTC)");
    alignCaption_->setBuddy(alignBox_);
    alignBox_->setAccessibleName("Align Files");
    // activated is only emitted for the user's choice, so setAlignment's own setCurrentIndex does
    // not call back into it.
    connect(alignBox_, &QComboBox::activated, this, [this](int index) {
        setAlignment(index == 1 ? analysis::GroupAlignment::ByTime
                                : analysis::GroupAlignment::BySampleNumber);
    });
    dg->addWidget(alignCaption_, 0, 0);
    dg->addWidget(alignBox_, 0, 1);
    dg->addWidget(startCaption_, 1, 0);
    dg->addWidget(startField_, 1, 1);
    dg->addWidget(spanCaption_, 2, 0);
    dg->addWidget(spanField_, 2, 1);
    dg->setRowStretch(3, 1);
    dg->addWidget(exportButton_, 4, 0, 1, 2);
    // With keyboard tracking off, these fire on a committed value or an arrow step; a new start or
    // span moves every trace, so all slots are redrawn.
    connect(startField_, &QSpinBox::valueChanged, this, [this] { redraw(true); });
    connect(spanField_, &QSpinBox::valueChanged, this, [this] { redraw(true); });
    bottom->addWidget(displayGroup_, 0, Qt::AlignTop);
    root->addLayout(bottom);

    status_ = new QLabel;
    status_->setObjectName("groupStatus");
    QPalette pal = status_->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    status_->setPalette(pal);
    root->addWidget(status_);
}

void GroupFilesWindow::applyCaptions() {
    config::Captions captions;
    config::ReadProblems problems;
    // The problems are shown even when the file could not be read; then the defaults set in
    // buildWidgets and the header stay.
    const bool read =
        config::localGroupFilesWindow(s_.texts, captions, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    if (!read) return;
    // A key missing from the language file leaves that caption as it was.
    auto set = [&](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(captions, key)) apply(ui_.text(*v));
    };
    set("GroupFilesTitle", [this](const QString& v) { setWindowTitle(v); });
    set("GraphSectionName", [this](const QString& v) {
        chart_->setTitle(v);
        chart_->setAccessibleName(v);
    });
    set("TXTYAxisL", [this](const QString& v) { leftAxisName_ = v; });
    set("SWXAxisL", [this](const QString& v) { xAxisName_ = v; });
    set("DisplayControlSectionName", [this](const QString& v) { displayGroup_->setTitle(v); });
    set("SWOffset", [this](const QString& v) { startCaption_->setText(v); });
    set("SWRange", [this](const QString& v) { spanCaption_->setText(v); });
    set("EmptySlot", [this](const QString& v) { emptySlotWord_ = v; });
    set("ExportChart", [this](const QString& v) { exportButton_->setText(v); });
    set("SlotColour", [this](const QString& v) { colourWord_ = v; });
    set("AlignFiles", [this](const QString& v) {
        alignCaption_->setText(v);
        // '&' marks the shortcut in the label, so it is taken out of the name read to assistive
        // tools.
        alignBox_->setAccessibleName(QString(v).remove('&'));
    });
    set("AlignBySample", [this](const QString& v) { alignBox_->setItemText(0, v); });
    set("AlignByTime", [this](const QString& v) { alignBox_->setItemText(1, v); });
    set("TimeAxisUtc", [this](const QString& v) { timeAxisName_ = v; });
    // The axis names are only stored above, so the axes are renamed here.
    applyXAxis();
    // Refreshes the tooltips and accessible names with the new colour word.
    for (int i = 0; i < analysis::kGroupSlotCount; ++i) showColour(i);
    status_->setText(ui_.text(s_.texts.wNotes));
}

void GroupFilesWindow::open() {
    // The captions are read again on each call; raise and activateWindow bring an already visible
    // window to the front.
    applyCaptions();
    applyRightAxis();
    show();
    raise();
    activateWindow();
}

void GroupFilesWindow::applyRightAxis() {
    // Once a file with humidity was loaded, the right axis stays, named by the language's
    // humidity unit.
    const bool rh = group_->humiditySeen();
    const QString unit =
        s_.texts.wRhUnit.empty() ? QStringLiteral("%RH") : ui_.text(s_.texts.wRhUnit);
    chart_->setRightAxis(rh, rh ? unit : QString());
}

// The x axis: sample numbers, or UTC times named with the dates they span.
void GroupFilesWindow::applyXAxis() {
    const analysis::GroupComparison& g = *group_;
    if (g.alignment() == analysis::GroupAlignment::BySampleNumber) {
        chart_->setSampleNumbers();
        // Sample numbers shown from 1: with a start of 0 the first point is labelled 1.
        chart_->setXOffset(g.windowStart() + 1);
        chart_->setAxisNames(leftAxisName_, xAxisName_);
        return;
    }
    const analysis::GroupTimeAxis axis = g.timeAxis();
    // About one label per 100 pixels; the chart drops those that would still collide.
    const int maxLabels = std::clamp(chart_->width() / 100, 2, 16);
    std::vector<std::pair<double, QString>> labels;
    for (const analysis::TimeAxisLabel& l :
         analysis::timeAxisLabels(axis, maxLabels, s_.dateFormat()))
        labels.emplace_back(l.point, QString::fromStdString(l.text));
    chart_->setTimeLabels(labels);
    const std::string dates = analysis::timeAxisDates(axis, s_.dateFormat());
    // When the axis spans dates, they follow the axis name after three spaces.
    chart_->setAxisNames(leftAxisName_, dates.empty() ? timeAxisName_
                                                      : timeAxisName_ + QStringLiteral("   ") +
                                                            QString::fromStdString(dates));
}

void GroupFilesWindow::setAlignment(analysis::GroupAlignment alignment) {
    const bool byTime = alignment == analysis::GroupAlignment::ByTime;
    // The box is set first, so a call from code shows the choice as well; choosing the current
    // alignment again stops here without moving the cursor or redrawing.
    alignBox_->setCurrentIndex(byTime ? 1 : 0);
    if (group_->alignment() == alignment) return;
    group_->setAlignment(alignment);
    // By time the whole axis is shown: the window of sample numbers does not apply.
    startField_->setEnabled(!byTime);
    spanField_->setEnabled(!byTime);
    chart_->setCursorPoint(0);
    redraw(true);
}

void GroupFilesWindow::showColour(int slot) {
    QPushButton* b = colourButtons_[static_cast<std::size_t>(slot)];
    const QColor c = colourOf(group_->slot(slot).colour);
    // The painter is scoped so it finishes before the pixmap becomes an icon; the rectangle is
    // shrunk by one pixel so its right and bottom edges fall inside the 20×14 pixmap.
    QPixmap swatch(20, 14);
    swatch.fill(c);
    {
        QPainter p(&swatch);
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    b->setIcon(QIcon(swatch));
    // Gives names such as "Colour A", also used as the colour dialog's title.
    const QString name = colourWord_ + " " + QChar(analysis::slotLetter(slot));
    b->setAccessibleName(name);
    b->setToolTip(name);
}

void GroupFilesWindow::setStatus(const std::string& bytes) {
    // Status texts come as bytes from the language data and go through ui_.text like every other
    // caption.
    status_->setText(ui_.text(bytes));
}

QString GroupFilesWindow::statusText() const {
    return status_->text();
}

QString GroupFilesWindow::readoutText(int slot) const {
    return readouts_[static_cast<std::size_t>(slot)]->text();
}

void GroupFilesWindow::chooseFile(int slot) {
    // No dialogs, or a provider that returns none, makes the command do nothing; a cancelled
    // dialog returns an empty path and also ends it.
    FileDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
    if (!dialogs) return;
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs->openFile(this, ui_.text(s_.texts.wRetrieveFile), folder, kDataFilter);
    }
    if (path.isEmpty()) return;
    loadFile(slot, path);
}

bool GroupFilesWindow::loadFile(int slot, const QString& path) {
    // encodeName turns the path into the local 8-bit file name the loader takes.
    const std::string file = QFile::encodeName(path).toStdString();
    const char letter = analysis::slotLetter(slot);
    // "Open File A:  123 samples received." while the records come in.
    std::string progress;
    auto count = [&](int record) {
        // Called as records arrive; only a record number that is a multiple of 500 (500, 1000, …)
        // rewrites the status line.
        if (record % kStatusEvery != 0) return;
        progress = s_.texts.wRetrieveFile + " " + letter + ": ";
        analysis::appendInt(progress, record, 4);
        progress += " " + s_.texts.wPoints + ".";
        setStatus(progress);
    };
    const analysis::GroupLoadResult r = group_->load(slot, file, s_.dateFormat(), count);
    if (!r.opened) {
        // The button's caption and tooltip stay as they were.
        ui_.messageBox(ui_.text(s_.warn(Warn::CannotOpenFile)), path);
        return false;
    }
    // Gives "&A  name": the slot's letter stays the shortcut and the escaped name cannot take it
    // over.
    fileButtons_[static_cast<std::size_t>(slot)]->setText(
        "&" + QString(letter) + "  " +
        escapeMnemonics(QFile::decodeName(QByteArray::fromStdString(record::shortFileName(file)))));
    fileButtons_[static_cast<std::size_t>(slot)]->setToolTip(path);
    // Only the slots the comparison marks are redrawn, not every slot.
    redraw(false);
    std::string done = s_.msg(Msg::FileOpened) + " " + letter + " ";
    // Its times are then taken in the PC's zone, which the user should know when comparing.
    if (const auto& zone = group_->slot(slot).unknownZoneName)
        done += s_.warn(Warn::UnknownFileZone) + " " + *zone;
    setStatus(done);
    return true;
}

void GroupFilesWindow::emptySlot(int slot) {
    // An empty slot is left alone: nothing to clear and no redraw.
    if (!group_->slot(slot).hasData) return;
    group_->empty(slot);
    chart_->removeSlotTraces(slot);
    const auto k = static_cast<std::size_t>(slot);
    fileButtons_[k]->setText(defaultCaption(slot));
    fileButtons_[k]->setToolTip(QString());
    // Cleared here because updateReadouts writes a readout only when the comparison returns text
    // for it.
    readouts_[k]->clear();
    // By time the axis follows the files left.
    if (group_->alignment() == analysis::GroupAlignment::ByTime) {
        redraw(true);
        return;
    }
    // By sample number the other traces do not move, so the cursor is only set again at its own
    // point before the readouts are refreshed.
    chart_->setCursorPoint(chart_->cursorPoint());
    updateReadouts();
}

void GroupFilesWindow::chooseColour(int slot) {
    QColor chosen;
    {
        QtUi::ModalScope modal(ui_);
        // The dialog starts from the slot's colour; a cancelled dialog returns an invalid colour
        // and nothing changes.
        chosen = QColorDialog::getColor(
            colourOf(group_->slot(slot).colour), this,
            colourButtons_[static_cast<std::size_t>(slot)]->accessibleName());
    }
    if (chosen.isValid()) setSlotColour(slot, chosen);
}

void GroupFilesWindow::setSlotColour(int slot, QColor colour) {
    // Only the red, green and blue bytes are stored: 0xFF3366CC becomes 0x3366CC.
    group_->setColour(slot, static_cast<uint32_t>(colour.rgb()) & 0xFFFFFFu);
    showColour(slot);
    // Repaints the slot when it is drawn, otherwise the current slot as it was.
    redraw(false);
}

void GroupFilesWindow::redraw(bool all) {
    analysis::GroupComparison& g = *group_;
    // The fields are read on every redraw, so the comparison's window always matches them, whoever
    // called.
    g.setWindow(startField_->value(), spanField_->value());
    applyRightAxis();
    const config::Texts& t = s_.texts;
    for (int i = 0; i < analysis::kGroupSlotCount; ++i) {
        // The comparison decides which slots are rebuilt; each one's old traces are removed before
        // its new ones are added.
        if (!g.isRedrawn(i, all)) continue;
        chart_->removeSlotTraces(i);
        const analysis::GroupSlot& slot = g.slot(i);
        const analysis::LayoutChannels channels = analysis::channelsOfLayout(slot.block->layout());
        for (int c = 0; c < channels.count; ++c) {
            const int ch = channels.channel[static_cast<std::size_t>(c)];
            const analysis::GroupTrace trace = g.buildTrace(i, ch);
            // A channel with no points in the window adds no trace.
            if (trace.points <= 0) continue;
            // One colour per file, one line style per channel.
            static constexpr Qt::PenStyle kLines[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine};
            const auto line =
                static_cast<std::size_t>(analysis::kChannelLines[static_cast<std::size_t>(ch)]);
            // Humidity goes on the right axis, every other channel on the left.
            chart_->addSlotTrace(i, ui_.text(g.traceLabel(i, ch, t)), colourOf(slot.colour),
                                 ch == device::kHumidity ? ComparisonChart::Axis::Right
                                                         : ComparisonChart::Axis::Left,
                                 trace.labelHeight, trace.values, trace.points, kLines[line],
                                 trace.firstPoint, trace.pointsPerSample);
        }
    }
    applyXAxis();
    // The cursor stays on the chart when the window shrinks.
    chart_->setCursorPoint(chart_->cursorPoint());
    updateReadouts();
}

void GroupFilesWindow::moveCursorTo(int point) {
    chart_->setCursorPoint(point);
    updateReadouts();
}

void GroupFilesWindow::updateReadouts() {
    // The chart's cursor is the source: the comparison takes its point, then each readout is
    // rewritten from it.
    group_->setCursorPoint(chart_->cursorPoint());
    for (int i = 0; i < analysis::kGroupSlotCount; ++i) {
        const std::optional<std::string> text = group_->readout(i, s_.texts, s_.dateFormat());
        if (text) readouts_[static_cast<std::size_t>(i)]->setText(ui_.text(*text));
    }
}

void GroupFilesWindow::exportChart() {
    FileDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
    if (!dialogs) return;
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // The suggested name is the default data file name with its last suffix replaced: "x.txt"
    // becomes "x-group.png".
    QString name = QString::fromStdString(record::defaultFileName(s_.now()));
    name = QFileInfo(name).completeBaseName() + "-group.png";
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs->saveFile(this, exportButton_->text().remove('&'), folder, name,
                                 "PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)");
    }
    if (path.isEmpty()) return;
    // The suffix is compared in lower case; none or any other gets ".png" added, so "chart"
    // becomes "chart.png" and "chart.jpg" becomes "chart.jpg.png".
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
        path += ".png";
        suffix = "png";
    }
    // The added suffix can name a file the dialog never asked about, so an existing file is
    // confirmed here; declining ends the export.
    if (QFileInfo::exists(path)) {
        const QString question = ui_.text(s_.warn(Warn::TheFile)) + " " + path + " " +
                                 ui_.text(s_.warn(Warn::AlreadyExists));
        if (!ui_.confirmBox(ui_.text(s_.warn(Warn::ProgramTitle)), question)) return;
    }
    const bool ok = suffix == "svg"   ? chart_->exportSvg(path)
                    : suffix == "pdf" ? chart_->exportPdf(path)
                                      : chart_->exportPng(path);
    if (!ok) ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)), path);
}

bool GroupFilesWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The number of time labels depends on the chart's width, so only a time axis is relabelled on
    // resize.
    if (watched == chart_ && type == QEvent::Resize &&
        group_->alignment() == analysis::GroupAlignment::ByTime) {
        applyXAxis();
    } else if (type == QEvent::ContextMenu) {
        for (int i = 0; i < analysis::kGroupSlotCount; ++i) {
            if (watched != fileButtons_[static_cast<std::size_t>(i)]) continue;
            // Returning true takes the event, so a file button with no data shows no menu at all.
            if (!group_->slot(i).hasData) return true;
            QMenu menu(this);
            QAction* empty = menu.addAction(emptySlotWord_);
            if (menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos()) == empty)
                emptySlot(i);
            return true;
        }
    } else if (watched == startField_ && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // Yellow text while the field has the focus, on a dark field so that it stays legible.
        QPalette pal = startField_->palette();
        if (type == QEvent::FocusIn) {
            pal.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0x00));
            pal.setColor(QPalette::Base, QColor(0x20, 0x20, 0x60));
        } else {
            // The focus colours are dropped by starting again from the application's palette for
            // the field, with black text.
            pal = QApplication::palette(startField_);
            pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
        }
        startField_->setPalette(pal);
    }
    // Resize and focus events are not taken, so they still reach the widgets.
    return QWidget::eventFilter(watched, event);
}

} // namespace yavlo::app
