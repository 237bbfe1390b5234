#pragma once
// Shared pieces of the download tests: a folder of their own, the engine's
// events collected, and a tiny raw HTTP peer for answers the test service
// cannot give (no length, a body cut without an error).
#include "desktop_download_engine.h"
#include "disk_worker.h"
#include "test_support.h"

#include <QCoro/QCoroTask>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

namespace dltest {

// Runs the event loop until the task ends; its result.
template <typename T>
T finish(QCoro::Task<T> &task)
{
    return QCoro::waitFor(std::move(task));
}

inline QByteArray randomBytes(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(gen.generate() & 0xff);
    return bytes;
}

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// The disk is someone else's: the disk worker is held by a job of the test
// from construction (once it has reached the job) until release() or the end.
struct DiskHold {
    std::shared_ptr<std::promise<void>> freed = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);
    bool held = false;

    DiskHold()
    {
        const std::shared_future<void> wait = freed->get_future().share();
        qv::DiskWorker::instance().post([wait, reached = reached] {
            reached->store(true);
            wait.wait();
        });
        held = qvtest::spinUntil([&] { return reached->load(); });
    }
    void release()
    {
        try {
            freed->set_value();
        } catch (...) {
        }
    }
    ~DiskHold() { release(); }
};

// The engine's files in one folder.
struct EngineFolder {
    const QString &folder;
    QString enqueue(const QString &name, const QString &url) const
    {
        auto t = qv::DesktopDownloadEngine::instance().enqueue(name, folder, url);
        return finish(t);
    }
    QString part(const QString &name) const { return qv::DesktopDownloadEngine::partFile(folder, name); }
    QString target(const QString &name) const { return qv::DesktopDownloadEngine::targetFile(folder, name); }
};

// Collects every event of the engine.
struct EventLog {
    QList<qv::DesktopDownloadEvent> events;
    QMetaObject::Connection connection;
    explicit EventLog(qv::DesktopDownloadEngine &engine)
    {
        connection = QObject::connect(&engine, &qv::DesktopDownloadEngine::taskEvent,
                                      [this](const qv::DesktopDownloadEvent &e) { events.append(e); });
    }
    ~EventLog() { QObject::disconnect(connection); }
    std::optional<qv::DesktopDownloadEvent> last(const QString &id) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (it->taskId == id)
                return *it;
        }
        return std::nullopt;
    }
    bool ended(const QString &id) const
    {
        const auto e = last(id);
        return e && (e->status == qv::DownloadStatus::complete || e->status == qv::DownloadStatus::failed
                     || e->status == qv::DownloadStatus::canceled);
    }
    int progressEvents(const QString &id) const
    {
        int n = 0;
        for (const auto &e : events)
            n += e.taskId == id && e.status == qv::DownloadStatus::running ? 1 : 0;
        return n;
    }
};

// Answers every connection with `head` and `body` written raw, then closes
// (or holds the connection when `hold`).
class RawHttpPeer : public QObject {
public:
    QByteArray head;
    QByteArray body;
    bool hold = false;
    QList<QByteArray> requests;
    RawHttpPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto *buf = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    buf->append(s->readAll());
                    if (!buf->contains("\r\n\r\n"))
                        return;
                    requests.append(*buf);
                    s->write(head);
                    s->write(body);
                    s->flush();
                    if (!hold)
                        s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buf] {
                    delete buf;
                    s->deleteLater();
                });
            }
        });
    }
    QString url(const QString &path = QStringLiteral("/f")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    QTcpServer server;
};

// A small tmpfs of its own (root only): fills up after `bytes`, and is a
// different device from every other folder of the test.
struct SmallTmpfs {
    QTemporaryDir base;
    QString path;
    QString refusal; // why mounting failed; empty when mounted
    explicit SmallTmpfs(qint64 bytes)
    {
        path = base.path() + QStringLiteral("/fs");
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
            refusal = QStringLiteral("mounting a tmpfs was refused: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallTmpfs()
    {
        if (refusal.isEmpty())
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    bool resize(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_REMOUNT, options.constData()) == 0;
    }
};

} // namespace dltest
