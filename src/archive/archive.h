#pragma once
// The records archive and the audit trail. Every data file is filed once by its content (SHA-256
// of its bytes as filed), with its facts, its samples and its bytes, and can be found again by
// logger, model, date, alarms or words of its identifier, path and note. Beside it, an
// append-only trail of who did what to which logger, record or file, each row chained to the one
// before by a hash (auditchain.h). One SQLite file per user (archive.sqlite), no server; only
// sqlite.cpp knows it is SQLite.
//
// Filing and every audit row are one transaction each: a crash or a full disk leaves either the
// whole record or nothing. An archive found damaged is never written into.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QSqlError>
#include <QString>
#include <optional>
#include <vector>

#include "archive/auditchain.h"
#include "archive/failure.h"
#include "archive/samplecolumns.h"
#include "core/analysis/alarms.h"
#include "core/timezone/basis.h"

namespace yavlo::record {
struct SampleStore;
} // namespace yavlo::record

namespace yavlo::archive {

// Who acts: named in every record filed and every audit row.
struct Actor {
    QString login;
    QString host;
    QString program; // "yavlo", "yavlo-cli"
    QString version;
    // The user and machine running this program.
    static Actor current(const QString& program);
};

// Where a record came from.
struct Source {
    enum class Kind { Download, File };
    Kind kind = Kind::File;
    QString port;                 // a download: the serial device
    QDateTime time;               // a download: when it ended
    std::optional<bool> complete; // a download: whether every sample arrived
    QString path;                 // a file: the path it was opened from
    QString model;                // the model code the logger named; empty: the device type's codes

    static Source download(const QString& port, const QDateTime& ended, bool complete,
                           const QString& model = {});
    static Source file(const QString& path);
};

enum class AuditAction {
    Download,
    ProgramLogger, // details: the commands sent and whether each was acknowledged
    SetClock,
    SetIdentifier,
    Calibrate,
    Open,
    Save,
    Export,
    Print,
    Sign,
    Note,
    File,   // a data file filed into the archive by hand
    Verify, // a file's signatures checked; details: each signature and its verdict
};
// The action as the trail stores it: "download", "program-logger", "set-clock", ...
QString auditActionKey(AuditAction action);

// What an action concerns; an empty field is none (NULL).
struct AuditObject {
    QString logger; // the logger's identifier
    QString recordSha256;
    QString path;
};

// One command sent to a logger, for the details of a ProgramLogger row.
struct SentCommand {
    QByteArray bytes; // exactly as sent
    bool acknowledged = false;
};
// {"commands": [{"sent": "...", "acknowledged": true}, ...]}
QJsonObject commandDetails(const std::vector<SentCommand>& commands);
// The zone and offset of a set-clock row's details, joined to its commands.
void addClockBasis(QJsonObject& details, const timezone::TimeBasis& basis);
std::optional<timezone::TimeBasis> clockBasisOf(const QJsonObject& details);

struct Filing {
    QByteArray bytes; // the data file exactly as filed
    Source source;
    int dateOrder = 2; // the user's date order (clock.h); a file in another order is recognised
    // The alarm limits the record's summary is counted with; none: no summary.
    std::optional<analysis::AlarmSettings> alarms;
    QString note;
    // The action that filed it, written to the trail in the same transaction with the record's
    // hash, identifier and path as its object; none: no audit row.
    std::optional<AuditAction> auditAction;
    QJsonObject auditDetails;
};

struct FilingResult {
    Failure failure = Failure::None;
    QString error;
    bool added = false; // false: the same content had been filed before
    QString sha256;
    qint64 id = 0;
    int samples = 0;
    QString logger;
    bool ok() const { return failure == Failure::None; }
};

// The alarm check a record was filed with.
struct AlarmRecord {
    int channel = 0;
    int condition = 0;
    std::optional<double> high, low; // enabled limits
    bool errors = false;
    int samples = 0;
    int events = 0;
    int longest = 0;
    qint64 seconds = 0;
    QString first; // wall-clock time of the first alarm sample; empty when none
};

struct RecordSummary {
    qint64 id = 0;
    QString sha256;
    QString logger;
    QString model;
    int deviceType = 1;
    std::optional<int> intervalSeconds;
    QString unit;
    std::optional<int> totalRecords;
    int samples = 0;
    QString first, last; // wall-clock "YYYY-MM-DD HH:MM:SS"; empty without samples
    std::optional<QString> zone;
    std::optional<int> utcOffsetSeconds;
    Source source;
    QString filedUtc;
    QString host;
    QString login;
    std::optional<AlarmRecord> alarm;
    QString note;
    bool hasAlarm() const { return alarm && alarm->samples > 0; }
};

struct RecordFilter {
    QString logger;   // the identifier, exactly
    QString model;    // one model code
    QString from, to; // wall-clock bounds "YYYY-MM-DD HH:MM:SS": records with a sample in them
    bool withAlarm = false;
    QString text; // words of the identifier, path or note (each a prefix)
    int limit = -1;
    int offset = 0;
};

struct AuditFilter {
    QString logger;
    QString since;       // "YYYY-MM-DDTHH:MM:SS" UTC; rows at or after it
    qint64 afterSeq = 0; // rows after this one only
    int limit = -1;      // at most this many rows; -1: all
};

// A record's local number and the hash that names it anywhere.
struct RecordKey {
    qint64 id = 0;
    QString sha256;
};

struct OpenOptions {
    QString path; // empty: defaultPath()
    int busyTimeoutMs = 5000;
    Actor actor;
    // The quick check of the tables before anything is read or written: a pass over all of them.
    // A program that only reads (the sync) may leave it out; damage then shows as a failed read.
    bool checkFirst = true;
};

class Archive {
public:
    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // archive.sqlite in YAVLO_HOME when set, else in the per-user data folder.
    static QString defaultPath();

