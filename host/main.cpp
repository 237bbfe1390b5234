// The Quorvane program: creates the application and its main window, which
// loads App.
#include "main_window.h"
#include "single_instance.h"

#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <atomic>
#include <memory>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// For the start-up benchmark: one line on standard output when the first
// frame has been swapped to the screen.
void reportFirstFrame(QQuickWindow *window)
{
    auto reported = std::make_shared<std::atomic_bool>(false);
    // frameSwapped may come from the render thread; printing is all it does.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported] {
        if (reported->exchange(true))
            return;
        std::fputs("qv-first-frame\n", stdout);
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    // The video item renders through OpenGL; this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.9.9+2555"));
    // The trailer's web view shares the scene's OpenGL contexts; this must be
    // set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // libmpv needs the C numeric locale; the application object may have changed it.
    std::setlocale(LC_NUMERIC, "C");

    // One client per user: a second start hands over to the running one.
    SingleInstance instance(SingleInstance::defaultFolder());
    switch (instance.claim()) {
    case SingleInstance::Claim::HandedOver:
        return EXIT_SUCCESS;
    case SingleInstance::Claim::Unanswered:
        QTextStream(stderr) << "quorvane: another Quorvane is running but does not answer\n";
        return EXIT_FAILURE;
    case SingleInstance::Claim::First:
    case SingleInstance::Claim::Unavailable:
        break;
    }

    // The program ends once App has heard that the window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    MainWindow mainWindow;
    QObject::connect(&mainWindow, &MainWindow::finished, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &mainWindow, &MainWindow::reopen);
    if (!mainWindow.start()) {
        QTextStream(stderr) << "quorvane: " << mainWindow.errorString() << '\n';
        return EXIT_FAILURE;
    }
    if (qEnvironmentVariableIntValue("QV_BENCH_FIRST_FRAME") == 1)
        reportFirstFrame(mainWindow.window());
    return app.exec();
}
