#include "main_window.h"

#include "binary_messenger.h"
#include "full_screen_guard.h"
#include "help_links.h"
#include "host_timers.h"
#include "host_window_channel.h"
#include "method_channel.h"
#include "shape_keeper.h"
#include "pointer_drag.h"

#include <QtCore/QLibrary>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <utility>

namespace {
const QUrl kWindowQml(QStringLiteral("qrc:/host/MainWindow.qml"));

// App's optional export, run once the window's QML has compiled and before
// the window is made, with the engine the window and App share: App starts
// compiling its own view on the engine meanwhile, and finishes what its
// preparation started in the background (the font files) before any text is
// laid out.
//   extern "C" void quorvane_app_before_window(QQmlEngine *engine);
constexpr const char *kAppBeforeWindowName = "quorvane_app_before_window";

void runAppBeforeWindow(const QString &appLibrary, QQmlEngine *engine)
{
    // The library is loaded already; this handle only looks the export up.
    QLibrary library(appLibrary);
    if (auto beforeWindow = reinterpret_cast<void (*)(QQmlEngine *)>(library.resolve(kAppBeforeWindowName)))
        beforeWindow(engine);
}
}

const QString MainWindow::kFrameKey = QStringLiteral("QVWindowFrame");
const QString MainWindow::kFullScreenKey = QStringLiteral("QVWindowFullScreen");

MainWindow::MainWindow(QObject *parent) : QObject(parent), m_fullScreen(new FullScreenGuard(this)) {}

MainWindow::~MainWindow()
{
    writeFrame();
    // The pip handler points at this object.
    if (m_pipChannel && m_pipChannel->messenger())
        m_pipChannel->setMethodCallHandler(nullptr);
    delete m_windowChannel;
    delete m_window.data();
    delete m_link;
}

std::unique_ptr<QSettings> MainWindow::settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                                       QStringLiteral("Quorvane"));
}

