#pragma once
// Pieces the windows share: the data-table and statistics windows' Print and Exit buttons, a
// window's place kept in the window settings file, a status line that turns red for a warning.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

struct PrintExitButtons {
    QPushButton* print = nullptr;
    QPushButton* exit = nullptr;
};
// Print starts dimmed (the printing code wires it); Exit and the Escape key close `window`.
PrintExitButtons makePrintExitButtons(QWidget& window);
// Print carries the main window's Menu8 word, Exit the CMDExit word.
void captionPrintExitButtons(const PrintExitButtons& buttons, const Session& s, const QtUi& ui);

// Moves and if need be shrinks a window so that it lies inside the available area of its screen
// (frame included).
void fitOnScreen(QWidget& window);
// The window's place saved under `key`, brought onto the screen; false when there is none to
// restore.
bool restoreWindowPlace(QWidget& window, const QString& settingsPath, const QString& key);
void saveWindowPlace(const QWidget& window, const QString& settingsPath, const QString& key);

// Shows `text` on a window's status line, red when it warns.
void showStatus(QLabel& line, const QString& text, bool warning);
// Grows a form to its size hint's height, so that a long message does not squeeze its fields.
void growToFit(QWidget& window);
// Shows a window, in front and with the focus.
void bringToFront(QWidget& window);

} // namespace yavlo::app
