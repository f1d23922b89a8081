#pragma once
// The whole desktop program in a test: a settings folder of its own, popups and file dialogs
// answered by the test, and helpers to write data files and to wait on the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QString>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/filedialogs.h"
#include "app/qtui.h"
#include "app/windows/mainwindow.h"
#include "core/session.h"
#include "pty.h"
#include "tempdir.h"

namespace yavlo::test {

using app::Application;
using app::AppOptions;
using app::FileDialogs;
using app::MainWindow;
using app::PopupKind;

struct PopupSeen {
    PopupKind kind;
    QString title, text;
};

// File dialogs answered from a queue; every call is recorded.
class ScriptedDialogs final : public FileDialogs {
public:
    struct Call {
        bool save;
        QString title, folder, defaultName, filter;
    };
    std::vector<Call> calls;
    std::deque<QString> answers; // empty text: cancelled

    QString openFile(QWidget*, const QString& title, const QString& folder,
                     const QString& filter) override {
        calls.push_back({false, title, folder, {}, filter});
        return next();
    }
    QString saveFile(QWidget*, const QString& title, const QString& folder,
                     const QString& defaultName, const QString& filter) override {
        calls.push_back({true, title, folder, defaultName, filter});
        return next();
    }

private:
    QString next() {
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

inline std::string readSourceFile(const std::string& relative) {
    std::FILE* f = std::fopen((std::string(YAVLO_SOURCE_DIR) + "/" + relative).c_str(), "rb");
    std::string bytes;
    if (!f) return bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Settings of the tests: year-month-day dates, Fahrenheit, limits 25.5 and -3.
inline const char* const kTestLocalIni = "[General]\r\n"
                                         "Date Format = Y-M-D\r\n"
                                         "Default Unit = english\r\n"
                                         "Language File = English.lng\r\n"
                                         "[TableProcess]\r\n"
                                         "defaultHigh = 25.5\r\n"
                                         "defaultLow = -3.0\r\n";

class AppFixture : public ::testing::Test {
protected:
    TempDir home{"yavlo-home"};
    TempDir docs{"yavlo-docs"};
    std::unique_ptr<Application> app;
    ScriptedDialogs dialogs;
    std::vector<PopupSeen> popups;
    std::deque<bool> answers; // confirmation answers, front first; empty: defaultAnswer
    bool defaultAnswer = true;
    // Answers to the save question (recorded in `popups` too); empty: Discard.
    std::deque<app::SaveChoice> saveAnswers;
    // Choices among items (the CSV's times): answers front first (no value: cancelled), and
    // what was offered.
    std::deque<std::optional<QString>> choiceAnswers;
    std::vector<std::pair<QString, QStringList>> choicesOffered;
    // Runs inside every popup (to look at the program while the popup is open).
    std::function<void()> duringPopup;
    int quitRequests = 0;

    void SetUp() override {
        qputenv("YAVLO_HOME", QByteArray::fromStdString(home.folder()));
        qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(docs.folder()));
    }
    void TearDown() override {
        app.reset();
        qunsetenv("YAVLO_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    // local.ini (empty text: none) and the shipped English language file.
    void settings(const std::string& localIni = kTestLocalIni) {
        if (!localIni.empty()) home.write("local.ini", localIni);
        home.write("English.lng", readSourceFile("lang/English.lng"));
    }

    Application& start(AppOptions o) {
        if (o.simPath.isEmpty()) o.simPath = YAVLO_SIM_PATH;
        app = std::make_unique<Application>(o);
        app->ui().popupHook = [this](PopupKind kind, const QString& title, const QString& text) {
            popups.push_back({kind, title, text});
            if (duringPopup) duringPopup();
            if (kind != PopupKind::Confirm) return true;
            if (answers.empty()) return defaultAnswer;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        // Choices take the first item (the CSV's logger clock) unless the test queued one.
        app->ui().choiceHook = [this](const QString& title,
                                      const QStringList& items) -> std::optional<QString> {
            choicesOffered.push_back({title, items});
            if (choiceAnswers.empty()) return items.value(0);
            const std::optional<QString> a = choiceAnswers.front();
            choiceAnswers.pop_front();
            return a;
        };
        app->ui().saveQuestionHook = [this](const QString& title, const QString& text) {
            popups.push_back({PopupKind::SaveQuestion, title, text});
            if (duringPopup) duringPopup();
            if (saveAnswers.empty()) return app::SaveChoice::Discard;
            const app::SaveChoice a = saveAnswers.front();
            saveAnswers.pop_front();
            return a;
        };
        app->ui().waitHook = [](double) {};
        app->setFileDialogs(&dialogs);
        QObject::connect(app.get(), &Application::quitRequested, [this] { ++quitRequests; });
        app->start();
        return *app;
    }
    // The program on a pseudo-terminal nobody answers on.
    Application& startOn(PtyPair& pty, int tickMs = 1000) {
        AppOptions o;
        o.port = pty.slave();
        o.tickMs = tickMs;
        return start(o);
    }

    Session& s() { return app->session(); }
    MainWindow& win() { return app->window(); }
    // A language text as the window shows it.
    QString text(const std::string& bytes) { return app->ui().text(bytes); }
    QString msg(Msg m) { return text(s().msg(m)); }
    QString warn(Warn w) { return text(s().warn(w)); }

    int popupsTitled(const QString& title) const {
        int n = 0;
        for (const auto& p : popups) n += p.title == title ? 1 : 0;
        return n;
    }
};

// A data file as the program writes it: device type, unit, and one row of values per sample
// (as many values as the model's layout has), one minute apart from 2026-12-14 10:00:00, dates
// year-month-day.
inline std::string dataFile(int deviceType, char unit, const std::vector<std::vector<double>>& rows,
                            const std::string& id = "TESTLOG") {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "   #%d\r\n", deviceType);
    out += line;
    out += "Date: 2026-12-14\r\nID= " + id + "\r\nSample_Rate= 00:01:00\r\n";
    std::size_t values = rows.empty() ? 1 : rows.front().size();
    std::snprintf(line, sizeof line, "Total_Records= %zu\r\nUnit: %c\r\n", rows.size() * values,
                  unit);
    out += line;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int minutes = static_cast<int>(i);
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:00", 10 + minutes / 60, minutes % 60);
        std::snprintf(line, sizeof line, "%5zu  %10s %8s ", i + 1, "2026-12-14", time);
        out += line;
        for (double v : rows[i]) {
            if (v > 10000.0) {
                std::snprintf(line, sizeof line, " E%02d ", static_cast<int>(v - 10000.0));
            } else {
                std::snprintf(line, sizeof line, " %5.1f ", v);
            }
            out += line;
        }
        out += "\r\n";
    }
    return out;
}

// n samples of one channel rising from `first` by `step`.
inline std::vector<std::vector<double>> ramp(int n, double first = 20.0, double step = 0.1,
                                             int channels = 1) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < n; ++i) {
        std::vector<double> r;
        for (int c = 0; c < channels; ++c) r.push_back(first + step * i + 10.0 * c);
        rows.push_back(r);
    }
    return rows;
}

} // namespace yavlo::test
