#include "selfcheck/bench.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // A requested check may need the headless platform, which has to be
    // chosen before the application object exists.
    quorbel::Bench::noteCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    // Last step of the application's start-up, before any window: a requested
    // check runs here and ends the process.
    quorbel::Bench::runIfRequested();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorbel"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
