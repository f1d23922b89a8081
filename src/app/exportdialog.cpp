#include "app/exportdialog.h"

#include <QDir>
#include <QFileInfo>

#include "app/filedialogs.h"
#include "app/qtui.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo::app {

void exportWithDialog(Session& s, QtUi& ui, FileDialogs& dialogs, QWidget* parent,
                      const QString& title, const QString& baseName, const ExportWriter& write) {
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // With its parents: a new account may not have a documents folder yet.
    QDir().mkpath(folder);
    QString path;
    {
        QtUi::ModalScope modal(ui);
        path = dialogs.saveFile(parent, title, folder, baseName + ".png",
                                "PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)");
    }
    if (path.isEmpty()) return;
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
        path += ".png";
        suffix = "png";
    }
    if (QFileInfo::exists(path)) {
        const QString question = ui.text(s.warn(Warn::TheFile)) + " " + path + " " +
                                 ui.text(s.warn(Warn::AlreadyExists));
        if (!ui.confirmBox(ui.text(s.warn(Warn::ProgramTitle)), question)) return;
    }
    if (!write(path, suffix)) ui.messageBox(ui.text(s.warn(Warn::CannotCreateFile)), path);
}

} // namespace yavlo::app
