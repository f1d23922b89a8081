/*
 * Keeps an archive open for the desktop program. The archive is opened on first use and reopened
 * whenever it is found closed. Each failure is remembered: a damaged archive or a newer schema
 * stops all further use until setPath names a path again. Filing and audit calls go through
 * archive(), and a success clears the remembered failure. The free functions build what gets
 * filed: a Filing from a session, default alarm limits, and the audit rows for the commands sent
 * to a logger, grouped by action.
 */
#include "archive/recorder.h"

#include <QDateTime>
#include <QFile>

#include "core/clock.h"
#include "core/opensave.h"
#include "core/session.h"

namespace yavlo::archive {

// The actor is fixed here and given to every archive this recorder opens.
Recorder::Recorder(const QString& program) : actor_(Actor::current(program)) {}

Recorder::~Recorder() = default;

// Dropping the archive and the unusable flag makes the next archive() open the new path, even
// after a Damaged or NewerSchema failure.
void Recorder::setPath(const QString& path) {
    path_ = path;
    archive_.reset();
    unusable_ = false;
}

// Returns false so callers can end with "return failed(...)". Other failures leave the archive in
// place, and those from opening are tried again on the next call.
bool Recorder::failed(Failure failure, const QString& message) {
    failure_ = failure;
    message_ = message;
    // Never written into again in this run: damage only grows, a newer schema stays newer.
    if (failure == Failure::Damaged || failure == Failure::NewerSchema) {
        unusable_ = true;
        archive_.reset();
    }
    return false;
}

// Returns null when recording is off or the archive has been given up. An archive that is still
// open is reused. Otherwise a new one is opened with the current path, busy timeout and actor, and
// kept only if that succeeds.
Archive* Recorder::archive() {
    if (!enabled_ || unusable_) return nullptr;
    if (archive_ && archive_->isOpen()) return archive_.get();
    auto a = std::make_unique<Archive>();
    OpenOptions o;
    o.path = path_;
    o.busyTimeoutMs = busyTimeoutMs_;
    o.actor = actor_;
    if (!a->open(o)) {
        failed(a->failure(), a->message());
        return nullptr;
    }
    archive_ = std::move(a);
    return archive_.get();
}

// With recording off this returns nullopt, since archive() gives null; a successful filing clears
// any earlier failure.
std::optional<FilingResult> Recorder::file(const Filing& filing) {
    Archive* a = archive();
    if (!a) return std::nullopt;
    FilingResult r = a->file(filing);
    if (!r.ok()) {
        failed(r.failure, r.error);
        return std::nullopt;
    }
    failure_ = Failure::None;
    message_.clear();
    return r;
}

// Recording off counts as success here, unlike file(), so auditing callers see no failure when
// nothing is recorded.
bool Recorder::audit(AuditAction action, const AuditObject& object, const QJsonObject& details) {
    if (!enabled_) return true;
    Archive* a = archive();
    if (!a) return false;
    if (!a->appendAudit(action, object, details)) return failed(a->failure(), a->message());
    failure_ = Failure::None;
    message_.clear();
    return true;
}

// Both limits pass through roundLimit, and high, low and error alarms are all switched on.
analysis::AlarmSettings defaultFilingAlarms(double high, double low) {
    analysis::AlarmSettings a;
    a.channel = 0;
    a.condition = 1;
    a.high = analysis::roundLimit(high);
    a.low = analysis::roundLimit(low);
    a.highEnabled = a.lowEnabled = true;
    a.errorsEnabled = true;
    return a;
}

// A file that can no longer be opened is filed from the session's data-file text instead. A
// download's source takes the current UTC time as its moment.
Filing sessionFiling(const Session& s, AuditAction action,
                     std::optional<analysis::AlarmSettings> alarms) {
    const record::Record& r = s.record;
    Filing f;
    // A file opened is filed as it is on disk (its hash is that of the file the user has); a
    // download as its data file would be saved now.
    QFile opened(QFile::decodeName(r.source.path.c_str()));
    if (r.source.kind == record::RecordSource::Kind::File && opened.open(QIODevice::ReadOnly))
        f.bytes = opened.readAll();
    else
        f.bytes = QByteArray::fromStdString(dataFileText(s));
    if (r.source.kind == record::RecordSource::Kind::Download) {
        f.source =
            Source::download(QString::fromStdString(r.source.port), QDateTime::currentDateTimeUtc(),
                             r.complete, QString::fromStdString(r.model));
    } else {
        f.source = Source::file(QFile::decodeName(r.source.path.c_str()));
    }
    f.dateOrder = s.dateFormat();
    f.alarms = alarms;
    f.auditAction = action;
    if (r.source.kind == record::RecordSource::Kind::Download) {
        f.auditDetails = QJsonObject{{"port", QString::fromStdString(r.source.port)},
                                     {"complete", r.complete},
                                     {"samples", r.sampleCount()}};
    }
    return f;
}

// One row per audit action, in order of first appearance, with sent holding each row's commands at
// the same index. For example C (acknowledged), J, C (not acknowledged) give a SetClock row with
// two commands and allAcknowledged false, then a SetIdentifier row. The clock basis is added only
// when every clock command was acknowledged and a basis is given.
std::vector<CommandRow> commandRows(const std::vector<JudgedCommand>& commands,
                                    const std::optional<timezone::TimeBasis>& clockBasis) {
    const auto actionOf = [](char letter) {
        switch (letter) {
        case 'J':
            return AuditAction::SetIdentifier;
        case 'C':
            return AuditAction::SetClock;
        case 'R':
            return AuditAction::Calibrate;
        default:
            return AuditAction::ProgramLogger;
        }
    };
    std::vector<CommandRow> rows;
    std::vector<std::vector<SentCommand>> sent;
    for (const JudgedCommand& c : commands) {
        const AuditAction action = actionOf(c.letter);
        std::size_t i = 0;
        while (i < rows.size() && rows[i].action != action) ++i;
        if (i == rows.size()) {
            rows.push_back({action, {}, true});
            sent.emplace_back();
        }
        sent[i].push_back({c.sent, c.acknowledged});
        rows[i].allAcknowledged = rows[i].allAcknowledged && c.acknowledged;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].details = commandDetails(sent[i]);
        if (rows[i].action == AuditAction::SetClock && rows[i].allAcknowledged && clockBasis)
            addClockBasis(rows[i].details, *clockBasis);
    }
    return rows;
}

} // namespace yavlo::archive
