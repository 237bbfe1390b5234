// The Quorvane program: creates the application and its main window, which
// loads App.
#include "host_share_context.h"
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

// Tells Qt (and the web engine, which asks) that the program's OpenGL
// contexts share, after the application object exists. Qt warns about an
// attribute set this late because it would no longer make the shared context
// itself; HostShareContext makes it, so that one warning is left out.
void markContextsShared()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &where, const QString &text) {
        if (type == QtWarningMsg && text.contains(QLatin1String("AA_ShareOpenGLContexts")))
            return;
        if (previous)
            previous(type, where, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, where, text)));
    });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

// Qt sizes the scene's texture atlas, which holds the small pictures (icons,
// posters), to the powers of two above the window: 2048 x 1024 pixels, 8 MiB,
// for the default window, made in the first frame. The client's atlas
// pictures are at most a few hundred pixels (larger ones get textures of
// their own either way), and 1024 x 1024 holds a screenful of them; the
// first frame is made faster and the texture half the size. A size the user
// chose stays.
void sizeTextureAtlas()
{
    if (qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") || qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT"))
        return;
    qputenv("QSG_ATLAS_WIDTH", "1024");
    qputenv("QSG_ATLAS_HEIGHT", "1024");
}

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
    sizeTextureAtlas();
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.9.9+2555"));
    QGuiApplication app(argc, argv);
    // The trailer's web view shares the scene's OpenGL contexts: the shared
    // context opens beside the rest of the start (HostShareContext); the
    // attribute tells the web engine that contexts are shared.
    markContextsShared();
    HostShareContext shareContext;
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

    shareContext.start();
    // The program ends once App has heard that the window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    MainWindow mainWindow;
    mainWindow.setBeforeWindow([&shareContext] { shareContext.install(); });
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
