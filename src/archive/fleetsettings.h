#pragma once
// Where this PC sends its archive and the name it goes by there: the central PostgreSQL server's
// address and the site name, from section [Sync] of Yavlo.ini, and the time of the last
// successful sync kept beside them.
//
//   [Sync]
//   Server = postgresql://USER@HOST:PORT/DB?sslmode=verify-full
//   Site = Warehouse 3
//   LastSync = 2026-12-14T10:00:00.000Z        (written by the program)
//
// A password never comes from an address: libpq takes it from PGPASSWORD or ~/.pgpass (or the
// file PGPASSFILE names), and Yavlo never stores one. An address that holds one is refused, so
// that a password written into a settings file or a command line is noticed and moved.

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

namespace yavlo::archive {

struct ServerAddress {
    QString url;   // a postgresql:// address without a password; empty: the PG* variables alone
    QString shown; // "postgresql://USER@HOST:PORT/DB" as libpq completes it, for messages

    // Checks an address given by the user; `origin` says where it was given ("--to",
    // "Yavlo.ini [Sync] Server") for the error, which never repeats the address itself. Empty
    // `url`: the PG* variables name the server (PGHOST, PGHOSTADDR, PGSERVICE or PGDATABASE
    // must be set, so that nothing is sent to a server nobody named).
    static std::optional<ServerAddress> from(const QString& url, const QString& origin,
                                             QString& error);
};

struct SyncSettings {
    QString server;     // as written; empty when not set
    QString site;       // the setting, else this computer's name
    QDateTime lastSync; // UTC; invalid when there was none
};

// Reads [Sync] of the Yavlo.ini at `path` (a missing file or section: the defaults).
SyncSettings readSyncSettings(const std::string& path);
// Writes LastSync under the file's lock; every other line stays. False with `error`.
bool saveLastSync(const std::string& path, const QDateTime& utc, std::string& error);

// The site name when none is set: this computer's name.
QString defaultSiteName();
// Whether `name` can name a site: 1 to 100 characters, none of them a control character.
bool isSiteName(const QString& name);

} // namespace yavlo::archive