bool MainWindow::start(const QString &appLibrary)
{
    m_error.clear();
    if (m_window) {
        m_error = QStringLiteral("the main window already exists");
        return false;
    }
    // App settles application-wide settings (fonts, the controls' style)
    // before the window's own QML imports the controls.
    m_loader = std::make_unique<qv::AppLoader>(appLibrary);
    if (!m_loader->prepare()) {
        m_error = m_loader->errorString();
        return false;
    }
    m_engine = std::make_unique<QQmlEngine>();
    // Where modules compiled into libraries keep their files (a default
    // import path from Qt 6.5 on): App's style refers to App's module.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(m_engine.get(), kWindowQml);
    if (auto beforeWindow = std::exchange(m_beforeWindow, {}))
        beforeWindow();
    runAppBeforeWindow(m_loader->libraryPath(), m_engine.get());
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        delete object;
        m_error = QStringLiteral("cannot create the main window: %1").arg(component.errorString());
        return false;
    }
    m_window = window;
    // Views marked to load in the background (Loader { asynchronous: true })
    // are made between the window's frames, so they never hold up a frame:
    // the first one shows the shell while the parts below the fold follow.
    m_engine->setIncubationController(window->incubationController());

    // The frame: the saved one fitted to today's screens, else the default
    // one on the primary screen.
    const QList<QRect> screens = screenAreas();
    m_settings = settings();
    QSettings *store = m_settings.get();
    std::optional<QRect> frame = WindowFrame::savedFrame(store->value(kFrameKey), screens);
    if (!frame) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty())
            screen = QGuiApplication::screens().constFirst();
        frame = defaultFrame(screen ? screen->availableGeometry() : QRect());
    }
    window->setGeometry(*frame);
    m_windowedFrame = *frame;
    window->setMinimumSize(kMinimumSize);
    const bool fullScreenAtLaunch = WindowFrame::wantsFullScreenAtLaunch(store->value(kFullScreenKey));

    const QString appName = QGuiApplication::applicationDisplayName();
    if (!appName.isEmpty())
        substituteAppName(appName, window->property("menuBar").value<QObject *>());

    connect(window, SIGNAL(helpRequested(QString)), this, SLOT(openHelp(QString)));
    connect(window, SIGNAL(playbackRequested(QString)), this, SLOT(playbackCommand(QString)));
    connect(window, SIGNAL(closeRequested()), this, SLOT(menuClose()));
    connect(window, SIGNAL(fullScreenRequested()), this, SLOT(toggleFullScreen()));

    m_link = new qv::MessengerLink;
    m_windowChannel = new HostWindowChannel(window, m_link->host());
    connect(m_windowChannel, &HostWindowChannel::willCloseAnswered, this, &MainWindow::finished);
    connect(m_windowChannel, &HostWindowChannel::playerOpenChanged, window,
            [window](bool open) { window->setProperty("playerOpen", open); });
    m_windowChannel->setFullscreenHandler([this](bool wanted) { setFullscreenFromApp(wanted); });
    m_windowChannel->setEnterPipHandler([this] {
        if (!m_pipActive)
            enterDesktopPip();
    });
    m_windowChannel->setExitPipHandler([this] { exitDesktopPip(true, false); });
    m_windowChannel->setDragMoveHandler([this] { dragPipWindow(); });

    m_pipChannel = std::make_unique<qv::MethodChannel>(QStringLiteral("quorvane/pip"), m_link->host());
    m_pipChannel->setMethodCallHandler([this](const qv::MethodCall &call, const qv::MethodChannel::Result &reply) {
        if (!m_window) {
            reply(qv::MethodResponse::error(QStringLiteral("no_window")));
            return;
        }
        if (call.method == QLatin1String("enter")) {
            reply(qv::MethodResponse::success(true));
            QTimer::singleShot(0, this, [this] {
                if (m_window)
                    enterDesktopPip();
            });
            return;
        }
        if (call.method == QLatin1String("setPlaying")) {
            reply(qv::MethodResponse::success());
            return;
        }
        reply(qv::MethodResponse::notImplemented());
    });

    m_pointerDrag = new PointerDrag(window, this);
    m_pipAspect = new ShapeKeeper(window, this);
    connect(window, &QWindow::windowStateChanged, this, &MainWindow::windowStateChanged);
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, changed, this, &MainWindow::saveFrame);
    // The last frame is written before the window goes, settled or not.
    // (The close event's type is private to Qt Quick: connected by name.)
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(writeFrame()));

    const QuorvaneAppContext context{sizeof(QuorvaneAppContext), window, m_engine.get(), m_link->app()};
    if (!m_loader->run(context)) {
        m_error = m_loader->errorString();
        return false;
    }
    window->setProperty("fullScreenAtLaunch", fullScreenAtLaunch);
    window->show();
    if (fullScreenAtLaunch) {
        // Once start-up has returned.
        QTimer::singleShot(0, this, [this] {
            if (!isFullScreen())
                requestFullScreenToggle();
        });
    }
    return true;
}

void MainWindow::substituteAppName(const QString &name, QObject *menuRoot)
{
    if (!menuRoot)
        return;
    static const QString kPlaceholder = QStringLiteral("APP_NAME");
    const QList<QObject *> objects = menuRoot->findChildren<QObject *>();
    for (QObject *object : objects) {
        // Menus carry a title, actions and items a text.
        for (const char *property : {"title", "text"}) {
            const QVariant value = object->property(property);
            if (value.typeId() != QMetaType::QString)
                continue;
            QString text = value.toString();
            if (text.contains(kPlaceholder))
                object->setProperty(property, text.replace(kPlaceholder, name));
        }
    }
}

bool MainWindow::isFullScreen() const
{
    return m_window && (m_window->windowStates() & Qt::WindowFullScreen);
}

void MainWindow::requestFullScreenToggle()
{
    if (!m_window || !m_fullScreen->request())
        return;
    toggleFullScreen();
}

