/*
 * Shared helpers for the app's windows: a Print/Exit button pair, window placement kept in an INI
 * settings file, fitting a window onto its screen, a status line that can turn red, growing to the
 * size hint and raising a window. restoreWindowPlace ends with fitOnScreen, so a stored place is
 * always pulled onto the screen in use.
 */
#include "app/windows/windowparts.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <algorithm>

#include "app/qtui.h"
#include "core/config/localisation.h"
#include "core/session.h"

namespace yavlo::app {

PrintExitButtons makePrintExitButtons(QWidget& window) {
    PrintExitButtons b;
    b.print = new QPushButton("Print");
    b.print->setObjectName("print");
    b.print->setAutoDefault(false);
    // Print starts disabled; the window that uses it has to enable it.
    b.print->setEnabled(false);
    b.exit = new QPushButton("Exit");
    b.exit->setObjectName("exit");
    b.exit->setAutoDefault(false);
    QObject::connect(b.exit, &QPushButton::clicked, &window, &QWidget::close);
    // Escape closes the window just as Exit does; the shortcut is parented to the window, so it
    // lives as long as the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
    return b;
}

void captionPrintExitButtons(const PrintExitButtons& b, const Session& s, const QtUi& ui) {
    // Each caption is replaced only when the language texts supply one; otherwise the English text
    // set at creation stays.
    if (const std::string* print = config::findCaption(s.texts.mainWindow, "Menu8"))
        b.print->setText(ui.text(*print));
    if (!s.texts.cmdExit.empty()) b.exit->setText(ui.text(s.texts.cmdExit));
}

void fitOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The frame the window manager draws around the window, once it is known.
    const QRect inner = window.geometry();
    // Before the window is shown its frame is unknown, so the frame margins count as zero.
    const QRect outer = window.isVisible() ? window.frameGeometry() : inner;
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect inside = room.marginsRemoved(frame);
    if (inside.isEmpty()) return;
    QRect r = inner;
    // The size shrinks to the free area but not below the minimum size, which is itself capped by
    // that area.
    r.setSize(r.size()
                  .boundedTo(inside.size())
                  .expandedTo(window.minimumSize().boundedTo(inside.size())));
    // Example: inside spans 0–1919, width 800, left 1500; the upper bound is 1919-800+1 = 1120, so
    // the right edge lands on 1919.
    r.moveLeft(std::clamp(r.left(), inside.left(), inside.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), inside.top(), inside.bottom() - r.height() + 1));
    if (r != inner) window.setGeometry(r);
}

bool restoreWindowPlace(QWidget& window, const QString& settingsPath, const QString& key) {
    if (settingsPath.isEmpty()) return false;
    const QSettings settings(settingsPath, QSettings::IniFormat);
    // The window's own area, not its frame: set back exactly, it cannot creep by the height of a
    // title bar from one opening to the next.
    const QRect area = settings.value(key + "/area").toRect();
    bool restored = false;
    if (area.isValid()) {
        window.setGeometry(area);
        restored = true;
    } else {
        // Fallback to Qt's byte-array geometry under the bare key; it counts as restored only if
        // it is non-empty and Qt accepts it.
        const QByteArray geometry = settings.value(key).toByteArray();
        restored = !geometry.isEmpty() && window.restoreGeometry(geometry);
    }
    // A place saved on a larger or another screen is brought onto this one.
    fitOnScreen(window);
    return restored;
}

void saveWindowPlace(const QWidget& window, const QString& settingsPath, const QString& key) {
    if (settingsPath.isEmpty()) return;
    QSettings settings(settingsPath, QSettings::IniFormat);
    // Only the area is written, the form read first on restore.
    settings.setValue(key + "/area", window.geometry());
}

void showStatus(QLabel& line, const QString& text, bool warning) {
    static const QColor warningColour(0xFF, 0x00, 0x00);
    QPalette pal = line.palette();
    pal.setColor(QPalette::WindowText,
                 warning ? warningColour : line.window()->palette().color(QPalette::WindowText));
    line.setPalette(pal);
    line.setText(text);
}

void growToFit(QWidget& window) {
    // Only the height grows to the size hint; the width is kept and nothing shrinks.
    if (window.sizeHint().height() > window.height())
        window.resize(window.width(), window.sizeHint().height());
}

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace yavlo::app
