#pragma once
// The resume cache: byte runs of playable files kept in "resume_cache" in the
// support folder and described by its "manifest.json". The store loads the
// manifest when a stream is about to start (warm) and, once per launch after
// the first frame, keeps the folder within its limits (sweep): entries idle
// for five days or touched in the future go, then the least recently used
// until the runs total at most 256 MiB; their run files and every file no
// remaining entry names are deleted and the manifest is rewritten.
//
// The manifest is read as outside input: a run's file name is only used when
// it is a plain name inside the cache folder.
#include "app_export.h"
#include "byte_range_cache.h"
#include "shared_result.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

// The file keys to evict from `entries` at `nowMs`, in the order chosen:
// first the idle (five days or more) and future ones, then, while the rest
// hold more than the budget, the least recently touched that are not pinned.
QV_APP_EXPORT QStringList planEviction(const QList<CacheEntry> &entries, qint64 nowMs,
                                       const QSet<QString> &pinned = {});

class QV_APP_EXPORT ResumeCacheStore {
public:
    static constexpr qint64 kMaxIdleMs = 432000000;    // five days
    static constexpr qint64 kBudgetBytes = 268435456;  // 256 MiB
    static constexpr int kManifestVersion = 1;
    static constexpr const char *kManifestName = "manifest.json";

    static ResumeCacheStore &instance();
    // Drops the instance, as a new process would start (tests).
    static void resetInstance();

    // Loads the manifest into memory (once per process). Never fails.
    QCoro::Task<> warm();
    // The start-up upkeep, queued behind any manifest work in progress.
    // Never fails.
    QCoro::Task<> sweep();

    // The entries in memory; nothing before the first load.
    std::optional<QList<CacheEntry>> loadedEntries() const { return m_entries; }

    // True for a name that stays inside the folder it is joined to: not
    // empty, not "." or "..", no "/", "\" or NUL.
    static bool isPlainFileName(const QString &name);

private:
    ResumeCacheStore();

    std::optional<QString> directory();
    QCoro::Task<QList<CacheEntry>> load();
    QCoro::Task<> runLoad(SharedResult<QList<CacheEntry>> done);
    // Runs `task` after every task queued before it; its failure is swallowed
    // so that the chain always goes on.
    QCoro::Task<> serialise(std::function<QCoro::Task<>()> task);
    QCoro::Task<> sweepNow();
    // Prunes `entries` (sparing `evictAgainst`), keeps the rest in memory and
    // replaces the manifest with them.
    void write(const QString &folder, const QList<CacheEntry> &entries, const std::optional<QString> &evictAgainst);
    static void deleteRuns(const QString &folder, const CacheEntry &entry);
    static void quietDelete(const QString &path);
    static void writeManifest(const QString &folder, const QList<CacheEntry> &entries);

    std::optional<QString> m_folder;
    std::optional<QList<CacheEntry>> m_entries;
    std::optional<SharedResult<QList<CacheEntry>>> m_loading;
    SharedResult<bool> m_tail;
};

} // namespace qv
