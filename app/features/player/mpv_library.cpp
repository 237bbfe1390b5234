#include "mpv_library.h"

#include "core/utils/log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFuture>
#include <QtCore/QLibrary>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QCoro/QCoroFuture>

#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>

namespace {

constexpr auto kMpvLibraryArea = u"player";

struct LoadState {
    QMutex mutex;
    QString fileName = QStringLiteral("mpv");
    int version = 2;
    std::optional<QFuture<bool>> attempt;
    QString error;
    MpvApi table;
    // Set, once the table is complete, by the thread that filled it.
    std::atomic<const MpvApi *> loaded{nullptr};
};

LoadState &mpvLibraryState()
{
    static LoadState s;
    return s;
}

// Log lines go out on the application's thread, like every other.
void logOnAppThread(const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [text] { qv::log(kMpvLibraryArea, text); }, Qt::QueuedConnection);
    else
        qv::log(kMpvLibraryArea, text);
}

// libmpv's demuxer and decoder threads allocate from heap arenas of their
// own. glibc raises its mmap threshold (to 32 MiB) and its trim threshold (to
// twice that) each time a large mapped block is freed; from then on a
// playback's frames and packets are carved from those arenas, and once freed
// they pile up in the arenas' free tops, which a free below the raised trim
// threshold keeps and malloc_trim does not return: every playback would keep
// tens of megabytes. Pinned at glibc's starting values, large blocks are
// mapped on their own and an arena's free top goes back when it is freed.
void pinHeapThresholds()
{
#if defined(__GLIBC__)
    constexpr int kHeapThresholdBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kHeapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kHeapThresholdBytes);
#endif
}

// Runs on a worker thread.
bool openLibrary(const QString &fileName, int version)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    MpvApi table;
    // The library stays open for the life of the process: its handles may
    // live until the very end.
    QLibrary library(fileName, version);
    if (!library.load()) {
        error = library.errorString();
    } else {
        auto resolve = [&](auto &slot, const char *name) {
            if (!error.isEmpty())
                return;
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
            if (!slot)
                error = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(name));
        };
#define QV_MPV_RESOLVE(name) resolve(table.name, #name);
        QV_MPV_FUNCTIONS(QV_MPV_RESOLVE)
#undef QV_MPV_RESOLVE
    }

    LoadState &s = mpvLibraryState();
    QMutexLocker lock(&s.mutex);
    if (!error.isEmpty()) {
        s.error = QStringLiteral("media engine unavailable: %1").arg(error);
        logOnAppThread(s.error);
        return false;
    }
    pinHeapThresholds();
    s.table = table;
    s.loaded.store(&s.table, std::memory_order_release);
    logOnAppThread(QStringLiteral("media engine loaded in %1 ms").arg(timer.elapsed()));
    return true;
}

QFuture<bool> startLoad()
{
    LoadState &s = mpvLibraryState();
    QMutexLocker lock(&s.mutex);
    if (!s.attempt)
        s.attempt = QtConcurrent::run(openLibrary, s.fileName, s.version);
    return *s.attempt;
}

} // namespace

bool MpvLibrary::isLoaded()
{
    return api() != nullptr;
}

const MpvApi *MpvLibrary::api()
{
    return mpvLibraryState().loaded.load(std::memory_order_acquire);
}

QString MpvLibrary::errorString()
{
    LoadState &s = mpvLibraryState();
    QMutexLocker lock(&s.mutex);
    return s.error;
}

QCoro::Task<bool> MpvLibrary::load()
{
    if (isLoaded())
        co_return true;
    QFuture<bool> attempt = startLoad();
    try {
        if (!attempt.isFinished())
            co_await attempt;
        co_return attempt.result();
    } catch (...) {
        // openLibrary does not throw; nothing may escape a detached load.
        co_return false;
    }
}

void MpvLibrary::setLibraryNameForTesting(const QString &name, int version)
{
    LoadState &s = mpvLibraryState();
    QMutexLocker lock(&s.mutex);
    if (s.attempt)
        return;
    s.fileName = name;
    s.version = version;
}
