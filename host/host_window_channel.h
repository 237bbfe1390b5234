#pragma once
// The host's side of the "quorvane/window" channel: answers App's calls about
// the window, and sends App the window's full-screen changes, the player
// commands of the menu and the window's close.
#include "method_channel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQuick/QQuickWindow>

#include <functional>

namespace qv {
class BinaryMessenger;
}

class HostWindowChannel : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;

    // Installs the handler on `messenger` (the host's end) and follows the
    // window's close. The window must outlive this object or be destroyed with it.
    HostWindowChannel(QQuickWindow *window, qv::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~HostWindowChannel() override;

    bool isFullscreen() const;
    // Whether App has said that its player is open.
    bool playerOpen() const { return m_playerOpen; }

    // What "setFullscreen", "dragMove", "enterPip" and "exitPip" do once answered; they run in a
    // later turn of the event loop, and only while the window exists.
    void setFullscreenHandler(std::function<void(bool)> handler) { m_onSetFullscreen = std::move(handler); }
    void setDragMoveHandler(std::function<void()> handler) { m_onDragMove = std::move(handler); }
    void setEnterPipHandler(std::function<void()> handler) { m_onEnterPip = std::move(handler); }
    void setExitPipHandler(std::function<void()> handler) { m_onExitPip = std::move(handler); }

    // Messages to App; no answer is awaited.
    void sendFullscreen(bool entering);
    void sendPlayerCommand(const QString &command);

public Q_SLOTS:
    // Sends "willClose" (no argument); willCloseAnswered follows once App answered.
    void sendWillClose();

Q_SIGNALS:
    void willCloseAnswered();
    void playerOpenChanged(bool open);

private:
    void handle(const qv::MethodCall &call, const qv::MethodChannel::Result &reply);
    void later(std::function<void()> step);

    QPointer<QQuickWindow> m_window;
    qv::MethodChannel m_channel;
    bool m_playerOpen = false;
    std::function<void(bool)> m_onSetFullscreen;
    std::function<void()> m_onDragMove;
    std::function<void()> m_onEnterPip;
    std::function<void()> m_onExitPip;
};
