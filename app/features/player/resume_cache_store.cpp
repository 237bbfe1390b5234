/*
 * Keeps an on-disk cache of byte runs within its limits and holds the list describing them in
 * memory. The manifest is read once through load(), and callers that arrive during the read share
 * its result. Upkeep is queued by serialise(), then sweepNow() plans evictions, deletes files and
 * hands the surviving entries to write(), which updates memory first and the manifest on disk
 * second. Failures along the way are swallowed, so a caller sees an empty or unchanged cache
 * instead of an exception.
 */
#include "resume_cache_store.h"

#include "api_client.h"
#include "app_storage.h"
#include "clock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qv {

namespace {

// Returned by reference so that instance() and resetInstance() work on the same pointer; the local
// static is built on first use.
std::unique_ptr<ResumeCacheStore> &resumeCacheSlot()
{
    static std::unique_ptr<ResumeCacheStore> store;
    return store;
}

QString manifestName() { return QString::fromLatin1(ResumeCacheStore::kManifestName); }

// A manifest that is not an object, or has no entries, gives an empty list, and list items that
// are not objects are skipped. Entries of another type throw, which runLoad() turns into an empty
// list.
QList<CacheEntry> entriesOf(const QJsonValue &manifest)
{
    QList<CacheEntry> entries;
    if (!manifest.isObject())
        return entries;
    const QJsonValue list = manifest.toObject().value(u"entries");
    if (list.isUndefined() || list.isNull())
        return entries;
    if (!list.isArray())
        throw std::runtime_error("manifest entries are not a list");
    for (const QJsonValue &item : list.toArray()) {
        if (item.isObject())
            entries.append(CacheEntry::fromJson(item.toObject()));
    }
    return entries;
}

} // namespace

// ---- eviction plan ----

QStringList planEviction(const QList<CacheEntry> &entries, qint64 nowMs, const QSet<QString> &pinned)
{
    // The plan lists each key once even if several entries share it; callers evict by key, so all
    // entries with that key go together.
    QStringList plan;
    QSet<QString> planned;
    const auto add = [&](const QString &key) {
        if (!planned.contains(key)) {
            planned.insert(key);
            plan.append(key);
        }
    };

    // Idle for five days or more, or touched in the future. Compared without
    // subtracting, so that extreme times read from the manifest cannot overflow.
    const qint64 idleBefore = nowMs - ResumeCacheStore::kMaxIdleMs;
    // Counts only entries that pass the age test. Pinned ones are counted too, and pinning does
    // not protect an entry from the age test above the budget step. With nowMs at 1000000000 the
    // limit is 568000000: an entry touched exactly then goes, one touched a millisecond later
    // stays.
    qint64 total = 0;
    for (const CacheEntry &entry : entries) {
        if (entry.touchedAtMs > nowMs || entry.touchedAtMs <= idleBefore)
            add(entry.fileKey);
        else
            total = saturatingAdd(total, entry.bytesOnDisk());
    }
    if (total <= ResumeCacheStore::kBudgetBytes)
        return plan;

    QList<CacheEntry> candidates;
    for (const CacheEntry &entry : entries) {
        if (!planned.contains(entry.fileKey) && !pinned.contains(entry.fileKey))
            candidates.append(entry);
    }
    // The stable sort keeps manifest order among equal touch times, so the same input gives the
    // same plan.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CacheEntry &a, const CacheEntry &b) { return a.touchedAtMs < b.touchedAtMs; });
    // Evicts only as much as needed: three entries of 120 MiB total 360, dropping the oldest
    // leaves 240, and the loop stops below 256.
    for (const CacheEntry &entry : candidates) {
        if (total <= ResumeCacheStore::kBudgetBytes)
            break;
        add(entry.fileKey);
        const qint64 bytes = entry.bytesOnDisk();
        // The smallest qint64 has no positive counterpart, so negating it would overflow; the
        // total is set straight to the maximum instead.
        total = bytes == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                             : saturatingAdd(total, -bytes);
    }
    return plan;
}

// ---- ResumeCacheStore ----

ResumeCacheStore::ResumeCacheStore()
{
    m_tail.resolve(true); // the chain starts as a finished step
}

ResumeCacheStore &ResumeCacheStore::instance()
{
    auto &s = resumeCacheSlot();
    // The constructor is private, which rules out std::make_unique here.
    if (!s)
        s.reset(new ResumeCacheStore());
    return *s;
}

// References obtained earlier from instance() are dangling after this call.
void ResumeCacheStore::resetInstance() { resumeCacheSlot().reset(); }

bool ResumeCacheStore::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::optional<QString> ResumeCacheStore::directory()
{
    // Remembered once found; an unavailable folder is asked for again next time.
    if (!m_folder)
        m_folder = AppStorage::supportDir();
    return m_folder;
}

QCoro::Task<QList<CacheEntry>> ResumeCacheStore::load()
{
    if (!m_entries && !m_loading) {
        SharedResult<QList<CacheEntry>> done;
        // Set before runLoad() starts, because that coroutine may finish without suspending and
        // clear m_loading itself; assigning afterwards would leave a finished load marked as
        // running.
        m_loading = done;
        QCoro::Task<> running = runLoad(done);
        Q_UNUSED(running);
    }
    if (m_entries) { // loaded before, or the load just finished without waiting
        const QList<CacheEntry> entries = *m_entries;
        co_return entries;
    }
    // A copy is needed because runLoad() clears m_loading before it resolves the result this
    // caller waits on.
    const SharedResult<QList<CacheEntry>> shared = *m_loading;
    SharedResult<QList<CacheEntry>>::Awaiter awaiter = shared.operator co_await();
    const QList<CacheEntry> entries = co_await awaiter;
    co_return entries;
}

