#include "host_window_channel.h"

#include "binary_messenger.h"

#include <QtQuick/QQuickWindow>

const QString HostWindowChannel::kChannelName = QStringLiteral("quorvane/window");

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

void HostWindowChannel::sendWillClose()
{
    QPointer<HostWindowChannel> self(this);
    m_channel.invokeMethod(QStringLiteral("willClose"), {}, [self](const qv::MethodResponse &) {
        if (self)
            Q_EMIT self->willCloseAnswered();
    });
}

void HostWindowChannel::handle(const qv::MethodCall &call, const qv::MethodChannel::Result &reply)
{
    if (call.method == QLatin1String("isFullscreen")) {
        reply(qv::MethodResponse::success(isFullscreen()));
        return;
    }
    reply(qv::MethodResponse::notImplemented());
}
