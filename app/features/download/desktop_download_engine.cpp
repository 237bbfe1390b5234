/*
 * Runs the desktop download list: it keeps the tasks in memory, saves them as JSON and gives an
 * active task one DownloadTransfer. Operations that change tasks load the list first, and a
 * process that is refused the lock file neither reads nor writes it. A status change goes into the
 * task, then through persist() and then out through emitTask(). Transfers report back through the
 * transfer methods, which look the task up by id and leave the list alone when it is gone.
 * Resuming, retrying or relinking replaces the task with a copy under a new id.
 */
#include "desktop_download_engine.h"

#include "app_storage.h"
#include "clock.h"
#include "disk_worker.h"
#include "download_files.h"
#include "download_store_file.h"
#include "download_transfer.h"
#include "log.h"
#include "scrub.h"

#include <algorithm>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLockFile>

#include <chrono>

namespace qv {

namespace {

DesktopDownloadEngine *&engineSlot()
{
    static DesktopDownloadEngine *engine = nullptr;
    return engine;
}

// Milliseconds come from Clock and the last three digits from the steady clock: 5000 ms with a
// steady remainder of 123 gives 5000123. Within one millisecond the value may go down as well as
// up, so newId() still has to check for duplicates.
qint64 engineMicrosNow()
{
    return Clock::instance().now().toMSecsSinceEpoch() * 1000
         + std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
                   .count()
               % 1000;
}

} // namespace

DesktopDownloadEngine::DesktopDownloadEngine()
{
    qRegisterMetaType<qv::DesktopDownloadEvent>();
}

DesktopDownloadEngine::~DesktopDownloadEngine() = default;

bool DesktopDownloadEngine::takeLock()
{
    const std::optional<QString> support = AppStorage::support();
    if (!support)
        return true; // no folder to share either: the preferences decide alone
    m_lock = std::make_unique<QLockFile>(DownloadFiles::join(*support, QStringLiteral("downloads.lock")));
    // The lock is held as long as the engine lives, so its age must not make it count as stale; 0
    // turns that age limit off.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    log(u"download", QStringLiteral("another client holds the download list; downloads are off in this one"));
    m_lock.reset();
    return false;
}

DesktopDownloadEngine &DesktopDownloadEngine::instance()
{
    if (!engineSlot())
        engineSlot() = new DesktopDownloadEngine;
    return *engineSlot();
}

void DesktopDownloadEngine::resetForTest()
{
    if (DesktopDownloadEngine *engine = engineSlot()) {
        for (const auto &transfer : std::as_const(engine->m_transfers)) {
            if (transfer)
                transfer->stop();
        }
        // The slot is emptied and the lock released at once, because deleteLater() destroys the
        // old engine only when the event loop runs; the next instance() can then take the lock.
        // With m_locked false the old engine's persist() writes nothing.
        engineSlot() = nullptr;
        engine->m_lock.reset();
        engine->m_locked = false;
        engine->deleteLater();
    }
}

QString DesktopDownloadEngine::partFile(const QString &folder, const QString &name)
{
    return targetFile(folder, name) + QStringLiteral(".part");
}

QString DesktopDownloadEngine::targetFile(const QString &folder, const QString &name)
{
    return DownloadFiles::join(folder, name);
}

// Accepts only the plain seconds form: "120" gives 120000 ms. Signs, dates and other text fail the
// digit check, and a number too big for qint64 fails the conversion; these give no value.
std::optional<qint64> DesktopDownloadEngine::parseRetryAfter(const QByteArray &header)
{
    const QByteArray text = header.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return seconds * 1000;
}

QCoro::Task<> DesktopDownloadEngine::load()
{
    loadNow();
    co_return;
}

void DesktopDownloadEngine::loadNow()
{
    if (m_loaded)
        return;
    // Set before the lock is tried, so the work runs once per engine even when the lock is
    // refused. In that case the list starts empty and persist() stays off.
    m_loaded = true;
    m_locked = takeLock();
    if (!m_locked)
        return;
    const std::optional<QString> path = storePath();
    std::optional<QByteArray> text = path ? DownloadStoreFile::read(*path) : std::nullopt;
    // Kept in the preferences by an earlier version (also one run after this
    // one, so it is the newer list): moved over once read.
    std::optional<Prefs> prefs = AppStorage::prefs();
    const QString key = QString::fromLatin1(kKey);
    bool migrated = false;
    if (prefs) {
        if (const std::optional<QString> stored = prefs->string(key)) {
            text = stored->toUtf8();
            migrated = true;
        }
    }
    // An empty preference still overrides the file: it stands for a newer list without tasks,
    // which is saved in the file's place.
    if (migrated && text->isEmpty()) {
        m_tasks.clear();
        persist();
        prefs->remove(key);
        prefs->sync();
        return;
    }
    if (!text || text->isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*text);
    if (!doc.isArray()) {
        // Kept aside so that the next write does not destroy it unseen.
        if (migrated) {
            prefs->setValue(key + QStringLiteral(".unreadable"), QString::fromUtf8(*text));
            prefs->remove(key);
            prefs->sync();
            log(u"download", QStringLiteral("stored transfer list unreadable; kept aside"));
        } else if (path) {
            DownloadStoreFile::keepAside(*path);
        }
        return;
    }
    const QJsonArray array = doc.array();
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            continue;
        const QJsonObject o = value.toObject();
        const QJsonValue id = o.value(u"id"), url = o.value(u"url"), dir = o.value(u"dir"), name = o.value(u"name"),
                         status = o.value(u"status");
        if (!id.isString() || !url.isString() || !dir.isString() || !name.isString() || !status.isDouble())
            continue; // one bad element costs only itself
        const std::optional<DownloadStatus> st = downloadStatusFromNumber(qint64(status.toDouble()));
        if (!st)
            continue;
        Task task;
        task.id = id.toString();
        task.url = url.toString();
        task.dir = dir.toString();
        task.name = name.toString();
        task.status = *st;
        task.progress = int(std::clamp<qint64>(qint64(o.value(u"progress").toDouble(0)), 0, 100));
        task.createdAt = qint64(o.value(u"t").toDouble(0));
        if (o.value(u"refused").isDouble())
            task.refused = int(o.value(u"refused").toDouble());
        if (o.value(u"total").isDouble() && o.value(u"total").toDouble() > 0)
            task.total = qint64(o.value(u"total").toDouble());
        task.etag = o.value(u"etag").toString().toLatin1();
        task.lastModified = o.value(u"lm").toString().toLatin1();
        if (o.value(u"listed").isDouble() && o.value(u"listed").toDouble() > 0)
            task.listed = qint64(o.value(u"listed").toDouble());
        // The number is limited to 0 up to TransferFailure::size before the cast, so a damaged
        // entry cannot yield a value outside that range.
        task.failure = TransferFailure(std::clamp<int>(o.value(u"failure").toInt(0), 0, int(TransferFailure::size)));
        m_tasks.append(task);
    }

