/*
 * Keeps the download queue as three lists (pending, active, failed) and writes them out whole
 * after a change, next to a separate keyed store of metadata about downloads. An item enters
 * pending through add(), moves to active with takeFirst() and gets its engine task id from
 * attach(). From there finish() drops it, requeue() or reclaimStranded() puts it back in pending,
 * or markFailed() moves it to failed, where retry() can fetch it. Methods that start a change call
 * load() first; the const lookups don't, so they see only what is already in memory. Items are
 * handed out as copies, so editing one changes nothing in the queue.
 */
#include "download_queue.h"

#include "app_storage.h"
#include "clock.h"
#include "download_store_file.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>

namespace qv {

namespace {

// Returns the pointer by reference, so that instance() can fill it and resetForTest() can clear
// the same one.
DownloadQueue *&queueSlot()
{
    static DownloadQueue *queue = nullptr;
    return queue;
}

// A missing key or a value of another type gives nullopt instead of 0. Numbers pass through a
// double, so integers are exact only up to 2^53.
std::optional<qint64> queueOptNumber(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional<qint64>(qint64(v.toDouble())) : std::nullopt;
}

std::optional<QString> queueOptString(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Copies the text to "<key>.unreadable", replacing an earlier copy there. The original key is left
// for the caller to deal with.
void keepUnreadableAside(Prefs &prefs, const QString &key, const QString &text)
{
    prefs.setValue(key + QStringLiteral(".unreadable"), text);
    prefs.sync();
    log(u"download", QStringLiteral("stored %1 unreadable; kept aside").arg(key));
}

} // namespace

// Unset optionals, a false series and zero attempts are left out; fromJson() reads a missing key
// back as that same default.
QJsonObject QueuedDownload::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("ch"), double(channelId)},
                  {QStringLiteral("msg"), double(messageId)},
                  {QStringLiteral("name"), fileName},
                  {QStringLiteral("t"), double(createdAt)}};
    if (bytes)
        o.insert(QStringLiteral("bytes"), double(*bytes));
    if (contentId)
        o.insert(QStringLiteral("cid"), double(*contentId));
    if (poster)
        o.insert(QStringLiteral("poster"), *poster);
    if (title)
        o.insert(QStringLiteral("title"), *title);
    if (series)
        o.insert(QStringLiteral("series"), true);
    if (taskId)
        o.insert(QStringLiteral("task"), *taskId);
    if (attempts > 0)
        o.insert(QStringLiteral("tries"), attempts);
    if (notBefore)
        o.insert(QStringLiteral("nb"), double(*notBefore));
    if (target)
        o.insert(QStringLiteral("target"), *target);
    return o;
}

// The five fields that toJson() writes unconditionally are required with their types, and without
// one of them the item is rejected. A non-object becomes an empty object and fails the same check.
std::optional<QueuedDownload> QueuedDownload::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    if (!o.value(u"id").isString() || !o.value(u"ch").isDouble() || !o.value(u"msg").isDouble()
        || !o.value(u"name").isString() || !o.value(u"t").isDouble())
        return std::nullopt;
    QueuedDownload q;
    q.id = o.value(u"id").toString();
    q.channelId = qint64(o.value(u"ch").toDouble());
    q.messageId = qint64(o.value(u"msg").toDouble());
    q.fileName = o.value(u"name").toString();
    q.createdAt = qint64(o.value(u"t").toDouble());
    q.bytes = queueOptNumber(o, u"bytes");
    q.contentId = queueOptNumber(o, u"cid");
    q.poster = queueOptString(o, u"poster");
    q.title = queueOptString(o, u"title");
    q.series = o.value(u"series").toBool(false);
    q.taskId = queueOptString(o, u"task");
    // A missing count reads as 0 and a negative one is raised to 0, so -3 becomes 0.
    q.attempts = int(std::max<qint64>(0, queueOptNumber(o, u"tries").value_or(0)));
    q.notBefore = queueOptNumber(o, u"nb");
    q.target = queueOptString(o, u"target");
    return q;
}

DownloadQueue &DownloadQueue::instance()
{
    if (!queueSlot())
        queueSlot() = new DownloadQueue;
    return *queueSlot();
}

// References obtained from instance() dangle after this. The next instance() builds a new queue,
// which reads its lists from storage again.
void DownloadQueue::resetForTest()
{
    delete queueSlot();
    queueSlot() = nullptr;
}

QList<QueuedDownload> DownloadQueue::listFrom(const QJsonArray &array)
{
    QList<QueuedDownload> out;
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            continue;
        // One bad element costs only itself.
        if (std::optional<QueuedDownload> item = QueuedDownload::fromJson(v))
            out.append(*item);
    }
    return out;
}