QCoro::Task<> ResumeCacheStore::runLoad(SharedResult<QList<CacheEntry>> done)
{
    QList<CacheEntry> entries;
    try {
        const std::optional<QString> folder = directory();
        if (folder) {
            QFile file(*folder + QLatin1Char('/') + manifestName());
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("manifest not readable");
                QByteArray text = file.readAll();
                file.close();
                // Large manifests are decoded on a worker.
                QCoro::Task<QJsonValue> decoding = ApiClient::decode(std::move(text));
                const QJsonValue manifest = co_await decoding;
                entries = entriesOf(manifest);
            }
        }
    } catch (...) {
        // An unreadable or malformed manifest counts as an empty one.
        entries.clear();
    }
    // Memory is filled before the waiters are resumed, so a load() made from a resumed caller
    // finds the entries and does not start a second read.
    m_entries = entries;
    m_loading.reset();
    done.resolve(entries);
}

QCoro::Task<> ResumeCacheStore::warm()
{
    try {
        QCoro::Task<QList<CacheEntry>> loading = load();
        co_await loading;
    } catch (...) {
    }
}

QCoro::Task<> ResumeCacheStore::serialise(std::function<QCoro::Task<>()> task)
{
    const SharedResult<bool> previous = m_tail;
    SharedResult<bool> mine;
    // The tail is replaced before the first wait. With A running, B waits on A and C waits on B;
    // if the swap came after the wait, B and C would both follow A and run together.
    m_tail = mine;
    SharedResult<bool>::Awaiter waitPrevious = previous.operator co_await();
    co_await waitPrevious;
    try {
        QCoro::Task<> running = task();
        co_await running;
    } catch (...) {
    }
    mine.resolve(true);
}

QCoro::Task<> ResumeCacheStore::sweep()
{
    try {
        QCoro::Task<> chained = serialise([this] { return sweepNow(); });
        co_await chained;
    } catch (...) {
    }
}

QCoro::Task<> ResumeCacheStore::sweepNow()
{
    try {
        const std::optional<QString> folder = directory();
        if (!folder)
            co_return;
        QCoro::Task<QList<CacheEntry>> loading = load();
        const QList<CacheEntry> entries = co_await loading;
        const QStringList plan = planEviction(entries, Clock::instance().nowMs());
        const QSet<QString> evicted(plan.cbegin(), plan.cend());

        QList<CacheEntry> kept;
        for (const CacheEntry &entry : entries) {
            if (evicted.contains(entry.fileKey))
                deleteRuns(*folder, entry);
            else
                kept.append(entry);
        }

        // Built from the surviving entries alone. If the manifest could not be read, this set is
        // empty and every listed file except the manifest is deleted below.
        QSet<QString> named;
        for (const CacheEntry &entry : kept) {
            for (const CachedRun &run : entry.runs)
                named.insert(run.fileName);
        }
        // Hidden files are included, while subfolders are not listed and so stay untouched.
        const QFileInfoList files = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &info : files) {
            const QString name = info.fileName();
            if (name != manifestName() && !named.contains(name))
                quietDelete(info.absoluteFilePath());
        }

        // No key is pinned here. write() plans once more on entries just pruned, which normally
        // removes nothing further.
        write(*folder, kept, std::nullopt);
    } catch (...) {
        // The upkeep gives up quietly; the next launch tries again.
    }
}

void ResumeCacheStore::write(const QString &folder, const QList<CacheEntry> &entries,
                             const std::optional<QString> &evictAgainst)
{
    QSet<QString> pinned;
    if (evictAgainst)
        pinned.insert(*evictAgainst);
    const QStringList plan = planEviction(entries, Clock::instance().nowMs(), pinned);
    QList<CacheEntry> kept;
    if (plan.isEmpty()) {
        kept = entries;
    } else {
        const QSet<QString> evicted(plan.cbegin(), plan.cend());
        for (const CacheEntry &entry : entries) {
            if (evicted.contains(entry.fileKey))
                deleteRuns(folder, entry);
            else
                kept.append(entry);
        }
    }
    // Memory changes even when the manifest cannot be replaced, so the two can differ until a
    // later write succeeds.
    m_entries = kept;
    writeManifest(folder, kept);
}

void ResumeCacheStore::writeManifest(const QString &folder, const QList<CacheEntry> &entries)
{
    QByteArray text = "{\"version\":" + QByteArray::number(kManifestVersion) + ",\"entries\":[";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ',';
        text += entries.at(i).toJsonText();
    }
    text += "]}";

    // Written beside the manifest, flushed to disk, then renamed over it: a
    // failure leaves the previous manifest whole (a temporary left behind is
    // swept as a file no entry names).
    const QString target = folder + QLatin1Char('/') + manifestName();
    const QString temporary = target + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    if (file.write(text) != text.size() || !file.flush())
        return;
#ifdef Q_OS_UNIX
    // flush() only passes the data to the system; fsync forces it to disk before the rename, so a
    // power loss cannot leave the manifest's name on unwritten content.
    if (::fsync(file.handle()) != 0)
        return;
#endif
    file.close();
    std::error_code error;
    // Unlike QFile::rename, this replaces an existing target. The error code overload reports
    // failure without throwing, and the result is ignored.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(),
                            error);
}

void ResumeCacheStore::deleteRuns(const QString &folder, const CacheEntry &entry)
{
    for (const CachedRun &run : entry.runs) {
        // Only plain names: a name from the manifest never reaches outside the folder.
        if (isPlainFileName(run.fileName))
            quietDelete(folder + QLatin1Char('/') + run.fileName);
    }
}

void ResumeCacheStore::quietDelete(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test; remove()
    // deletes the link, not its target.
    if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

} // namespace qv
