/*
 * Builds the canonical bytes of an audit row, hashes them, and walks rows in seq order to find the
 * first break in the chain. Each field is written as length-prefixed UTF-8, or "-" when null,
 * after the version tag, and the row hash is SHA-256 hex over those bytes. AuditChainCheck keeps
 * the previous row's hash and seq, plus a map from each checked hash to the seq of the row that
 * followed it. That map lets a row that links further back be told apart from a gap or a rewrite.
 * Once a finding is recorded, every later add returns false at once.
 */
#include "archive/auditchain.h"

#include "archive/digest.h"

namespace yavlo::archive {

namespace {

// The length prefix keeps field boundaries unambiguous: "ab","c" gives "2:ab\n1:c\n" and "a","bc"
// gives "1:a\n2:bc\n", though the joined text is the same; "é" is written "2:é\n", counting UTF-8
// bytes.
void appendField(QByteArray& out, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

// A null field is "-\n" while an empty string is "0:\n", so the two hash differently.
void appendField(QByteArray& out, const std::optional<QString>& value) {
    if (value)
        appendField(out, *value);
    else
        out += "-\n";
}

} // namespace

QByteArray canonicalAuditRow(const AuditRow& r) {
    // The field order must match the canonical form in the header: any change alters every row
    // hash and breaks every stored chain.
    QByteArray out(kAuditCanonicalTag);
    for (const QString* field : {&r.timeUtc, &r.login, &r.host, &r.program, &r.version, &r.action})
        appendField(out, *field);
    appendField(out, r.logger);
    appendField(out, r.recordSha256);
    appendField(out, r.path);
    appendField(out, r.details);
    appendField(out, r.previousHash);
    return out;
}

QString auditRowHash(const AuditRow& row) {
    return sha256Hex(canonicalAuditRow(row));
}

QString AuditVerdict::text() const {
    switch (finding) {
    case Finding::Intact:
        if (rows == 0) return QStringLiteral("intact: the audit trail is empty");
        return QStringLiteral("intact: %1 rows, last row hash %2").arg(rows).arg(headHash);
    case Finding::Changed:
        return QStringLiteral("row %1 was changed").arg(seq);
    case Finding::Inserted:
        return QStringLiteral("row %1 was inserted").arg(seq);
    case Finding::Removed:
        // Seq 0 means the removed rows left no gap in the numbers, so only the row they stood
        // before can be named.
        if (seq == 0) return QStringLiteral("rows before row %1 were removed").arg(lastSeq);
        if (seq == lastSeq) return QStringLiteral("row %1 was removed").arg(seq);
        return QStringLiteral("rows %1 to %2 were removed").arg(seq).arg(lastSeq);
    }
    return {};
}

// The head hash is cleared because a broken chain has no head to compare; returning false lets add
// return this call directly.
bool AuditChainCheck::found(AuditVerdict::Finding finding, qint64 seq, qint64 lastSeq) {
    verdict_.finding = finding;
    verdict_.seq = seq;
    verdict_.lastSeq = lastSeq;
    verdict_.headHash.clear();
    return false;
}

bool AuditChainCheck::add(const AuditRow& row) {
    using Finding = AuditVerdict::Finding;
    if (!verdict_.isIntact()) return false;
    // Counted before the checks, so rows includes the row a finding names.
    ++verdict_.rows;
    if (auditRowHash(row) != row.rowHash) return found(Finding::Changed, row.seq, row.seq);
    if (row.previousHash != previousHash_) {
        // The row follows one further back: the rows between were put in.
        if (const auto it = following_.constFind(row.previousHash); it != following_.cend())
            return found(Finding::Inserted, it.value(), it.value());
        // A gap in the numbers: those rows were taken out.
        if (row.seq != previousSeq_ + 1)
            return found(Finding::Removed, previousSeq_ + 1, row.seq - 1);
        // The first row follows a row that is not there.
        if (previousSeq_ == 0) return found(Finding::Removed, 0, row.seq);
        // The previous row's content and hash were both rewritten.
        return found(Finding::Changed, previousSeq_, previousSeq_);
    }
    // Records which seq followed this row's predecessor: with A(1), X(2), Y(3), B(4) where B links
    // to A, B's previous hash is found here with seq 2, so X is named as inserted.
    following_.insert(previousHash_, row.seq);
    previousHash_ = row.rowHash;
    previousSeq_ = row.seq;
    verdict_.headHash = row.rowHash;
    return true;
}

} // namespace yavlo::archive
