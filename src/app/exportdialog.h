#pragma once
// The export command of anything that draws itself (the chart, a histogram): asks for a PNG, SVG
// or PDF path in the data folder, asks before replacing a file, writes it and reports a failure.

#include <QString>
#include <functional>
#include <optional>

#include "core/timezone/display.h"

class QWidget;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class FileDialogs;
class QtUi;

// Writes `path` in the format of `suffix` ("png", "svg" or "pdf"); false when it failed.
using ExportWriter = std::function<bool(const QString& path, const QString& suffix)>;

// `title` is the dialog's title, `baseName` the proposed file name without its suffix. A path
// without one of the three suffixes is written as PNG with ".png" added.
void exportWithDialog(Session& s, QtUi& ui, FileDialogs& dialogs, QWidget* parent,
                      const QString& title, const QString& baseName, const ExportWriter& write);

// How the CSV export gives its times: the logger's clock as recorded (no view), UTC, or local
// time in a zone.
struct CsvTimes {
    bool chosen = false; // false: the user cancelled
    std::optional<timezone::TimeViewChoice> view;
};
// Asks for the CSV's times: the logger's clock as recorded first, then UTC, the PC's zone and
// every other zone of the database.
CsvTimes askCsvTimes(Session& s, QtUi& ui);

} // namespace yavlo::app
