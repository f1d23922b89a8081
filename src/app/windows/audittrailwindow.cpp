/*
 * Shows this PC's audit trail as a read-only table that can be filtered by logger, and checks
 * whether its hash chain is intact. AuditModel reads rows from the recorder's archive in pages of
 * kPageRows. Each page starts after the sequence number of the last row already held, and the view
 * asks for the next page through canFetchMore and fetchMore as it is scrolled. Typing in the
 * logger field restarts a short single-shot timer whose timeout calls refresh, which lists the
 * trail again from its first row. verify asks the archive to walk the chain and reports the
 * verdict in the status line.
 */
#include "app/windows/audittrailwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/archivetexts.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/windowparts.h"
#include "core/session.h"

namespace yavlo::app {

AuditModel::AuditModel(RecordKeeper& keeper, const ArchiveTexts& texts, QObject* parent)
    : QAbstractTableModel(parent), keeper_(keeper), texts_(texts) {}

// Pages go by sequence number rather than by offset: the next page begins after the last row held,
// so with no rows yet it starts after 0. A full page of 500 rows means more may follow, and a
// shorter page ends fetching. A failed read, including when no archive is open, leaves more_ as it
// was.
bool AuditModel::read(std::vector<archive::AuditRow>& out) {
    archive::Archive* a = keeper_.recorder().archive();
    archive::AuditFilter f;
    f.logger = logger_;
    f.afterSeq = rows_.empty() ? 0 : rows_.back().seq;
    f.limit = kPageRows;
    if (!a || !a->auditRows(f, out)) return false;
    more_ = static_cast<int>(out.size()) == kPageRows;
    return true;
}

// The reset brackets the whole change, so views see the new filter and its first page in one step.
// rows_ is emptied before reading so the read starts after sequence 0, and more_ is cleared so a
// failed read allows no further fetching.
bool AuditModel::show(const QString& logger) {
    beginResetModel();
    logger_ = logger;
    rows_.clear();
    more_ = false;
    std::vector<archive::AuditRow> first;
    const bool ok = read(first);
    rows_ = std::move(first);
    endResetModel();
    return ok;
}

int AuditModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AuditModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

bool AuditModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_;
}

void AuditModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<archive::AuditRow> next;
    // An empty page after a full one (for example, a trail of exactly 500 rows) or a failed read
    // stops further fetching.
    if (!read(next) || next.empty()) {
        more_ = false;
        return;
    }
    // New rows go after the last held row: with 500 held and 500 read, rows 500 to 999 are
    // inserted.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(next.size()) - 1);
    for (archive::AuditRow& r : next) rows_.push_back(std::move(r));
    endInsertRows();
}

QVariant AuditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Seq has no text key, so its header is "#". section indexes this table, so it must be below
    // kColumns.
    static constexpr const char* kKeys[kColumns] = {nullptr,       "AuditTime",    "AuditUser",
                                                    "AuditHost",   "AuditProgram", "AuditAction",
                                                    "AuditObject", "AuditDetails"};
    return section == Seq ? QStringLiteral("#") : texts_(kKeys[section]);
}

QVariant AuditModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const archive::AuditRow& r = rows_[static_cast<std::size_t>(index.row())];
    // The full details are also given as the tooltip, because rows do not wrap and long details
    // are cut at the column's edge.
    if (role == Qt::ToolTipRole && index.column() == Details) return r.details;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Seq:
        return r.seq;
    case Time:
        return r.timeUtc;
    case User:
        return r.login;
    case Host:
        return r.host;
    case Program:
        return r.program + QLatin1Char(' ') + r.version;
    case Action:
        return r.action;
    // Joins with ", " whichever of the logger, the first 12 characters of the record hash and the
    // path the row has. A row with only a logger and a path shows the two separated by one comma,
    // and a row with none of them shows empty text.
    case Object: {
        QStringList parts;
        if (r.logger) parts << *r.logger;
        if (r.recordSha256) parts << r.recordSha256->left(12);
        if (r.path) parts << *r.path;
        return parts.join(QStringLiteral(", "));
    }
    case Details:
        return r.details;
    default:
        return {};
    }
}

