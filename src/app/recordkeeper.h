#pragma once
// The desktop program's filing and audit trail: every download filed the moment it ends (before
// any save), every file opened filed once, and a trail row for each action on a logger, a record
// or a file. A fault of the archive is said over the window and the work goes on: a locked
// archive after its wait (the record stays on screen to be saved), a damaged one once, after
// which it is left alone for the rest of the run.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <future>
#include <optional>
#include <vector>

#include "archive/recorder.h"

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ArchiveTexts;
class QtUi;

// The SHA-256 of a file's bytes in hex; empty when it cannot be read.
QString fileSha256(const QString& path);

class RecordKeeper : public QObject {
    Q_OBJECT
public:
    RecordKeeper(Session& s, QtUi& ui, const ArchiveTexts& texts, QObject* parent = nullptr);
    ~RecordKeeper() override; // waits for a filing in the background

    // Off: nothing is filed and no row is written (the setting of the File menu).
    void setEnabled(bool enabled) { recorder_.setEnabled(enabled); }
    bool isEnabled() const { return recorder_.isEnabled(); }

    // The download that just ended (complete or not), checked against `alarms`.
    void fileDownload(const analysis::AlarmSettings& alarms);
    // The file just opened (the session's record), once: opened again it is only a trail row.
    void fileOpened(const analysis::AlarmSettings& alarms);
    // The same on a thread of its own with a connection of its own (the file named at start:
    // the window paints meanwhile). Every other use of the archive waits for it first.
    void fileOpenedInBackground(const analysis::AlarmSettings& alarms);
    // One row; `object`'s record is the session's when not given.
    void audit(archive::AuditAction action, const archive::AuditObject& object,
               const QJsonObject& details = {});
    // The session's record as a trail row's object: its logger, `path`, and the SHA-256 of that
    // file (of the data file as last filed when no file is named).
    archive::AuditObject recordObject(const QString& path = {});

    // A setting command was acknowledged or given up on; the rows are written once the logger
    // has taken every command asked for (idle()).
    void commandJudged(char letter, const std::string& sent, bool acknowledged);
    // Called on every tick: writes the rows of the commands judged when nothing more waits.
    void idle();

    archive::Recorder& recorder() {
        settle();
        return recorder_;
    }
    // Waits for a filing in the background to end and takes its result (its fault said).
    void settle();

private:
    struct BackgroundFiling {
        std::optional<archive::FilingResult> result;
        archive::Failure failure = archive::Failure::None;
        QString message;
    };
    // Says the archive's fault; a damaged or newer archive only once.
    void complain();
    void complain(archive::Failure failure, const QString& message);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    archive::Recorder recorder_{QStringLiteral("yavlo")};
    QString recordSha256_; // the session's record as last filed
    std::vector<archive::JudgedCommand> judged_;
    bool saidUnusable_ = false;
    std::future<BackgroundFiling> background_;
};

} // namespace yavlo::app
