#pragma once
// Pieces the data-table and statistics windows share: their Print and Exit buttons and the
// window's place kept in the window settings file.

#include <QString>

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

} // namespace yavlo::app
