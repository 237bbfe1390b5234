#include "single_instance.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#ifdef Q_OS_LINUX
#  include <sys/socket.h>
#  include <unistd.h>
#endif

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray kReopenAnswer = QByteArrayLiteral("ok\n");
// A start that finds the lock taken keeps trying this long to reach the client.
constexpr int kHandOverMs = 5000;
// A connection that says nothing useful is dropped after this long.
constexpr int kIdleConnectionMs = 5000;
constexpr qint64 kLongestRequest = 64;

void logInstanceLine(const QString &line)
{
    QTextStream(stderr) << "[instance] " << line << '\n';
}

// Only a process of this same user may ask; the socket's folder and mode
// say so already, the peer's credentials make sure.
bool peerIsThisUser(QLocalSocket *socket)
{
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {}

SingleInstance::~SingleInstance()
{
    if (!m_listenerThread)
        return;
    QObject *listener = m_listener;
    QMetaObject::invokeMethod(listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    m_listenerThread->quit();
    m_listenerThread->wait();
}

QString SingleInstance::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("quorvane.socket"));
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("quorvane.lock"));
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_folder.isEmpty() || !QDir(m_folder).exists()) {
        logInstanceLine(QStringLiteral("no private runtime folder; not checking for a running client"));
        return Claim::Unavailable;
    }
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Held for the life of the client: only a lock whose process has gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        acceptConnections();
        return Claim::First;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        logInstanceLine(QStringLiteral("cannot use the lock %1").arg(lockPath()));
        return Claim::Unavailable;
    }
    return handOver() ? Claim::HandedOver : Claim::Unanswered;
}

bool SingleInstance::handOver()
{
    // The running client may have taken the lock a moment ago and not be
    // listening yet.
    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(kReopenRequest);
        QByteArray answer;
        while (!answer.endsWith('\n') && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            answer += socket.readAll();
        }
        answer += socket.readAll();
        return answer == kReopenAnswer;
    }
    return false;
}

void SingleInstance::acceptConnections()
{
    m_listenerThread = std::make_unique<QThread>();
    m_listenerThread->setObjectName(QStringLiteral("instance-listener"));
    m_listenerThread->start();
    m_listener = new QObject;
    m_listener->moveToThread(m_listenerThread.get());
    QObject *listener = m_listener;
    const QString path = socketPath();
    // Runs on the listener thread; the window's thread waits for the outcome.
    QMetaObject::invokeMethod(
        listener,
        [this, listener, path] {
            auto *server = new QLocalServer(listener);
            server->setSocketOptions(QLocalServer::UserAccessOption);
            // The lock is ours, so a socket left there belongs to a client that is gone.
            QLocalServer::removeServer(path);
            if (!server->listen(path)) {
                logInstanceLine(QStringLiteral("cannot listen at %1: %2").arg(path, server->errorString()));
                return;
            }
            QObject::connect(server, &QLocalServer::newConnection, listener, [this, server] {
                while (QLocalSocket *socket = server->nextPendingConnection()) {
                    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                    if (!peerIsThisUser(socket)) {
                        socket->abort();
                        continue;
                    }
                    QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
                    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                        if (!socket->canReadLine()) {
                            if (socket->bytesAvailable() > kLongestRequest)
                                socket->abort();
                            return;
                        }
                        const QByteArray request = socket->readLine(kLongestRequest + 1);
                        if (request != kReopenRequest) {
                            socket->abort();
                            return;
                        }
                        socket->write(kReopenAnswer);
                        socket->disconnectFromServer();
                        // This object outlives the listener thread (its end
                        // stops the thread first), so it is there to be told.
                        QMetaObject::invokeMethod(this, [this] { Q_EMIT reopenRequested(); }, Qt::QueuedConnection);
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}
