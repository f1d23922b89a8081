#pragma once
// The commands of yavlo-cli.

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace yavlo {
struct Session;
struct LoadResult;
} // namespace yavlo

namespace yavlo::cli {

struct AnalysisOptions; // stats and alarms (cli/analysis.h)
struct ArchiveOptions;  // archive and audit (cli/archivecommands.h)

enum Exit : int { kOk = 0, kUsage = 1, kNoLogger = 2, kIncomplete = 3 };

struct Options {
    std::string command;
    std::string port;
    int baud = 9600;
    int tickMs = 1000;
    double timeoutSeconds = 0; // 0: the command's default
    std::string out;
    std::vector<std::string> files; // convert IN OUT, info FILE

    std::optional<int> samples;
    std::optional<std::string> interval;
    std::optional<int> startMode;
    std::optional<std::string> start;
    std::optional<char> unit;
    std::vector<std::pair<int, double>> high, low;
    std::optional<std::string> clock;
    std::optional<std::string> id;
    std::optional<int> sleep;
    bool fromPreset = false; // start the recording settings from the model's stored preset

    std::optional<std::string> range;      // report --range
    std::optional<std::string> reportZone; // report --zone UTC|AREA/CITY
    bool reportPdfA = false;               // report --pdfa
    std::string csv;                       // export --csv
    std::optional<std::string> zone;       // export --zone: "UTC" or a zone name
    std::shared_ptr<const AnalysisOptions> analysis;
    std::shared_ptr<const ArchiveOptions> archive;
    bool fileInArchive = true; // false with --no-archive
};

bool parseOptions(const QString& command, const QStringList& args, Options& out,
                  std::string& error);
int run(const Options& options);
// The folder of the shipped language files and settings: beside the program, under the install
// prefix, or in the source tree.
std::string shippedDefaultsDir();
// Opens FILE as the open command does (settings and texts read as the program does) and runs
// `command` on the session; exit code 1 when the file cannot be opened, 3 (after the command
// ran) when the record lacks records of the file or holds times the file did not give.
int runOnFile(const std::string& file, const std::function<int(Session&)>& command);
// 3, said on stderr, when the record opened from `file` lacks records that did not fit or holds
// times derived for unreadable dates; 0 otherwise.
int recordShortfall(const LoadResult& loaded, const std::string& file);
// `code`, or 3 when it is 0 and the record fell short.
int withShortfall(int code, const LoadResult& loaded, const std::string& file);

} // namespace yavlo::cli
