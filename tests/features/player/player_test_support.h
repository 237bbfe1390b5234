#pragma once
// Helpers of the player tests: waiting on real playback (the event loop is
// spun until a condition holds, with a generous cap), running player tasks
// to completion, and reading the process's thread and file counts.
#include "mpv_library.h"
#include "mpv_player.h"
#include "player_screen_state.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "test_support.h"

namespace playertest {

// The player's options under test: there is no sound device here, and
// tests without a VideoView (no render context) discard the picture.
inline QVariantMap testOptions()
{
    return {{QStringLiteral("ao"), QStringLiteral("null")}, {QStringLiteral("vo"), QStringLiteral("null")}};
}

inline QVariantMap viewTestOptions()
{
    return {{QStringLiteral("ao"), QStringLiteral("null")}};
}

inline QString media(const char *name)
{
    return QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QString::fromLatin1(name));
}

inline bool haveMedia()
{
    return QFileInfo::exists(media("clip-360.mp4")) && QFileInfo::exists(media("broken.mp4"));
}

using qvtest::spinUntil;

struct Outcome {
    bool done = false;
    std::optional<QString> error;
    QVariant value;
};

// Starts a task and records how it ended.
template<typename T>
std::shared_ptr<Outcome> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await t;
            else
                o->value = QVariant::fromValue(co_await t);
        } catch (const PlayerException &e) {
            o->error = e.message();
        } catch (...) {
            o->error = QStringLiteral("unexpected exception");
        }
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs a task to its end (or the cap) and answers how it ended.
template<typename T>
Outcome run(QCoro::Task<T> task, int capMs = 20000)
{
    auto outcome = start(std::move(task));
    if (!spinUntil([&] { return outcome->done; }, capMs))
        outcome->error = QStringLiteral("timed out");
    return *outcome;
}

// Opens libmpv and waits for it, for tests whose players must have their
// handle from the moment they are made.
inline bool loadEngine()
{
    auto loaded = std::make_shared<std::optional<bool>>();
    [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await MpvLibrary::load();
    }(loaded);
    return spinUntil([&] { return loaded->has_value(); }) && **loaded;
}

// A filter over the real player's readings for the picture watchdog
// (libmpv cannot be made to hide its picture): each tick sees `step` more
// seconds played and nothing drawn; the duration is hidden, so no stall is
// judged.
inline qv::PlayerWatchFilter playingWithoutPicture(double step)
{
    auto played = std::make_shared<double>(0);
    return [played, step](qv::PlayerWatchReadings &r) {
        *played += step;
        r.position = *played;
        r.playing = true;
        r.hasPicture = false;
        r.duration = 0;
    };
}

// Threads of this process, leaving out the idle workers of Qt's global thread
// pool, which Qt keeps for a while and which say nothing about the player.
inline int threadCount()
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() != "Thread (pooled)")
            ++count;
    }
    return count;
}

// Open files, pipes and sockets of this process (event counters left out,
// for the same reason as above).
inline int openFileCount()
{
    int count = 0;
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd"))
                                  .entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QFileInfo &fd : fds) {
        if (!fd.symLinkTarget().contains(QLatin1String("[eventfd]")))
            ++count;
    }
    return count;
}

} // namespace playertest
