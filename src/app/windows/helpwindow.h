#pragma once
// Help without a help file: the user manual shipped beside the program (or, without it, the
// user section of the README), shown in a window of its own with its contents beside it.

#include <QString>

class QWidget;

namespace yavlo::app {

// The user manual beside the program (docs/user-manual.md, or where an installation keeps it),
// else the README; empty when there is neither.
QString findUserGuide(const QString& programDir);
// The README's section for users of the desktop program ("## The desktop program" up to the
// next heading of that level); the whole text when it has no such section.
QString userSection(const QString& markdown);
// A window showing the user manual, or the user section of a README (its pictures found beside
// it), titled `title`, with a list of its sections that moves to the one clicked. Null when the
// file cannot be read.
QWidget* makeHelpWindow(const QString& readmePath, const QString& title, QWidget* parent);

} // namespace yavlo::app
