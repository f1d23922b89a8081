#pragma once
// The commands of yavlo-cli.

#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace yavlo::cli {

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

    std::optional<std::string> range; // report --range
    std::string csv;                  // export --csv
};

bool parseOptions(const QString& command, const QStringList& args, Options& out,
                  std::string& error);
int run(const Options& options);

} // namespace yavlo::cli
