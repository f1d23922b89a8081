#include "app/windows/windowparts.h"

#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include "app/qtui.h"
#include "core/config/localisation.h"
#include "core/session.h"

namespace yavlo::app {

PrintExitButtons makePrintExitButtons(QWidget& window) {
    PrintExitButtons b;
    b.print = new QPushButton("Print");
    b.print->setObjectName("print");
    b.print->setAutoDefault(false);
    b.print->setEnabled(false);
    b.exit = new QPushButton("Exit");
    b.exit->setObjectName("exit");
    b.exit->setAutoDefault(false);
    QObject::connect(b.exit, &QPushButton::clicked, &window, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
    return b;
}

void captionPrintExitButtons(const PrintExitButtons& b, const Session& s, const QtUi& ui) {
    if (const std::string* print = config::findCaption(s.texts.mainWindow, "Menu8"))
        b.print->setText(ui.text(*print));
    if (!s.texts.cmdExit.empty()) b.exit->setText(ui.text(s.texts.cmdExit));
}

bool restoreWindowPlace(QWidget& window, const QString& settingsPath, const QString& key) {
    if (settingsPath.isEmpty()) return false;
    const QByteArray geometry =
        QSettings(settingsPath, QSettings::IniFormat).value(key).toByteArray();
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void saveWindowPlace(const QWidget& window, const QString& settingsPath, const QString& key) {
    if (settingsPath.isEmpty()) return;
    QSettings(settingsPath, QSettings::IniFormat).setValue(key, window.saveGeometry());
}

} // namespace yavlo::app
