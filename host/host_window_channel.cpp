/*
 * Links the window to a method channel in both directions. Incoming calls reach handle(), which
 * matches them by name; setFullscreen, dragMove, enterPip and exitPip are answered first and run
 * their stored callback later from the event loop. Outgoing notices use the send functions, and
 * only willClose acts on its answer, passing it on as a signal. The installed handler captures a
 * bare this, so the destructor has to remove it.
 */
#include "host_window_channel.h"

#include "binary_messenger.h"

#include <QtCore/QTimer>
#include <QtQuick/QQuickWindow>

const QString HostWindowChannel::kChannelName = QStringLiteral("quorvane/window");

namespace {

// Arguments that are not booleans read as false.
bool flag(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

HostWindowChannel::HostWindowChannel(QQuickWindow *window, qv::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_window(window), m_channel(kChannelName, messenger)
{
    m_channel.setMethodCallHandler([this](const qv::MethodCall &call, const qv::MethodChannel::Result &reply) {
        handle(call, reply);
    });
    // The close event's type is private to Qt Quick, so connect by signature.
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(sendWillClose()));
}

HostWindowChannel::~HostWindowChannel()
{
    // The handler points at this object.
    if (m_channel.messenger())
        m_channel.setMethodCallHandler(nullptr);
}

bool HostWindowChannel::isFullscreen() const
{
    return m_window && (m_window->windowStates() & Qt::WindowFullScreen);
}

void HostWindowChannel::sendFullscreen(bool entering)
{
    m_channel.invokeMethod(QStringLiteral("fullscreen"), entering);
}

void HostWindowChannel::sendPlayerCommand(const QString &command)
{
    m_channel.invokeMethod(QStringLiteral("player"), command);
}

void HostWindowChannel::sendWillClose()
{
    // The answer may come after this object is gone; the QPointer is then null and nothing is
    // emitted. Any answer counts, including an error or not-implemented.
    QPointer<HostWindowChannel> self(this);
    m_channel.invokeMethod(QStringLiteral("willClose"), {}, [self](const qv::MethodResponse &) {
        if (self)
            Q_EMIT self->willCloseAnswered();
    });
}

// The zero timer fires from the event loop, after handle() has returned. With this as its context,
// the step is dropped if the object is destroyed first.
void HostWindowChannel::later(std::function<void()> step)
{
    // The step reads the window's state when it runs, not when it was asked for.
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (m_window)
            step();
    });
}

void HostWindowChannel::handle(const qv::MethodCall &call, const qv::MethodChannel::Result &reply)
{
    const QString &method = call.method;
    if (method == QLatin1String("isFullscreen")) {
        reply(qv::MethodResponse::success(isFullscreen()));
        return;
    }
    if (method == QLatin1String("setPlayerOpen")) {
        if (m_window) {
            const bool open = flag(call.arguments);
            // Repeating the current value is answered but emits no signal.
            if (open != m_playerOpen) {
                m_playerOpen = open;
                Q_EMIT playerOpenChanged(open);
            }
        }
        reply(qv::MethodResponse::success());
        return;
    }
    if (method == QLatin1String("activate")) {
        if (m_window) {
            // Clears only the minimized bit, so a maximized or full-screen window keeps that
            // state.
            if (m_window->windowStates() & Qt::WindowMinimized)
                m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
            m_window->raise();
            m_window->requestActivate();
        }
        reply(qv::MethodResponse::success());
        return;
    }
    if (method == QLatin1String("setFullscreen")) {
        const bool wanted = flag(call.arguments);
        // Success only says that the request was received; the window has not changed yet.
        reply(qv::MethodResponse::success());
        later([this, wanted] {
            if (m_onSetFullscreen)
                m_onSetFullscreen(wanted);
        });
        return;
    }
    // The table holds pointers to the members, not copies of the callbacks, so the step uses
    // whichever callback is set when it runs. An unset one does nothing.
    const struct {
        const char *name;
        std::function<void()> HostWindowChannel::*handler;
    } deferred[] = {
        {"dragMove", &HostWindowChannel::m_onDragMove},
        {"enterPip", &HostWindowChannel::m_onEnterPip},
        {"exitPip", &HostWindowChannel::m_onExitPip},
    };
    for (const auto &d : deferred) {
        if (method != QLatin1String(d.name))
            continue;
        reply(qv::MethodResponse::success());
        later([this, handler = d.handler] {
            if (this->*handler)
                (this->*handler)();
        });
        return;
    }
    reply(qv::MethodResponse::notImplemented());
}
