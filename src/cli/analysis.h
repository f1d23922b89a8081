#pragma once
// yavlo-cli stats and alarms: the statistics window's figures and the data table's alarm count
// for a data file, as a readable table or as one JSON object.
//
//   yavlo-cli stats FILE [--channel 0|1|2] [--from A --to B] [--bins K] [--json]
//   yavlo-cli alarms FILE --channel C [--high X] [--low Y] [--condition 0|1] [--errors] [--json]

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace yavlo::cli {

struct Options;

struct AnalysisOptions {
    std::string command; // "stats" or "alarms"
    std::string file;
    int channel = 0;
    bool json = false;
    // stats
    std::optional<int> from, to; // the two cursors' sample positions (0-based)
    int intervals = 10;
    // alarms
    std::optional<double> high, low; // as typed; given means enabled
    int condition = 0;
    bool errors = false;
};

bool isAnalysisCommand(const QString& command);
// Parses the arguments after the command into `o.analysis`. False with `error` for a usage error
// or a refused value.
bool parseAnalysisCommand(const QString& command, const QStringList& args, Options& o,
                          std::string& error);
// Prints to stdout only what succeeded; refusals and file errors go to stderr with exit code 1.
int runAnalysis(const AnalysisOptions& options);

} // namespace yavlo::cli
