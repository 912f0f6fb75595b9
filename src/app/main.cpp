#include "platform/appinfo.h"
#include "mainwindow/mainwindow.h"
#include "app/program.h"
#include "app/termination.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kv::AppTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(kv::AppVersion));
    // The program ends when its main window has unloaded, not when some window closes last.
    QApplication::setQuitOnLastWindowClosed(false);

    kv::TerminationWatcher term;
    term.install();

    kv::SystemServices services;
    kv::Program::Options options;
    options.loginFirst = true;
    options.furtherCopyInput = kv::ReadFurtherCopyInput();
    kv::Program program(services.services, options);
    QObject::connect(&term, &kv::TerminationWatcher::terminationRequested, &app, [&program] { program.terminateNow(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&program] { program.sessionEnding(); });

    // Inside the event loop, so that an exit during start-up's waits ends the loop too.
    QTimer::singleShot(0, &app, [&program] {
        if (!program.start())
            QCoreApplication::exit(1);
    });
    return app.exec();
}
