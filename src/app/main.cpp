// The desktop program: parse the command line, bring the windows up, run until the main window
// ends the run, then shut down.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/app.h"

int main(int argc, char* argv[]) {
    // Answered before the application object exists: asking the version needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("yavlo %s\n", YAVLO_VERSION);
            return 0;
        }
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("yavlo");
    QApplication::setApplicationVersion(YAVLO_VERSION);
    QApplication::setOrganizationName("Yavlo");
    // The same look on every desktop, and crisp at any scale.
    QApplication::setStyle("Fusion");

    yavlo::app::AppOptions options;
    QString text;
    switch (yavlo::app::parseCommandLine(QApplication::arguments(), options, text)) {
    case yavlo::app::ParseResult::ShowText:
        std::fprintf(stdout, "%s\n", qPrintable(text));
        return 0;
    case yavlo::app::ParseResult::Error:
        std::fprintf(stderr, "yavlo: %s\n", qPrintable(text));
        return 2;
    case yavlo::app::ParseResult::Run:
        break;
    }

    yavlo::app::Application app(options);
    // exit() rather than quit(): quit() would close the main window once more, asking again.
    QObject::connect(
        &app, &yavlo::app::Application::quitRequested, &qapp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    app.start();
    const int code = QApplication::exec();
    app.shutdown();
    return code;
}
