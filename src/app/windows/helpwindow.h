#pragma once
// Help without a help file: the user section of the README shipped beside the program, shown in
// a window of its own.

#include <QString>

class QWidget;

namespace yavlo::app {

// The README beside the program (or where an installation or the build tree keeps it); empty
// when there is none.
QString findUserGuide(const QString& programDir);
// The README's section for users of the desktop program ("## The desktop program" up to the
// next heading of that level); the whole text when it has no such section.
QString userSection(const QString& markdown);
// A window showing the user section of `readmePath` (its pictures found beside it), titled
// `title`. Null when the file cannot be read.
QWidget* makeHelpWindow(const QString& readmePath, const QString& title, QWidget* parent);

} // namespace yavlo::app
