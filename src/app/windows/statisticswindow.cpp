/*
 * Builds and runs the statistics window: a channel list on top, then two group boxes (whole record
 * and between the chart cursors) that each hold six read-only figure fields, an interval count, a
 * histogram and a readout of the histogram's cursor. Figures come from the analysis functions over
 * `s_.record`: one block is recomputed when its interval count changes, and both are recomputed
 * when the window opens, the channel changes or an open window sees the record updated. On each
 * open, captions from the language file replace the built-in English ones. The window's place is
 * restored on the first open and saved on close.
 */
#include "app/windows/statisticswindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/chart/histogramwidget.h"
#include "app/exportdialog.h"
#include "app/filedialogs.h"
#include "app/qtui.h"
#include "app/windows/windowparts.h"
#include "core/analysis/channels.h"
#include "core/config/localisation.h"
#include "core/device/traits.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

using Figure = StatisticsWindow::Figure;

// Settings key under which the window's place is stored.
constexpr const char* kPlaceKey = "statistics/geometry";
constexpr int kFigures = 6;
// Built-in captions of the figures, in the order of Figure, and their language keys.
const char* const kFigureCaptions[kFigures] = {"Maximum",        "Minimum", "Mean",
                                               "Std. Deviation", "Samples", "Mean Kinetic Temp."};
// These keys serve both as object-name suffixes and as language keys, and their order must match
// `Figure`, because `showFigures` fills fields 0 to 5 by position and `figureText` casts a
// `Figure` to an index.
const char* const kFigureKeys[kFigures] = {"Maximum", "Minimum", "Mean", "StdDev", "Num", "MKT"};

// Fields are named by block prefix plus key, e.g. "cursor" + "StdDev" gives "cursorStdDev". The
// width fits "-0000.00" plus a 12-pixel margin.
QLineEdit* figureField(const QString& name) {
    auto* f = new QLineEdit;
    f->setObjectName(name);
    f->setReadOnly(true);
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("-0000.00")) + 12);
    return f;
}

