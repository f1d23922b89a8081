#include "app/app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTranslator>
#include <csignal>
#include <cstdlib>

#include "app/translations.h"
#include "app/windows/mainwindow.h"
#include "core/clock.h"
#include "core/config/configpaths.h"
#include "core/config/localisation.h"
#include "core/contexts.h"
#include "core/device/models.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/record/chartview.h"
#include "core/timezone/pczone.h"
#include "serial/qtserialline.h"

namespace yavlo::app {

namespace {

bool isModelCode(const QString& text) {
    const std::string t = text.toStdString();
    const device::Identification id = device::identifyModel(t);
    for (const device::ModelCode& m : device::kModelCodes)
        if (m.code == id.model) return true;
    return false;
}

// The folder of the shipped local.ini and language files: beside the program when installed,
// else in the source tree above the build folder.
std::string shippedDefaultsDir(const QString& programDir) {
    for (const QString& candidate :
         {programDir + "/lang", programDir + "/../share/yavlo/lang", programDir + "/../../../lang",
          programDir + "/../../lang", programDir + "/../lang"}) {
        if (QFileInfo::exists(candidate + "/local.ini"))
            return QDir(candidate).absolutePath().toStdString();
    }
    return {};
}

} // namespace

ParseResult parseCommandLine(const QStringList& arguments, AppOptions& out, QString& error) {
    // "--demo" takes an optional model: "--demo K1220" or "--demo=K1220". A word after --demo
    // that is no model code is left for the data-file argument.
    QStringList args;
    QString demoModel;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--demo" || a == "-demo") {
            args << "--demo";
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith('-') &&
                isModelCode(arguments[i + 1]) && !QFileInfo::exists(arguments[i + 1])) {
                demoModel = arguments[++i];
            }
        } else if (a.startsWith("--demo=")) {
            args << "--demo";
            demoModel = a.mid(7);
        } else {
            args << a;
        }
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Companion of serial temperature and humidity data loggers: download, chart, save.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(
        "demo", "Start a simulated logger (optionally of MODEL, e.g. --demo K1220) and use it.");
    const QCommandLineOption port("port", "Use DEVICE as the logger's serial port (no scan).",
                                  "DEVICE");
    const QCommandLineOption tick("tick-ms", "Interval of the link timer in milliseconds.", "MS",
                                  "1000");
    QCommandLineOption quitAfterShow("quit-after-show", "Start, show the window and quit.");
    quitAfterShow.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption simPath("sim", "The simulated logger program.", "PATH");
    simPath.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, port, tick, quitAfterShow, simPath});
    parser.addPositionalArgument("file", "A data file to open.", "[file]");

    if (!parser.parse(args)) {
        error = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet("help")) {
        error = parser.helpText();
        return ParseResult::ShowText;
    }
    if (parser.isSet("version")) {
        error = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
        return ParseResult::ShowText;
    }
    out.demo = parser.isSet(demo);
    out.demoModel = demoModel;
    out.port = parser.value(port);
    bool ok = false;
    out.tickMs = parser.value(tick).toInt(&ok);
    if (!ok || out.tickMs < 1 || out.tickMs > 60000) {
        error = "--tick-ms takes a number of milliseconds from 1 to 60000.";
        return ParseResult::Error;
    }
    if (out.demo && !out.port.isEmpty()) {
        error = "--demo and --port cannot be used together.";
        return ParseResult::Error;
    }
    out.quitAfterShow = parser.isSet(quitAfterShow);
    out.simPath = parser.value(simPath);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        error = "Only one data file can be opened.";
        return ParseResult::Error;
    }
    if (!files.isEmpty()) out.dataFile = files.first();
    return ParseResult::Run;
}

