/*
 * Runs the interactive parts of exporting. `exportWithDialog` makes sure the data folder exists,
 * asks for a path inside a modal scope, forces one of the three suffixes, asks before replacing a
 * file and then calls the writer. `askCsvTimes` offers the logger's clock, UTC, the PC's zone and
 * the database zones, and turns the choice into a `CsvTimes`.
 */
#include "app/exportdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include "app/filedialogs.h"
#include "app/qtui.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/timezone/pczone.h"

namespace yavlo::app {

void exportWithDialog(Session& s, QtUi& ui, FileDialogs& dialogs, QWidget* parent,
                      const QString& title, const QString& baseName, const ExportWriter& write) {
    const QString folder = QString::fromStdString(record::defaultDataFolder());
    // With its parents: a new account may not have a documents folder yet.
    QDir().mkpath(folder);
    QString path;
    {
        // The modal scope covers only the dialog; it ends before the overwrite question and the
        // write.
        QtUi::ModalScope modal(ui);
        path = dialogs.saveFile(parent, title, folder, baseName + ".png",
                                "PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)");
    }
    if (path.isEmpty()) return;
    // Lowercased, so "Chart.PDF" writes a PDF. "chart.txt" becomes "chart.txt.png" with suffix
    // "png".
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
        path += ".png";
        suffix = "png";
    }
    // The dialog does not confirm overwrites, so the question is asked here, after the suffix may
    // have changed the path.
    if (QFileInfo::exists(path)) {
        const QString question = ui.text(s.warn(Warn::TheFile)) + " " + path + " " +
                                 ui.text(s.warn(Warn::AlreadyExists));
        if (!ui.confirmBox(ui.text(s.warn(Warn::ProgramTitle)), question)) return;
    }
    // Only the path is shown on failure; the writer gives no reason.
    if (!write(path, suffix)) ui.messageBox(ui.text(s.warn(Warn::CannotCreateFile)), path);
}

CsvTimes askCsvTimes(Session& s, QtUi& ui) {
    // The item's text, offset included, is what identifies this choice when the answer comes back.
    const QString loggerClock =
        ui.text(s.warn(Warn::LoggerClockAsRecorded)) + " (" +
        QString::fromStdString(timezone::offsetText(s.record.timeBasis.offset)) + ")";
    QStringList items{loggerClock, QStringLiteral("UTC")};
    const QString pc = QString::fromStdString(timezone::pcZone().zone.name());
    // Skipped when the PC's zone is UTC, so it is not listed twice. The loop below also skips the
    // PC's zone.
    if (pc != "UTC") items << pc;
    // The database's own names (Qt also lists offsets such as "UTC+01:00", which it lacks).
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        const QString name = QString::fromLatin1(id);
        // Names with a region, such as "Europe/Berlin", are kept; "UTC" and the "Etc/" names are
        // skipped.
        if (name.contains('/') && !name.startsWith("Etc/") && name != pc) items << name;
    }
    CsvTimes answer;
    const QString title = ui.text(s.warn(Warn::CsvTimesTitle));
    const std::optional<QString> chosen = ui.choiceBox(title, title + ":", items);
    // A cancelled choice returns `chosen` false.
    if (!chosen) return answer;
    // The logger's clock leaves `view` empty while `chosen` is still true.
    if (*chosen != loggerClock) {
        const timezone::ZoneArgument zone = timezone::readZoneArgument(chosen->toStdString());
        // A name the zone lookup rejects is reported and returns `chosen` false, like a cancel.
        if (!zone.choice) {
            ui.messageBox(title, QString::fromStdString(timezone::lookupErrorText(zone.lookup)));
            return answer;
        }
        answer.view = zone.choice;
    }
    answer.chosen = true;
    return answer;
}

} // namespace yavlo::app
