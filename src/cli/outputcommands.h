#pragma once
// The output commands of yavlo-cli: the printed report of a data file as text or PDF, and the
// record as CSV.
//
//   yavlo-cli report FILE [--range TEXT] [--out PATH]
//   yavlo-cli export FILE --csv OUT

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <string>

#include "cli/commands.h"

namespace yavlo::cli {

bool isOutputCommand(const QString& command);
bool parseOutputOptions(const QString& command, const QStringList& args, Options& out,
                        std::string& error);
int runOutputCommand(const Options& options);

// The application object for a command line: a GUI one (on the offscreen platform unless another
// is named) when a PDF is to be rendered, a core one otherwise.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

} // namespace yavlo::cli