Application::Application(AppOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      serial_(std::make_unique<serial::QtSerialLine>(
          // The machine's serial devices are looked up when they are needed (a scan takes tens
          // of milliseconds): not at all when the device is named on the command line.
          serial::PortMap{})),
      session_(*serial_, ui_, clock_) {
    if (options_.programDir.isEmpty()) options_.programDir = QCoreApplication::applicationDirPath();
    // The time-zone database is read once a run (a walk through the whole zone folder): read
    // on a thread of its own while the windows are built, it is there when a record needs it.
    // (The environment is read here: tests change TZ while the program runs.)
    timezone::PcZoneSources zoneSources;
    if (const char* tz = std::getenv("TZ")) zoneSources.tzVariable = tz;
    zoneDatabase_ =
        std::async(std::launch::async, [zoneSources] { timezone::pcZoneFrom(zoneSources); });
    window_ = std::make_unique<MainWindow>(session_, ui_, &qtDialogs_);
    window_->setDetectedDevices([this](int port) {
        // Adapters come and go: the port-settings window shows what is there now.
        if (port == 0) serial_->setPortMap(serial::PortMap::detect());
        return QString::fromStdString(serial_->portMap().detected(port));
    });
    ui_.onModalChanged = [this](bool modal) { modalChanged(modal); };
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Application::tick);
    connect(window_.get(), &MainWindow::quitRequested, this, [this] {
        timer_.stop();
        emit quitRequested();
    });
    serial_->InstallLineLostCallback([this](int, const std::string& why) {
        link::LinkContext c = linkContext(session_);
        link::lineLost(c, why);
    });
}

Application::~Application() {
    shutdown();
    window_.reset();
    ui_.setPopupParent(nullptr);
}

void Application::setFileDialogs(FileDialogs* dialogs) {
    window_->setFileDialogs(dialogs ? dialogs : &qtDialogs_);
}

bool Application::start() {
#ifdef SIGXFSZ
    // A file-size limit makes saving fail like a full disk (reported, the old file kept) instead
    // of killing the program with the record unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    Session& s = session_;
    const QString programDir = options_.programDir;
    if (options_.quitAfterShow) {
        // A measuring run has nobody to answer: each warning or question is dismissed as it
        // comes, so that the run ends.
        auto* dismisser = new QTimer(this);
        connect(dismisser, &QTimer::timeout, this, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        dismisser->start(50);
    }

    // Settings and texts come first: every later popup takes its words from them.
    s.paths = config::resolveConfigPaths(programDir.toStdString(), shippedDefaultsDir(programDir));
    config::localInit(s.local);
    config::ReadProblems problems;
    config::localized(s.local, s.paths, problems);
    config::localMainWindow(s.texts, s.local, s.paths, problems);
    ui_.showProblems(problems);
    ui_.codec().setEncoding(s.texts.encoding);
    // Qt's own texts (file dialogs, Yes and No) in the language of the language file.
    qtTranslations_ = installQtTranslations(qtLocaleOf(s.texts, s.local.languageFileName));
    window_->applyCaptions();
    window_->setProgramDir(programDir);
    window_->setWindowSettingsPath(QString::fromStdString(s.paths.folder) + "yavlo-window.conf");
    window_->restoreWindowState();

    // The port: a device from the command line (or the demo's simulator) skips the scan.
    QString device = options_.port;
    bool simOk = true;
    // The demo's port settings never reach Yavlo.ini: a later run would use the simulator's
    // pseudo-terminal, by then another program's terminal.
    s.portSettingsStore.inMemoryOnly = options_.demo;
    if (options_.demo) {
        QString error;
        simOk = startSimulator(error);
        if (simOk) {
            device = simDevice_;
        } else {
            ui_.messageBox("Yavlo", "The simulated logger could not be started: " + error);
        }
    }
    const bool scanning = device.isEmpty();
    if (!scanning) {
        s.skipPortScan = true;
        s.port.portNo = 1;
        s.port.devices[0] = device.toStdString();
        serial_->overrideDevice(1, device);
    } else {
        serial_->setPortMap(serial::PortMap::detect());
        // The scan asks its question over the main window, so it is shown first.
        PortSettings saved;
        if (!link::loadPortSettings(s.paths.portIniPath(), saved) || saved.portNo == 1)
            window_->show();
    }
    // A demo without its simulator runs without a port rather than scanning the real ones.
    // A port that cannot be opened is reported over the main window, once it is up. A port
    // named is opened once the window has painted: the first paint does not need it.
    int portResult = 0;
    link::PortContext port = portContext(s);
    if (scanning && simOk) portResult = link::portStartup(port, false);

    applyStartupDefaults(s);
    ChartPanel& chart = window_->chartPanel();
    chart.showUnit(s.setting.unit);
    record::setChartWindow(s.view, s.record.deviceType, chart.startFieldValue(),
                           chart.spanRingValue());
    link::lockSettings(port.link);
    const uint32_t now = s.now();
    ui_.showDateTime(dateStr(now, s.dateFormat()), timeText(now));
    link::resetLink(port.link);

    window_->show();
    if (!scanning) {
        if (!options_.dataFile.isEmpty()) window_->openStartupFile(options_.dataFile);
        // The first paint, with the file's chart.
        QCoreApplication::processEvents();
        if (options_.quitAfterShow) {
            // The run measured ends here; the port was never needed.
            QTimer::singleShot(0, this, [this] { emit quitRequested(); });
            return simOk;
        }
        if (simOk) portResult = link::portStartup(port, false);
    }
    if (portResult < 0) link::reportPortFailure(port.link, portResult);
    timer_.start(options_.tickMs);
    if (scanning && !options_.dataFile.isEmpty()) window_->openDataFile(options_.dataFile);
    if (options_.quitAfterShow) {
        QTimer::singleShot(0, this, [this] {
            // The first paint, with the file's chart, happens here.
            QCoreApplication::processEvents();
            emit quitRequested();
        });
    }
    return simOk;
}

void Application::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (zoneDatabase_.valid()) zoneDatabase_.wait();
    timer_.stop();
    serial_->CloseCom(session_.port.portNo);
    if (sim_) {
        sim_->terminate();
        if (!sim_->waitForFinished(2000)) {
            sim_->kill();
            sim_->waitForFinished(1000);
        }
        delete sim_;
        sim_ = nullptr;
    }
}

