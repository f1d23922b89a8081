/*
 * Shows archived records in a filterable, paged table and acts on the selected ones. ArchiveModel
 * reads its rows through a RecordPages source: LocalPages over this PC's archive held by the
 * RecordKeeper, or ServerPages over the central server, which connects on first use. Filter edits
 * restart a single-shot timer whose refresh builds a RecordFilter and resets the model with the
 * count and first page, and later pages arrive as the view scrolls. Opening, comparing and
 * exporting turn a record's stored bytes into files. CSV and certificate exports load those bytes
 * into a ScratchRecord, so the session on screen stays untouched. Server rows can only be browsed.
 */
#include "app/windows/archivewindow.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/archivetexts.h"
#include "app/filedialogs.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/windowparts.h"
#include "archive/fleetsettings.h"
#include "core/analysis/csv.h"
#include "core/device/models.h"
#include "core/files/replacingfile.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "serial/qtserialline.h"

namespace yavlo::app {

namespace {

// Upper bound for compare. The Group button is disabled above it, and compareSelected refuses
// larger selections too.
constexpr int kMostCompared = 8;
// Colours the Alarm cell of records whose hasAlarm() is true.
const QColor kWarnColour(0xFF, 0x00, 0x00);

// This PC's archive, as the program keeps it open.
class LocalPages final : public RecordPages {
public:
    // Reads through the keeper's recorder on every call, so an archive opened or closed later is
    // seen at the next refresh.
    explicit LocalPages(RecordKeeper& keeper) : keeper_(keeper) {}
    std::optional<int> count(const archive::RecordFilter& filter) override {
        archive::Archive* a = keeper_.recorder().archive();
        // With no archive open it returns nullopt without setting message_, and message() then
        // falls back to the recorder's own message.
        if (!a) return std::nullopt;
        const std::optional<int> n = a->count(filter);
        // Keeps the archive's reason only on failure, for message() to report.
        if (!n) message_ = a->message();
        return n;
    }
    bool page(const archive::RecordFilter& filter,
              std::vector<archive::FleetRecord>& out) override {
        // Cleared first, so a failed read leaves no stale rows.
        out.clear();
        archive::Archive* a = keeper_.recorder().archive();
        std::vector<archive::RecordSummary> records;
        if (!a || !a->list(filter, records)) {
            if (a) message_ = a->message();
            return false;
        }
        out.reserve(records.size());
        // Local rows get a value-initialised first member, which is the site column kept hidden
        // for this source, plus the moved summary.
        for (archive::RecordSummary& r : records) out.push_back({{}, std::move(r)});
        return true;
    }
    QString message() const override {
        // Returns nothing when the recorder is disabled and has no archive. Otherwise it returns
        // the last archive failure, or the recorder's message when none was kept.
        if (!keeper_.recorder().isEnabled() && !keeper_.recorder().archive()) return {};
        return message_.isEmpty() ? keeper_.recorder().message() : message_;
    }
    bool hasSites() const override { return false; }

private:
    RecordKeeper& keeper_;
    QString message_;
};

// Every site's records on the central server named in Yavlo.ini [Sync], read only.
class ServerPages final : public RecordPages {
public:
    // Keeps only the ini path; the server is contacted at the first count or page.
    explicit ServerPages(std::string iniPath) : iniPath_(std::move(iniPath)) {}
    std::optional<int> count(const archive::RecordFilter& filter) override {
        if (!connect()) return std::nullopt;
        const std::optional<int> n = server_.count({filter, {}});
        // failed() drops the connection, so the next call reads the settings and connects again.
        if (!n) failed();
        return n;
    }
    bool page(const archive::RecordFilter& filter,
              std::vector<archive::FleetRecord>& out) override {
        // failed() records the reason and always returns false, so a failed list still yields
        // false and forces a reconnect next time.
        return connect() && (server_.list({filter, {}}, out) || failed());
    }
    QString message() const override { return message_; }
    bool hasSites() const override { return true; }

private:
    bool failed() {
        message_ = server_.message();
        connected_ = false;
        return false;
    }
    // Settings are read on every attempt while disconnected, so a changed [Sync] Server is used at
    // the next refresh after a failure.
    bool connect() {
        if (connected_) return true;
        QString error;
        const archive::SyncSettings settings = archive::readSyncSettings(iniPath_);
        const std::optional<archive::ServerAddress> address = archive::ServerAddress::from(
            settings.server, QStringLiteral("Yavlo.ini [Sync] Server"), error);
        // An unusable address reports the parse error and stays disconnected.
        if (!address) {
            message_ = error;
            return false;
        }
        if (!server_.open(*address, QStringLiteral("yavlo"))) return failed();
        connected_ = true;
        return true;
    }
    std::string iniPath_;
    archive::ServerArchive server_;
    bool connected_ = false;
    QString message_;
};

// A record of the archive loaded into a session of its own (for its CSV and certificate), so
// that the record on screen stays as it is.
class ScratchRecord {
public:
    // Builds a separate Session over a serial line with an empty port map and a UI that discards
    // every message. It copies only local, texts and paths from the caller's session and then
    // applies startup defaults.
    explicit ScratchRecord(const Session& from) : s(serial_, ui_, from.clock) {
        s.local = from.local;
        s.texts = from.texts;
        s.paths = from.paths;
        applyStartupDefaults(s);
    }
    // Writes the bytes under name in a temporary directory and loads that file into the scratch
    // session. The directory lives as long as this object.
    bool load(const QByteArray& bytes, const QString& name, QString& error) {
        const QString path = dir_.filePath(name);
        std::string why;
        if (!dir_.isValid() ||
            !files::replaceFile(QFile::encodeName(path).toStdString(), bytes.toStdString(), why)) {
            // A temporary directory that could not be made reports its own error string. Otherwise
            // the writer's reason is used.
            error = dir_.isValid() ? QString::fromLocal8Bit(why.c_str()) : dir_.errorString();
            return false;
        }
        const LoadResult r = loadDataFile(s, QFile::encodeName(path).toStdString());
        // Overwritten with the loader's text even when the file opened.
        error = QString::fromLocal8Bit(r.error.c_str());
        return r.opened;
    }

private:
    class SilentUi final : public UiPort {
    public:
        void sendUserMessage(const std::string&) override {}
        void sendWarnMessage(const std::string&) override {}
        void messagePopup(const std::string&, const std::string&) override {}
        // Every question asked while loading is answered yes, without showing anything.
        bool confirmPopup(const std::string&, const std::string&) override { return true; }
    };
    serial::QtSerialLine serial_{serial::PortMap{}};
    SilentUi ui_;
    QTemporaryDir dir_;

public:
    // Declared after serial_, ui_ and dir_ because members are built in declaration order, and its
    // constructor takes serial_ and ui_.
    Session s;
};

// Shows "-" for empty text, so blank cells still read as deliberately empty.
QString orDash(const QString& s) {
    return s.isEmpty() ? QStringLiteral("-") : s;
}

} // namespace

// --- The model ---------------------------------------------------------------------------------

ArchiveModel::ArchiveModel(const ArchiveTexts& texts, QObject* parent)
    : QAbstractTableModel(parent), texts_(texts) {}

// Resets the model to a new source and filter. It asks for the total and reads only the first
// kPageRows rows; fetchMore brings the rest. A failed count or page leaves the model empty with
// total 0 and returns false, so refresh shows the source's message. A null source gives an empty
// model and true.
bool ArchiveModel::show(RecordPages* pages, const archive::RecordFilter& filter) {
    beginResetModel();
    pages_ = pages;
    filter_ = filter;
    rows_.clear();
    total_ = 0;
    bool ok = true;
    if (pages_) {
        const std::optional<int> n = pages_->count(filter_);
        ok = n.has_value();
        total_ = n.value_or(0);
        archive::RecordFilter first = filter_;
        first.limit = kPageRows;
        first.offset = 0;
        // With no matches no page is read.
        if (ok && total_ > 0) ok = pages_->page(first, rows_);
        if (!ok) {
            rows_.clear();
            total_ = 0;
        }
    }
    endResetModel();
    return ok;
}

// row must index a loaded row. Only the Note cell is repainted.
void ArchiveModel::setNote(int row, const QString& note) {
    rows_[static_cast<std::size_t>(row)].record.note = note;
    emit dataChanged(index(row, Note), index(row, Note));
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// More exists while fewer than total_ rows are loaded. For example, with total 250 and 100 loaded,
// fetchMore asks from offset 100.
bool ArchiveModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && pages_ && static_cast<int>(rows_.size()) < total_;
}

void ArchiveModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    archive::RecordFilter next = filter_;
    next.limit = kPageRows;
    // The next page starts right after the rows already held.
    next.offset = static_cast<int>(rows_.size());
    std::vector<archive::FleetRecord> more;
    if (!pages_->page(next, more) || more.empty()) {
        total_ = static_cast<int>(rows_.size()); // nothing more can be read: stop asking
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The range is inclusive. With 100 rows held and 50 more read, rows 100 to 149 are inserted.
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (archive::FleetRecord& r : more) rows_.push_back(std::move(r));
    endInsertRows();
}

// Only horizontal display headers are given, each taken from the language texts by key.
QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Site:
        return texts_("ColSite");
    case Logger:
        return texts_("ArchiveLogger");
    case Model:
        return texts_("ArchiveModel");
    case First:
        return texts_("ColFirst");
    case Last:
        return texts_("ColLast");
    case Samples:
        return texts_("ColSamples");
    case Alarm:
        return texts_("ColAlarm");
    case Note:
        return texts_("ColNote");
    case Source:
        return texts_("ColSource");
    default:
        return {};
    }
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    // Guards against an index beyond the loaded rows.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const archive::FleetRecord& f = rows_[static_cast<std::size_t>(index.row())];
    const archive::RecordSummary& r = f.record;
    // Only the Alarm column is coloured, and only for records with an alarm.
    if (role == Qt::ForegroundRole && index.column() == Alarm && r.hasAlarm())
        return QColor(kWarnColour);
    if (role == Qt::TextAlignmentRole && index.column() == Samples)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The full source path is the tooltip, while the cell shows the file name only.
    if (role == Qt::ToolTipRole && index.column() == Source) return r.source.path;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Site:
        return f.site;
    case Logger:
        return orDash(r.logger);
    case Model:
        return r.model;
    case First:
        return orDash(r.first);
    case Last:
        return orDash(r.last);
    case Samples:
        return r.samples;
    case Alarm:
        // Three states: a dash when alarm is not set, otherwise yes or no from hasAlarm().
        return !r.alarm       ? QStringLiteral("-")
               : r.hasAlarm() ? texts_("AlarmYes")
                              : texts_("AlarmNo");
    case Note:
        // simplified() folds line breaks and runs of spaces, so a multi-line note stays on one
        // row.
        return r.note.simplified();
    case Source:
        // A download shows its port; a file shows its name only.
        return r.source.kind == archive::Source::Kind::Download
                   ? texts_("SourceDownload").arg(r.source.port)
                   : texts_("SourceFile").arg(QFileInfo(r.source.path).fileName());
    default:
        return {};
    }
}

