#include "app/recordkeeper.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>

#include "app/archivetexts.h"
#include "app/qtui.h"
#include "core/linkstate.h"
#include "core/session.h"

namespace yavlo::app {

RecordKeeper::RecordKeeper(Session& s, QtUi& ui, const ArchiveTexts& texts, QObject* parent)
    : QObject(parent), s_(s), ui_(ui), texts_(texts) {
    // A logger whose clock this program set in an earlier run: the archive's trail kept the zone
    // and offset. The session may outlive the keeper.
    s_.clockSettings.recall = [keeper = QPointer<RecordKeeper>(this)](const std::string& loggerId) {
        archive::Archive* a =
            keeper && keeper->recorder_.isEnabled() ? keeper->recorder_.archive() : nullptr;
        return a ? a->lastClockSetting(QString::fromStdString(loggerId))
                 : std::optional<timezone::TimeBasis>{};
    };
}

RecordKeeper::~RecordKeeper() {
    // The filing is finished, not abandoned; there is nobody left to tell of a fault.
    if (background_.valid()) background_.wait();
}

void RecordKeeper::complain() {
    complain(recorder_.failure(), recorder_.message());
}

void RecordKeeper::complain(archive::Failure f, const QString& message) {
    if (f == archive::Failure::None || message.isEmpty()) return;
    const bool unusable = f == archive::Failure::Damaged || f == archive::Failure::NewerSchema;
    if (unusable && saidUnusable_) return;
    saidUnusable_ = saidUnusable_ || unusable;
    ui_.messageBox(texts_("ArchiveProblem"), message);
}

void RecordKeeper::settle() {
    if (!background_.valid()) return;
    const BackgroundFiling done = background_.get();
    if (done.result)
        recordSha256_ = done.result->sha256;
    else
        complain(done.failure, done.message);
}

void RecordKeeper::fileOpenedInBackground(const analysis::AlarmSettings& alarms) {
    settle();
    recordSha256_.clear();
    if (!recorder_.isEnabled()) return;
    // The file's bytes are read here: the record on screen may change meanwhile.
    archive::Filing filing = archive::sessionFiling(s_, archive::AuditAction::Open, alarms);
    const QString path = recorder_.path();
    const int busyTimeoutMs = recorder_.busyTimeoutMs();
    background_ =
        std::async(std::launch::async, [this, filing = std::move(filing), path, busyTimeoutMs] {
            // A database connection belongs to the thread that made it: this one opens and
            // closes its own.
            archive::Recorder recorder(QStringLiteral("yavlo"));
            recorder.setPath(path);
            recorder.setBusyTimeoutMs(busyTimeoutMs);
            BackgroundFiling done;
            done.result = recorder.file(filing);
            done.failure = recorder.failure();
            done.message = recorder.message();
            // Its result (or fault) is taken on the window's thread as soon as it has time; the
            // keeper waits for this thread before it goes, so it is there to be called.
            QMetaObject::invokeMethod(
                this, [this] { settle(); }, Qt::QueuedConnection);
            return done;
        });
}

void RecordKeeper::fileDownload(const analysis::AlarmSettings& alarms) {
    settle();
    recordSha256_.clear();
    // A download that brought no sample has nothing to keep.
    if (!recorder_.isEnabled() || s_.record.sampleCount() == 0) return;
    const std::optional<archive::FilingResult> r =
        recorder_.file(archive::sessionFiling(s_, archive::AuditAction::Download, alarms));
    if (r)
        recordSha256_ = r->sha256;
    else
        complain();
}

void RecordKeeper::fileOpened(const analysis::AlarmSettings& alarms) {
    settle();
    recordSha256_.clear();
    if (!recorder_.isEnabled()) return;
    const std::optional<archive::FilingResult> r =
        recorder_.file(archive::sessionFiling(s_, archive::AuditAction::Open, alarms));
    if (r)
        recordSha256_ = r->sha256;
    else
        complain();
}

QString fileSha256(const QString& path) {
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

archive::AuditObject RecordKeeper::recordObject(const QString& path) {
    settle();
    // A file named is known by its own bytes; else the record by the data file last filed.
    const QString sha256 = fileSha256(path);
    return {QString::fromStdString(s_.record.id), sha256.isEmpty() ? recordSha256_ : sha256, path};
}

void RecordKeeper::audit(archive::AuditAction action, const archive::AuditObject& object,
                         const QJsonObject& details) {
    settle();
    if (!recorder_.audit(action, object, details)) complain();
}

void RecordKeeper::commandJudged(char letter, const std::string& sent, bool acknowledged) {
    judged_.push_back({letter, QByteArray::fromStdString(sent), acknowledged});
}

void RecordKeeper::idle() {
    if (judged_.empty()) return;
    const LinkState& l = s_.link;
    if (l.settingsPending() || l.sendingSettings || l.settingAwaitsJudgement) return;
    const std::vector<archive::JudgedCommand> judged = std::move(judged_);
    judged_.clear();
    for (const archive::CommandRow& row :
         archive::commandRows(judged, s_.clockSettings.setThisRun(s_.logger.id)))
        audit(row.action, {QString::fromStdString(s_.logger.id), {}, {}}, row.details);
}

} // namespace yavlo::app
