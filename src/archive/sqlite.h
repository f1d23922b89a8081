#pragma once
// What only SQLite has: the file check before opening, the connection's settings (write-ahead
// log, busy wait), the damage check, the schema in SQLite's dialect (triggers, FTS5), the write
// transaction that takes the lock first, and the full-text query. Everything else the archive
// says in SQL that other engines understand too.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include "archive/failure.h"

namespace yavlo::archive::sqlite {

inline constexpr const char* kDriver = "QSQLITE";

// Why the file at `path` is not an SQLite archive, looked at before SQLite opens it (a missing
// or empty file is fine: it becomes a new archive). Empty when it looks sound.
QString headerFault(const QString& path);
// The driver's connect options for a busy wait of `busyTimeoutMs`.
QString connectOptions(int busyTimeoutMs);
// Whether the tables the archive reads at once are sound (a quick check of each); empty when
// they are, else what is wrong. A busy archive is not a damaged one: `failure` tells.
QString quickDamage(QSqlDatabase& db, Failure& failure);
// The full integrity check of every table and the text index; empty when sound.
QString fullDamage(QSqlDatabase& db, Failure& failure);
// Write-ahead log, the durability of a commit, foreign keys. The error of the statement that
// failed; an invalid one when all went well.
QSqlError configure(QSqlDatabase& db);
// The statements that take the schema from `version` - 1 to `version`.
QStringList migrationTo(int version);
inline constexpr int kSchemaVersion = 1;

// Starts a write transaction that holds the write lock from its first statement, so that two
// programs never both read the audit chain's end and then append to it.
inline constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";

// A condition on records.id that keeps the records whose identifier, path or note hold every
// word of the text query bound to it.
inline constexpr const char* kTextCondition =
    "id IN (SELECT rowid FROM records_text WHERE records_text MATCH ?)";
// The words of `text` as a full-text query: each word quoted (no operator or syntax of the user's
// can reach the index) and matched as a prefix; words without a letter or digit are left out.
// Empty when no word is left.
QString textQuery(const QString& text);

// What a failed statement means for the user.
Failure failureOf(const QSqlError& error);

} // namespace yavlo::archive::sqlite