// --- The window --------------------------------------------------------------------------------

ArchiveWindow::ArchiveWindow(Session& s, QtUi& ui, const ArchiveTexts& texts, RecordKeeper& keeper,
                             Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(s), ui_(ui), texts_(texts), keeper_(keeper),
      actions_(std::move(actions)), local_(std::make_unique<LocalPages>(keeper)),
      server_(std::make_unique<ServerPages>(s.paths.portIniPath())) {
    // Widgets must exist before applyCaptions fills them. open() applies the captions again each
    // time the window is shown.
    setObjectName("archiveWindow");
    buildWidgets();
    applyCaptions();
    resize(1100, 560);
}

ArchiveWindow::~ArchiveWindow() = default;

// Creates every widget and connection with empty captions. The label helper stores each label with
// its text key, so applyCaptions can fill both the label and its buddy's accessible name.
void ArchiveWindow::buildWidgets() {
    const auto label = [this](const char* key, QWidget* buddy) {
        auto* l = new QLabel;
        l->setBuddy(buddy);
        labels_.emplace_back(l, key);
        return l;
    };
    source_ = new QComboBox;
    source_->setObjectName("archiveSource");
    // Two blank entries: index 0 is this PC and index 1 the server. showServer and the source
    // signal rely on these positions.
    source_->addItems({QString(), QString()});
    logger_ = new QLineEdit;
    logger_->setObjectName("archiveLogger");
    logger_->setClearButtonEnabled(true);
    modelCode_ = new QComboBox;
    modelCode_->setObjectName("archiveModel");
    // The empty first entry means no model filter, since filter() passes currentText.
    modelCode_->addItem(QString());
    // A code listed more than once in kModelCodes appears once, at its first position.
    std::set<std::string_view> seen;
    for (const device::ModelCode& m : device::kModelCodes)
        if (seen.insert(m.code).second) modelCode_->addItem(QString::fromLatin1(m.code));
    from_ = new QLineEdit;
    from_->setObjectName("archiveFrom");
    to_ = new QLineEdit;
    to_->setObjectName("archiveTo");
    for (QLineEdit* e : {from_, to_}) {
        e->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        e->setMaximumWidth(120);
        e->setClearButtonEnabled(true);
    }
    withAlarm_ = new QCheckBox;
    withAlarm_->setObjectName("archiveWithAlarms");
    search_ = new QLineEdit;
    search_->setObjectName("archiveSearch");
    search_->setClearButtonEnabled(true);

    auto* filters = new QGridLayout;
    filters->addWidget(label("ArchiveShow", source_), 0, 0);
    filters->addWidget(source_, 0, 1);
    filters->addWidget(label("ArchiveSearch", search_), 0, 2);
    filters->addWidget(search_, 0, 3, 1, 5);
    filters->addWidget(label("ArchiveLogger", logger_), 1, 0);
    filters->addWidget(logger_, 1, 1);
    filters->addWidget(label("ArchiveModel", modelCode_), 1, 2);
    filters->addWidget(modelCode_, 1, 3);
    filters->addWidget(label("ArchiveFrom", from_), 1, 4);
    filters->addWidget(from_, 1, 5);
    filters->addWidget(label("ArchiveTo", to_), 1, 6);
    filters->addWidget(to_, 1, 7);
    filters->addWidget(withAlarm_, 1, 8);
    filters->setColumnStretch(3, 1);

    model_ = new ArchiveModel(texts_, this);
    view_ = new QTableView;
    view_->setObjectName("archiveList");
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setWordWrap(false);
    const QFontMetrics fm(view_->font());
    // Widths are counted in digit widths. For example, 20 characters at a 7-pixel digit give 152
    // pixels with the 12-pixel margin.
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    for (const auto& [column, chars] :
         std::initializer_list<std::pair<int, int>>{{ArchiveModel::Site, 14},
                                                    {ArchiveModel::Logger, 12},
                                                    {ArchiveModel::Model, 8},
                                                    {ArchiveModel::First, 20},
                                                    {ArchiveModel::Last, 20},
                                                    {ArchiveModel::Samples, 8},
                                                    {ArchiveModel::Alarm, 6},
                                                    {ArchiveModel::Note, 18}})
        view_->setColumnWidth(column, chars * digit + 12);
    // Site is hidden until the server source is shown.
    view_->setColumnHidden(ArchiveModel::Site, true);

    open_ = new QPushButton;
    open_->setObjectName("archiveOpen");
    compare_ = new QPushButton;
    compare_->setObjectName("archiveGroup");
    exportFile_ = new QPushButton;
    exportFile_->setObjectName("archiveExportFile");
    exportCsv_ = new QPushButton;
    exportCsv_->setObjectName("archiveExportCsv");
    exportPdf_ = new QPushButton;
    exportPdf_->setObjectName("archiveExportPdf");
    note_ = new QPushButton;
    note_->setObjectName("archiveNote");
    close_ = new QPushButton;
    close_->setObjectName("archiveClose");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {open_, compare_, exportFile_, exportCsv_, exportPdf_, note_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(close_);
    status_ = new QLabel;
    status_->setObjectName("archiveStatus");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // Filter edits only restart this single-shot timer. Typing therefore runs one refresh 250 ms
    // after the last change, not one per keystroke.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(250);
    connect(refreshTimer_, &QTimer::timeout, this, &ArchiveWindow::refresh);
    const auto later = [this] { refreshTimer_->start(); };
    for (QLineEdit* e : {logger_, from_, to_, search_})
        connect(e, &QLineEdit::textChanged, this, later);
    connect(modelCode_, &QComboBox::currentIndexChanged, this, later);
    connect(withAlarm_, &QCheckBox::toggled, this, later);
    // Switching the source refreshes at once rather than through the timer.
    connect(source_, &QComboBox::currentIndexChanged, this, [this](int i) { showServer(i == 1); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ArchiveWindow::updateButtons);
    connect(view_, &QTableView::doubleClicked, this, [this] { openSelected(); });
    connect(open_, &QPushButton::clicked, this, &ArchiveWindow::openSelected);
    connect(compare_, &QPushButton::clicked, this, &ArchiveWindow::compareSelected);
    connect(exportFile_, &QPushButton::clicked, this, &ArchiveWindow::exportFiles);
    connect(exportCsv_, &QPushButton::clicked, this, &ArchiveWindow::exportCsv);
    connect(exportPdf_, &QPushButton::clicked, this, &ArchiveWindow::exportCertificates);
    connect(note_, &QPushButton::clicked, this, &ArchiveWindow::editNote);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Nothing is selected yet, so every action button starts disabled.
    updateButtons();
}

// Visible labels get a trailing colon, while the buddy's accessible name gets the bare word.
void ArchiveWindow::applyCaptions() {
    setWindowTitle(texts_("ArchiveTitle"));
    for (const auto& [l, key] : labels_) {
        l->setText(texts_(key) + QLatin1Char(':'));
        if (l->buddy()) l->buddy()->setAccessibleName(texts_(key));
    }
    source_->setItemText(0, texts_("ArchiveThisPc"));
    source_->setItemText(1, texts_("ArchiveServer"));
    withAlarm_->setText(texts_("ArchiveWithAlarms"));
    view_->setAccessibleName(texts_("ArchiveRecords"));
    const std::pair<QPushButton*, const char*> captions[] = {{open_, "ArchiveOpen"},
                                                             {compare_, "ArchiveGroup"},
                                                             {exportFile_, "ArchiveExportFile"},
                                                             {exportCsv_, "ArchiveExportCsv"},
                                                             {exportPdf_, "ArchiveExportPdf"},
                                                             {note_, "ArchiveNote"}};
    for (const auto& [b, key] : captions) b->setText(texts_(key));
    // Uses the session's exit command text, or "Exit" when the language file has none.
    close_->setText(s_.texts.cmdExit.empty() ? QStringLiteral("Exit") : ui_.text(s_.texts.cmdExit));
}

// Refreshes on every showing, so records archived meanwhile appear.
void ArchiveWindow::open() {
    applyCaptions();
    refresh();
    bringToFront(*this);
}

QString ArchiveWindow::statusText() const {
    return status_->text();
}

void ArchiveWindow::say(const QString& text, bool warning) {
    showStatus(*status_, text, warning);
}

// Builds a filter from the fields. Dates must be yyyy-MM-dd and become whole-day bounds: From D
// gives "D 00:00:00" and To D gives "D 23:59:59". An unreadable date shows a warning and returns
// nullopt, so refresh keeps the current list.
std::optional<archive::RecordFilter> ArchiveWindow::filter() {
    archive::RecordFilter f;
    f.logger = logger_->text().trimmed();
    f.model = modelCode_->currentText();
    f.withAlarm = withAlarm_->isChecked();
    f.text = search_->text().simplified();
    bool datesRead = true;
    const auto bound = [&](QLineEdit* field, bool endOfDay) {
        const QString t = field->text().trimmed();
        // An empty field means no bound and is not an error.
        if (t.isEmpty()) return QString();
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            datesRead = false;
            return QString();
        }
        return d.toString(QStringLiteral("yyyy-MM-dd")) +
               (endOfDay ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
    };
    f.from = bound(from_, false);
    f.to = bound(to_, true);
    if (!datesRead) {
        say(texts_("ArchiveBadDate"), true);
        return std::nullopt;
    }
    return f;
}

// Reached from the source combo's signal and from direct calls. The index check sets the combo
// only when it disagrees.
void ArchiveWindow::showServer(bool server) {
    showingServer_ = server;
    if (source_->currentIndex() != (server ? 1 : 0)) source_->setCurrentIndex(server ? 1 : 0);
    view_->setColumnHidden(ArchiveModel::Site, !server);
    refresh();
}

// Stopping the timer keeps a pending delayed refresh from running again right after this one.
void ArchiveWindow::refresh() {
    refreshTimer_->stop();
    const std::optional<archive::RecordFilter> f = filter();
    if (!f) return;
    RecordPages* pages = showingServer_ ? server_.get() : local_.get();
    // On failure the status shows the source's reason. On success it shows the count, with a
    // read-only note for the server.
    if (!model_->show(pages, *f)) {
        say(pages->message(), true);
    } else {
        const int total = model_->total();
        say((total == 1 ? texts_("ArchiveCountOne") : texts_("ArchiveCount").arg(total)) +
            (showingServer_ ? QStringLiteral("  ") + texts_("ArchiveReadOnly") : QString()));
    }
    updateButtons();
}

// Sorted, so the first row is the topmost. Exports use it for the suggested file name.
std::vector<int> ArchiveWindow::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every action works on local records only. Open and Note need exactly one row, Group one to
// kMostCompared rows, and exports at least one.
void ArchiveWindow::updateButtons() {
    const std::size_t n = selectedRows().size();
    const bool local = !showingServer_;
    open_->setEnabled(local && n == 1);
    compare_->setEnabled(local && n >= 1 && n <= kMostCompared);
    for (QPushButton* b : {exportFile_, exportCsv_, exportPdf_}) b->setEnabled(local && n >= 1);
    note_->setEnabled(local && n == 1);
}

// Reads the stored bytes from the local archive by the row's record id. On failure it shows the
// reason and returns nullopt.
std::optional<QByteArray> ArchiveWindow::bytesOf(int row) {
    archive::Archive* a = keeper_.recorder().archive();
    std::optional<QByteArray> bytes;
    if (a) bytes = a->fileBytes(model_->record(row).record.id);
    if (!bytes) say(a ? a->message() : keeper_.recorder().message(), true);
    return bytes;
}

// For example, logger "T 1/2" gives "T_1_2-" followed by the first 12 characters of the record's
// SHA-256 and the suffix. An empty logger gives "record-".
QString ArchiveWindow::fileNameOf(int row, const QString& suffix) const {
    const archive::RecordSummary& r = model_->record(row).record;
    QString id = r.logger.isEmpty() ? QStringLiteral("record") : r.logger;
    // Only characters every file system takes.
    for (QChar& c : id)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return id + QLatin1Char('-') + r.sha256.left(12) + QLatin1Char('.') + suffix;
}

// Returns one file per row, in row order, or an empty list at the first failure, with the reason
// in the status line.
QStringList ArchiveWindow::filesOf(const std::vector<int>& rows) {
    // Beside the archive: a record opened again is the same file.
    const QString folder =
        QFileInfo(keeper_.recorder().archive() ? keeper_.recorder().archive()->path()
                                               : archive::Archive::defaultPath())
            .absolutePath() +
        QStringLiteral("/opened");
    QDir().mkpath(folder);
    QStringList paths;
    for (const int row : rows) {
        const archive::RecordSummary& r = model_->record(row).record;
        // The file it was opened from, while it still holds these very bytes.
        if (fileSha256(r.source.path) == r.sha256) {
            paths << r.source.path;
            continue;
        }
        const QString path = QDir(folder).filePath(fileNameOf(row, QStringLiteral("txt")));
        // Written only when that file is missing or its content hash differs from the record's.
        if (fileSha256(path) != r.sha256) {
            const std::optional<QByteArray> bytes = bytesOf(row);
            if (!bytes) return {};
            std::string error;
            if (!files::replaceFile(QFile::encodeName(path).toStdString(), bytes->toStdString(),
                                    error)) {
                say(path + QStringLiteral(": ") + QString::fromLocal8Bit(error.c_str()), true);
                return {};
            }
        }
        paths << path;
    }
    return paths;
}

// Double-click reaches this even while Open is disabled, so the same one-row, local-only rule is
// checked here.
void ArchiveWindow::openSelected() {
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1 || showingServer_) return;
    const QStringList paths = filesOf(rows);
    if (!paths.isEmpty() && actions_.openFile) actions_.openFile(paths.front());
}

// Too large a selection is refused with a message rather than silently ignored.
void ArchiveWindow::compareSelected() {
    const std::vector<int> rows = selectedRows();
    if (rows.empty() || showingServer_) return;
    if (rows.size() > static_cast<std::size_t>(kMostCompared)) {
        say(texts_("ArchiveTooMany"), true);
        return;
    }
    const QStringList paths = filesOf(rows);
    if (!paths.isEmpty() && actions_.compare) actions_.compare(paths);
}

// Asks for one save path in the default data folder, suggesting the first row's file name. For
// several rows only the chosen folder is used, and each file is named by fileNameOf. For one row
// the suffix is added when missing, so "cert" becomes "cert.pdf". It returns empty when no dialogs
// are available or the user cancels.
QString ArchiveWindow::chooseTarget(int firstRow, int count, const QString& suffix,
                                    const QString& filter, const QString& title) {
    FileDialogs* dialogs = actions_.dialogs ? actions_.dialogs() : nullptr;
    if (!dialogs) return {};
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs->saveFile(this, title, QString::fromStdString(record::defaultDataFolder()),
                                 fileNameOf(firstRow, suffix), filter);
    }
    if (path.isEmpty()) return {};
    if (count > 1) return QFileInfo(path).absolutePath();
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + suffix;
    return path;
}

// Writes the selected rows one by one and stops at the first failure with a message box. Each file
// written is audited as an export with its format. The status gives the number written, so a
// failure at the third of five reports 2.
void ArchiveWindow::exportEach(
    const QString& suffix, const QString& filter, const QString& title,
    const std::function<bool(int row, const QString& path, QString& error)>& write) {
    const std::vector<int> rows = selectedRows();
    if (rows.empty() || showingServer_) return;
    const QString target =
        chooseTarget(rows.front(), static_cast<int>(rows.size()), suffix, filter, title);
    if (target.isEmpty()) return;
    int written = 0;
    for (const int row : rows) {
        const QString path =
            rows.size() == 1 ? target : QDir(target).filePath(fileNameOf(row, suffix));
        QString error;
        if (!write(row, path, error)) {
            ui_.messageBox(ui_.text(s_.warn(Warn::CannotCreateFile)),
                           error.isEmpty() ? path : path + QLatin1Char('\n') + error);
            break;
        }
        ++written;
        const archive::RecordSummary& r = model_->record(row).record;
        keeper_.audit(archive::AuditAction::Export, {r.logger, r.sha256, path},
                      {{"format", suffix}});
    }
    say(texts_("ArchiveExported")
            .arg(written)
            .arg(QDir::toNativeSeparators(rows.size() == 1 ? QFileInfo(target).absolutePath()
                                                           : target)));
}

// The stored bytes are written unchanged. The button caption without "..." becomes the dialog
// title.
void ArchiveWindow::exportFiles() {
    exportEach(QStringLiteral("txt"), QStringLiteral("ASCII files(*.txt)"),
               texts_("ArchiveExportFile").remove(QStringLiteral("...")),
               [this](int row, const QString& path, QString& error) {
                   const std::optional<QByteArray> bytes = bytesOf(row);
                   if (!bytes) return false;
                   std::string why;
                   if (files::replaceFile(QFile::encodeName(path).toStdString(),
                                          bytes->toStdString(), why))
                       return true;
                   error = QString::fromLocal8Bit(why.c_str());
                   return false;
               });
}

// The samples and unit come from parsing the stored file in a scratch session, not from the record
// on screen.
void ArchiveWindow::exportCsv() {
    exportEach(QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"),
               texts_("ArchiveExportCsv").remove(QStringLiteral("...")),
               [this](int row, const QString& path, QString& error) {
                   const std::optional<QByteArray> bytes = bytesOf(row);
                   if (!bytes) return false;
                   ScratchRecord scratch(s_);
                   if (!scratch.load(*bytes, fileNameOf(row, QStringLiteral("txt")), error))
                       return false;
                   const analysis::CsvWriteResult r =
                       analysis::writeCsvFile(QFile::encodeName(path).toStdString(),
                                              scratch.s.record.samples, scratch.s.record.unit);
                   error = QString::fromLocal8Bit(r.error.c_str());
                   return r.ok;
               });
}

void ArchiveWindow::exportCertificates() {
    exportEach(QStringLiteral("pdf"), QStringLiteral("PDF document (*.pdf)"),
               texts_("ArchiveExportPdf").remove(QStringLiteral("...")),
               [this](int row, const QString& path, QString& error) {
                   const std::optional<QByteArray> bytes = bytesOf(row);
                   // Without a certificate writer this fails with an empty error, and the message
                   // box then shows only the path.
                   if (!bytes || !actions_.writeCertificate) return false;
                   ScratchRecord scratch(s_);
                   if (!scratch.load(*bytes, fileNameOf(row, QStringLiteral("txt")), error))
                       return false;
                   return actions_.writeCertificate(scratch.s, path, error);
               });
}

// The prompt offers the current note, capped at 2000 characters. A cancelled or unchanged note
// writes nothing.
void ArchiveWindow::editNote() {
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1 || showingServer_) return;
    const int row = rows.front();
    const archive::RecordSummary& r = model_->record(row).record;
    const std::optional<QString> note = ui_.promptBox(
        texts_("ArchiveNoteTitle"), r.logger + QStringLiteral("  ") + r.first, 2000, r.note);
    if (!note || *note == r.note) return;
    archive::Archive* a = keeper_.recorder().archive();
    // The archive is updated first. The model changes only after that succeeds, so the table never
    // shows an unsaved note.
    if (!a || !a->setNote(r.id, *note)) {
        say(a ? a->message() : keeper_.recorder().message(), true);
        return;
    }
    model_->setNote(row, *note);
}

} // namespace yavlo::app
