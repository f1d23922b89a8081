// yavlo-cli: the logger link and the data files without windows, for automation and tests.
//
//   yavlo-cli download --port DEVICE [--baud N] [--tick-ms MS] [--timeout S] --out FILE
//   yavlo-cli program --port DEVICE [--tick-ms MS] [--timeout S] [--samples N]
//             [--interval H:M:S] [--start-mode CODE | --start "DATE TIME"] [--unit C|F|c|f]
//             [--high CH=VALUE] [--low CH=VALUE] [--clock now|"DATE TIME"] [--id TEXT]
//             [--sleep 0|1] [--from-preset]
//   yavlo-cli convert IN OUT
//   yavlo-cli info FILE
//   yavlo-cli report FILE [--range TEXT] [--out PATH]
//   yavlo-cli export FILE --csv OUT
//
// Exit codes: 0 done; 1 usage error, a refused value or a file that cannot be read or written;
// 2 no logger answered or the port failed; 3 the record is incomplete (the file is still
// written) or a logger command was not acknowledged.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/outputcommands.h"

namespace {

void usage() {
    std::fputs(
        "usage:\n"
        "  yavlo-cli download --port DEVICE [--baud N] [--tick-ms MS] [--timeout S] --out FILE\n"
        "  yavlo-cli program --port DEVICE [--tick-ms MS] [--timeout S] [--samples N]\n"
        "            [--interval H:M:S] [--start-mode CODE | --start \"DATE TIME\"]\n"
        "            [--unit C|F|c|f] [--high CH=VALUE] [--low CH=VALUE]\n"
        "            [--clock now|\"DATE TIME\"] [--id TEXT] [--sleep 0|1] [--from-preset]\n"
        "  yavlo-cli convert IN OUT\n"
        "  yavlo-cli info FILE\n"
        "  yavlo-cli report FILE [--range TEXT] [--out PATH.txt|PATH.pdf]\n"
        "  yavlo-cli export FILE --csv OUT\n"
        "exit codes: 0 done, 1 usage or refused, 2 no logger or port error,\n"
        "            3 incomplete record or command not acknowledged\n",
        stderr);
}

} // namespace

int main(int argc, char** argv) {
    const auto app = yavlo::cli::makeApplication(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage();
        return args.isEmpty() ? 1 : 0;
    }
    const QString command = args.takeFirst();
    yavlo::cli::Options options;
    std::string error;
    if (!yavlo::cli::parseOptions(command, args, options, error)) {
        std::fprintf(stderr, "yavlo-cli: %s\n", error.c_str());
        usage();
        return 1;
    }
    return yavlo::cli::run(options);
}