    // Transfers cut short by the end of the previous process: none restarts.
    bool changed = false;
    // Decides by the files on disk what became of an entry still marked running or enqueued: a
    // partial file means paused, a final file of the known total means complete, and neither means
    // failed.
    for (Task &task : m_tasks) {
        if (task.status != DownloadStatus::running && task.status != DownloadStatus::enqueued)
            continue;
        changed = true;
        const qint64 partSize = DownloadFiles::sizeOf(partFile(task.dir, task.name));
        if (partSize >= 0) {
            task.status = DownloadStatus::paused;
            // Progress is not saved at each step, so it is worked out again from the bytes: 250 of
            // 1000 gives 25. Without a known total the saved figure stays.
            if (task.total && *task.total > 0)
                task.progress = int(std::clamp<qint64>(partSize * 100 / *task.total, 0, 100));
            continue;
        }
        // Ended between the rename and the save: the final file is whole.
        if (task.total && DownloadFiles::sizeOf(targetFile(task.dir, task.name)) == *task.total) {
            task.status = DownloadStatus::complete;
            task.progress = 100;
            continue;
        }
        task.status = DownloadStatus::failed;
    }
    if (changed || migrated)
        persist();
    if (migrated) {
        prefs->remove(key);
        prefs->sync();
    }
}

QCoro::Task<QList<DownloadRecord>> DesktopDownloadEngine::loadTasks()
{
    loadNow();
    QList<DownloadRecord> out = records();
    co_return out;
}

QList<DownloadRecord> DesktopDownloadEngine::records() const
{
    QList<DownloadRecord> out;
    out.reserve(m_tasks.size());
    for (const Task &task : m_tasks)
        out.append(toRecord(task));
    return out;
}

