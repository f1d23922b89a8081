#pragma once
// The file dialogs of the open, save and export commands behind a small seam, so that tests
// answer them without a dialog on screen.

#include <QString>

class QWidget;

namespace yavlo::app {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Each returns the chosen full path, or an empty string when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& folder,
                             const QString& filter) = 0;
    // Never asks about overwriting: the caller asks its own question.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& folder,
                             const QString& defaultName, const QString& filter) = 0;
};

// Qt's own (non-native) file dialogs.
class QtFileDialogs final : public FileDialogs {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& folder,
                     const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& folder,
                     const QString& defaultName, const QString& filter) override;
};

} // namespace yavlo::app