    // Opens (or makes) the archive, checking it first. False when it cannot be used: failure()
    // and message() say why and what to do.
    bool open(const OpenOptions& options);
    bool isOpen() const { return open_; }
    QString path() const { return path_; }

    // Of the last operation that failed.
    Failure failure() const { return failure_; }
    QString error() const { return error_; }
    // What went wrong and what the user can do, in one or two sentences.
    QString message() const;

    FilingResult file(const Filing& filing);

    bool list(const RecordFilter& filter, std::vector<RecordSummary>& out);
    std::optional<int> count(const RecordFilter& filter);
    // The records' keys in filing order (which only ever grows at its end), all but the first
    // `skip`: what a copy elsewhere is compared against.
    bool recordKeys(std::vector<RecordKey>& out, qint64 skip = 0);
    // The record numbered `id`; NotFound when there is none.
    std::optional<RecordSummary> record(qint64 id);
    // The record whose hash begins with `prefix` (hex); NotFound or Ambiguous otherwise.
    std::optional<RecordSummary> find(const QString& prefix);
    // The data file exactly as filed.
    std::optional<QByteArray> fileBytes(qint64 id);
    // The samples as filed.
    std::optional<ArchivedSamples> samples(qint64 id);
    // Sets a record's note and writes a Note row (old and new text) to the trail, together.
    bool setNote(qint64 id, const QString& note);

    // Appends one row to the trail; `details` is stored as compact JSON text.
    bool appendAudit(AuditAction action, const AuditObject& object,
                     const QJsonObject& details = {});
    bool auditRows(const AuditFilter& filter, std::vector<AuditRow>& out);
    // The zone and offset the logger's clock was last set with, as its acknowledged set-clock
    // row says; no value when no such row names them (or the trail cannot be read).
    std::optional<timezone::TimeBasis> lastClockSetting(const QString& logger);
    // The number of the trail's last row (its row count: rows are numbered from 1 without gaps
    // and never removed); 0 for an empty trail, no value when it could not be read.
    std::optional<qint64> lastAuditSeq();
    // Walks the whole trail; no value when it could not be read.
    std::optional<AuditVerdict> verifyAudit();
    // The full integrity check (slow on a large archive); false with failure() Damaged and the
    // problems in error() when damaged.
    bool check();

private:
    bool fail(Failure failure, const QString& error);
    bool failSql(const QSqlError& error, const QString& what);
    bool writable();
    std::optional<int> schemaVersion();
    bool newerSchema(int version);
    bool migrate();
    bool begin();
    void rollback();
    bool commit();
    bool insertAudit(AuditAction action, const AuditObject& object, const QJsonObject& details);
    bool insertSamples(qint64 id, const record::SampleStore& samples);

    QString connection_;
    QString path_;
    Actor actor_;
    int busyTimeoutMs_ = 5000;
    bool open_ = false;
    bool damaged_ = false;
    Failure failure_ = Failure::None;
    QString error_;
};

} // namespace yavlo::archive