// A list as earlier versions kept it, under its own preference key.
std::optional<QList<QueuedDownload>> DownloadQueue::readPrefsList(const char *key)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return std::nullopt;
    const QString name = QString::fromLatin1(key);
    const std::optional<QString> text = prefs->string(name);
    if (!text)
        return std::nullopt;
    if (text->isEmpty())
        return QList<QueuedDownload>();
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray()) {
        keepUnreadableAside(*prefs, name, *text);
        return QList<QueuedDownload>();
    }
    return listFrom(doc.array());
}

std::optional<QString> DownloadQueue::storePath()
{
    return DownloadStoreFile::path(QString::fromLatin1(kFileName));
}

// The three lists, written whole on the disk worker.
void DownloadQueue::store()
{
    // Without a path the change stays in memory only.
    const std::optional<QString> path = storePath();
    if (!path)
        return;
    const auto arrayOf = [](const QList<QueuedDownload> &list) {
        QJsonArray array;
        for (const QueuedDownload &item : list)
            array.append(item.toJson());
        return array;
    };
    const QJsonObject all{{QString::fromLatin1(kPendingKey), arrayOf(m_pending)},
                          {QString::fromLatin1(kActiveKey), arrayOf(m_active)},
                          {QString::fromLatin1(kFailedKey), arrayOf(m_failed)}};
    DownloadStoreFile::write(*path, QJsonDocument(all).toJson(QJsonDocument::Compact));
}

void DownloadQueue::load()
{
    if (m_loaded)
        return;
    // Set before reading, because the store() below must not find the queue unloaded and because
    // storage is read once per queue object, whatever that read yields.
    m_loaded = true;
    // Kept in the preferences by an earlier version (also one run after this
    // one, so they are the newer lists): moved over once read.
    const std::optional<QList<QueuedDownload>> pending = readPrefsList(kPendingKey);
    const std::optional<QList<QueuedDownload>> active = readPrefsList(kActiveKey);
    const std::optional<QList<QueuedDownload>> failed = readPrefsList(kFailedKey);
    // One key present is enough to make the preferences the source for all three lists: with only
    // the active key stored, pending and failed start empty and the file is not consulted.
    if (pending || active || failed) {
        m_pending = pending.value_or(QList<QueuedDownload>());
        m_active = active.value_or(QList<QueuedDownload>());
        m_failed = failed.value_or(QList<QueuedDownload>());
        // The file write is requested before the keys are removed. Once they are gone, the next
        // start takes the file branch below.
        store();
        if (std::optional<Prefs> prefs = AppStorage::prefs()) {
            for (const char *key : {kPendingKey, kActiveKey, kFailedKey})
                prefs->remove(QString::fromLatin1(key));
            prefs->sync();
        }
    } else if (const std::optional<QString> path = storePath()) {
        if (const std::optional<QByteArray> text = DownloadStoreFile::read(*path)) {
            const QJsonDocument doc = QJsonDocument::fromJson(*text);
            if (doc.isObject()) {
                const QJsonObject o = doc.object();
                m_pending = listFrom(o.value(QLatin1String(kPendingKey)).toArray());
                m_active = listFrom(o.value(QLatin1String(kActiveKey)).toArray());
                m_failed = listFrom(o.value(QLatin1String(kFailedKey)).toArray());
            } else {
                // The lists stay empty here, and the next store() writes to this same path, so the
                // unreadable content has to be moved out of the way first.
                DownloadStoreFile::keepAside(*path);
            }
        }
    }
    Q_EMIT changed();
}

QString DownloadQueue::newId()
{
    // Milliseconds times 1000 plus a random 0 to 999: at 5000 ms the first part lies between
    // 5000000 and 5000999. The second random number separates ids made within the same
    // millisecond.
    const qint64 micros = Clock::instance().nowMs() * 1000 + qint64(m_random.bounded(1000));
    return QStringLiteral("q_%1_%2").arg(micros).arg(m_random.generate());
}

// Failed items are not searched, so a file that failed earlier can be added again as a new item.
std::optional<QueuedDownload> DownloadQueue::existingFor(qint64 channelId, qint64 messageId) const
{
    for (const QList<QueuedDownload> *list : {&m_pending, &m_active}) {
        for (const QueuedDownload &item : *list) {
            if (item.channelId == channelId && item.messageId == messageId)
                return item;
        }
    }
    return std::nullopt;
}

