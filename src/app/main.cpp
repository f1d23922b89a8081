// The desktop program: parse the command line, bring the windows up, run until the main window
// ends the run, then shut down.

#include <QApplication>
#include <cstdio>

#include "app.h"

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("yavlo");
    QApplication::setApplicationVersion("3.5.28");
    QApplication::setOrganizationName("Yavlo");
    // The same look on every desktop, and crisp at any scale.
    QApplication::setStyle("Fusion");

    yavlo::AppOptions options;
    QString text;
    switch (yavlo::parseCommandLine(QApplication::arguments(), options, text)) {
    case yavlo::ParseResult::ShowText:
        std::fprintf(stdout, "%s\n", qPrintable(text));
        return 0;
    case yavlo::ParseResult::Error:
        std::fprintf(stderr, "yavlo: %s\n", qPrintable(text));
        return 2;
    case yavlo::ParseResult::Run:
        break;
    }

    yavlo::Application app(options);
    // exit() rather than quit(): quit() would close the main window once more, asking again.
    QObject::connect(
        &app, &yavlo::Application::quitRequested, &qapp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    app.start();
    const int code = QApplication::exec();
    app.shutdown();
    return code;
}