void Application::tick() {
    // A popup is open: the tick waits until it closes (the bytes stay queued meanwhile).
    if (ui_.inModal()) {
        tickDeferred_ = true;
        return;
    }
    link::LinkContext c = linkContext(session_);
    link::onTick(c);
    window_->refreshCommandStates();
}

void Application::modalChanged(bool modal) {
    serial_->setCallbacksSuspended(modal);
    if (!modal && tickDeferred_) {
        tickDeferred_ = false;
        QTimer::singleShot(0, this, &Application::tick);
    }
}

QString Application::findSimulator() const {
    if (!options_.simPath.isEmpty()) return options_.simPath;
    const QString dir = options_.programDir;
    for (const QString& candidate : {dir + "/yavlo-sim", dir + "/../sim/yavlo-sim"}) {
        if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate);
    }
    return {};
}

bool Application::startSimulator(QString& error) {
    const QString program = findSimulator();
    if (program.isEmpty()) {
        error = "yavlo-sim was not found beside the program.";
        return false;
    }
    QStringList args;
    if (!options_.demoModel.isEmpty()) args << "--model" << options_.demoModel;
    // A record worth looking at, sent about as fast as a 115200-baud line would.
    args << QStringList{"--samples", "2000", "--interval", "600",
                        "--wave",    "walk", "--pace",     "11520"};
    args << options_.simArguments;
    sim_ = new QProcess;
    sim_->setProcessChannelMode(QProcess::SeparateChannels);
    sim_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_->start(program, args);
    if (!sim_->waitForStarted(5000)) {
        error = program + ": " + sim_->errorString();
        return false;
    }
    // Its first line names the pseudo-terminal it serves.
    QDeadlineTimer deadline(10000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!sim_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        out += sim_->readAllStandardOutput();
    }
    const QString path = QString::fromLocal8Bit(out.left(out.indexOf('\n'))).trimmed();
    if (path.isEmpty()) {
        error = program + " did not name its device.";
        return false;
    }
    // Whatever else it prints is not ours to show.
    connect(sim_, &QProcess::readyReadStandardOutput, sim_,
            [p = sim_] { p->readAllStandardOutput(); });
    simDevice_ = path;
    return true;
}

} // namespace yavlo::app
