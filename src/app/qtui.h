#pragma once
// The window seam of the core implemented on Qt: status line, popups and everything the core
// asks the main window to show. Popups are modal: while one is open no timer tick and no serial
// callback may run, so the application is told when the first popup opens and the last closes.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/textcodec.h"
#include "core/seams.h"

class QWidget;

namespace yavlo::app {

class LoggerSettingsDialog;
class MainWindow;

enum class PopupKind { Message, Confirm, SaveQuestion };

// The answer to the question asked before unsaved data would be lost.
enum class SaveChoice { Save, Discard, Cancel };

class QtUi final : public UiPort {
public:
    QtUi() = default;

    void attach(MainWindow* window) { window_ = window; }
    MainWindow* window() const { return window_; }

    TextCodec& codec() { return codec_; }
    const TextCodec& codec() const { return codec_; }
    QString text(const std::string& bytes) const { return codec_.decode(bytes); }

    // Answers popups instead of showing a modal box (tests, benchmarks). Its result is the
    // answer of a confirmation; a message ignores it.
    std::function<bool(PopupKind, const QString& title, const QString& text)> popupHook;
    // Answers the save question instead of showing it (tests).
    std::function<SaveChoice(const QString& title, const QString& text)> saveQuestionHook;
    // Answers text prompts instead of a dialog (tests); no value: cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& text)> promptHook;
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
    // A text prompt of at most `maxLength` characters; no value when cancelled.
    std::optional<QString> promptBox(const QString& title, const QString& text, int maxLength);

    // UiPort.
    void sendUserMessage(const std::string& text) override;
    void sendWarnMessage(const std::string& text) override;
    void messagePopup(const std::string& title, const std::string& text) override;
    bool confirmPopup(const std::string& title, const std::string& text) override;
    void showId(const std::string& text) override;
    void showSchedule(const std::string& text) override;
    void showDateTime(const std::string& date, const std::string& time) override;
    void setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) override;
    void updatePanelMonitor() override;
    void setScalingMenuCheck(int leftYScalMode) override;
    void updateTemperatureChart() override;
    void clearTemperatureChart() override;
    void updateTable() override;
    void downloadProgress(int received, int expected) override;
    void downloadFinished(bool complete) override;
    void wait(double seconds) override;
    void showScanPort(int port, bool scanning) override;
    void showLoggerClock(const std::string& date, const std::string& time) override;
    void hideLoggerSetting() override;
    void loggerModelChanged() override;
    void calibrationAnswer(bool fillWindow) override;

private:
    QWidget* popupParent() const;
    LoggerSettingsDialog* loggerSettings() const;

    MainWindow* window_ = nullptr;
    TextCodec codec_;
    int modalDepth_ = 0;
};

} // namespace yavlo::app
