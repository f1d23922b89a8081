#pragma once
// SHA-256, the hash that names a filed record and chains the audit trail.

#include <QByteArray>
#include <QString>

namespace yavlo::archive {

// Lowercase hex.
QString sha256Hex(const QByteArray& bytes);

} // namespace yavlo::archive
