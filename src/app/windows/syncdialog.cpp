/*
 * Runs one synchronisation of the archive from a dialog. The constructor reads the server and site
 * from the port ini file. start() checks the typed address, disables the inputs and hands an
 * archive::synchronise call to runInBackground; finished() restores the inputs and saves the
 * finish time. Progress reports are made on the worker thread and queued back to the GUI thread,
 * where showProgress draws them only while running_ holds. Cancelling sets a shared atomic flag
 * passed to the worker; cancel(), reject() and closeEvent all lead to it while a sync runs, and
 * the destructor sets it too before waiting for the thread.
 */
#include "app/windows/syncdialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "app/archivetexts.h"
#include "app/background.h"
#include "app/qtui.h"
#include "app/windows/windowparts.h"
#include "archive/fleetsettings.h"
#include "core/session.h"

namespace yavlo::app {

namespace {} // namespace

SyncDialog::SyncDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, QWidget* parent)
    : QDialog(parent), s_(s), ui_(ui), texts_(texts) {
    setObjectName("syncDialog");
    setWindowTitle(texts_("SyncTitle"));
    // Settings are read once here. Edits in the fields apply to this sync only, since start never
    // writes the server or site back.
    const archive::SyncSettings settings = archive::readSyncSettings(s_.paths.portIniPath());
    server_ = new QLineEdit(settings.server);
    server_->setObjectName("syncServer");
    server_->setPlaceholderText(QStringLiteral("postgresql://USER@HOST:PORT/DB"));
    site_ = new QLineEdit(settings.site);
    site_->setObjectName("syncSite");
    site_->setMaxLength(100);
    progress_ = new QProgressBar;
    progress_->setObjectName("syncProgress");
    // Range 0..1 at value 0 shows an empty bar. start switches it to 0..0, which QProgressBar
    // draws as a busy indicator until a count arrives.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel;
    status_->setObjectName("syncStatus");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    start_ = new QPushButton(texts_("SyncStart"));
    start_->setObjectName("syncStart");
    start_->setDefault(true);
    // Falls back to a plain "Cancel" when the session has no cancel text.
    cancel_ = new QPushButton(s_.texts.cmdCancel.empty() ? QStringLiteral("Cancel")
                                                         : ui_.text(s_.texts.cmdCancel));
    cancel_->setObjectName("syncCancel");

    auto* form = new QFormLayout;
    const std::pair<QWidget*, const char*> rows[] = {
        {server_, "SyncServer"}, {site_, "SyncSite"}, {progress_, "SyncProgress"}};
    // Each label ends in a colon and has its field as buddy, so the label's shortcut focuses the
    // field; the accessible name is the same text without the colon.
    for (const auto& [field, key] : rows) {
        auto* label = new QLabel(texts_(key) + QLatin1Char(':'));
        label->setBuddy(field);
        field->setAccessibleName(texts_(key));
        form->addRow(label, field);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &SyncDialog::start);
    connect(cancel_, &QPushButton::clicked, this, &SyncDialog::cancel);
    setMinimumWidth(520);
    // Only a valid last-sync time is shown, converted to local time in the locale's short format,
    // as a plain status rather than a warning.
    if (settings.lastSync.isValid())
        say(texts_("LastSync")
                .arg(QLocale().toString(settings.lastSync.toLocalTime(), QLocale::ShortFormat)),
            false);
}

SyncDialog::~SyncDialog() {
    // Raising the flag lets a running sync stop, and wait() then blocks until the thread ends, so
    // the dialog is not torn down while its worker runs; thread_ is a QPointer, so it is null once
    // the thread object is gone.
    if (cancelled_) cancelled_->store(true);
    if (thread_) thread_->wait();
}

QString SyncDialog::statusText() const {
    return status_->text();
}

void SyncDialog::say(const QString& text, bool warning) {
    showStatus(*status_, text, warning);
    growToFit(*this);
}