std::optional<DownloadRecord> DesktopDownloadEngine::record(const QString &taskId) const
{
    if (const Task *task = find(taskId))
        return toRecord(*task);
    return std::nullopt;
}

DownloadRecord DesktopDownloadEngine::toRecord(const Task &task)
{
    DownloadRecord r;
    r.id = task.id;
    r.status = task.status;
    r.progress = task.progress;
    r.url = task.url;
    r.fileName = task.name;
    r.folder = task.dir;
    r.createdAt = task.createdAt;
    r.cellularAllowed = true;
    return r;
}

// The pointer goes straight into m_tasks, so it must not be used after an append or a removal
// there.
DesktopDownloadEngine::Task *DesktopDownloadEngine::find(const QString &id)
{
    for (Task &task : m_tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

const DesktopDownloadEngine::Task *DesktopDownloadEngine::find(const QString &id) const
{
    for (const Task &task : m_tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

// Joins the time and the list size, such as dt_5000123_2, and raises the time by one until no task
// in the list has that id.
QString DesktopDownloadEngine::newId() const
{
    QString id;
    qint64 micros = engineMicrosNow();
    do {
        id = QStringLiteral("dt_%1_%2").arg(micros).arg(m_tasks.size());
        ++micros;
    } while (find(id));
    return id;
}

// Without the lock nothing is written, since the stored list belongs to the process that holds it.
void DesktopDownloadEngine::persist()
{
    if (!m_locked)
        return;
    const std::optional<QString> path = storePath();
    if (!path)
        return;
    // Turned into JSON and written on the disk worker, ahead of any byte a
    // transfer queues after it. The worker gets a list of its own (the
    // tasks here are changed through pointers into this one).
    QList<Task> tasks(m_tasks.cbegin(), m_tasks.cend());
    // The closure owns the copied tasks and calls a static function, so the worker touches no
    // engine state.
    DownloadStoreFile::writeMade(*path, [tasks = std::move(tasks)] { return storeText(tasks); });
}

// Optional fields are written only when set, and loadNow() leaves a field unset when its key is
// absent. 64-bit numbers go through double, which is exact up to 2^53.
QByteArray DesktopDownloadEngine::storeText(const QList<Task> &tasks)
{
    QJsonArray array;
    for (const Task &task : tasks) {
        QJsonObject o{{QStringLiteral("id"), task.id},
                      {QStringLiteral("url"), task.url},
                      {QStringLiteral("dir"), task.dir},
                      {QStringLiteral("name"), task.name},
                      {QStringLiteral("status"), int(task.status)},
                      {QStringLiteral("progress"), task.progress},
                      {QStringLiteral("t"), double(task.createdAt)}};
        if (task.refused)
            o.insert(QStringLiteral("refused"), *task.refused);
        if (task.total)
            o.insert(QStringLiteral("total"), double(*task.total));
        if (!task.etag.isEmpty())
            o.insert(QStringLiteral("etag"), QString::fromLatin1(task.etag));
        if (!task.lastModified.isEmpty())
            o.insert(QStringLiteral("lm"), QString::fromLatin1(task.lastModified));
        if (task.listed)
            o.insert(QStringLiteral("listed"), double(*task.listed));
        if (task.failure != TransferFailure::none)
            o.insert(QStringLiteral("failure"), int(task.failure));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QString> DesktopDownloadEngine::storePath()
{
    return DownloadStoreFile::path(QString::fromLatin1(kFileName));
}

void DesktopDownloadEngine::emitTask(const Task &task, std::optional<qint64> retryAfterMs)
{
    DesktopDownloadEvent event;
    event.taskId = task.id;
    event.status = task.status;
    event.progress = task.progress;
    event.refused = task.refused;
    event.retryAfterMs = retryAfterMs;
    // A failure reason can stay in a task that is no longer failed, for example after hold(), so
    // it is passed on only with the failed status.
    event.failure = task.status == DownloadStatus::failed ? task.failure : TransferFailure::none;
    Q_EMIT taskEvent(event);
}

// What was known about the file on the server; its partial bytes go too.
void DesktopDownloadEngine::forgetFile(Task &task)
{
    // The path is taken from the task as it is now, so folder and name must still be the old ones.
    // The listed size stays, since it came from the caller of enqueue() and not from the server.
    removeOnWorker({partFile(task.dir, task.name)});
    task.progress = 0;
    task.total.reset();
    task.etag.clear();
    task.lastModified.clear();
}

std::optional<qint64> DesktopDownloadEngine::verifiedTotal(const QString &taskId) const
{
    const Task *task = find(taskId);
    if (!task || task->status != DownloadStatus::complete)
        return std::nullopt;
    return task->total;
}

QCoro::Task<QString> DesktopDownloadEngine::enqueue(QString fileName, QString folder, QString url,
                                                   std::optional<qint64> listedBytes)
{
    loadNow();
    Task task;
    task.id = newId();
    task.url = url;
    task.dir = folder;
    task.name = fileName;
    task.status = DownloadStatus::enqueued;
    task.createdAt = Clock::instance().nowMs();
    if (listedBytes && *listedBytes > 0)
        task.listed = listedBytes;
    m_tasks.append(task);
    persist();
    emitTask(task);
    start(task.id, false);
    QString id = task.id;
    co_return id;
}

void DesktopDownloadEngine::start(const QString &taskId, bool resume)
{
    const Task *task = find(taskId);
    if (!task)
        return;
    // Ends a transfer the task may still have, so that m_transfers holds at most one per task.
    abort(taskId);
    auto *transfer = new DownloadTransfer(this, task->id, task->url, task->dir, task->name, resume);
    m_transfers.insert(taskId, transfer);
    const bool locked = m_locked;
    // Started from the event loop, so that callers see the enqueued state first.
    QMetaObject::invokeMethod(
        transfer,
        [transfer, locked] {
            // A cancel or a removal can stop the transfer while this call waits in the queue; it
            // must not begin then.
            if (transfer->stopped())
                return;
            if (locked)
                transfer->begin();
            else
                transfer->refuse(QStringLiteral("another client holds the download list"));
        },
        Qt::QueuedConnection);
}

// Returns what stop() reports: a final file name when the transfer had already finished its file,
// which pause(), cancel() and remove() must treat as completed. No value means there was no
// transfer or no finished file.
std::optional<QString> DesktopDownloadEngine::abort(const QString &taskId)
{
    const QPointer<DownloadTransfer> transfer = m_transfers.take(taskId);
    if (!transfer)
        return std::nullopt;
    std::optional<QString> landed = transfer->stop();
    transfer->deleteLater();
    return landed;
}

// Runs off the calling thread, behind the work already queued there, so a partial file is removed
// after the writes queued before it.
void DesktopDownloadEngine::removeOnWorker(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    DiskWorker::instance().post([paths] {
        for (const QString &path : paths)
            DownloadFiles::removeQuietly(path);
    });
}

void DesktopDownloadEngine::transferAccepted(const QString &taskId, std::optional<qint64> total, bool fresh,
                                             const QByteArray &etag, const QByteArray &lastModified)
{
    Task *task = find(taskId);
    if (!task)
        return;
    task->status = DownloadStatus::running;
    task->failure = TransferFailure::none;
    // A continued answer keeps the known total, etag and date, since those describe the whole file
    // whose first bytes are already on disk.
    if (fresh) {
        // A whole answer from zero: this is the file the bytes belong to.
        task->total = total;
        task->etag = etag;
        task->lastModified = lastModified;
    }
    persist();
    emitTask(*task);
}

// Goes back to zero under the same id, unlike replaceTask(). The ended transfer is dropped first,
// then the partial file and the server's details, and start() creates a new transfer with resume
// off.
void DesktopDownloadEngine::transferRestart(DownloadTransfer *transfer, const QString &why)
{
    Task *task = endTransfer(transfer);
    if (!task)
        return;
    log(u"download", task->name + QStringLiteral(" starts again from zero: ") + why);
    forgetFile(*task);
    task->status = DownloadStatus::enqueued;
    persist();
    emitTask(*task);
    start(task->id, false);
}

void DesktopDownloadEngine::transferProgress(const QString &taskId, int progress)
{
    Task *task = find(taskId);
    if (!task || task->progress == progress)
        return;
    // Not persisted, which spares a write for each percent; loadNow() works the figure out from
    // the partial file when it can.
    task->progress = progress;
    emitTask(*task);
}

// Drops a transfer that ended by itself; its task, if it still exists.
DesktopDownloadEngine::Task *DesktopDownloadEngine::endTransfer(DownloadTransfer *transfer)
{
    const QString id = transfer->taskId();
    // The entry is removed only if it is still this transfer, as a newer one may have been stored
    // under the same id.
    if (m_transfers.value(id) == transfer)
        m_transfers.remove(id);
    transfer->deleteLater();
    return find(id);
}

void DesktopDownloadEngine::transferComplete(DownloadTransfer *transfer, const QString &finalName)
{
    if (Task *task = endTransfer(transfer))
        markComplete(*task, finalName);
}

void DesktopDownloadEngine::markComplete(Task &task, const QString &finalName)
{
    // The final name may differ from the one asked for, and later lookups of the file go by the
    // task's name.
    task.name = finalName;
    task.status = DownloadStatus::complete;
    task.progress = 100;
    task.refused.reset();
    task.failure = TransferFailure::none;
    persist();
    emitTask(task);
}

void DesktopDownloadEngine::transferFailed(DownloadTransfer *transfer, const QString &error, TransferFailure failure,
                                           std::optional<int> refused, std::optional<qint64> retryAfterMs)
{
    Task *task = endTransfer(transfer);
    if (!task)
        return;
    log(u"download", task->name + QStringLiteral(" failed: ") + scrubSecrets(error));
    task->status = DownloadStatus::failed;
    task->failure = failure;
    task->refused = refused;
    // A waiting time is passed on only together with a refusal; with another failure it is
    // dropped.
    const std::optional<qint64> retryAfter = refused ? retryAfterMs : std::nullopt;
    if (failure == TransferFailure::size) {
        // A whole file of another size than listed is not the file: nothing
        // of it is kept, and the end is told once its bytes are gone.
        forgetFile(*task);
        persist();
        // An empty job queued behind the removal, whose callback runs once the removal is done.
        // The task is looked up again by id there, because it may have been removed or retried in
        // the meantime.
        DiskWorker::instance().post<bool>(
            this, [] { return true; },
            [this, id = task->id, retryAfter](bool) {
                if (const Task *gone = find(id); gone && gone->status == DownloadStatus::failed)
                    emitTask(*gone, retryAfter);
            });
        return;
    }
    persist();
    emitTask(*task, retryAfter);
}

QCoro::Task<> DesktopDownloadEngine::updateSavedDir(QString taskId, QString folder)
{
    loadNow();
    // Only the recorded folder changes; no file is moved here.
    if (Task *task = find(taskId)) {
        task->dir = folder;
        persist();
    }
    co_return;
}

// Arguments are taken by value because the coroutine can outlive the caller's expressions once it
// suspends. A removal sends no taskEvent.
QCoro::Task<> DesktopDownloadEngine::remove(QString taskId, bool deleteContent)
{
    loadNow();
    Task *task = find(taskId);
    if (!task)
        co_return;
    // A file the transfer finished just before it was stopped is finished.
    const std::optional<QString> landed = abort(taskId);
    // Only a finished task's final file is ours; a name that is not one path
    // part in an absolute folder points at no file of ours at all.
    const bool finished = task->status == DownloadStatus::complete || landed;
    QStringList gone;
    if (const std::optional<QString> path = DownloadFiles::pathIn(task->dir, task->name))
        gone << *path + QStringLiteral(".part");
    // The final file goes only when the caller asked for it and the task had finished, while the
    // partial file goes in either case. When the transfer finished just now, landed holds the true
    // name.
    if (const std::optional<QString> path = DownloadFiles::pathIn(task->dir, landed.value_or(task->name));
        path && deleteContent && finished)
        gone << *path;
    task->status = DownloadStatus::canceled;
    removeOnWorker(gone);
    // From here on the task pointer is dead, and nothing below may use it.
    m_tasks.removeIf([&](const Task &t) { return t.id == taskId; });
    persist();
    // Done once the files are gone; the UI thread waits for no disk meanwhile.
    auto settling = DiskWorker::instance().settled();
    co_await settling;
}

QCoro::Task<> DesktopDownloadEngine::pause(QString taskId)
{
    loadNow();
    Task *task = find(taskId);
    if (!task || task->status != DownloadStatus::running)
        co_return;
    if (const std::optional<QString> landed = abort(taskId)) {
        markComplete(*task, *landed); // finished before the pause
        co_return;
    }
    task->status = DownloadStatus::paused;
    persist();
    emitTask(*task);
    // Done once the bytes received before the pause are in the partial file.
    auto settling = DiskWorker::instance().settled();
    co_await settling;
}

QCoro::Task<> DesktopDownloadEngine::cancel(QString taskId)
{
    loadNow();
    Task *task = find(taskId);
    if (!task || (task->status != DownloadStatus::running && task->status != DownloadStatus::enqueued))
        co_return;
    if (const std::optional<QString> landed = abort(taskId)) {
        markComplete(*task, *landed); // finished before the cancel
        co_return;
    }
    // The partial bytes go, but the task stays in the list as canceled, where retry() can pick it
    // up.
    task->status = DownloadStatus::canceled;
    removeOnWorker({partFile(task->dir, task->name)});
    persist();
    emitTask(*task);
    auto settling = DiskWorker::instance().settled();
    co_await settling;
}

std::optional<QString> DesktopDownloadEngine::replaceTask(const QString &taskId, std::optional<QString> url,
                                                          bool keepPart)
{
    const Task *old = find(taskId);
    if (!old)
        return std::nullopt;
    // Copied before the removal below, after which the old pointer is no longer valid.
    Task task = *old;
    abort(taskId);
    m_tasks.removeIf([&](const Task &t) { return t.id == taskId; });
    task.id = newId();
    if (url)
        task.url = *url;
    task.status = DownloadStatus::enqueued;
    task.createdAt = Clock::instance().nowMs();
    task.refused.reset();
    task.failure = TransferFailure::none;
    // With keepPart the partial file, total, etag and date carry over to the new task, whose
    // folder and name are the same. Without it they are cleared before the task is appended and
    // saved.
    if (!keepPart)
        forgetFile(task);
    m_tasks.append(task);
    persist();
    emitTask(task);
    start(task.id, keepPart);
    return task.id;
}

QCoro::Task<std::optional<QString>> DesktopDownloadEngine::resume(QString taskId)
{
    loadNow();
    const Task *task = find(taskId);
    // A failed task with bytes kept (a full disk, a cut) continues as a paused one does.
    const bool continuable = task && task->status == DownloadStatus::failed
                          && DownloadFiles::sizeOf(partFile(task->dir, task->name)) > 0;
    // A paused task needs no partial file to resume; a failed one needs at least one byte.
    if (!task || (task->status != DownloadStatus::paused && !continuable))
        co_return std::nullopt;
    std::optional<QString> id = replaceTask(taskId, std::nullopt, true);
    co_return id;
}

// Unlike resume() it discards the partial file and starts from zero; it also takes canceled tasks,
// whose partial file cancel() has already queued for removal.
QCoro::Task<std::optional<QString>> DesktopDownloadEngine::retry(QString taskId)
{
    loadNow();
    const Task *task = find(taskId);
    if (!task || (task->status != DownloadStatus::failed && task->status != DownloadStatus::canceled))
        co_return std::nullopt;
    std::optional<QString> id = replaceTask(taskId, std::nullopt, false);
    co_return id;
}

// Turns a failed task into a paused one without starting anything, so that resume() accepts it
// even with no partial file. The failure reason stays in the task, but emitTask() does not report
// it.
void DesktopDownloadEngine::hold(const QString &taskId)
{
    loadNow();
    Task *task = find(taskId);
    if (!task || task->status != DownloadStatus::failed)
        return;
    task->status = DownloadStatus::paused;
    task->refused.reset();
    persist();
    emitTask(*task);
}

// The way back from hold(): a paused task becomes failed with the given reason. The check for a
// transfer keeps one that is still at work from being marked failed.
void DesktopDownloadEngine::giveUp(const QString &taskId, TransferFailure failure)
{
    loadNow();
    Task *task = find(taskId);
    if (!task || task->status != DownloadStatus::paused || isTransferring(taskId))
        return;
    task->status = DownloadStatus::failed;
    task->failure = failure;
    persist();
    emitTask(*task);
}

// Takes over the partial bytes and continues from the new url; the task gets a new id, which the
// caller must use from then on. Only failed and paused tasks qualify; others are left alone and
// give no value.
QCoro::Task<std::optional<QString>> DesktopDownloadEngine::relink(QString taskId, QString url)
{
    loadNow();
    const Task *task = find(taskId);
    if (!task || (task->status != DownloadStatus::failed && task->status != DownloadStatus::paused))
        co_return std::nullopt;
    std::optional<QString> id = replaceTask(taskId, url, true);
    co_return id;
}

} // namespace qv
