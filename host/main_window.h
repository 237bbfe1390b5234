#pragma once
// The main window of the host: builds the window with its menus, keeps its
// frame and full-screen state in the settings, connects the window channel
// and loads App into it.
#include "app_loader.h"
#include "window_frame.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

class FullScreenGuard;
class HostWindowChannel;
class ShapeKeeper;
class PointerDrag;
class QSettings;

namespace qv {
class MessengerLink;
class MethodChannel;
}

class MainWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kPreferredSize = WindowFrame::kPreferredSize;
    static constexpr QSize kMinimumSize = WindowFrame::kMinimumSize;
    // Settings keys (per user).
    static const QString kFrameKey;
    static const QString kFullScreenKey;
    // A move or resize has settled once the frame stayed put this long; only
    // then is it written (and at close).
    static constexpr int kFrameSettleMs = 400;

    explicit MainWindow(QObject *parent = nullptr);
    ~MainWindow() override;

    // Creates the window, loads App from `appLibrary` and shows the window.
    // False (errorString() says why) when the window or App cannot start.
    bool start(const QString &appLibrary = qv::AppLoader::defaultLibraryPath());
    // Runs once in start(), after the window's QML has been read and before
    // the window itself is made (the first thing of the program to open the
    // OpenGL driver on this thread).
    void setBeforeWindow(std::function<void()> beforeWindow) { m_beforeWindow = std::move(beforeWindow); }
    QString errorString() const { return m_error; }

    QQuickWindow *window() const { return m_window.data(); }
    QQmlEngine *qmlEngine() const { return m_engine.get(); }
    qv::MessengerLink *messengers() const { return m_link; }
    HostWindowChannel *windowChannel() const { return m_windowChannel; }
    const FullScreenGuard *fullScreenGuard() const { return m_fullScreen; }

    // The first frame: the preferred size within `available` (the screen's
    // area without panels), centred on it; at the origin with no screen.
    static QRect defaultFrame(const QRect &available) { return WindowFrame::defaultFrame(available); }
    // The host's per-user settings.
    static std::unique_ptr<QSettings> settings();

    // Replaces every "APP_NAME" in the titles of the menus and their items
    // below `menuRoot` with `name`.
    static void substituteAppName(const QString &name, QObject *menuRoot);

    bool isFullScreen() const;
    // The debounced full-screen toggle used at launch and by App.
    void requestFullScreenToggle();

    // Picture-in-picture: the main window becomes a small floating window
    // at the top right of its screen. Entering while on leaves the mode;
    // from full screen, full screen is left first.
    void enterDesktopPip();
    // Leaves picture-in-picture; `restore` brings back the earlier frame,
    // `fullscreen` asks for full screen afterwards.
    void exitDesktopPip(bool restore, bool fullscreen);
    bool pipActive() const { return m_pipActive; }

public Q_SLOTS:
    // The full-screen command of the menu.
    void toggleFullScreen();
    // The program was started again while this one runs: back from the
    // floating window to full screen, or to full screen from a window.
    void reopen();
    // Close: from the menu while App's player is open it closes the player
    // instead of the window.
    void performClose(bool fromMenu);
    // A playback command of the menu, sent to App as "player".
    void playbackCommand(const QString &command);

Q_SIGNALS:
    // The window closed and App has handled "willClose": time to quit.
    void finished();

private Q_SLOTS:
    void openHelp(const QString &page);
    void menuClose() { performClose(true); }
    void saveFrame();
    // Writes the frame noted by saveFrame, if any is waiting.
    void writeFrame();
    void windowStateChanged(Qt::WindowStates states);

private:
    enum class FullScreenNotice { WillEnter, DidEnter, WillExit, DidExit };
    void fullScreenChanged(FullScreenNotice notice);
    void setFullscreenFromApp(bool wanted);
    void finishTransition();
    void applyPip();
    void dragPipWindow();
    void sendMode(bool pip);
    // Back from full screen: the window frame it had before, kept on a screen.
    void restoreWindowedFrame();
    QList<QRect> screenAreas() const;

    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    qv::MessengerLink *m_link = nullptr;
    HostWindowChannel *m_windowChannel = nullptr;
    FullScreenGuard *m_fullScreen = nullptr;
    std::unique_ptr<qv::MethodChannel> m_pipChannel;
    PointerDrag *m_pointerDrag = nullptr;
    ShapeKeeper *m_pipAspect = nullptr;
    // At most one step to run once the current full-screen transition ends.
    std::function<void()> m_pendingAfterTransition;
    bool m_pipActive = false;
    std::optional<QRect> m_prePipFrame;
    Qt::WindowFlags m_prePipFlags;
    std::unique_ptr<qv::AppLoader> m_loader;
    // The one settings object of the window's run.
    std::unique_ptr<QSettings> m_settings;
    std::optional<QRect> m_unsavedFrame;
    // The last frame the window had as an ordinary window (not full screen,
    // not floating): where leaving full screen brings it back.
    std::optional<QRect> m_windowedFrame;
    quint64 m_frameMoves = 0;
    QString m_error;
    std::function<void()> m_beforeWindow;
    // The full-screen state the host last told App about.
    bool m_noticedFullScreen = false;
    bool m_enteringFullScreen = false;
};