QueuedDownload DownloadQueue::add(qint64 channelId, qint64 messageId, const QString &fileName,
                                  std::optional<qint64> bytes, std::optional<qint64> contentId,
                                  std::optional<QString> poster, std::optional<QString> title, bool series)
{
    load();
    // A second request for the same message gets the item already queued, and its new name, size
    // or title is ignored. The caller can't tell this from a fresh item.
    if (std::optional<QueuedDownload> existing = existingFor(channelId, messageId))
        return *existing;
    QueuedDownload item;
    item.id = newId();
    item.channelId = channelId;
    item.messageId = messageId;
    item.fileName = fileName;
    item.bytes = bytes;
    item.contentId = contentId;
    item.poster = poster;
    item.title = title;
    item.series = series;
    item.createdAt = Clock::instance().nowMs();
    m_pending.append(item);
    store();
    Q_EMIT changed();
    return item;
}

// Takes the first item that is due, which need not be the head of the list. With now at 1000 and
// notBefore values of 1500, 1000 and none, the second is taken, since a time equal to now counts
// as due.
std::optional<QueuedDownload> DownloadQueue::takeFirst()
{
    load();
    const qint64 now = Clock::instance().nowMs();
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        // A copy, not a reference: removeAt() below would invalidate a reference into the list.
        const QueuedDownload item = m_pending[i];
        if (item.notBefore && *item.notBefore > now)
            continue;
        m_pending.removeAt(i);
        m_active.removeIf([&](const QueuedDownload &a) { return a.id == item.id; });
        m_active.append(item);
    store();
        Q_EMIT changed();
        return item;
    }
    return std::nullopt;
}

// Finds the item by queue id and does nothing if it is no longer active. changed() is not emitted.
// Copies taken before this call lack the new task id and target.
void DownloadQueue::attach(const QueuedDownload &item, const QString &taskId, const std::optional<QString> &target)
{
    load();
    for (QueuedDownload &a : m_active) {
        if (a.id != item.id)
            continue;
        a.taskId = taskId;
        // Without a new target, the one from an earlier attempt stays.
        if (target)
            a.target = target;
        store();
        return;
    }
}

// Puts the item before the first one created later, so equal times keep their arrival order: 20
// into 10, 20, 30 lands just before 30. The search is linear because retry() prepends and can
// leave the list unsorted.
void DownloadQueue::insertInOrder(const QueuedDownload &item)
{
    const auto later = std::find_if(m_pending.begin(), m_pending.end(),
                                    [&](const QueuedDownload &p) { return p.createdAt > item.createdAt; });
    m_pending.insert(later, item);
}

// The queued entry is built from the caller's copy, not from the active one. A copy older than
// attach() would therefore lose the task id and target; activeFor() returns the current state.
void DownloadQueue::requeue(const QueuedDownload &item, qint64 delayMs, bool keepTask)
{
    load();
    m_active.removeIf([&](const QueuedDownload &a) { return a.id == item.id; });
    QueuedDownload copy = item;
    if (!keepTask)
        copy.taskId.reset();
    // With attempts 2, now 100000 and a delay of 30000, the item returns with attempts 3 and
    // notBefore 130000, and takeFirst() skips it until then.
    copy.attempts = item.attempts + 1;
    copy.notBefore = Clock::instance().nowMs() + delayMs;
    m_pending.removeIf([&](const QueuedDownload &p) { return p.id == item.id; });
    insertInOrder(copy);
    store();
    Q_EMIT changed();
}

// The newest failure comes first. The item keeps its task id, so holding() can still find it by
// that task.
void DownloadQueue::markFailed(const QueuedDownload &item)
{
    load();
    m_active.removeIf([&](const QueuedDownload &a) { return a.id == item.id; });
    m_failed.removeIf([&](const QueuedDownload &f) { return f.id == item.id; });
    m_failed.prepend(item);
    store();
    Q_EMIT changed();
}

void DownloadQueue::finish(const QString &taskId)
{
    load();
    // An unset task id never equals a string, so active items still waiting for attach() are
    // untouched. The file is written only if something was removed, and changed() is not emitted.
    if (m_active.removeIf([&](const QueuedDownload &a) { return a.taskId == taskId; }) > 0)
        store();
}

std::optional<QueuedDownload> DownloadQueue::activeFor(const QString &taskId) const
{
    for (const QueuedDownload &a : m_active) {
        if (a.taskId == taskId)
            return a;
    }
    return std::nullopt;
}

