#pragma once
// yavlo-cli's archive and audit commands: filing data files, finding and exporting records, and
// reading and checking the audit trail.
//
//   yavlo-cli archive add FILE... [--note TEXT]
//   yavlo-cli archive list [--json] [--logger ID] [--model CODE] [--from DATE] [--to DATE]
//             [--alarm] [--text WORDS] [--server [URL] [--site NAME]]
//   yavlo-cli archive show HASH
//   yavlo-cli archive export HASH --out FILE
//   yavlo-cli archive note HASH TEXT
//   yavlo-cli archive check
//   yavlo-cli audit list [--json] [--logger ID] [--since DATE]
//   yavlo-cli audit verify [--server [URL] [--site NAME]]
//
// HASH is a record's SHA-256 or any unique beginning of it. Exit codes besides the usual ones:
// 4 the audit trail is broken (audit verify), 5 the archive cannot be used (in use by another
// program past the wait, damaged, not writable, or made by a newer version).
//
// With --server, list and verify read the central server's copy of every site instead of the
// local archive (URL: the server, else the one sync uses): the list gets a site column, verify
// checks each site's trail there (or that of --site). Exit code 2: the server cannot be reached or
// refused.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace yavlo::cli {

struct Options;

inline constexpr int kAuditBroken = 4;
inline constexpr int kArchiveUnavailable = 5;

struct ArchiveOptions {
    std::string command; // "archive" or "audit"
    std::string action;  // add, list, show, export, note, check, verify
    std::vector<std::string> arguments;
    bool json = false;
    bool withAlarm = false;
    QString logger, model, from, to, text, since, note, out;
    std::optional<QString> server; // --server, with its URL when one was given
    QString site;                  // --site
};

bool isArchiveCommand(const QString& command);
// Takes every "--no-archive" out of the arguments; true when there was one. Commands that file
// or audit by themselves then leave the archive alone.
bool takeNoArchiveOption(QStringList& args);
// Parses the arguments after the command into `o.archive`. False with `error` for a usage error.
bool parseArchiveCommand(const QString& command, const QStringList& args, Options& o,
                         std::string& error);
int runArchiveCommand(const ArchiveOptions& options);

} // namespace yavlo::cli
