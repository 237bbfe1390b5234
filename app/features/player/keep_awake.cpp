/*
 * Turns a wanted state into asynchronous Inhibit and UnInhibit calls on the session bus. setHeld()
 * stores the state and numbers each change in m_request before any call goes out, so that an
 * Inhibit reply that comes late can be told from the current one. A reply that still matches
 * leaves its cookie in m_cookie, which release() later hands back; a stale one is undone on the
 * spot.
 */
#include "keep_awake.h"

#include "log.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace qv {

namespace {

QDBusMessage keepAwakeCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

KeepAwake::KeepAwake(QString reason, QObject *parent) : QObject(parent), m_reason(std::move(reason)) {}

KeepAwake::~KeepAwake()
{
    setHeld(false);
}

void KeepAwake::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // Hold, release and hold again before any reply makes requests 1, 2 and 3: the reply to 1 no
    // longer matches and is given back, the reply to 3 is kept.
    ++m_request;
    if (held)
        inhibit();
    else
        release();
}

void KeepAwake::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = keepAwakeCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvane") << m_reason;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const quint64 request = m_request;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            log(u"player", QStringLiteral("display kept awake: ") + reply.error().message());
            return;
        }
        if (request == m_request) {
            m_cookie = reply.value();
            return;
        }
        // Released meanwhile: give this hold back at once.
        QDBusMessage undo = keepAwakeCall(QStringLiteral("UnInhibit"));
        undo << reply.value();
        QDBusConnection::sessionBus().asyncCall(undo);
    });
}

void KeepAwake::release()
{
    // Without a cookie there is nothing to hand back yet; an Inhibit still in flight is undone by
    // its own reply handler.
    if (!m_cookie)
        return;
    QDBusMessage call = keepAwakeCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(call);
}

} // namespace qv