void MainWindow::toggleFullScreen()
{
    if (!m_window || m_pipActive || m_fullScreen->transitionInFlight())
        return;
    // Qt has no will/did notices of its own: the host announces the change,
    // asks for the new state and finishes when the window reports it.
    m_enteringFullScreen = !isFullScreen();
    fullScreenChanged(m_enteringFullScreen ? FullScreenNotice::WillEnter : FullScreenNotice::WillExit);
    const Qt::WindowStates states = m_window->windowStates();
    m_window->setWindowStates(m_enteringFullScreen ? (states | Qt::WindowFullScreen)
                                                   : (states & ~Qt::WindowFullScreen));
    // Should the window not report the change, the transition still ends.
    QTimer::singleShot(0, this, [this] { finishTransition(); });
}

void MainWindow::windowStateChanged(Qt::WindowStates states)
{
    const bool full = states & Qt::WindowFullScreen;
    if (m_fullScreen->transitionInFlight()) {
        if (full == m_enteringFullScreen)
            finishTransition();
        return;
    }
    // A change the host did not ask for (the window manager, a shortcut of
    // the system) is announced all the same.
    if (full != m_noticedFullScreen) {
        fullScreenChanged(full ? FullScreenNotice::WillEnter : FullScreenNotice::WillExit);
        m_enteringFullScreen = full;
        finishTransition();
    }
}

void MainWindow::finishTransition()
{
    // A launch's full screen that will not come: the menu bar follows the
    // window's state from now on (the window clears it once it shows full
    // screen).
    if (m_window && !isFullScreen())
        m_window->setProperty("fullScreenAtLaunch", false);
    if (!m_fullScreen->transitionInFlight())
        return;
    fullScreenChanged(isFullScreen() ? FullScreenNotice::DidEnter : FullScreenNotice::DidExit);
}

void MainWindow::fullScreenChanged(FullScreenNotice notice)
{
    const bool entering = notice == FullScreenNotice::WillEnter || notice == FullScreenNotice::DidEnter;
    if (m_windowChannel)
        m_windowChannel->sendFullscreen(entering);
    m_noticedFullScreen = entering;
    if (notice == FullScreenNotice::WillEnter || notice == FullScreenNotice::WillExit) {
        if (m_pointerDrag)
            m_pointerDrag->end();
        m_fullScreen->transitionBegan();
        return;
    }
    m_fullScreen->transitionEnded();
    if (notice == FullScreenNotice::DidExit)
        restoreWindowedFrame();
    if (m_settings) {
        m_settings->setValue(kFullScreenKey, entering);
        m_settings->sync();
    }
    if (m_pendingAfterTransition) {
        QTimer::singleShot(0, this, std::exchange(m_pendingAfterTransition, {}));
    }
}

void MainWindow::setFullscreenFromApp(bool wanted)
{
    if (!m_window || m_pipActive || m_fullScreen->transitionInFlight() || isFullScreen() == wanted)
        return;
    requestFullScreenToggle();
}

void MainWindow::saveFrame()
{
    if (!m_window || m_pipActive || isFullScreen() || m_fullScreen->transitionInFlight())
        return;
    // A drag reports every step: only the frame it settles on is written.
    m_unsavedFrame = m_window->geometry();
    m_windowedFrame = m_unsavedFrame;
    const quint64 move = ++m_frameMoves;
    HostTimers::instance()->after(kFrameSettleMs, this, [this, move] {
        if (move == m_frameMoves)
            writeFrame();
    });
}

