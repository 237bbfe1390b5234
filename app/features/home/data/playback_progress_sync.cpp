/*
 * Carries local continue-watching changes to the service and brings the service's list back. The
 * store's hooks lead to report and removeTitle, which queue one job per title; drain sends the
 * jobs one after another through runJob. Removals are also recorded in m_owed, which is saved per
 * account, filters what load merges and feeds the retry timer. Whenever the account changes,
 * m_generation is raised, and work that was suspended across a request compares its own copy
 * before it touches the shared state.
 */
#include "playback_progress_sync.h"

#include "api_client.h"
#include "api_exception.h"
#include "app_storage.h"
#include "auth_service.h"
#include "clock.h"
#include "json_read.h"
#include "log.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The slot is a function-local static, so it is built on first use, and resetInstance can empty it
// for instance() to fill again.
std::unique_ptr<PlaybackProgressSync> &progressSyncSlot()
{
    static std::unique_ptr<PlaybackProgressSync> s;
    return s;
}

void syncLog(const QString &text)
{
    log(u"progress", text);
}

// A decimal integer read from the text form of a value; 42 and "42" read,
// 42.5, null and absent do not.
std::optional<qint64> decimal(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = jsonTextForm(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> progressSyncUserId()
{
    const auto &user = AuthService::instance().user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

} // namespace

PlaybackProgressSync &PlaybackProgressSync::instance()
{
    auto &s = progressSyncSlot();
    // Construction installs nothing; the object stays idle until start() is called.
    if (!s)
        s.reset(new PlaybackProgressSync());
    return *s;
}

void PlaybackProgressSync::resetInstance()
{
    progressSyncSlot().reset();
}

PlaybackProgressSync::~PlaybackProgressSync() = default;

void PlaybackProgressSync::start()
{
    if (m_started)
        return;
    m_started = true;
    // The hooks outlive this object when the store does; they then do nothing.
    QPointer<PlaybackProgressSync> self(this);
    // The store holds these callbacks, so they capture a QPointer, which turns null when this
    // object is destroyed, instead of a bare this.
    ContinueWatching::instance().setHooks(
        [self](const ContinueEntry &e) {
            if (self)
                self->report(e);
        },
        [self](qint64 id) {
            if (self)
                self->removeTitle(id);
        },
        [self] {
            if (self)
                self->reset();
        });
    connect(&AuthService::instance(), &AuthService::changed, this, &PlaybackProgressSync::authChanged);
    // The signal reports only later changes, so a user who is already signed in is picked up by
    // this direct call. When nobody is signed in, both ids are empty and it returns early.
    authChanged();
}

void PlaybackProgressSync::authChanged()
{
    const std::optional<QString> id = progressSyncUserId();
    // The signal may fire without a change of account; going on would throw away queued jobs and
    // start another refresh.
    if (id == m_userId)
        return;
    m_userId = id;
    // Raising the generation makes a load or removal still waiting on the network drop its result.
    // A drain in progress is not stopped: it goes on with whatever the cleared queue receives
    // next.
    ++m_generation;
    m_refresh.reset();
    m_order.clear();
    m_jobs.clear();
    // The owed set must be read before refresh() starts, since load uses it to keep removed titles
    // out of the merge.
    loadOwed();
    if (m_userId) {
        retryOwed();
        auto pending = refresh();
        Q_UNUSED(pending);
    }
}

void PlaybackProgressSync::reset()
{
    // With no user set, later hook calls are ignored, and the next authChanged for a signed-in
    // user, even the same one, counts as a change and loads everything again.
    m_userId.reset();
    ++m_generation;
    m_refresh.reset();
    m_order.clear();
    m_jobs.clear();
    // The set is cleared without saveOwed, which would otherwise delete this account's saved list.
    m_owed.clear(); // still kept on disk for that account
    if (m_retryTimer)
        m_retryTimer->stop();
    m_retryAttempt = 0;
}

QCoro::Task<> PlaybackProgressSync::refresh()
{
    if (!m_userId)
        co_return;
    const quint64 g = m_generation;
    // m_refresh is set before load is called because a QCoro task runs at once up to its first
    // suspension; load may therefore finish, and clear m_refresh, before the call returns.
    if (!m_refresh) {
        SharedResult<bool> done;
        m_refresh = done;
        auto pending = load(g, done);
        Q_UNUSED(pending);
    }
    if (!m_refresh) // the load finished at once
        co_return;
    // The wait is on a copy, as load clears m_refresh before it resolves the result.
    const SharedResult<bool> shared = *m_refresh;
    co_await shared;
}

QCoro::Task<> PlaybackProgressSync::load(quint64 g, SharedResult<bool> done)
{
    try {
        co_await ContinueWatching::instance().load();
        const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/watch-progress"), {}, false);
        // The answer may arrive after a change of account, and merging it then would put one
        // user's titles into another's session. An answer without an "items" array is passed over.
        if (g == m_generation && answer.isObject() && answer.toObject().value(u"items").isArray()) {
            QList<ContinueEntry> entries;
            for (const QJsonValue &item : answer.toObject().value(u"items").toArray()) {
                auto e = entryFromPool(item);
                // A title whose removal is still owed stays removed here.
                if (e && !m_owed.contains(e->contentId))
                    entries.append(*e);
            }
            if (g == m_generation)
                co_await ContinueWatching::instance().mergeRemote(entries);
        }
    } catch (...) {
        // A failed read leaves the store as it was.
    }
    // After a change of generation m_refresh may already belong to a newer refresh, so only a load
    // of the current generation clears it.
    if (g == m_generation && m_refresh)
        m_refresh.reset();
    // Resolved on failure and on a stale generation too, or callers waiting in refresh() would
    // hang.
    done.resolve(true);
}

std::optional<ContinueEntry> PlaybackProgressSync::entryFromPool(const QJsonValue &item)
{
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject o = item.toObject();
    // The numbers may come as JSON numbers or as text; what decimal() can't read as a whole number
    // counts as missing.
    const auto contentId = decimal(o.value(u"contentId"));
    const auto position = decimal(o.value(u"position"));
    const auto duration = decimal(o.value(u"duration"));
    const QJsonValue at = o.value(u"updatedAt");
    QDateTime updated;
    // A string that fits neither ISO form leaves the date invalid, and the item is then rejected
    // below.
    if (!at.isUndefined() && !at.isNull()) {
        const QString text = jsonTextForm(at);
        updated = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!updated.isValid())
            updated = QDateTime::fromString(text, Qt::ISODate);
    }
    // The position must be at least 15 and below the duration: 14 of 3000 is rejected, 15 of 3000
    // passes, and 3000 of 3000 is rejected.
    if (!contentId || *contentId <= 0 || !position || !duration || *position < 15 || *duration <= *position ||
        !updated.isValid())
        return std::nullopt;
    const QJsonValue payloadValue = o.value(u"payload");
    // A missing or non-object payload is no reason to skip the item; it reads as empty, which
    // gives the title "Continue watching" and no artwork.
    const QJsonObject payload = payloadValue.isObject() ? payloadValue.toObject() : QJsonObject();
    const QJsonValue season = o.value(u"seasonKey");
    ContinueEntry e;
    // A season key with the "local:" prefix rejects the item; one that is not a string merely
    // leaves the key unset.
    if (season.isString()) {
        if (season.toString().startsWith(QLatin1String("local:")))
            return std::nullopt;
        e.seasonKey = season.toString();
    }
    try {
        // The series title wins over the plain title, and the fixed text is used when both are
        // absent.
        e.title = json::optText(payload, u"seriesTitle")
                      .value_or(json::optText(payload, u"title").value_or(QStringLiteral("Continue watching")));
        // Both are checked, so a mistyped title skips the item even when a series title exists.
        json::optText(payload, u"title");
        e.episodeLabel = json::optText(o, u"episodeLabel");
        e.fileKey = json::optText(payload, u"fileKey");
        e.poster = json::optText(payload, u"poster");
        e.backdrop = json::optText(payload, u"backdrop");
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
    e.contentId = *contentId;
    e.position = *position;
    e.duration = *duration;
    e.episodeIndex = decimal(o.value(u"episodeIndex"));
    e.updatedAt = updated.toMSecsSinceEpoch();
    return e;
}

QJsonObject PlaybackProgressSync::poolWrite(const ContinueEntry &entry)
{
    QJsonObject payload;
    payload.insert(QStringLiteral("title"), entry.title);
    payload.insert(QStringLiteral("poster"), orNull(entry.poster));
    payload.insert(QStringLiteral("backdrop"), orNull(entry.backdrop));
    payload.insert(QStringLiteral("fileKey"), orNull(entry.fileKey));
    QJsonObject o;
    // JSON numbers are written as doubles, which hold whole numbers exactly up to 2^53.
    o.insert(QStringLiteral("contentId"), double(entry.contentId));
    o.insert(QStringLiteral("position"), double(entry.position));
    o.insert(QStringLiteral("duration"), double(entry.duration));
    o.insert(QStringLiteral("seasonKey"), orNull(entry.seasonKey));
    o.insert(QStringLiteral("episodeIndex"),
             entry.episodeIndex ? QJsonValue(double(*entry.episodeIndex)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("episodeLabel"), orNull(entry.episodeLabel));
    o.insert(QStringLiteral("payload"), payload);
    return o;
}

void PlaybackProgressSync::report(const ContinueEntry &entry)
{
    if (!m_userId)
        return;
    // Watching the title again supersedes its owed removal.
    if (m_owed.remove(entry.contentId))
        saveOwed();
    enqueue(entry.contentId, Job{false, entry});
}

void PlaybackProgressSync::removeTitle(qint64 contentId)
{
    if (!m_userId)
        return;
    // The removal is recorded and saved before the request is queued, so it is still owed if the
    // request fails or the program ends first.
    m_owed.insert(contentId);
    saveOwed();
    ContinueEntry e;
    e.contentId = contentId;
    enqueue(contentId, Job{true, e});
}

void PlaybackProgressSync::enqueue(qint64 contentId, Job job)
{
    if (!m_userId)
        return;
    // A title already waiting keeps its place and gets the newer job: with 7 and 9 queued, another
    // change of 7 still goes out before 9. A job being sent has left both containers, so a change
    // made meanwhile is appended and sent after it.
    if (!m_jobs.contains(contentId))
        m_order.append(contentId);
    m_jobs.insert(contentId, std::move(job));
    // One drain at a time keeps the requests in order; a running one finds the new entry when it
    // next looks at the queue.
    if (!m_draining) {
        auto pending = drain();
        Q_UNUSED(pending);
    }
}

QCoro::Task<> PlaybackProgressSync::drain()
{
    m_draining = true;
    while (!m_order.isEmpty()) {
        // The id and its job leave together and before the await, since m_order and m_jobs must
        // always hold the same titles.
        const qint64 id = m_order.takeFirst();
        Job job = m_jobs.take(id);
        // AuthService may already have moved to another account while authChanged has not run yet.
        // The job is dropped rather than sent under the wrong user; a dropped removal remains in
        // the saved owed list.
        if (!m_userId || m_userId != progressSyncUserId())
            continue;
        co_await runJob(id, std::move(job));
    }
    m_draining = false;
}

QCoro::Task<> PlaybackProgressSync::runJob(qint64 contentId, Job job)
{
    const quint64 g = m_generation;
    if (!job.remove) {
        try {
            co_await api().postJsonQuiet(QStringLiteral("/api/watch-progress"), poolWrite(job.entry));
        } catch (...) {
            // Not repeated: the next change of the title sends it again.
        }
        co_return;
    }
    bool confirmed = false;
    try {
        co_await api().deleteJson(QStringLiteral("/api/watch-progress/") + QString::number(contentId));
        confirmed = true;
    } catch (const ApiException &e) {
        confirmed = e.status == 404; // nothing left to remove
        if (!confirmed)
            syncLog(QStringLiteral("removal of %1 failed, will retry: %2").arg(contentId).arg(e.toString()));
    } catch (...) {
        syncLog(QStringLiteral("removal of %1 failed, will retry").arg(contentId));
    }
    // m_owed now belongs to another session, so neither the confirmation nor a retry may be
    // applied to it.
    if (g != m_generation)
        co_return;
    if (confirmed) {
        // The entry may be gone already if the title was reported again during the request; then
        // there is nothing to save.
        if (m_owed.remove(contentId))
            saveOwed();
        // The back-off starts over only when no removal is left owed, not after each success.
        if (m_owed.isEmpty())
            m_retryAttempt = 0;
    } else {
        scheduleRetry();
    }
}

void PlaybackProgressSync::scheduleRetry()
{
    if (!m_retryTimer) {
        m_retryTimer = new ClockTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &ClockTimer::timeout, this, &PlaybackProgressSync::retryOwed);
    }
    // Several failures in one pass share the pending timer and raise the attempt count once.
    if (m_retryTimer->isActive())
        return;
    qint64 delay = kFirstRetryMs;
    // The delay doubles per earlier attempt: 5000, 10000, 20000 and so on to 160000 ms; the
    // seventh would be 320000 and is cut to 300000. Stopping at the limit also keeps the product
    // from overflowing as attempts grow.
    for (int i = 0; i < m_retryAttempt && delay < kMaxRetryMs; ++i)
        delay *= 2;
    delay = std::min(delay, kMaxRetryMs);
    ++m_retryAttempt;
    m_retryDueAt = Clock::instance().monotonicMs() + delay;
    m_retryTimer->start(delay);
}

std::optional<qint64> PlaybackProgressSync::retryDueAt() const
{
    if (!m_retryTimer || !m_retryTimer->isActive())
        return std::nullopt;
    return m_retryDueAt;
}

void PlaybackProgressSync::retryOwed()
{
    if (!m_userId)
        return;
    // Works on a sorted copy, because enqueue may start sending at once and m_owed can change
    // during the loop; the sort gives a fixed order.
    QList<qint64> ids(m_owed.cbegin(), m_owed.cend());
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        // A title with a waiting job is left alone, as that job will be sent anyway.
        if (!m_jobs.contains(id)) {
            ContinueEntry e;
            e.contentId = id;
            enqueue(id, Job{true, e});
        }
    }
}

QList<qint64> PlaybackProgressSync::owedRemovals() const
{
    QList<qint64> ids(m_owed.cbegin(), m_owed.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

void PlaybackProgressSync::loadOwed()
{
    // The state is emptied first, so a signed-out user or missing preferences leaves no ids or
    // timer from the previous account.
    m_owed.clear();
    m_retryAttempt = 0;
    if (m_retryTimer)
        m_retryTimer->stop();
    if (!m_userId)
        return;
    const auto prefs = AppStorage::prefs();
    if (!prefs)
        return;
    const QJsonObject all =
        QJsonDocument::fromJson(prefs->string(QString::fromLatin1(kRemovalsKey)).value_or(QString()).toUtf8())
            .object();
    // Absent or unreadable text parses to an empty object, which gives no ids. Entries that are
    // not positive integers are skipped.
    for (const QJsonValue &v : all.value(*m_userId).toArray()) {
        if (const auto id = apiInt(v); id && *id > 0)
            m_owed.insert(*id);
    }
}

void PlaybackProgressSync::saveOwed()
{
    if (!m_userId)
        return;
    auto prefs = AppStorage::prefs();
    if (!prefs)
        return;
    const QString key = QString::fromLatin1(kRemovalsKey);
    // One key holds the lists of all accounts, as in {"u1":[5,9],"u2":[7]}, so the stored object
    // is read again and only this user's part is replaced.
    QJsonObject all = QJsonDocument::fromJson(prefs->string(key).value_or(QString()).toUtf8()).object();
    if (m_owed.isEmpty()) {
        all.remove(*m_userId);
    } else {
        QJsonArray ids;
        for (qint64 id : owedRemovals())
            ids.append(double(id));
        all.insert(*m_userId, ids);
    }
    // The key itself goes once no account has anything owed.
    if (all.isEmpty())
        prefs->remove(key);
    else
        prefs->setValue(key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    if (!prefs->sync())
        syncLog(QStringLiteral("owed removals could not be saved"));
}

} // namespace qv
