#pragma once
// Byte messages on named channels between the host and App, both living in
// this process. A MessengerLink owns two ends; what one end sends on a channel
// reaches the handler that the other end registered for that channel.
//
// Delivery is always asynchronous (posted to the receiving end's thread, the
// UI thread), in the order of sending, and so are replies. A channel without
// a handler on the other end gets an empty reply ("not implemented"). A
// handler may answer later; a reply that is dropped without being called
// answers empty, so every send gets exactly one reply.
#include "engine_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace qv {

class MessengerLink;

class QV_ENGINE_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // Answers a message; call it once (further calls are ignored). Cheap to copy.
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, const Reply &reply)>;
    using ReplyCallback = std::function<void(const QByteArray &reply)>;

    ~BinaryMessenger() override;

    // Sends to the handler of `channel` on the other end; `onReply` (may be
    // empty) runs later on this end's thread with the reply bytes.
    void send(const QString &channel, const QByteArray &message, ReplyCallback onReply = {});

    // Installs the handler for messages arriving at this end on `channel`;
    // an empty handler removes it.
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasMessageHandler(const QString &channel) const;

    // The other end (nullptr once it is gone).
    BinaryMessenger *peer() const { return m_peer.data(); }

private:
    friend class MessengerLink;
    explicit BinaryMessenger(QObject *parent);

    void deliver(const QString &channel, const QByteArray &message, const Reply &reply);

    QPointer<BinaryMessenger> m_peer;
    QHash<QString, std::shared_ptr<Handler>> m_handlers;
};

// The pair of ends: host() is the host's, app() is App's.
class QV_ENGINE_EXPORT MessengerLink : public QObject {
    Q_OBJECT
public:
    explicit MessengerLink(QObject *parent = nullptr);
    ~MessengerLink() override;

    BinaryMessenger *host() const { return m_host; }
    BinaryMessenger *app() const { return m_app; }

private:
    BinaryMessenger *m_host;
    BinaryMessenger *m_app;
};

} // namespace qv
