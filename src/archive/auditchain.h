#pragma once
// The audit trail's hash chain: the canonical form of a row, its hash, and the check that walks
// the rows in order and names the first one changed, removed or inserted. Nothing here touches a
// database, so a server that holds a copy of the trail checks it with the same rules.
//
// Canonical form of a row (version 1), the bytes the row's hash is taken over:
//
//   "yavlo-audit-1\n", then for each field in this order
//     time_utc, login, host, program, version, action, logger, record_sha256, path, details,
//     previous_hash
//   either "-\n" when the field is NULL, or the field's length in UTF-8 bytes in decimal (no
//   sign, no leading zeros), ":", the field's UTF-8 bytes exactly as stored, and "\n".
//
// row_hash = lowercase hex of SHA-256 over those bytes. previous_hash is the row_hash of the row
// before (by seq), 64 "0" for the first row. seq orders the rows and is not hashed: the chain
// itself proves the order, so a copy may number its rows differently. time_utc is stored as
// "YYYY-MM-DDTHH:MM:SS.zzzZ" and details as compact JSON text; both are hashed as stored, so a
// copy must keep them as text (not re-encode the JSON).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace yavlo::archive {

inline constexpr const char* kAuditCanonicalTag = "yavlo-audit-1\n";
// The previous_hash of the first row.
inline const QString kAuditFirstPrevious = QString(64, QLatin1Char('0'));

struct AuditRow {
    qint64 seq = 0;
    QString timeUtc;
    QString login;
    QString host;
    QString program;
    QString version;
    QString action;
    std::optional<QString> logger;       // the logger's identifier the action concerns
    std::optional<QString> recordSha256; // the record it concerns
    std::optional<QString> path;         // the file it concerns
    QString details;                     // JSON text
    QString previousHash;
    QString rowHash;
};

QByteArray canonicalAuditRow(const AuditRow& row);
// The row_hash the row must carry.
QString auditRowHash(const AuditRow& row);

struct AuditVerdict {
    enum class Finding { Intact, Changed, Removed, Inserted };
    Finding finding = Finding::Intact;
    qint64 rows = 0; // rows checked
    // The row named: changed, inserted, or the first one removed (0 when the removed rows left no
    // gap in the numbers: then lastSeq is the row they stood before).
    qint64 seq = 0;
    qint64 lastSeq = 0; // removed: the last one removed (== seq for one row)
    QString headHash;   // intact: the last row's hash, to compare with a copy kept elsewhere
    bool isIntact() const { return finding == Finding::Intact; }
    // One line that names the row: "intact: 12 rows, last hash ...", "row 7 was changed", ...
    QString text() const;
};

// Checks rows handed over in seq order; stops at the first finding.
class AuditChainCheck {
public:
    // False once a finding was made (later rows are not looked at).
    bool add(const AuditRow& row);
    AuditVerdict verdict() const { return verdict_; }

private:
    bool found(AuditVerdict::Finding finding, qint64 seq, qint64 lastSeq);

    AuditVerdict verdict_;
    QString previousHash_ = kAuditFirstPrevious;
    qint64 previousSeq_ = 0;
    QHash<QString, qint64> following_; // row_hash of each row checked -> seq of the row after it
};

} // namespace yavlo::archive