void SyncDialog::start() {
    // A second click while running is ignored, so at most one worker runs per dialog.
    if (running_) return;
    QString error;
    const std::optional<archive::ServerAddress> address =
        archive::ServerAddress::from(server_->text().trimmed(), texts_("SyncServer"), error);
    if (!address) {
        say(error, true);
        return;
    }
    const QString site = site_->text().trimmed();
    archive::SyncRequest request;
    request.server = *address;
    // An empty or all-blank site falls back to the archive's default site name.
    request.site = site.isEmpty() ? archive::defaultSiteName() : site;
    request.actor = archive::Actor::current(QStringLiteral("yavlo"));
    // Each run gets a fresh flag, so a cancel of the previous run does not carry over. The worker
    // holds its own shared_ptr copy, which keeps the flag alive even if the dialog is destroyed
    // first.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    running_ = true;
    start_->setEnabled(false);
    server_->setEnabled(false);
    site_->setEnabled(false);
    progress_->setRange(0, 0);
    say(texts_("SyncConnecting"), false);
    // The worker can outlive the dialog. The QPointer becomes null when the dialog is destroyed,
    // so a progress report posted after that is dropped instead of touching deleted widgets.
    QPointer<SyncDialog> self(this);
    auto cancelled = cancelled_;
    thread_ = runInBackground<archive::SyncReport>(
        this,
        [request, cancelled, self] {
            return archive::synchronise(
                request,
                [self](const archive::SyncProgress& p) {
                    // Posted as a queued call on the dialog, so showProgress always runs on the
                    // GUI thread and never on the worker.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, p] {
                            if (self) self->showProgress(p);
                        },
                        Qt::QueuedConnection);
                },
                cancelled.get());
        },
        [this](archive::SyncReport r) { finished(r); });
}

void SyncDialog::showProgress(const archive::SyncProgress& p) {
    using Stage = archive::SyncProgress::Stage;
    // A report queued before finished ran can arrive after it; this check keeps it from
    // overwriting the final bar and status.
    if (!running_) return;
    // A stage with nothing to send is not drawn, so the busy indicator stays. Example: 250 of 1000
    // records sets range 0..1000 and value 250.
    if (p.stage == Stage::Records && p.recordsToSend > 0) {
        progress_->setRange(0, static_cast<int>(p.recordsToSend));
        progress_->setValue(static_cast<int>(p.recordsDone));
        say(texts_("SyncRecords").arg(p.recordsDone).arg(p.recordsToSend), false);
    } else if (p.stage == Stage::Audit && p.auditToSend > 0) {
        progress_->setRange(0, static_cast<int>(p.auditToSend));
        progress_->setValue(static_cast<int>(p.auditDone));
        say(texts_("SyncAudit").arg(p.auditDone).arg(p.auditToSend), false);
    }
}

void SyncDialog::finished(const archive::SyncReport& r) {
    running_ = false;
    start_->setEnabled(true);
    server_->setEnabled(true);
    site_->setEnabled(true);
    progress_->setRange(0, 1);
    // A full bar (1 of 1) marks success; a failed or cancelled run leaves it empty.
    progress_->setValue(r.ok() ? 1 : 0);
    // Re-enabled because cancel() disables it when a stop is requested.
    cancel_->setEnabled(true);
    // A cancelled run reports its own text before the general failure check, which would otherwise
    // show the report's message.
    if (r.outcome == archive::SyncReport::Outcome::Cancelled) {
        say(texts_("SyncCancelled"), true);
        return;
    }
    if (!r.ok()) {
        say(r.message, true);
        return;
    }
    say(texts_("SyncDone").arg(r.recordsSent).arg(r.auditRowsSent), false);
    std::string error;
    // The sync itself succeeded. If its time cannot be saved, the ini path and the error are
    // appended under the success text as a warning.
    if (!archive::saveLastSync(s_.paths.portIniPath(), r.finishedUtc, error))
        say(statusText() + QLatin1Char('\n') + QString::fromStdString(s_.paths.portIniPath()) +
                QStringLiteral(": ") + QString::fromStdString(error),
            true);
    // Emitted even when saving the time failed, since the data was sent.
    emit synced(r.finishedUtc);
}

void SyncDialog::cancel() {
    // With nothing running, Cancel closes the dialog. While running it only requests a stop and
    // disables itself; the dialog stays open until finished reports back.
    if (!running_) {
        QDialog::reject();
        return;
    }
    cancelled_->store(true);
    cancel_->setEnabled(false);
}

// Escape reaches reject. Routing it through cancel means a running sync is asked to stop rather
// than having its dialog closed under it.
void SyncDialog::reject() {
    cancel();
}

void SyncDialog::closeEvent(QCloseEvent* event) {
    // The close is ignored while running, so the window stays until the worker reports back; it
    // can be closed after that.
    if (running_) {
        cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace yavlo::app
