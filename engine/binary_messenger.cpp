#include "binary_messenger.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace qv {

namespace {

// Carries a reply back to the sending end exactly once. When the last copy of
// the reply function goes away unanswered, it answers empty.
class PendingReply {
public:
    PendingReply(QPointer<BinaryMessenger> sender, BinaryMessenger::ReplyCallback callback)
        : m_sender(std::move(sender)), m_callback(std::move(callback))
    {
    }
    ~PendingReply() { answer(QByteArray()); }

    PendingReply(const PendingReply &) = delete;
    PendingReply &operator=(const PendingReply &) = delete;

    void answer(const QByteArray &bytes)
    {
        if (m_answered)
            return;
        m_answered = true;
        if (!m_callback || !m_sender)
            return;
        QMetaObject::invokeMethod(
            m_sender.data(), [callback = std::move(m_callback), bytes] { callback(bytes); },
            Qt::QueuedConnection);
    }

private:
    QPointer<BinaryMessenger> m_sender;
    BinaryMessenger::ReplyCallback m_callback;
    bool m_answered = false;
};

} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::send(const QString &channel, const QByteArray &message, ReplyCallback onReply)
{
    auto pending = std::make_shared<PendingReply>(QPointer<BinaryMessenger>(this), std::move(onReply));
    Reply reply = [pending](const QByteArray &bytes) { pending->answer(bytes); };

    BinaryMessenger *target = m_peer.data();
    if (!target) {
        // No other end: the reply (empty) still arrives asynchronously.
        return;
    }
    // If the other end is destroyed before the posted call runs, the functor
    // is dropped with it and the pending reply answers empty.
    QMetaObject::invokeMethod(
        target,
        [target, channel, message, reply = std::move(reply)] { target->deliver(channel, message, reply); },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, const Reply &reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend()) {
        reply(QByteArray());
        return;
    }
    // Keep the handler alive even if it removes itself while running.
    const std::shared_ptr<Handler> handler = it.value();
    (*handler)(message, reply);
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::make_shared<Handler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

MessengerLink::MessengerLink(QObject *parent)
    : QObject(parent), m_host(new BinaryMessenger(this)), m_app(new BinaryMessenger(this))
{
    m_host->setObjectName(QStringLiteral("host"));
    m_app->setObjectName(QStringLiteral("app"));
    m_host->m_peer = m_app;
    m_app->m_peer = m_host;
}

MessengerLink::~MessengerLink() = default;

} // namespace qv
