/*
 * Implements the core's window seam on Qt: popups become modal Qt dialogs, or are answered by a
 * test hook when one is set, and every other request of the core is re-emitted as a signal. Each
 * popup and each wait holds a ModalScope. Its beginModal and endModal calls count nesting in
 * modalDepth_, so onModalChanged fires true only when the first popup opens and false only when
 * the last one closes. Texts from the core pass through the codec before they reach a box or
 * signal, except date, time and status texts.
 */
#include "app/qtui.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace yavlo::app {

void QtUi::beginModal() {
    // The post-increment compares the old depth: going from 0 to 1 reports true, while a nested
    // popup going from 1 to 2 reports nothing.
    if (modalDepth_++ == 0 && onModalChanged) onModalChanged(true);
}

void QtUi::endModal() {
    // The depth never drops below zero: an endModal at depth 0 changes nothing and reports
    // nothing.
    if (modalDepth_ > 0 && --modalDepth_ == 0 && onModalChanged) onModalChanged(false);
}

void QtUi::messageBox(const QString& title, const QString& text) {
    // The scope is taken before the hook is checked, so a hooked answer also counts as a modal
    // period.
    ModalScope modal(*this);
    if (popupHook) {
        popupHook(PopupKind::Message, title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, popupParent_);
    box.exec();
}

bool QtUi::confirmBox(const QString& title, const QString& text) {
    ModalScope modal(*this);
    if (popupHook) return popupHook(PopupKind::Confirm, title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    popupParent_);
    // No is both the default and the escape button, so Enter or Escape declines.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtUi::saveQuestion(const QString& title, const QString& text) {
    ModalScope modal(*this);
    if (saveQuestionHook) return saveQuestionHook(title, text);
    QMessageBox box(QMessageBox::Warning, title, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, popupParent_);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Any other result, such as closing the box with Escape or the title bar, counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

void QtUi::showProblems(const config::ReadProblems& problems) {
    // Each problem goes through messagePopup, so its texts are decoded and the boxes open one
    // after another in order.
    for (const config::ReadProblem& p : problems) messagePopup(p.title, p.text);
}

std::optional<QString> QtUi::promptBox(const QString& title, const QString& text, int maxLength,
                                       const QString& initial) {
    ModalScope modal(*this);
    // The hook is not given maxLength, so its answer is not held to that length.
    if (promptHook) return promptHook(title, text, initial);
    QInputDialog dialog(popupParent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(text);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(initial);
    // QInputDialog has no length setting of its own, so its line edit is looked up as a child to
    // cap the length and to select the initial text.
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setMaxLength(maxLength);
        edit->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtUi::choiceBox(const QString& title, const QString& text,
                                       const QStringList& items) {
    ModalScope modal(*this);
    // The hook gets only the title and the items, not the prompt text.
    if (choiceHook) return choiceHook(title, items);
    QInputDialog dialog(popupParent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(text);
    dialog.setComboBoxItems(items);
    // A non-editable combo box makes the accepted answer one of `items`.
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void QtUi::sendUserMessage(const std::string& text) {
    emit statusChanged(text, false);
}

void QtUi::sendWarnMessage(const std::string& text) {
    emit statusChanged(text, true);
}

void QtUi::messagePopup(const std::string& title, const std::string& text) {
    messageBox(codec_.decode(title), codec_.decode(text));
}

bool QtUi::confirmPopup(const std::string& title, const std::string& text) {
    return confirmBox(codec_.decode(title), codec_.decode(text));
}

void QtUi::showId(const std::string& text) {
    emit idShown(codec_.decode(text));
}

void QtUi::showSchedule(const std::string& text) {
    emit scheduleShown(codec_.decode(text));
}

void QtUi::showDateTime(const std::string& date, const std::string& time) {
    // Dates and times are read as UTF-8, not through the language codec.
    emit dateTimeShown(QString::fromStdString(date), QString::fromStdString(time));
}

void QtUi::setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) {
    emit loggerLockChanged(locked, keepLoggerButtonDimmed);
}

void QtUi::recordChanged(RecordChange change) {
    emit recordUpdated(change);
}

void QtUi::downloadProgress(int received, int expected) {
    emit downloadProgressed(received, expected);
}

void QtUi::downloadFinished(bool complete) {
    emit downloadEnded(complete);
}

void QtUi::loggerConnection(bool connected) {
    emit loggerConnectionChanged(connected);
}

void QtUi::wait(double seconds) {
    ModalScope modal(*this);
    if (waitHook) {
        waitHook(seconds);
        return;
    }
    // The window keeps painting; clicks and keys wait, and so do ticks and serial callbacks.
    QEventLoop loop;
    // Seconds become whole milliseconds by truncation: 0.25 gives 250 ms, and 0.0004 gives 0,
    // which quits at the loop's first pass.
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void QtUi::showScanPort(int port, bool scanning) {
    emit scanPortShown(port, scanning);
}

void QtUi::showLoggerClock(const std::string& date, const std::string& time) {
    emit loggerClockShown(QString::fromStdString(date), QString::fromStdString(time));
}

void QtUi::hideLoggerSetting() {
    emit loggerSettingHidden();
}

void QtUi::loggerModelChanged() {
    // A window not made yet gets the new model's lists when it is first opened.
    emit loggerModelReplaced();
}

void QtUi::calibrationAnswer(bool fillWindow) {
    emit calibrationAnswered(fillWindow);
}

} // namespace yavlo::app

namespace yavlo::app {

// The signal carries a Signal suffix because the plain name is already taken by this override.
void QtUi::settingCommandJudged(char letter, const std::string& sent, bool acknowledged) {
    emit settingCommandJudgedSignal(letter, sent, acknowledged);
}

} // namespace yavlo::app
