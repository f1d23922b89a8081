// yavlo-cli: the logger link and the data files without windows, for automation and tests.
//
//   yavlo-cli download --port DEVICE [--baud N] [--tick-ms MS] [--timeout S] --out FILE
//   yavlo-cli program --port DEVICE [--tick-ms MS] [--timeout S] [--samples N]
//             [--interval H:M:S] [--start-mode CODE | --start "DATE TIME"] [--unit C|F|c|f]
//             [--high CH=VALUE] [--low CH=VALUE] [--clock now|"DATE TIME"] [--id TEXT]
//             [--sleep 0|1] [--from-preset]
//   yavlo-cli convert IN OUT
//   yavlo-cli info FILE
//   yavlo-cli stats FILE [--channel 0|1|2] [--from A --to B] [--bins K] [--json]
//   yavlo-cli alarms FILE --channel C [--high X] [--low Y] [--condition 0|1] [--errors] [--json]
//   yavlo-cli report FILE [--range TEXT] [--out PATH] [--zone UTC|AREA/CITY] [--pdfa]
//   yavlo-cli export FILE --csv OUT [--zone UTC|AREA/CITY]
//   yavlo-cli keygen, sign, verify: see cli/signingcommands.h
//   yavlo-cli archive add|list|show|export|note|check ...   (cli/archivecommands.h)
//   yavlo-cli audit list|verify ...
//   yavlo-cli sync [--to URL]: see cli/synccommand.h
//   --no-archive, before or after the command: download, program, sign and verify leave the
//   archive alone (they file and audit by themselves otherwise)
//
// Exit codes: 0 done; 1 usage error, a refused value, a file that cannot be read or written or a
// damaged preset; 2 no logger answered, it did not answer the schedule request or reports an
// unknown model (no download started) or the port failed, or (sync, --server) the server cannot be
// reached or refused; 3 the record is incomplete (the file is still written), a file's records
// did not all fit the model's memory or have dates that read in no date order (convert then
// writes nothing; info, stats, alarms, report and export still give their output), or a logger
// command was not acknowledged; 4 the audit trail is broken; 5 the archive cannot be used.

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/archivecommands.h"
#include "cli/commands.h"
#include "cli/outputcommands.h"
#include "cli/signingcommands.h"
#include "cli/synccommand.h"

namespace {

void usage() {
    std::fputs(
        "usage:\n"
        "  yavlo-cli --version\n"
        "  yavlo-cli download --port DEVICE [--baud N] [--tick-ms MS] [--timeout S] --out FILE\n"
        "  yavlo-cli program --port DEVICE [--tick-ms MS] [--timeout S] [--samples N]\n"
        "            [--interval H:M:S] [--start-mode CODE | --start \"DATE TIME\"]\n"
        "            [--unit C|F|c|f] [--high CH=VALUE] [--low CH=VALUE]\n"
        "            [--clock now|\"DATE TIME\"] [--id TEXT] [--sleep 0|1] [--from-preset]\n"
        "  yavlo-cli convert IN OUT\n"
        "  yavlo-cli info FILE\n"
        "  yavlo-cli stats FILE [--channel 0|1|2] [--from A --to B] [--bins K] [--json]\n"
        "  yavlo-cli alarms FILE --channel C [--high X] [--low Y] [--condition 0|1]\n"
        "            [--errors] [--json]\n"
        "  yavlo-cli report FILE [--range TEXT] [--out PATH.txt|PATH.pdf]\n"
        "            [--zone UTC|AREA/CITY] [--pdfa]  (a PDF is the record's certificate;\n"
        "            with --range the sample list follows it)\n"
        "  yavlo-cli export FILE --csv OUT [--zone UTC|AREA/CITY]\n"
        "  yavlo-cli archive add FILE... [--note TEXT]\n"
        "  yavlo-cli archive list [--json] [--logger ID] [--model CODE] [--from DATE]\n"
        "            [--to DATE] [--alarm] [--text WORDS] [--server [URL] [--site NAME]]\n"
        "  yavlo-cli archive show HASH | export HASH --out FILE | note HASH TEXT | check\n"
        "  yavlo-cli audit list [--json] [--logger ID] [--since DATE]\n"
        "  yavlo-cli audit verify [--server [URL] [--site NAME]]\n"
        "  yavlo-cli sync [--to postgresql://USER@HOST:PORT/DB]\n"
        "  --no-archive (with any command): download, program, sign and verify leave the\n"
        "            archive alone\n"
        "exit codes: 0 done, 1 usage, refused or file error, 2 no logger, no download\n"
        "            started, port error, or server unreachable or refusing (sync,\n"
        "            --server), 3 incomplete record, records skipped or dates\n"
        "            unreadable in a file, or command not acknowledged, 4 audit trail broken,\n"
        "            5 archive unavailable (in use, damaged, not writable or newer)\n",
        stderr);
    std::fputs(yavlo::cli::signingUsage(), stderr);
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file-size limit makes a write fail like a full disk (the temporary file is removed and
    // the old file kept) instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const auto app = yavlo::cli::makeApplication(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const bool noArchive = yavlo::cli::takeNoArchiveOption(args);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage();
        return args.isEmpty() ? 1 : 0;
    }
    if (args.first() == "--version") {
        std::printf("yavlo-cli %s\n", YAVLO_VERSION);
        return 0;
    }
    const QString command = args.takeFirst();
    if (yavlo::cli::isSigningCommand(command))
        return yavlo::cli::runSigningCommand(command, args, !noArchive);
    if (yavlo::cli::isSyncCommand(command)) return yavlo::cli::runSyncCommand(args);
    yavlo::cli::Options options;
    options.fileInArchive = !noArchive;
    std::string error;
    if (!yavlo::cli::parseOptions(command, args, options, error)) {
        std::fprintf(stderr, "yavlo-cli: %s\n", error.c_str());
        usage();
        return 1;
    }
    return yavlo::cli::run(options);
}
