// The Quorvane program: creates the application and its main window, which
// loads App.
#include "main_window.h"

#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <clocale>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // The video item renders through OpenGL; this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.9.9+2555"));
    QGuiApplication app(argc, argv);
    // libmpv needs the C numeric locale; the application object may have changed it.
    std::setlocale(LC_NUMERIC, "C");

    // The program ends once App has heard that the window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    MainWindow mainWindow;
    QObject::connect(&mainWindow, &MainWindow::finished, &app, &QCoreApplication::quit);
    if (!mainWindow.start()) {
        QTextStream(stderr) << "quorvane: " << mainWindow.errorString() << '\n';
        return EXIT_FAILURE;
    }
    return app.exec();
}
