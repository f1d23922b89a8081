#pragma once
// The window seam of the core implemented on Qt. Popups are shown here; everything else the core
// asks of the windows becomes a signal that the windows connect to, so this adapter knows no
// window. Popups are modal: while one is open no timer tick and no serial callback may run, so
// the application is told when the first popup opens and the last closes.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "app/textcodec.h"
#include "core/config/localisation.h"
#include "core/seams.h"

class QWidget;

namespace yavlo::app {

enum class PopupKind { Message, Confirm, SaveQuestion };

// The answer to the question asked before unsaved data would be lost.
enum class SaveChoice { Save, Discard, Cancel };

class QtUi final : public QObject, public UiPort {
    Q_OBJECT
public:
    QtUi() = default;

    // The window popups open over (none: they open on their own).
    void setPopupParent(QWidget* parent) { popupParent_ = parent; }

    TextCodec& codec() { return codec_; }
    const TextCodec& codec() const { return codec_; }
    QString text(const std::string& bytes) const { return codec_.decode(bytes); }

    // Answers popups instead of showing a modal box (tests, benchmarks). Its result is the
    // answer of a confirmation; a message ignores it.
    std::function<bool(PopupKind, const QString& title, const QString& text)> popupHook;
    // Answers the save question instead of showing it (tests).
    std::function<SaveChoice(const QString& title, const QString& text)> saveQuestionHook;
    // Answers text prompts instead of a dialog (tests); no value: cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& text,
                                         const QString& initial)>
        promptHook;
    // Answers choices among items instead of a dialog (tests): the item chosen; no value:
    // cancelled.
    std::function<std::optional<QString>(const QString& title, const QStringList& items)>
        choiceHook;
    // Replaces the real pauses of the port scan (tests).
    std::function<void(double seconds)> waitHook;
    // Called with true when the first modal popup opens and with false when the last closes.
    std::function<void(bool modal)> onModalChanged;

    bool inModal() const { return modalDepth_ > 0; }
    void beginModal();
    void endModal();
    // Holds ticks and serial callbacks for as long as it lives.
    class ModalScope {
    public:
        explicit ModalScope(QtUi& ui) : ui_(ui) { ui_.beginModal(); }
        ~ModalScope() { ui_.endModal(); }
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        QtUi& ui_;
    };

    // The same popups for texts the windows compose themselves. A confirmation defaults to No:
    // every question of the program is about dropping or replacing something.
    void messageBox(const QString& title, const QString& text);
    bool confirmBox(const QString& title, const QString& text);
    // Save, Discard or Cancel (the default).
    SaveChoice saveQuestion(const QString& title, const QString& text);
    // What went wrong reading the settings and language files, one message each.
    void showProblems(const config::ReadProblems& problems);
    // A text prompt of at most `maxLength` characters; no value when cancelled.
    // `initial` is the answer the prompt starts with, selected so that typing replaces it.
    std::optional<QString> promptBox(const QString& title, const QString& text, int maxLength,
                                     const QString& initial = {});
    // One of `items` chosen from a list (the first offered); no value when cancelled.
    std::optional<QString> choiceBox(const QString& title, const QString& text,
                                     const QStringList& items);

    // UiPort.
    void sendUserMessage(const std::string& text) override;
    void sendWarnMessage(const std::string& text) override;
    void messagePopup(const std::string& title, const std::string& text) override;
    bool confirmPopup(const std::string& title, const std::string& text) override;
    void showId(const std::string& text) override;
    void showSchedule(const std::string& text) override;
    void showDateTime(const std::string& date, const std::string& time) override;
    void setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) override;
    void recordChanged(RecordChange change) override;
    void downloadProgress(int received, int expected) override;
    void downloadFinished(bool complete) override;
    void loggerConnection(bool connected) override;
    void wait(double seconds) override;
    void showScanPort(int port, bool scanning) override;
    void showLoggerClock(const std::string& date, const std::string& time) override;
    void hideLoggerSetting() override;
    void loggerModelChanged() override;
    void calibrationAnswer(bool fillWindow) override;
    void settingCommandJudged(char letter, const std::string& sent, bool acknowledged) override;

signals:
    // What the core asks of the windows; the texts are the language file's bytes (`text()`
    // decodes them) unless they are QStrings.
    void statusChanged(const std::string& text, bool warning);
    void idShown(const QString& text);
    void scheduleShown(const QString& text);
    void dateTimeShown(const QString& date, const QString& time);
    void loggerLockChanged(bool locked, bool keepLoggerButtonDimmed);
    void recordUpdated(yavlo::RecordChange change);
    void downloadProgressed(int received, int expected);
    void downloadEnded(bool complete);
    void loggerConnectionChanged(bool connected);
    void scanPortShown(int port, bool scanning);
    void loggerClockShown(const QString& date, const QString& time);
    void loggerSettingHidden();
    void loggerModelReplaced();
    void calibrationAnswered(bool fillWindow);
    // A setting command was acknowledged or given up on (`sent` exactly as sent).
    void settingCommandJudgedSignal(char letter, const std::string& sent, bool acknowledged);

private:
    QWidget* popupParent_ = nullptr;
    TextCodec codec_;
    int modalDepth_ = 0;
};

} // namespace yavlo::app
