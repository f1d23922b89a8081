#pragma once
// What the desktop program and yavlo-cli file and audit while they work: every download the
// moment it ends and every file opened, and a trail row for each action on a logger, a record or
// a file. The archive is opened at first use and kept open. Filing can be turned off (a setting,
// --no-archive); a fault of the archive never stops the work: the caller says message() and goes
// on. A damaged archive (or one of a newer version) is not touched again in this run; a locked
// one is tried again at the next use.

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive.h"

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::archive {

class Recorder {
public:
    explicit Recorder(const QString& program);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // Where the archive is (empty: Archive::defaultPath()) and how long a lock is waited for.
    void setPath(const QString& path);
    void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }
    QString path() const { return path_; }
    int busyTimeoutMs() const { return busyTimeoutMs_; }

    // Files a data file with its trail row. No value when filing is off or the archive cannot be
    // used (then message()).
    std::optional<FilingResult> file(const Filing& filing);
    // Appends a trail row. True when written or filing is off; false with message().
    bool audit(AuditAction action, const AuditObject& object, const QJsonObject& details = {});
    // The open archive; null when filing is off or it cannot be used (message()).
    Archive* archive();
    // The last fault, in words that say what to do; empty after a success.
    QString message() const { return message_; }
    Failure failure() const { return failure_; }

private:
    bool failed(Failure failure, const QString& message);

    Actor actor_;
    QString path_;
    int busyTimeoutMs_ = 5000;
    bool enabled_ = true;
    bool unusable_ = false;
    std::unique_ptr<Archive> archive_;
    Failure failure_ = Failure::None;
    QString message_;
};

// The check a record is filed with unless the user set others: the first temperature against
// the default limits of the local settings, either limit crossed or an error code an alarm.
analysis::AlarmSettings defaultFilingAlarms(double high, double low);

// The session's record as filed: a file opened as its bytes on disk, a download as its data file
// would be saved now; the source it came from (the port and end of a download, or the path it
// was opened from), and the trail row `action` (a download's details: port, completeness,
// samples).
Filing sessionFiling(const Session& s, AuditAction action,
                     std::optional<analysis::AlarmSettings> alarms);

// The trail's details of the setting commands a logger was sent, grouped into one row each
// (identifier, clock, calibration, or programming: the alarm limits and recording settings). An
// acknowledged clock setting also keeps `clockBasis`, the zone and offset the clock was set in,
// for the records the logger hands over later, in this run or another.
struct JudgedCommand {
    char letter = 0;
    QByteArray sent;
    bool acknowledged = false;
};
struct CommandRow {
    AuditAction action = AuditAction::ProgramLogger;
    QJsonObject details;
    bool allAcknowledged = true;
};
std::vector<CommandRow> commandRows(const std::vector<JudgedCommand>& commands,
                                    const std::optional<timezone::TimeBasis>& clockBasis = {});

} // namespace yavlo::archive
