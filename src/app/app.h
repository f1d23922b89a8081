#pragma once
// The desktop program as a whole: the command line, the start-up order, the timer that drives
// the link, the simulated logger of the demo mode, and the shutdown.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <future>
#include <memory>
#include <vector>

#include "app/filedialogs.h"
#include "app/qtui.h"
#include "core/seams.h"
#include "core/session.h"

class QProcess;
class QTranslator;

namespace yavlo::serial {
class QtSerialLine;
} // namespace yavlo::serial

namespace yavlo::app {

class MainWindow;

struct AppOptions {
    bool demo = false;
    QString demoModel;          // empty: the simulator's own default model
    QString port;               // a device named on the command line (skips the scan)
    int tickMs = 1000;          // the link timer
    QString dataFile;           // opened once the window is up
    QString programDir;         // empty: the folder of the running program
    QString simPath;            // empty: yavlo-sim beside the program or in the build tree
    QStringList simArguments;   // extra arguments for the simulator (tests)
    bool quitAfterShow = false; // start, show, open the file, quit (start-up measurements)
};

enum class ParseResult {
    Run,      // start the program
    ShowText, // --help or --version: print `text` and end successfully
    Error,    // a bad command line: print `text` and end with a failure
};
// Parses the program's arguments (argv[0] first).
ParseResult parseCommandLine(const QStringList& arguments, AppOptions& out, QString& text);

class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(AppOptions options, QObject* parent = nullptr);
    ~Application() override; // closes the port and ends the simulator

    // Start-up in the order the program relies on, ending with the main window shown and the
    // timer running. False when the demo's simulator could not be started.
    bool start();
    // Closes the port and ends the simulator; the window stays until the object goes.
    void shutdown();

    Session& session() { return session_; }
    MainWindow& window() { return *window_; }
    QtUi& ui() { return ui_; }
    serial::QtSerialLine& serial() { return *serial_; }
    QTimer& timer() { return timer_; }
    const AppOptions& options() const { return options_; }
    // The device the demo's simulator serves (empty without --demo).
    QString simDevice() const { return simDevice_; }
    // Replaces the file dialogs (tests answer them).
    void setFileDialogs(FileDialogs* dialogs);
    // Runs one tick of the link now (or defers it while a popup is open).
    void tick();

signals:
    void quitRequested();

private:
    bool startSimulator(QString& error);
    QString findSimulator() const;
    void modalChanged(bool modal);

    AppOptions options_;
    SystemClock clock_;
    std::unique_ptr<serial::QtSerialLine> serial_;
    QtUi ui_;
    Session session_;
    QtFileDialogs qtDialogs_;
    std::unique_ptr<MainWindow> window_;
    QTimer timer_;
    std::vector<std::unique_ptr<QTranslator>> qtTranslations_;
    QProcess* sim_ = nullptr;
    QString simDevice_;
    bool tickDeferred_ = false;
    std::future<void> zoneDatabase_; // the time-zone database read in the background
    bool shutDown_ = false;
};

} // namespace yavlo::app