QList<QRect> MainWindow::screenAreas() const
{
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

void MainWindow::restoreWindowedFrame()
{
    if (!m_window || m_pipActive)
        return;
    // Some window systems bring a window that started in full screen back
    // at the size of the screen, or where its decorations stick out of it.
    // The window comes back to the frame it had before, on a screen with its
    // title bar; once more when the window system moves it away again while
    // the change settles.
    const QList<QRect> screens = screenAreas();
    const auto place = [this, screens] {
        const QRect wanted = m_windowedFrame.value_or(m_window->geometry());
        std::optional<QRect> frame = WindowFrame::onScreen(wanted, screens, m_window->frameMargins());
        if (!frame) {
            QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
            frame = defaultFrame(screen ? screen->availableGeometry() : QRect());
        }
        return *frame;
    };
    const QRect frame = place();
    if (m_window->geometry() != frame)
        m_window->setGeometry(frame);
    HostTimers::instance()->after(kFrameSettleMs, this, [this, frame, screens] {
        if (!m_window || m_pipActive || isFullScreen() || m_fullScreen->transitionInFlight())
            return;
        const QRect now = m_window->geometry();
        if (WindowFrame::onScreen(now, screens, m_window->frameMargins()) != now)
            m_window->setGeometry(frame);
    });
}

void MainWindow::writeFrame()
{
    if (!m_unsavedFrame || !m_settings)
        return;
    m_settings->setValue(kFrameKey, WindowFrame::toSetting(*std::exchange(m_unsavedFrame, std::nullopt)));
    m_settings->sync();
}

void MainWindow::enterDesktopPip()
{
    if (!m_window)
        return;
    if (m_pipActive) {
        exitDesktopPip(true, false);
        return;
    }
    if (m_fullScreen->transitionInFlight() || isFullScreen()) {
        // Full screen is left first; the mode begins once that has ended.
        m_pendingAfterTransition = [this] {
            if (!m_pipActive)
                enterDesktopPip();
        };
        requestFullScreenToggle();
        return;
    }
    applyPip();
}

void MainWindow::applyPip()
{
    m_prePipFrame = m_window->geometry();
    m_prePipFlags = m_window->flags();
    m_pipActive = true;
    m_window->setMinimumSize(WindowFrame::kPipMinimumSize);
    // No title bar or its buttons, above other windows.
    m_window->setFlags(m_prePipFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QScreen *screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_window->setGeometry(WindowFrame::pipFrame(
        m_window->geometry(), screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    m_window->setProperty("floating", true);
    m_pipAspect->setActive(true);
    m_window->raise();
    m_window->requestActivate();
    sendMode(true);
}

void MainWindow::exitDesktopPip(bool restore, bool fullscreen)
{
    if (!m_window)
        return;
    if (m_fullScreen->transitionInFlight()) {
        m_pendingAfterTransition = [this, restore, fullscreen] { exitDesktopPip(restore, fullscreen); };
        return;
    }
    if (!m_pipActive) {
        if (fullscreen && !isFullScreen())
            requestFullScreenToggle();
        return;
    }
    m_pipActive = false;
    m_pointerDrag->end();
    m_pipAspect->setActive(false);
    m_window->setProperty("floating", false);
    m_window->setFlags(m_prePipFlags);
    m_window->setMinimumSize(kMinimumSize);
    if (restore && m_prePipFrame)
        m_window->setGeometry(*m_prePipFrame);
    m_prePipFrame.reset();
    sendMode(false);
    if (fullscreen && !isFullScreen())
        requestFullScreenToggle();
    m_window->raise();
    m_window->requestActivate();
}

void MainWindow::dragPipWindow()
{
    if (!m_window || !m_pipActive || m_fullScreen->transitionInFlight() || isFullScreen())
        return;
    // The window system moves the window with the pointer while the button
    // is held. Where it cannot (X without a window manager), the window
    // follows the pointer itself until the button is released.
    if (!m_window->startSystemMove())
        m_pointerDrag->begin();
}

void MainWindow::reopen()
{
    if (!m_window)
        return;
    exitDesktopPip(true, true);
    // Starting the program again brings it to the front, as opening it from
    // the dock does.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->requestActivate();
}

void MainWindow::sendMode(bool pip)
{
    if (m_pipChannel)
        m_pipChannel->invokeMethod(QStringLiteral("mode"), pip);
}

void MainWindow::performClose(bool fromMenu)
{
    if (fromMenu && m_windowChannel && m_windowChannel->playerOpen()) {
        m_windowChannel->sendPlayerCommand(QStringLiteral("close"));
        return;
    }
    if (m_window)
        m_window->close();
}

void MainWindow::playbackCommand(const QString &command)
{
    if (m_windowChannel)
        m_windowChannel->sendPlayerCommand(command);
}

void MainWindow::openHelp(const QString &page)
{
    const QUrl url = HelpLinks::urlFor(page);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
