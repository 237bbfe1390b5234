/*
 * Runs posted jobs one after another on a single thread and holds the whole-file write meant for
 * such jobs. post() puts a job on a queue guarded by m_mutex; run() takes it from the front and
 * calls it with the mutex released, while m_busy marks it as unfinished. drain() waits for the
 * queue by blocking, settled() by a marker job. writeFileWhole() names its temporary file after
 * the process id, which lets sweepTemporaries() tell a left-over from one still being written.
 */
#include "disk_worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Call it straight after the failing call, before another one changes errno.
QString diskWorkerErrno(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString diskWorkerTemporaryPrefix(const QString &path)
{
    return path + QStringLiteral(".tmp-");
}

} // namespace

DiskWorker &DiskWorker::instance()
{
    // Lives until the end of the process; its destructor finishes the jobs.
    static DiskWorker worker;
    return worker;
}

// The thread starts here, so m_thread has to stay the last member: run() uses the mutex, the queue
// and the flags at once.
DiskWorker::DiskWorker() : m_thread([this] { run(); }) {}

DiskWorker::~DiskWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, or run() could test its condition, miss the change and sleep
        // through the wake-up.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DiskWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void DiskWorker::drain()
{
    // A job that waited here for itself would hang, since m_busy stays true until it returns.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

QCoro::Task<> DiskWorker::settled()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The queue is first in, first out, so once this empty job runs, the jobs posted before it
    // have run.
    post([promise] { promise->finish(); });
    co_await future;
}

void DiskWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            // Tests the queue and not m_quit, so jobs still waiting at shutdown are run first.
            if (m_jobs.empty()) {
                m_idle.notify_all();
                return; // quitting with nothing left to do
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        try {
            job();
        } catch (...) {
            // A job reports its own failures; nothing may end the thread.
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }
}

void DiskWorker::deliverOnUiThread(const std::shared_ptr<std::function<void()>> &deliver)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [deliver] { (*deliver)(); }, Qt::QueuedConnection);
}

bool DiskWorker::writeFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString temporary = diskWorkerTemporaryPrefix(path) + QString::number(::getpid());
    const QByteArray native = QFile::encodeName(temporary);
    // 0600 applies when the file is created; O_NOFOLLOW makes the open fail when the temporary
    // name is a symbolic link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = diskWorkerErrno("open");
        return false;
    }
    qint64 done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            if (error)
                *error = diskWorkerErrno("write");
            break;
        }
        done += n;
    }
    // The bytes must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        if (error)
            *error = diskWorkerErrno("fsync");
    }
    // A close error is kept only when nothing failed before it, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = diskWorkerErrno("close");
    }
    if (ok && ::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        if (error)
            *error = diskWorkerErrno("rename");
    }
    if (!ok) {
        ::unlink(native.constData());
        return false;
    }
    // Flushing the folder makes the rename itself last. The new file is already in place, so a
    // failure here does not change the answer.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void DiskWorker::sweepTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    QDir folder(info.absolutePath());
    for (const QString &name : folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ok = false;
        // For "a.json.tmp-4242" the prefix has 11 characters and the rest gives 4242. A rest that
        // is no number fails the test below, and the file is removed.
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        // A writer that is still there (this process, or another client) keeps its file.
        if (ok && pid > 0 && (pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        QFile::remove(folder.filePath(name));
    }
}

} // namespace qv
