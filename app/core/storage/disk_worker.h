#pragma once
// DiskWorker: one thread for disk work the UI thread must not wait on
// (writes that a busy disk can hold up, flushes, stored lists written
// whole). Jobs run one at a time in the order they were posted, so a list
// written before a file's bytes reaches the disk before them. An answer
// comes back on the UI thread, and only while the object that asked lives.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

class QV_APP_EXPORT DiskWorker {
public:
    static DiskWorker &instance();

    // Runs `job` on the worker after every job posted before it.
    void post(std::function<void()> job);
    // Runs `job` on the worker, then `done` with its answer on the thread of
    // `context` (the UI thread), unless `context` is gone by then.
    template <typename R>
    void post(QObject *context, std::function<R()> job, std::function<void(R)> done)
    {
        auto answer = std::make_shared<std::optional<R>>();
        auto deliver = std::make_shared<std::function<void()>>(
            [guard = QPointer<QObject>(context), answer, done = std::move(done)] {
                if (guard && answer->has_value())
                    done(std::move(**answer));
            });
        post([job = std::move(job), answer, deliver] {
            *answer = job();
            deliverOnUiThread(deliver);
        });
    }
    // Blocks until every job posted so far has run.
    void drain();
    // Resumes once every job posted so far has run, without blocking.
    QCoro::Task<> settled();

    // Writes `bytes` to `path` through a temporary file of this process that
    // is flushed to the disk and then renamed over `path`, and flushes the
    // folder: a reader finds the old text or the new, whole. On the worker.
    static bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // Removes the temporary files writeFileWhole left beside `path` when a
    // process that wrote them ended mid-write (never one a live process holds).
    static void sweepTemporaries(const QString &path);

    ~DiskWorker();
    DiskWorker(const DiskWorker &) = delete;
    DiskWorker &operator=(const DiskWorker &) = delete;

private:
    DiskWorker();
    void run();
    static void deliverOnUiThread(const std::shared_ptr<std::function<void()>> &deliver);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace qv
