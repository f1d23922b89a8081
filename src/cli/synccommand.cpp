/*
 * Implements yavlo-cli sync. runSyncCommand accepts at most one --to, resolves the server through
 * serverAddress (the option, else Server in Yavlo.ini's [Sync]), takes the site name from the same
 * file and runs archive::synchronise, with showProgress as the callback only when standard error
 * is a terminal. The outcome is mapped to an exit code; on success a summary is printed and the
 * finish time is saved back into Yavlo.ini.
 */
#include "cli/synccommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

#include "archive/fleetsync.h"
#include "cli/archivecommands.h"
#include "cli/commands.h"
#include "core/config/configpaths.h"

namespace yavlo::cli {

namespace {

constexpr const char* kProgram = "yavlo-cli";

void complain(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.toUtf8().constData());
}

// One line on a terminal, rewritten as the batches go.
void showProgress(const archive::SyncProgress& p) {
    using Stage = archive::SyncProgress::Stage;
    // "\r" rewrites the same line; the trailing spaces blank digits left over when a shorter text
    // replaces a longer one.
    if (p.stage == Stage::Records && p.recordsToSend > 0)
        std::fprintf(stderr, "\rrecords sent: %lld of %lld   ",
                     static_cast<long long>(p.recordsDone),
                     static_cast<long long>(p.recordsToSend));
    else if (p.stage == Stage::Audit && p.auditToSend > 0)
        std::fprintf(stderr, "\raudit rows sent: %lld of %lld   ",
                     static_cast<long long>(p.auditDone), static_cast<long long>(p.auditToSend));
    else if (p.stage == Stage::Finishing && (p.recordsToSend > 0 || p.auditToSend > 0))
        std::fputs("\n", stderr);
}

} // namespace

bool isSyncCommand(const QString& command) {
    return command == QLatin1String("sync");
}

const char* syncUsage() {
    return "  yavlo-cli sync [--to postgresql://USER@HOST:PORT/DB]   (the password only from\n"
           "            PGPASSWORD or ~/.pgpass; the server else from Yavlo.ini [Sync] or PG*)\n";
}

// Resolved from the executable's folder on each call.
std::string yavloIniPath() {
    return config::resolveConfigPaths(QCoreApplication::applicationDirPath().toStdString(),
                                      shippedDefaultsDir())
        .portIniPath();
}

std::optional<archive::ServerAddress> serverAddress(const std::optional<QString>& given,
                                                    const QString& option, QString& error) {
    // An empty --to value counts as none, so the settings are used; option names the source in any
    // error message.
    if (given && !given->isEmpty()) return archive::ServerAddress::from(*given, option, error);
    const archive::SyncSettings settings = archive::readSyncSettings(yavloIniPath());
    // Errors then name the ini entry as the source of the address.
    return archive::ServerAddress::from(settings.server, QStringLiteral("Yavlo.ini [Sync] Server"),
                                        error);
}

int runSyncCommand(const QStringList& args) {
    std::optional<QString> to;
    for (int i = 0; i < args.size(); ++i) {
        // Only one --to is taken; a second --to, a --to with no value after it, or any other
        // argument prints the error and the usage and ends with kUsage.
        if (args[i] == QLatin1String("--to") && i + 1 < args.size() && !to) {
            to = args[++i];
            continue;
        }
        complain(args[i] == QLatin1String("--to")
                     ? QStringLiteral("--to needs one postgresql://USER@HOST:PORT/DB")
                     : QStringLiteral("bad argument for sync: %1").arg(args[i]));
        std::fputs("usage:\n", stderr);
        std::fputs(syncUsage(), stderr);
        return kUsage;
    }
    QString error;
    const std::optional<archive::ServerAddress> server =
        serverAddress(to, QStringLiteral("--to"), error);
    if (!server) {
        complain(error);
        return kUsage;
    }
    const std::string ini = yavloIniPath();
    archive::SyncRequest request;
    request.server = *server;
    // The site name is read from Yavlo.ini at the same path the finish time is saved to below.
    request.site = archive::readSyncSettings(ini).site;
    request.actor = archive::Actor::current(QString::fromLatin1(kProgram));
    // Progress only on a terminal: a log gets the one line at the end.
    const archive::SyncReport r =
        archive::synchronise(request, ::isatty(STDERR_FILENO) ? showProgress : nullptr);
    using Outcome = archive::SyncReport::Outcome;
    // Unusable gives kUsage, ArchiveUnavailable gives kArchiveUnavailable, and ServerUnavailable
    // and Cancelled both give kServerUnavailable (2); Synced falls through to the summary.
    switch (r.outcome) {
    case Outcome::Synced:
        break;
    case Outcome::Unusable:
        complain(r.message);
        return kUsage;
    case Outcome::ArchiveUnavailable:
        complain(r.message);
        return kArchiveUnavailable;
    case Outcome::ServerUnavailable:
    case Outcome::Cancelled:
        complain(r.message);
        return kServerUnavailable;
    }
    std::printf("synced to %s as site \"%s\": %lld records (%lld samples) and %lld audit rows "
                "sent\n",
                server->shown.toUtf8().constData(), request.site.toUtf8().constData(),
                static_cast<long long>(r.recordsSent), static_cast<long long>(r.samplesSent),
                static_cast<long long>(r.auditRowsSent));
    std::string saveError;
    // Failing to keep the time is only a warning: the data was already sent, so the exit code
    // stays kOk.
    if (!archive::saveLastSync(ini, r.finishedUtc, saveError))
        complain(QStringLiteral("warning: the time of this sync could not be kept in %1: %2")
                     .arg(QString::fromStdString(ini), QString::fromStdString(saveError)));
    return kOk;
}

} // namespace yavlo::cli