// Follows a task whose id changed, for active items only; pending and failed items that hold the
// old id keep it.
void DownloadQueue::rekeyActive(const QString &oldTaskId, const QString &newTaskId)
{
    load();
    if (oldTaskId == newTaskId)
        return;
    for (QueuedDownload &a : m_active) {
        if (a.taskId == oldTaskId) {
            a.taskId = newTaskId;
            store();
            return;
        }
    }
}

// The counterpart of activeFor(): finds the waiting or failed item that still refers to an engine
// task.
std::optional<QueuedDownload> DownloadQueue::holding(const QString &taskId) const
{
    for (const QList<QueuedDownload> *list : {&m_pending, &m_failed}) {
        for (const QueuedDownload &item : *list) {
            if (item.taskId == taskId)
                return item;
        }
    }
    return std::nullopt;
}

void DownloadQueue::dropHolding(const QStringList &taskIds)
{
    load();
    const QSet<QString> ids(taskIds.begin(), taskIds.end());
    const auto held = [&](const QueuedDownload &q) { return q.taskId && ids.contains(*q.taskId); };
    // Two separate statements, because joining the calls with || would skip the failed list as
    // soon as a pending item matched.
    const bool pending = m_pending.removeIf(held) > 0;
    const bool failed = m_failed.removeIf(held) > 0;
    if (pending || failed) {
        store();
        Q_EMIT changed();
    }
}

// Expects the full set of engine tasks, since an active item whose task is missing from it is
// queued again. With active items A (task t1) and B (no task) and the set {t1}, only B goes back.
// The returned items still carry their old task ids; the queued copies don't.
QList<QueuedDownload> DownloadQueue::reclaimStranded(const QSet<QString> &engineTaskIds)
{
    load();
    // Collected first, because removing from m_active while looping over it would invalidate the
    // iteration.
    QList<QueuedDownload> stranded;
    for (const QueuedDownload &a : std::as_const(m_active)) {
        if (!a.taskId || !engineTaskIds.contains(*a.taskId))
            stranded.append(a);
    }
    if (stranded.isEmpty())
        return {};
    for (const QueuedDownload &s : std::as_const(stranded)) {
        m_active.removeIf([&](const QueuedDownload &a) { return a.id == s.id; });
        m_pending.removeIf([&](const QueuedDownload &p) { return p.id == s.id; });
    }
    for (const QueuedDownload &s : std::as_const(stranded)) {
        QueuedDownload copy = s;
        copy.taskId.reset();
        // Due at once, and unlike in requeue() the attempt count is not raised.
        copy.notBefore.reset();
        insertInOrder(copy);
    }
    store();
    Q_EMIT changed();
    return stranded;
}

// Items without a notBefore are left out, so nullopt can also mean that everything pending is due
// now. The result may lie in the past. For 500, none and 300 it is 300.
std::optional<qint64> DownloadQueue::earliestDue() const
{
    std::optional<qint64> best;
    for (const QueuedDownload &p : m_pending) {
        if (p.notBefore && (!best || *p.notBefore < *best))
            best = p.notBefore;
    }
    return best;
}

// The rows carry queue ids, not engine task ids. Active items get no row here.
QList<DownloadRecord> DownloadQueue::asTasks() const
{
    QList<DownloadRecord> out;
    const auto add = [&](const QueuedDownload &item, DownloadStatus status) {
        DownloadRecord r;
        r.id = item.id;
        r.status = status;
        r.fileName = item.fileName;
        r.createdAt = item.createdAt;
        out.append(r);
    };
    // An item that holds an engine task is shown by that task's row.
    for (const QueuedDownload &p : m_pending) {
        if (!p.taskId)
            add(p, DownloadStatus::enqueued);
    }
    for (const QueuedDownload &f : m_failed) {
        if (!f.taskId)
            add(f, DownloadStatus::failed);
    }
    return out;
}

void DownloadQueue::removeAll(const QStringList &queueIds)
{
    load();
    const QSet<QString> ids(queueIds.begin(), queueIds.end());
    const auto drop = [&](QList<QueuedDownload> &list) {
        return list.removeIf([&](const QueuedDownload &q) { return ids.contains(q.id); }) > 0;
    };
    bool any = drop(m_pending);
    // drop() stands first so that it runs even when any is already true.
    any = drop(m_failed) || any;
    any = drop(m_active) || any;
    if (any) {
        store();
        Q_EMIT changed();
    }
}