// Qt::Window makes this a separate top-level window even when it has a parent.
AuditTrailWindow::AuditTrailWindow(Session& s, QtUi& ui, const ArchiveTexts& texts,
                                   RecordKeeper& keeper, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(s), ui_(ui), texts_(texts), keeper_(keeper) {
    setObjectName("auditTrailWindow");
    loggerLabel_ = new QLabel;
    logger_ = new QLineEdit;
    logger_->setObjectName("auditLogger");
    logger_->setClearButtonEnabled(true);
    loggerLabel_->setBuddy(logger_);
    model_ = new AuditModel(keeper_, texts_, this);
    view_ = new QTableView;
    view_->setObjectName("auditList");
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setWordWrap(false);
    // Column widths are counted in digits of the view's font: with a 7-pixel '0', Time's 24 digits
    // give 24 × 7 + 12 = 180 pixels. Details is not in the list and takes the remaining width as
    // the stretched last section.
    const int digit = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (const auto& [column, chars] :
         std::initializer_list<std::pair<int, int>>{{AuditModel::Seq, 6},
                                                    {AuditModel::Time, 24},
                                                    {AuditModel::User, 10},
                                                    {AuditModel::Host, 12},
                                                    {AuditModel::Program, 16},
                                                    {AuditModel::Action, 14},
                                                    {AuditModel::Object, 36}})
        view_->setColumnWidth(column, chars * digit + 12);
    status_ = new QLabel;
    status_->setObjectName("auditStatus");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verify_ = new QPushButton;
    verify_->setObjectName("auditVerify");
    close_ = new QPushButton;
    close_->setObjectName("auditClose");
    // With auto-default off, pressing Enter in the logger field presses neither button.
    for (QPushButton* b : {verify_, close_}) b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(loggerLabel_);
    top->addWidget(logger_);
    top->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(verify_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // Each keystroke restarts the single-shot timer, so the trail is reread once, 250 ms after
    // typing pauses, rather than on every character.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(250);
    connect(refreshTimer_, &QTimer::timeout, this, &AuditTrailWindow::refresh);
    connect(logger_, &QLineEdit::textChanged, this, [this] { refreshTimer_->start(); });
    connect(verify_, &QPushButton::clicked, this, &AuditTrailWindow::verify);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    applyCaptions();
    resize(1000, 520);
}

void AuditTrailWindow::applyCaptions() {
    setWindowTitle(texts_("AuditTitle"));
    loggerLabel_->setText(texts_("ArchiveLogger") + QLatin1Char(':'));
    logger_->setAccessibleName(texts_("ArchiveLogger"));
    view_->setAccessibleName(texts_("AuditRows"));
    verify_->setText(texts_("AuditVerify"));
    // Falls back to "Exit" when the session has no text for the exit command.
    close_->setText(s_.texts.cmdExit.empty() ? QStringLiteral("Exit") : ui_.text(s_.texts.cmdExit));
}

void AuditTrailWindow::open() {
    applyCaptions();
    refresh();
    bringToFront(*this);
}

QString AuditTrailWindow::statusText() const {
    return status_->text();
}

void AuditTrailWindow::say(const QString& text, bool warning) {
    showStatus(*status_, text, warning);
}

void AuditTrailWindow::refresh() {
    // Stopping the timer keeps a pending timeout from reading the same filter a second time.
    refreshTimer_->stop();
    if (!model_->show(logger_->text().trimmed())) {
        archive::Archive* a = keeper_.recorder().archive();
        // Shows the archive's message when an archive is open, and otherwise the recorder's
        // message.
        say(a ? a->message() : keeper_.recorder().message(), true);
        return;
    }
    // A successful read clears any earlier message.
    say({}, false);
}

void AuditTrailWindow::verify() {
    archive::Archive* a = keeper_.recorder().archive();
    // Having no archive is treated like a failed check: there is no verdict, and the failure
    // message is shown as a warning.
    const std::optional<archive::AuditVerdict> v = a ? a->verifyAudit() : std::nullopt;
    if (!v) {
        say(a ? a->message() : keeper_.recorder().message(), true);
        return;
    }
    // The verdict's text fills the placeholder of the intact or broken message, and a broken chain
    // is shown as a warning.
    if (v->isIntact())
        say(texts_("AuditIntact").arg(v->text()), false);
    else
        say(texts_("AuditBroken").arg(v->text()), true);
}

} // namespace yavlo::app
