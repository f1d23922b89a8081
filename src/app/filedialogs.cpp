/*
 * Implements the file dialog seam with Qt's non-native `QFileDialog`, run modally. Both methods
 * return the first selected path with the platform's separators, or an empty string when the
 * dialog is cancelled or returns no file.
 */
#include "app/filedialogs.h"

#include <QDir>
#include <QFileDialog>

namespace yavlo::app {

QString QtFileDialogs::openFile(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // `ExistingFile` only accepts a file that is already on disk.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // `toNativeSeparators` turns slashes into backslashes on Windows, for display and later
    // messages.
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

QString QtFileDialogs::saveFile(QWidget* parent, const QString& title, const QString& folder,
                                const QString& defaultName, const QString& filter) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The save command asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // This pre-fills the proposed name inside `folder`; the user may still type any name or
    // suffix.
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

} // namespace yavlo::app