// An item is looked for in failed, then in pending; the id of an active one does nothing.
void DownloadQueue::retry(const QString &queueId)
{
    load();
    std::optional<QueuedDownload> item;
    bool fromFailed = false;
    // The !item condition ends the loop right after takeAt(), before the shifted indexes could
    // matter.
    for (qsizetype i = 0; i < m_failed.size() && !item; ++i) {
        if (m_failed[i].id == queueId) {
            item = m_failed.takeAt(i);
            fromFailed = true;
        }
    }
    for (qsizetype i = 0; i < m_pending.size() && !item; ++i) {
        if (m_pending[i].id == queueId)
            item = m_pending.takeAt(i);
    }
    if (!item)
        return;
    // A held engine task stays: the next claim continues its partial file.
    item->attempts = 0;
    item->notBefore.reset();
    // Goes to the front, ahead of older items, and with notBefore cleared it is the next one
    // takeFirst() returns.
    m_pending.prepend(*item);
    store();
    Q_EMIT changed();
}

// ---- metadata ----

QJsonObject DownloadMeta::toJson() const
{
    QJsonObject o;
    if (contentId)
        o.insert(QStringLiteral("c"), double(*contentId));
    if (title)
        o.insert(QStringLiteral("t"), *title);
    if (series)
        o.insert(QStringLiteral("s"), true);
    if (seasonLabel)
        o.insert(QStringLiteral("se"), *seasonLabel);
    if (episodeLabel)
        o.insert(QStringLiteral("ep"), *episodeLabel);
    if (poster)
        o.insert(QStringLiteral("a"), *poster);
    if (bytes)
        o.insert(QStringLiteral("b"), double(*bytes));
    return o;
}

// No field is required, unlike in a queue item: a missing or mistyped value just stays unset.
DownloadMeta DownloadMeta::fromJson(const QJsonObject &o)
{
    DownloadMeta m;
    m.contentId = queueOptNumber(o, u"c");
    m.title = queueOptString(o, u"t");
    m.series = o.value(u"s").toBool(false);
    m.seasonLabel = queueOptString(o, u"se");
    m.episodeLabel = queueOptString(o, u"ep");
    m.poster = queueOptString(o, u"a");
    m.bytes = queueOptNumber(o, u"b");
    return m;
}

std::optional<QJsonObject> readStoredObject(const QString &key)
{
    return DownloadSideStore::read(key);
}

void writeStoredObject(const QString &key, const QJsonObject &object)
{
    DownloadSideStore::write(key, object);
}

namespace {

// The metadata object to change; unreadable text is kept aside first.
QJsonObject metaObjectForWrite()
{
    const QString key = QString::fromLatin1(DownloadMetaStore::kKey);
    if (std::optional<QJsonObject> o = readStoredObject(key))
        return *o;
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        if (std::optional<QString> text = prefs->string(key))
            keepUnreadableAside(*prefs, key, *text);
    }
    return {};
}

} // namespace

QHash<QString, DownloadMeta> DownloadMetaStore::all()
{
    QHash<QString, DownloadMeta> out;
    const std::optional<QJsonObject> o = readStoredObject(QString::fromLatin1(kKey));
    if (!o)
        return out;
    for (auto it = o->begin(); it != o->end(); ++it) {
        // An entry that isn't an object is skipped without affecting the others.
        if (it.value().isObject())
            out.insert(it.key(), DownloadMeta::fromJson(it.value().toObject()));
    }
    return out;
}

// Tells a failed read from an empty store, which both look like an empty hash in all().
bool DownloadMetaStore::readable()
{
    return readStoredObject(QString::fromLatin1(kKey)).has_value();
}

// Replaces the whole record under the key; fields missing from meta are not carried over from the
// old one.
void DownloadMetaStore::remember(const QString &key, const DownloadMeta &meta)
{
    QJsonObject o = metaObjectForWrite();
    o.insert(key, meta.toJson());
    writeStoredObject(QString::fromLatin1(kKey), o);
}

// A given record wins over the stored one and is written even if oldKey was absent. Otherwise the
// stored object moves unchanged. An entry already under newKey is overwritten.
void DownloadMetaStore::rekey(const QString &oldKey, const QString &newKey, const std::optional<DownloadMeta> &record)
{
    if (oldKey == newKey)
        return;
    QJsonObject o = metaObjectForWrite();
    const QJsonValue removed = o.take(oldKey);
    if (record)
        o.insert(newKey, record->toJson());
    else if (removed.isObject())
        o.insert(newKey, removed);
    else if (removed.isUndefined())
        return;
    writeStoredObject(QString::fromLatin1(kKey), o);
}

void DownloadMetaStore::forget(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    // Read and written once for the whole batch; keys that aren't stored are ignored.
    QJsonObject o = metaObjectForWrite();
    for (const QString &k : keys)
        o.remove(k);
    writeStoredObject(QString::fromLatin1(kKey), o);
}

} // namespace qv
