#pragma once
// One running client per user. The first start holds a lock and listens on a
// local socket in the user's private runtime folder; a later start reaches it
// there, asks it to come back to the front and ends. The socket is served on a
// thread of its own, so a later start gets its answer even while the window's
// thread is busy; the request itself reaches the window's thread queued.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QLockFile;
class QThread;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // no other client runs: this one goes on and listens
        HandedOver,  // the running client was told; this one ends
        Unanswered,  // another client holds the lock but does not answer
        Unavailable, // no private folder or lock: the check was skipped
    };

    // `folder` must be private to the user (the runtime folder).
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder; empty when there is none.
    static QString defaultFolder();

    // Decides whether this process is the user's client. Blocks for at most
    // a few seconds while it reaches a running client.
    Claim claim();

    QString socketPath() const;
    QString lockPath() const;

Q_SIGNALS:
    // A later start asked this client to come back.
    void reopenRequested();

private:
    bool handOver();
    void acceptConnections();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QThread> m_listenerThread;
    // Lives on the listener thread and owns the server and its connections.
    QObject *m_listener = nullptr;
};
