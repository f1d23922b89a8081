#pragma once
// yavlo-cli sync: sends this PC's archive to the central PostgreSQL server, under its site name.
//
//   yavlo-cli sync [--to postgresql://USER@HOST:PORT/DB]
//
// The server is the one --to names, else Server in [Sync] of Yavlo.ini, else the one the PG*
// variables name; the site name is Site in [Sync] (default: this computer's name). The password
// comes from PGPASSWORD or ~/.pgpass only; an address holding one is refused. TLS through the
// address's sslmode (or PGSSLMODE). Exit codes: 0 synced; 1 usage, an unusable address or site
// name, or the site name taken on the server by another archive; 2 the server cannot be reached,
// refused the login or the work, or is newer; 5 the local archive cannot be used.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "archive/fleetsettings.h"

namespace yavlo::cli {

inline constexpr int kServerUnavailable = 2;

bool isSyncCommand(const QString& command);
int runSyncCommand(const QStringList& args);
// The lines of the usage text for sync.
const char* syncUsage();

// Yavlo.ini in the settings folder.
std::string yavloIniPath();
// The server `given` on the command line by `option` (no value: the one the settings name), or
// the one the settings name. No value, with `error`, when it cannot be used.
std::optional<archive::ServerAddress> serverAddress(const std::optional<QString>& given,
                                                    const QString& option, QString& error);

} // namespace yavlo::cli
