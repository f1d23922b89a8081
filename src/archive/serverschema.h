#pragma once
// The schema "yavlo" on the central PostgreSQL server, where every site's records, samples and
// audit rows meet. Made by the first sync that finds none, brought up to date by the first sync
// of a newer program; a server whose schema is newer than this program knows is left alone.
//
//   yavlo.records       one row per record (unique by the SHA-256 of its data file; its id is
//                       the hash's first 63 bits), with the site that sent it first and
//                       everything the local archive knows of it; `words` is what the list's
//                       word search looks in
//   yavlo.record_files  the data file of each record, byte for byte as filed
//   yavlo.samples       one row per sample: record_id, n (1 for the first), time_local (the
//                       logger's wall-clock time, no zone), temperature, temperature2, humidity
//                       (NULL when the model lacks the channel; a value above 10000 is a logger
//                       error code, value - 10000)
//   yavlo.audit         every site's audit trail: the local rows as they are (the same text the
//                       row hash is taken over, auditchain.h) with the site's name; unique by
//                       (site, seq) and by (site, row_hash)
//   yavlo.sites         each site's last finished sync, the last audit row it had sent then, and
//                       how many of its records (in its filing order) are known to be here
//   yavlo.schema_version
//
// As in the local archive, what was sent is kept: triggers refuse to change or delete rows (a
// record's note excepted, which follows the site's).

#include <QString>
#include <QStringList>
#include <optional>

namespace yavlo::archive::postgres {
class Connection;
} // namespace yavlo::archive::postgres

namespace yavlo::archive::serverschema {

inline constexpr int kVersion = 2;

// The statements that take the schema from `version` - 1 to `version`.
QStringList migrationTo(int version);

enum class Readiness { Ready, Newer, Foreign, Failed };

// Makes the schema or brings it up to date, in one transaction under a lock, so that two sites
// syncing for the first time at once do it once. `error` tells what went wrong unless Ready.
Readiness prepare(postgres::Connection& connection, QString& error);

// The schema's version for a reader: 0 when there is none, no value (with `error`) when it could
// not be read.
std::optional<int> version(postgres::Connection& connection, QString& error);

} // namespace yavlo::archive::serverschema