// Fixed two decimals, e.g. 21.456 shows as "21.46".
QString number(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

// `exportCaption_` is set in the initialiser list because `buildBlock` reads it for the export
// action's text. Record updates reach `followRecord`, which ignores them while the window is
// hidden.
StatisticsWindow::StatisticsWindow(Session& session, QtUi& ui,
                                   std::function<FileDialogs*()> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(session), ui_(ui), dialogs_(std::move(dialogs)),
      exportCaption_("Export Histogram...") {
    setObjectName("statisticsWindow");
    setWindowTitle("Statistics");
    buildWidgets();
    connect(&ui_, &QtUi::recordUpdated, this, &StatisticsWindow::followRecord);
}

void StatisticsWindow::buildWidgets() {
    channelRing_ = new QComboBox;
    channelRing_->setObjectName("statisticChannel");
    channelCaption_ = new QLabel("Channel");
    channelCaption_->setBuddy(channelRing_);
    // `rebuildChannelList` blocks this signal, so a new list does not start a computation part way
    // through being filled.
    connect(channelRing_, &QComboBox::currentIndexChanged, this, &StatisticsWindow::channelChosen);
    auto* top = new QHBoxLayout;
    top->addWidget(channelCaption_);
    top->addWidget(channelRing_);
    top->addStretch(1);

    auto* blocks = new QHBoxLayout;
    blocks->addWidget(buildBlock(kRecord, "record"));
    blocks->addWidget(buildBlock(kBetweenCursors, "cursor"));
    // Titles are set only after `buildBlock`, which creates the group boxes.
    blocks_[kRecord].group->setTitle("Whole Record");
    blocks_[kBetweenCursors].group->setTitle("Between Cursors");

    // Printing is wired by the printing code; until then the button is dimmed.
    buttons_ = makePrintExitButtons(*this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttons_.print);
    buttons->addWidget(buttons_.exit);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(blocks, 1);
    root->addLayout(buttons);
    // Starting size, used until a stored place is restored.
    resize(960, 560);
}

QGroupBox* StatisticsWindow::buildBlock(Block b, const char* name) {
    BlockWidgets& w = blocks_[b];
    const QString prefix = QString::fromLatin1(name);
    w.group = new QGroupBox;
    w.group->setObjectName(prefix + "Block");
    auto* grid = new QGridLayout;
    // Two figures per row: figure `f` goes to row f/2, its caption to column (f%2)*2 and its field
    // to the next column. For example, f=3 (StdDev) lands in row 1, columns 2 and 3. Rows 0 to 2
    // hold the figures and row 3 holds the interval count.
    for (int f = 0; f < kFigures; ++f) {
        auto* field = figureField(prefix + QString::fromLatin1(kFigureKeys[f]));
        auto* caption = new QLabel(kFigureCaptions[f]);
        caption->setBuddy(field);
        w.fields[static_cast<std::size_t>(f)] = field;
        w.captions[static_cast<std::size_t>(f)] = caption;
        grid->addWidget(caption, f / 2, (f % 2) * 2);
        grid->addWidget(field, f / 2, (f % 2) * 2 + 1);
    }
    w.intervals = new QSpinBox;
    w.intervals->setObjectName(prefix + "Intervals");
    w.intervals->setRange(1, analysis::kMaxHistogramIntervals);
    w.intervals->setValue(analysis::kDefaultHistogramIntervals);
    w.intervalsCaption = new QLabel("Intervals");
    w.intervalsCaption->setBuddy(w.intervals);
    grid->addWidget(w.intervalsCaption, 3, 0);
    grid->addWidget(w.intervals, 3, 1);
    // An interval change recomputes only its own block.
    connect(w.intervals, &QSpinBox::valueChanged, this, [this, b] { compute(b); });

    w.histogram = new HistogramWidget;
    w.histogram->setObjectName(prefix + "Histogram");
    // The action is owned by the histogram and shown by right-clicking it. `applyCaptions` later
    // resets its text.
    auto* exportAction = new QAction(exportCaption_, w.histogram);
    exportAction->setObjectName("exportHistogram");
    connect(exportAction, &QAction::triggered, this, [this, b] { exportHistogram(b); });
    w.histogram->addAction(exportAction);
    w.histogram->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Moving the histogram's cursor refreshes only this block's position and count fields.
    connect(w.histogram, &HistogramWidget::cursorMoved, this, [this, b] { showCursor(b); });

    w.position = figureField(prefix + "Position");
    // Placeholder until `showChannelLabels` puts the channel's unit here.
    w.positionCaption = new QLabel("  ");
    w.positionCaption->setBuddy(w.position);
    w.histogramCount = figureField(prefix + "Count");
    w.countCaption = new QLabel("Count");
    w.countCaption->setBuddy(w.histogramCount);
    auto* cursorRow = new QHBoxLayout;
    cursorRow->addWidget(w.positionCaption);
    cursorRow->addWidget(w.position);
    cursorRow->addSpacing(12);
    cursorRow->addWidget(w.countCaption);
    cursorRow->addWidget(w.histogramCount);
    cursorRow->addStretch(1);

    auto* box = new QVBoxLayout(w.group);
    box->addLayout(grid);
    box->addWidget(w.histogram, 1);
    box->addLayout(cursorRow);
    return w.group;
}

void StatisticsWindow::applyCaptions() {
    captionPrintExitButtons(buttons_, s_, ui_);

    config::Captions captions;
    config::ReadProblems problems;
    // If the language file cannot be read, its problems are still shown and the built-in captions
    // stay. Only keys that are found override a caption.
    const bool read =
        config::localStatisticWindow(s_.texts, captions, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    if (!read) return;
    auto set = [&](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(captions, key)) apply(ui_.text(*v));
    };
    set("StatisticTitle", [this](const QString& v) { setWindowTitle(v); });
    set("StatisticChannel", [this](const QString& v) { channelCaption_->setText(v); });
    set("Range1", [this](const QString& v) { blocks_[kRecord].group->setTitle(v); });
    set("Range2", [this](const QString& v) { blocks_[kBetweenCursors].group->setTitle(v); });
    set("ExportHistogram", [this](const QString& v) { exportCaption_ = v; });
    // Both blocks take the same captions.
    for (BlockWidgets& w : blocks_) {
        set("Intervals", [&w](const QString& v) { w.intervalsCaption->setText(v); });
        set("Records", [&w](const QString& v) { w.countCaption->setText(v); });
        for (int f = 0; f < kFigures; ++f)
            set(kFigureKeys[f],
                [&w, f](const QString& v) { w.captions[static_cast<std::size_t>(f)]->setText(v); });
        // Runs after the "ExportHistogram" caption may have changed `exportCaption_`, so the
        // existing actions take the new text.
        for (QAction* a : w.histogram->actions()) a->setText(exportCaption_);
    }
}

// Captions are applied before the title is set, so the data-source title replaces any
// "StatisticTitle" caption. The list is rebuilt before `channelChosen`, so `channel()` reads the
// new list.
void StatisticsWindow::open() {
    applyCaptions();
    restoreGeometryState();
    show();
    fitOnScreen(*this);
    raise();
    activateWindow();
    setWindowTitle(ui_.text(record::dataSourceCaption(s_.record, s_.texts.wStatistic)));
    rebuildChannelList();
    channelChosen();
}

// A hidden window skips the work, since `open` recomputes everything anyway.
void StatisticsWindow::followRecord() {
    if (!isVisible()) return;
    setWindowTitle(ui_.text(record::dataSourceCaption(s_.record, s_.texts.wStatistic)));
    // The channel shown stays when the record has it.
    const int shown = channel();
    rebuildChannelList();
    // After the rebuild, index 0 is already current. `findData` gives -1 when the record no longer
    // has the channel, which keeps the first one. The blocker stops a second computation before
    // the one below.
    if (const int at = channelRing_->findData(shown); at > 0) {
        const QSignalBlocker block(channelRing_);
        channelRing_->setCurrentIndex(at);
    }
    channelChosen();
}

void StatisticsWindow::rebuildChannelList() {
    // Opening always starts with the first temperature.
    const QSignalBlocker block(channelRing_);
    channelRing_->clear();
    const analysis::ChannelList list = analysis::channelsOf(s_.record.samples.layout());
    for (int i = 0; i < list.count; ++i) {
        const int ch = list.channel[static_cast<std::size_t>(i)];
        channelRing_->addItem(ui_.text(analysis::channelName(s_.texts, s_.record.deviceType, ch)),
                              ch);
    }
    // Selects the list's first entry, whatever the channel shown before; `followRecord` then
    // restores that channel when the record still has it.
    channelRing_->setCurrentIndex(0);
}

int StatisticsWindow::channel() const {
    // An empty list yields channel 0.
    return channelRing_->count() > 0 ? channelRing_->currentData().toInt() : 0;
}

void StatisticsWindow::channelChosen() {
    const int ch = channel();
    showChannelLabels(ch);
    computeBoth();
}

void StatisticsWindow::showChannelLabels(int channel) {
    const config::Texts& t = s_.texts;
    // `kTemperature` and `kTemperature2` have their own histogram titles; any other channel uses
    // `wHistogramR`.
    const std::string& name = channel == device::kTemperature    ? t.wHistogramT
                              : channel == device::kTemperature2 ? t.wHistogramT2
                                                                 : t.wHistogramR;
    const QString unit = ui_.text(analysis::positionUnit(t, s_.record.unit, channel));
    for (BlockWidgets& w : blocks_) {
        w.histogram->setTitle(ui_.text(name));
        w.histogram->setAccessibleName(ui_.text(name));
        w.positionCaption->setText(unit);
    }
}

void StatisticsWindow::compute(Block b) {
    BlockWidgets& w = blocks_[b];
    const int ch = channel();
    const int intervals = w.intervals->value();
    const record::Record& r = s_.record;
    // The between-cursors block reads the cursor positions at call time, so moving the cursors
    // later does not change the figures until the next computation.
    w.figures = b == kRecord ? analysis::recordStatistics(r.samples, ch, intervals, r.unit)
                             : analysis::cursorStatistics(r.samples, ch, s_.view.cursor1X,
                                                          s_.view.cursor2X, intervals, r.unit);
    showFigures(b);
}

void StatisticsWindow::computeBoth() {
    // Fills both blocks' figures in one call, each with its own interval count.
    analysis::bothBlocks(s_.record.samples, channel(), s_.view.cursor1X, s_.view.cursor2X,
                         blocks_[kRecord].intervals->value(),
                         blocks_[kBetweenCursors].intervals->value(), s_.record.unit,
                         blocks_[kRecord].figures, blocks_[kBetweenCursors].figures);
    showFigures(kRecord);
    showFigures(kBetweenCursors);
}

void StatisticsWindow::showFigures(Block b) {
    BlockWidgets& w = blocks_[b];
    const analysis::BlockStatistics& f = w.figures;
    w.fields[0]->setText(number(f.maximum));
    w.fields[1]->setText(number(f.minimum));
    w.fields[2]->setText(number(f.mean));
    w.fields[3]->setText(number(f.deviation));
    w.fields[4]->setText(QString::number(f.count));
    // Mean kinetic temperature is optional; the field is left empty when it is absent.
    w.fields[5]->setText(f.meanKinetic ? number(*f.meanKinetic) : QString());
    w.histogram->setHistogram(f.histogram);
    // A cleared block keeps the last cursor readout.
    if (!f.cleared()) showCursor(b);
}

void StatisticsWindow::showCursor(Block b) {
    BlockWidgets& w = blocks_[b];
    // Reads position and count straight from the histogram's cursor.
    w.position->setText(number(w.histogram->cursorPosition()));
    w.histogramCount->setText(QString::number(w.histogram->cursorCount()));
}

// Returns the formatted field text, e.g. `Figure::Mean` reads `fields[2]`.
QString StatisticsWindow::figureText(Block b, Figure f) const {
    return blocks_[b].fields[static_cast<std::size_t>(f)]->text();
}

void StatisticsWindow::exportHistogram(Block b) {
    // With no provider, or one that yields null, nothing is exported.
    FileDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
    if (dialogs == nullptr) return;
    HistogramWidget* h = blocks_[b].histogram;
    // The base name is the default file name for the current time without its last suffix.
    // "-record" or "-cursors" is then appended.
    const QString day =
        QFileInfo(QString::fromStdString(record::defaultFileName(s_.now()))).completeBaseName();
    exportWithDialog(s_, ui_, *dialogs, this, exportCaption_,
                     day + (b == kRecord ? "-record" : "-cursors"),
                     [h](const QString& path, const QString& suffix) {
                         // Any suffix other than svg or pdf goes to the PNG exporter.
                         return suffix == "svg"   ? h->exportSvg(path)
                                : suffix == "pdf" ? h->exportPdf(path)
                                                  : h->exportPng(path);
                     });
}

void StatisticsWindow::restoreGeometryState() {
    // Restores only once per window, so reopening keeps the window where it was.
    if (geometryRestored_) return;
    geometryRestored_ = true;
    if (!restoreWindowPlace(*this, settingsPath_, kPlaceKey)) fitOnScreen(*this);
}

void StatisticsWindow::saveGeometryState() {
    // A window that was never opened writes nothing, so the built-in size is not stored over a
    // saved place.
    if (geometryRestored_) saveWindowPlace(*this, settingsPath_, kPlaceKey);
}

void StatisticsWindow::closeEvent(QCloseEvent* event) {
    saveGeometryState();
    event->accept();
}

} // namespace yavlo::app
