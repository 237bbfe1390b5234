/*
 * Takes downloads from request to finished file, sharing the work between a persistent queue and
 * the desktop engine that does the transfers. start() checks folder and space, queues the item and
 * calls pump(), which claims a link for one item after another while lanes are free and hands each
 * to the engine. The engine's final event comes back through onTerminal(), which finishes,
 * relinks, requeues or fails the item and pumps again. Size, poster, key and metadata entries are
 * keyed by queue id first and engine id later, so a change of id must move them too. Work waits on
 * ensureReady() where it needs the stores repaired first.
 */
#include "download_manager.h"

#include "api_exception.h"
#include "clock.h"
#include "desktop_download_engine.h"
#include "download_api.h"
#include "download_count.h"
#include "download_feedback.h"
#include "download_files.h"
#include "download_guards.h"
#include "download_location.h"
#include "log.h"
#include "qoe_fault.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <QtCore/QRegularExpression>

namespace qv {

namespace {

// Hands out a reference to the pointer itself, so instance() can fill the slot and resetForTest()
// can empty it again.
DownloadManager *&managerSlot()
{
    static DownloadManager *manager = nullptr;
    return manager;
}

// Answers that may differ on a later attempt: timeouts, throttling and temporary server trouble. A
// 404 or 501 is not among them and counts as permanent unless the server sent a retry time.
bool managerRetriableStatus(int status)
{
    return status == 408 || status == 425 || status == 429 || status == 500 || status == 502 || status == 503
        || status == 504;
}

// Answers a download link gives once it no longer holds. None of them is in
// managerRetriableStatus(), so waiting alone does not help; a fresh claim does.
bool managerLapsedStatus(int status)
{
    return status == 401 || status == 403 || status == 404 || status == 410;
}

QString managerStem(const QString &name)
{
    // A dot at the very start is not an extension: "show.e02.mkv" gives "show.e02", while ".mkv"
    // and "show" come back whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name : name.left(dot);
}

} // namespace

DownloadManager::DownloadManager()
{
    // Registers the type so that the progress signal can carry it through queued connections.
    qRegisterMetaType<qv::DownloadProgress>();
}

DownloadManager &DownloadManager::instance()
{
    if (!managerSlot())
        managerSlot() = new DownloadManager;
    return *managerSlot();
}

void DownloadManager::resetForTest()
{
    delete managerSlot();
    managerSlot() = nullptr;
}

// The first caller launches startUp() and later ones wait on the same result, so loading and
// repair run once per manager. A failed start reaches the waiting callers as its exception.
QCoro::Task<> DownloadManager::ensureReady()
{
    DownloadManager &self = instance();
    if (!self.m_ready) {
        self.m_ready = SharedResult<bool>();
        // Detached: it settles the shared result whatever happens.
        startUp(*self.m_ready);
    }
    // A local copy is awaited, not the member, because the member goes with the manager if
    // resetForTest() deletes it during the wait.
    SharedResult<bool> shared = *self.m_ready;
    co_await shared;
}

// Order matters here: the engine's records are loaded before the repair steps that compare the
// queue with them, and the result is settled only after those steps. Callers of ensureReady()
// therefore see item ids and side entries that already agree.
QCoro::Task<> DownloadManager::startUp(SharedResult<bool> done)
{
    try {
        DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
        auto loading = engine.load();
        co_await loading;
        // The manager is the context object, so the connection ends when it is deleted. Progress
        // goes out first with the status the user should see, then the three final statuses go on
        // to onTerminal(); a pause is not final and stops here.
        connect(&engine, &DesktopDownloadEngine::taskEvent, &instance(), [](const DesktopDownloadEvent &event) {
            Q_EMIT instance().progress(
                DownloadProgress{event.taskId, shownStatus(event.taskId, event.status), event.progress});
            if (event.status == DownloadStatus::complete || event.status == DownloadStatus::failed
                || event.status == DownloadStatus::canceled)
                onTerminal(event);
        });
        DownloadQueue::instance().load();
        DownloadPrefs::instance().load();
        // The side stores are read now, before any transfer has writes
        // waiting on the disk worker.
        DownloadMetaStore::readable();
        // A process ended between handing a file to the engine and moving
        // its side entries to the engine's id: they follow now.
        for (const QueuedDownload &a : DownloadQueue::instance().active()) {
            if (a.taskId && engine.record(*a.taskId)) {
                // Harmless when the move was already made: rekeySide() finds nothing under the
                // queue id and writes nothing.
                DownloadMetaStore::rekey(a.id, *a.taskId);
                rekeySide(kSizesKey, a.id, *a.taskId);
                rekeySide(kPostersKey, a.id, *a.taskId);
            }
        }
        // Files finished by earlier versions: measured by what was verified too.
        QStringList finished;
        for (const DownloadRecord &r : engine.records()) {
            if (r.status == DownloadStatus::complete)
                finished.append(r.id);
        }
        // Runs at each start over all completed records, but keepVerifiedSizes() writes only the
        // values that differ.
        keepVerifiedSizes(finished);
        if (!DownloadQueue::instance().active().isEmpty()) {
            try {
                const QList<DownloadRecord> engineTasks = engine.records();
                // Adoption comes first, so an item whose transfer is still live already carries
                // its task id when reclaimStranded() compares the active items with the engine's
                // ids. A failure in either step is swallowed and the start goes on.
                adoptOrphanedTransfers(engineTasks);
                QSet<QString> ids;
                for (const DownloadRecord &r : engineTasks)
                    ids.insert(r.id);
                DownloadQueue::instance().reclaimStranded(ids);
            } catch (...) {
            }
        }
        // Settled before pump(), which itself awaits ensureReady(). Migration and pump are not
        // awaited, so whoever waits for readiness does not wait for files to move or links to be
        // claimed.
        done.resolve(true);
        DownloadLocation::instance().migrateIfNeeded();
        pump();
    } catch (...) {
        log(u"download", QStringLiteral("start failed"));
        // Once the result is resolved, a later exception can only be logged; rejecting is for
        // failures that came before.
        if (!done.isDone())
            done.reject(std::current_exception());
    }
}

// Reunites active items that lost their task id with live engine tasks. The only link left between
// them is the destination, so file name and folder must both match.
void DownloadManager::adoptOrphanedTransfers(const QList<DownloadRecord> &engineTasks)
{
    DownloadQueue &queue = DownloadQueue::instance();
    // Holds task ids that already have an owner and grows with every match. Two orphans with the
    // same name and folder thus get two different tasks, never the same one.
    QSet<QString> taken;
    QList<QueuedDownload> orphans;
    for (const QueuedDownload &a : queue.active()) {
        if (a.taskId)
            taken.insert(*a.taskId);
        else
            orphans.append(a);
    }
    for (const QueuedDownload &orphan : std::as_const(orphans)) {
        const QString folder = DownloadLocation::instance().resolveFor(orphan.series, orphan.title);
        // The name picked for it when it was handed over, else the one it would get.
        const QString name = orphan.target.value_or(safeName(orphan.fileName));
        for (const DownloadRecord &task : engineTasks) {
            // Finished, failed and cancelled tasks are passed over: attaching an item to one would
            // leave it waiting for a final event that has already gone by.
            const bool live = task.status == DownloadStatus::running || task.status == DownloadStatus::enqueued
                           || task.status == DownloadStatus::paused;
            if (live && task.fileName == name && task.folder == folder && !taken.contains(task.id)) {
                taken.insert(task.id);
                queue.attach(orphan, task.id);
                // Its metadata follows, or it would later be shown without its
                // group and moved to the root.
                DownloadMetaStore::rekey(orphan.id, task.id);
                rekeySide(kSizesKey, orphan.id, task.id);
                rekeySide(kPostersKey, orphan.id, task.id);
                break;
            }
        }
    }
}

// Refusals come back in the result with a message for the user, and nothing is queued then. On
// success the answer holds an id, not a running transfer: claiming and enqueueing go on in pump()
// afterwards. The request is taken by value because it must outlive the waits.
QCoro::Task<DownloadResult> DownloadManager::start(DownloadRequest request)
{
    auto ready = ensureReady();
    co_await ready;
    DownloadLocation &location = DownloadLocation::instance();
    const QString folder = location.resolveFor(request.isSeries, request.title);
    DownloadResult result;
    if (!location.ensureAccess()) {
        result.refusal = DownloadRefusal::noPermission;
        result.message = QStringLiteral("Storage permission is needed to save downloads.");
        co_return result;
    }
    // Checked before the item is queued, so a missing folder is reported at once and not as a
    // failed transfer later.
    if (!DownloadLocation::folderReady(folder)) {
        result.refusal = DownloadRefusal::noFolder;
        result.message = QStringLiteral("Quorvane could not create the download folder. Pick another one in Settings.");
        co_return result;
    }
    if (request.expectedBytes > 0) {
        auto asking = DownloadDevice::freeBytes(folder);
        const std::optional<qint64> free = co_await asking;
        // With no answer about free space the check is skipped and the download goes ahead.
        if (free) {
            qint64 needed = request.expectedBytes;
            int queued = 0;
            // Items still queued will want the same space. With 2 GB asked for and pending items
            // of 1 GB, 3 GB and unknown size, needed becomes 6 GB and queued becomes 2; the
            // unknown one adds to neither.
            for (const QueuedDownload &p : DownloadQueue::instance().pending()) {
                if (p.bytes && *p.bytes > 0) {
                    needed += *p.bytes;
                    ++queued;
                }
            }
            if (std::optional<QString> complaint = spaceComplaint(*free, needed, queued)) {
                result.refusal = DownloadRefusal::noSpace;
                result.message = complaint;
                co_return result;
            }
        }
    }
    // Zero or a negative size means unknown from here on, so no size entry is stored and no later
    // check compares with it.
    const std::optional<qint64> bytes = request.expectedBytes > 0 ? std::optional<qint64>(request.expectedBytes)
                                                                  : std::nullopt;
    const QueuedDownload item = DownloadQueue::instance().add(request.channelId, request.messageId, request.fileName,
                                                              bytes, request.contentId, request.posterUrl,
                                                              request.title, request.isSeries);
    // The returned item can already hold an engine task. Its entries are then keyed by the task
    // id, as everywhere else once a task exists.
    const QString id = item.taskId.value_or(item.id);
    DownloadMeta meta;
    meta.contentId = request.contentId;
    meta.title = request.title;
    meta.series = request.isSeries;
    meta.seasonLabel = request.seasonLabel;
    meta.episodeLabel = request.episodeLabel;
    meta.poster = request.posterUrl;
    meta.bytes = bytes;
    DownloadMetaStore::remember(id, meta);
    if (bytes)
        rememberSide(kSizesKey, id, double(*bytes));
    if (request.posterUrl && request.posterUrl->startsWith(QStringLiteral("http")))
        rememberSide(kPostersKey, id, *request.posterUrl);
    refreshCount();
    bool waiting = false;
    if (DownloadPrefs::instance().wifiOnly()) {
        auto asking = DownloadDevice::metered();
        // Affects only the wording of the feedback; the item is pumped either way.
        waiting = (co_await asking) == true;
    }
    DownloadFeedback::started(request.fileName, waiting);
    pump();
    result.id = id;
    co_return result;
}

// Paused tasks are not counted, so they take no lane.
std::optional<int> DownloadManager::activeTransfers()
{
    int n = 0;
    for (const DownloadRecord &r : DesktopDownloadEngine::instance().records()) {
        if (r.status == DownloadStatus::enqueued || r.status == DownloadStatus::running)
            ++n;
    }
    return n;
}

// An unknown count is treated as no free lane. resume() and retry() ask here before they start a
// transfer outside the pump.
bool DownloadManager::hasFreeLane()
{
    const std::optional<int> n = activeTransfers();
    return n && *n < kLanes;
}

// Only one run is active at a time. Each claim suspends, so two runs could otherwise both see the
// last free lane and fill it twice. A call during a run sets m_runAgain and returns, and the
// active run goes round once more.
QCoro::Task<> DownloadManager::pump()
{
    DownloadManager &self = instance();
    if (self.m_pumping) {
        self.m_runAgain = true;
        co_return;
    }
    self.m_pumping = true;
    bool stopped = false;
    try {
        do {
            // Cleared before the queue is read, not after, so a request that arrives during this
            // round is still seen by the loop condition.
            self.m_runAgain = false;
            auto ready = ensureReady();
            co_await ready;
            DownloadQueue::instance().load();
            while (true) {
                // Counted anew for each item, since transfers start and end during the awaits. A
                // started item takes a lane; a skipped one leaves it free for the next in line.
                const std::optional<int> active = activeTransfers();
                if (!active || *active >= kLanes)
                    break;
                const std::optional<QueuedDownload> item = DownloadQueue::instance().takeFirst();
                if (!item)
                    break;
                auto claiming = claimAndEnqueue(*item);
                const PumpOutcome outcome = co_await claiming;
                if (outcome == PumpOutcome::stopQueue) {
                    stopped = true;
                    break;
                }
            }
        } while (!stopped && self.m_runAgain);
    } catch (...) {
        // The manager is looked up again because awaits lie between here and the first lookup. The
        // busy flag must be cleared on this path too, or every later pump() would return at its
        // first check.
        DownloadManager &now = instance();
        now.m_pumping = false;
        now.m_stopped = false;
        armRetry();
        log(u"download", QStringLiteral("pump failed"));
        co_return;
    }
    DownloadManager &now = instance();
    now.m_pumping = false;
    // Remembered for armRetry(): after a stop no timer is set, so the queue rests until something
    // else calls pump().
    now.m_stopped = stopped;
    armRetry();
}

// Sets a single timer for the next run. It is stopped first, so repeated calls replace the old
// wait and do not add another.
void DownloadManager::armRetry()
{
    DownloadManager &self = instance();
    if (self.m_retry)
        self.m_retry->stop();
    if (self.m_stopped || DownloadQueue::instance().pending().isEmpty())
        return;
    const std::optional<qint64> due = DownloadQueue::instance().earliestDue();
    qint64 delay = due ? *due - Clock::instance().nowMs() : 0;
    // With nothing due, a time already past or one 15 s or more away, the wait is 15 s, which also
    // serves as a regular look at the queue. Due in 6 s waits 6 s, due in 40 s looks again after
    // 15 s, and due in 100 ms is raised to 250 ms below.
    if (!due || delay <= 0 || delay >= 15000)
        delay = 15000;
    delay = std::max<qint64>(delay, 250);
    if (!self.m_retry) {
        self.m_retry = new ClockTimer(&self);
        self.m_retry->setSingleShot(true);
        connect(self.m_retry, &ClockTimer::timeout, &self, [] { pump(); });
    }
    self.m_retry->start(delay);
}

bool DownloadManager::retryArmed()
{
    return instance().m_retry && instance().m_retry->isActive();
}

// Takes one item from the queue to a running transfer: claim a link, continue held bytes if there
// are any, else enqueue under a free name. The outcome tells pump() whether to go on; skip means
// this item is dealt with and the next may be tried.
QCoro::Task<DownloadManager::PumpOutcome> DownloadManager::claimAndEnqueue(QueuedDownload item)
{
    QString url;
    try {
        auto claiming = DownloadApi::claim(item.channelId, item.messageId, item.fileName, item.bytes, item.contentId);
        const DownloadClaim claim = co_await claiming;
        url = claim.url;
    } catch (const ApiException &e) {
        const std::optional<int> status = e.status;
        // These refusals end the whole run, not just this item: stopQueue makes pump() leave its
        // loop and keeps armRetry() from setting a timer.
        if (status && (*status == 401 || *status == 403 || *status == 429)) {
            QoeFault::record(QStringLiteral("download_quota"), QStringLiteral("download"),
                             QStringLiteral("status=%1").arg(*status));
            giveUpOn(item);
            refreshCount();
            co_return PumpOutcome::stopQueue;
        }
        // No status means no answer from the server, and 500 or above is the server's own trouble;
        // both wait for another attempt. What remains, such as a 404, concerns this file alone, so
        // it is given up and the queue moves on.
        if (!status || *status >= 500)
            co_return deferOrFail(item);
        giveUpOn(item);
        refreshCount();
        co_return PumpOutcome::skip;
    } catch (...) {
        co_return deferOrFail(item);
    }
    if (url.isEmpty()) {
        giveUpOn(item);
        refreshCount();
        co_return PumpOutcome::skip;
    }
    QString taskId;
    QString target;
    // An item that holds a task with bytes kept continues it by range.
    if (item.taskId) {
        DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
        const std::optional<DownloadRecord> held = engine.record(*item.taskId);
        if (!held) {
            // Its row was removed meanwhile: so is the item.
            DownloadQueue::instance().finish(*item.taskId);
            refreshCount();
            co_return PumpOutcome::skip;
        }
        std::optional<QString> next;
        // An empty or absent part file has nothing to continue, so no relink is tried and the item
        // takes the path of a new file.
        if (held->fileName && DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(held->folder, *held->fileName)) > 0) {
            auto relinking = engine.relink(*item.taskId, url);
            next = co_await relinking;
        }
        if (next) {
            DownloadQueue::instance().attach(item, *next, held->fileName);
            // The relinked task has a new id, and the entries stored under the old one must move
            // with it.
            followNewTask(*item.taskId, *next);
            refreshCount();
            co_return PumpOutcome::started;
        }
        // Nothing left to continue: the row goes and the file starts anew.
        auto removing = removeRecord(*item.taskId);
        co_await removing;
        // Entries go back under the queue id because the shared path below moves them from item.id
        // to the new task. Left under the removed task's id they would be lost to the file.
        DownloadMetaStore::rekey(*item.taskId, item.id);
        rekeySide(kSizesKey, *item.taskId, item.id);
        rekeySide(kPostersKey, *item.taskId, item.id);
    }
    try {
        const QString folder = DownloadLocation::instance().resolveFor(item.series, item.title);
        // The name is chosen only after the claim has come back, so files and tasks that appeared
        // during that wait are taken into account.
        target = freeTargetName(folder, item.fileName);
        auto enqueueing = DesktopDownloadEngine::instance().enqueue(target, folder, url, item.bytes);
        taskId = co_await enqueueing;
    } catch (...) {
        taskId.clear();
    }
    // An exception and an empty id from the engine end the same way: the item is given up and the
    // run goes on.
    if (taskId.isEmpty()) {
        giveUpOn(item);
        refreshCount();
        co_return PumpOutcome::skip;
    }
    // The target name is stored with the task id, so freeTargetName() treats it as taken and
    // adoptOrphanedTransfers() can find the transfer by it after a restart.
    DownloadQueue::instance().attach(item, taskId, target);
    DownloadMetaStore::rekey(item.id, taskId);
    rekeySide(kSizesKey, item.id, taskId);
    rekeySide(kPostersKey, item.id, taskId);
    refreshCount();
    co_return PumpOutcome::started;
}

// The last argument of requeue() tells whether the item keeps its engine task, so bytes already
// received can be continued. The answer is skip in both cases: one item's trouble does not hold up
// the others.
DownloadManager::PumpOutcome DownloadManager::deferOrFail(const QueuedDownload &item)
{
    if (item.attempts < kMaxAttempts)
        DownloadQueue::instance().requeue(item, backoffFor(item), item.taskId.has_value());
    else
        giveUpOn(item);
    refreshCount();
    return PumpOutcome::skip;
}

// Gives up on a queued item; a task it holds shows as failed, its bytes kept
// for a later resume.
void DownloadManager::giveUpOn(const QueuedDownload &item, TransferFailure failure)
{
    DownloadQueue::instance().markFailed(item);
    if (item.taskId)
        DesktopDownloadEngine::instance().giveUp(*item.taskId, failure);
}

// Gives a factor from 0.80 to 1.20 that depends on the id alone, so items that failed together do
// not all come back at the same moment.
double DownloadManager::jitterFor(const QString &queueId)
{
    // FNV-1a over the UTF-16 units: stable across runs.
    quint32 hash = 2166136261u;
    for (const QChar c : queueId) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // The remainder is 0 to 40. A remainder of 0 gives 0.80, 20 gives 1.00 and 40 gives 1.20.
    return (int(hash % 41) - 20) / 100.0 + 1.0;
}

// The server's own waiting time wins, held between 1 s and 2 min and without jitter: 0 becomes 1 s
// and ten minutes become two.
qint64 DownloadManager::backoffFor(const QueuedDownload &item, std::optional<qint64> retryAfterMs)
{
    if (retryAfterMs)
        return std::clamp<qint64>(*retryAfterMs, 1000, 120000);
    // With jitter the first wait is 3.2 to 4.8 s, the second 9.6 to 14.4 s, and later ones 24 to
    // 36 s.
    const qint64 base = item.attempts <= 0 ? 4000 : item.attempts == 1 ? 12000 : 30000;
    return qRound64(double(base) * jitterFor(item.id));
}

// The order of the tests is the rule: the attempt limit beats everything, then a retry time beats
// the status. A 404 with a retry time is tried again while attempts remain; without one it is
// permanent.
TransferVerdict DownloadManager::verdictFor(const QueuedDownload &item, int progress, std::optional<int> refused,
                                            std::optional<qint64> retryAfterMs)
{
    if (item.attempts >= kMaxAttempts)
        return TransferVerdict::permanent;
    if (retryAfterMs)
        return TransferVerdict::retriable;
    // Without a status, a transfer that never got going may be tried again, while one that broke
    // off part way is permanent. onTerminal() looks for kept bytes before it relies on this.
    if (!refused)
        return progress > 0 ? TransferVerdict::permanent : TransferVerdict::retriable;
    return managerRetriableStatus(*refused) ? TransferVerdict::retriable : TransferVerdict::permanent;
}

// A file of another size than listed stays so on every attempt, and so does
// an answer refused for what it is (a redirect to a local file, a compressed
// body) without a status to wait out: neither is tried again.
TransferVerdict DownloadManager::verdictForEvent(const QueuedDownload &item, const DesktopDownloadEvent &event)
{
    if (event.failure == TransferFailure::size || (event.failure == TransferFailure::answer && !event.refused))
        return TransferVerdict::permanent;
    return verdictFor(item, event.progress, event.refused, event.retryAfterMs);
}

QString DownloadManager::permanentDetail(int progress, std::optional<int> refused, std::optional<qint64> retryAfterMs)
{
    // Without a status, progress 0 reads "refused" and progress 40 reads "partial".
    if (!refused)
        return progress < 1 ? QStringLiteral("refused") : QStringLiteral("partial");
    // A plain 404 gives "status=404". A 503, or any status with a retry time, would have been
    // tried again while attempts remained, so it is marked as having used them up.
    if (!managerRetriableStatus(*refused) && !retryAfterMs)
        return QStringLiteral("status=%1").arg(*refused);
    return QStringLiteral("status=%1 gave_up=attempts").arg(*refused);
}

// Decides what follows a transfer's end. For a failure the ways out are tried in order: a fresh
// link for a lapsed one, a wait with the bytes kept, then a restart from nothing or a final
// failure; `handled` stops the later ones. The event is taken by value because the signal's
// reference does not last across the awaits.
QCoro::Task<> DownloadManager::onTerminal(DesktopDownloadEvent event)
{
    try {
        DownloadQueue &queue = DownloadQueue::instance();
        const std::optional<QueuedDownload> item = queue.activeFor(event.taskId);
        if (item) {
            if (event.status == DownloadStatus::complete || event.status == DownloadStatus::canceled) {
                // A cancelled task may be retried later, and a fresh claim then needs the channel,
                // message and file data held in the queue item. A completed one needs no key.
                if (event.status == DownloadStatus::canceled)
                    keepFileKey(*item, event.taskId);
                queue.finish(event.taskId);
                instance().m_relinked.remove(item->id);
                if (event.status == DownloadStatus::complete)
                    keepVerifiedSizes({event.taskId});
            } else if (event.status == DownloadStatus::failed) {
                bool handled = false;
                // A link that lapsed while the file was paused: one fresh claim, then on by range.
                if (event.refused && managerLapsedStatus(*event.refused) && !instance().m_relinked.contains(item->id)) {
                    const std::optional<DownloadRecord> record = DesktopDownloadEngine::instance().record(event.taskId);
                    if (record && record->fileName
                        && DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(record->folder, *record->fileName)) > 0) {
                        // Marked before the await, so the one attempt counts even if the claim
                        // fails.
                        instance().m_relinked.insert(item->id);
                        auto relinking = relinkLapsed(*item, event.taskId);
                        handled = co_await relinking;
                    }
                }
                // Read again and not reused, because the relink above may have suspended and
                // changed the engine's records.
                const std::optional<DownloadRecord> record = DesktopDownloadEngine::instance().record(event.taskId);
                const bool bytesKept = record && record->fileName
                                    && DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(record->folder, *record->fileName)) > 0;
                // A file of the wrong size is left out, since continuing by range would only add
                // to bytes that are already wrong.
                if (!handled && bytesKept && event.failure != TransferFailure::size) {
                    // Bytes received are never thrown away for a passing fault:
                    // a cut, a stall or a busy server waits its turn and then
                    // continues by range from a fresh claim. A full disk waits
                    // for the user to resume once there is room.
                    const bool passing = event.failure == TransferFailure::network
                                      || verdictForEvent(*item, event) == TransferVerdict::retriable;
                    if (passing && item->attempts < kMaxAttempts) {
                        QoeFault::record(QStringLiteral("download_throttled_503"), QStringLiteral("download"),
                                         QoeFault::retryAfterClass(event.retryAfterMs));
                        // Queued first: the held task's row then reads as waiting.
                        const qint64 delay = backoffFor(*item, event.retryAfterMs);
                        queue.requeue(*item, delay, true);
                        DesktopDownloadEngine::instance().hold(event.taskId);
                        log(u"download", QStringLiteral("%1 waits %2 s for its next attempt, its %3 bytes kept")
                                             .arg(*record->fileName)
                                             .arg(double(delay) / 1000.0, 0, 'f', 1)
                                             .arg(DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(
                                                 record->folder, *record->fileName))));
                        handled = true;
                    } else if (passing || event.failure == TransferFailure::disk) {
                        QoeFault::record(QStringLiteral("download_permanent_fail"), QStringLiteral("download"),
                                         permanentDetail(event.progress, event.refused, event.retryAfterMs));
                        // Marked failed, not finished: the item stays in the queue holding its
                        // task, so resume() can find it and continue from the kept bytes.
                        queue.markFailed(*item);
                        handled = true;
                    }
                }
                if (!handled) {
                    const TransferVerdict verdict = verdictForEvent(*item, event);
                    if (verdict == TransferVerdict::retriable) {
                        QoeFault::record(QStringLiteral("download_throttled_503"), QStringLiteral("download"),
                                         QoeFault::retryAfterClass(event.retryAfterMs));
                        // No usable bytes are left, so the old record goes before the item is
                        // queued again, without a held task. The next claim then enqueues a new
                        // one.
                        auto removing = removeRecord(event.taskId);
                        co_await removing;
                        queue.requeue(*item, backoffFor(*item, event.retryAfterMs));
                    } else {
                        QoeFault::record(QStringLiteral("download_permanent_fail"), QStringLiteral("download"),
                                         permanentDetail(event.progress, event.refused, event.retryAfterMs));
                        // The item leaves the queue for good, so what a later claim needs is
                        // stored under the task id first.
                        keepFileKey(*item, event.taskId);
                        queue.finish(event.taskId);
                    }
                }
            }
        } else if (instance().m_retried.remove(event.taskId) && event.status == DownloadStatus::failed
                   && event.refused && managerLapsedStatus(*event.refused)) {
            // A retried task whose stored link lapsed: one fresh claim for
            // its file, then on by range. A second refusal stays failed.
            if (const std::optional<QueuedDownload> key = fileKeyOf(event.taskId)) {
                // The test above has already taken the id out of m_retried, and the relinked task
                // is not put back in. A second refusal therefore finds no mark and no further
                // claim is made.
                auto relinking = relinkLapsed(*key, event.taskId);
                co_await relinking;
            }
        }
        // The item is a copy read before finish(), so its name is still at hand. A task outside
        // the queue gets the general text.
        if (event.status == DownloadStatus::complete)
            DownloadFeedback::finished(item ? item->fileName : QStringLiteral("Ready to play."));
        refreshCount();
        // The transfer that ended has freed its lane, so the next item can be tried.
        pump();
    } catch (...) {
        log(u"download", QStringLiteral("handling the end of a transfer failed"));
    }
}

// What a finished file is measured against later (the player's check) is
// the size the engine verified, not the listing's.
void DownloadManager::keepVerifiedSizes(const QStringList &taskIds)
{
    // Returns before the stores are read, as there is nothing to compare.
    if (taskIds.isEmpty())
        return;
    const DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
    const QString sizesKey = QString::fromLatin1(kSizesKey);
    std::optional<QJsonObject> sized = readStoredObject(sizesKey);
    bool sizesChanged = false;
    for (const QString &id : taskIds) {
        // Without a verified total the listed size stays as it is.
        const std::optional<qint64> total = engine.verifiedTotal(id);
        if (!total)
            continue;
        if (const auto meta = metas.constFind(id); meta != metas.constEnd() && meta->bytes != total) {
            DownloadMeta updated = *meta;
            updated.bytes = total;
            DownloadMetaStore::remember(id, updated);
        }
        // A missing entry reads as -1, which matches no real size, so it is added here. An
        // unreadable store gives no object at all and is left untouched.
        if (sized && sized->value(id).toDouble(-1) != double(*total)) {
            sized->insert(id, double(*total));
            sizesChanged = true;
        }
    }
    // One write for the whole batch, and none when nothing differed.
    if (sizesChanged)
        writeStoredObject(sizesKey, *sized);
}

// True only when the engine has accepted the new link and the entries have moved to the new id. An
// empty link, a refusal or an exception all give false, and the caller goes on as if no relink had
// been tried.
QCoro::Task<bool> DownloadManager::relinkLapsed(QueuedDownload item, QString taskId)
{
    try {
        auto claiming = DownloadApi::claim(item.channelId, item.messageId, item.fileName, item.bytes, item.contentId);
        const DownloadClaim claim = co_await claiming;
        if (claim.url.isEmpty())
            co_return false;
        auto relinking = DesktopDownloadEngine::instance().relink(taskId, claim.url);
        const std::optional<QString> next = co_await relinking;
        if (!next)
            co_return false;
        followNewTask(taskId, *next);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// The queue item of a task that ended without its file goes; its key stays
// with the task for a later Retry.
void DownloadManager::keepFileKey(const QueuedDownload &item, const QString &taskId)
{
    rememberSide(kKeysKey, taskId, item.toJson());
}

std::optional<QueuedDownload> DownloadManager::fileKeyOf(const QString &taskId)
{
    const std::optional<QJsonObject> o = readStoredObject(QString::fromLatin1(kKeysKey));
    if (!o)
        return std::nullopt;
    return QueuedDownload::fromJson(o->value(taskId));
}

QCoro::Task<> DownloadManager::removeRecord(QString taskId)
{
    auto removing = DesktopDownloadEngine::instance().remove(taskId, false);
    co_await removing;
}

// Adoption and freeTargetName() both go through here, so the same listed name leads to the same
// name on disk in both places.
QString DownloadManager::safeName(const QString &fileName)
{
    return DownloadLocation::sanitizeFileName(fileName, QStringLiteral("quorvane.mkv"));
}

// A name counts as taken by an engine record in the same folder, by the target of any active item,
// or by a file on disk. Cancelled records release theirs. The records matter because a transfer
// may hold a name before its file exists.
QString DownloadManager::freeTargetName(const QString &folder, const QString &fileName)
{
    QSet<QString> held;
    for (const DownloadRecord &r : DesktopDownloadEngine::instance().records()) {
        if (r.folder == folder && r.fileName && r.status != DownloadStatus::canceled)
            held.insert(*r.fileName);
    }
    for (const QueuedDownload &a : DownloadQueue::instance().active()) {
        if (a.target)
            held.insert(*a.target);
    }
    return DownloadFiles::firstFreeName(safeName(fileName), [&](const QString &name) {
        // The ".part" name must be free as well, or a new transfer would meet the partial bytes of
        // another one.
        const QString path = DownloadFiles::join(folder, name);
        return !held.contains(name) && !DownloadFiles::exists(path)
            && !DownloadFiles::exists(path + QStringLiteral(".part"));
    });
}

void DownloadManager::rememberSide(const char *key, const QString &id, const QJsonValue &value)
{
    const QString name = QString::fromLatin1(key);
    std::optional<QJsonObject> o = readStoredObject(name);
    if (!o)
        return; // unreadable: left alone
    o->insert(id, value);
    writeStoredObject(name, *o);
}

// Moves one entry to a new id. With equal ids, an unreadable store or no entry under the old id
// nothing is written, so callers may call it without checking first.
void DownloadManager::rekeySide(const char *key, const QString &oldId, const QString &newId)
{
    if (oldId == newId)
        return;
    const QString name = QString::fromLatin1(key);
    std::optional<QJsonObject> o = readStoredObject(name);
    if (!o || o->isEmpty())
        return;
    const QJsonValue value = o->take(oldId);
    if (value.isUndefined())
        return;
    // A null value is dropped and not carried over; the write below still removes the old entry.
    if (!value.isNull())
        o->insert(newId, value);
    writeStoredObject(name, *o);
}

// Drops all side entries of the given ids. Each store is handled by itself, so an unreadable one
// does not keep the others from being cleaned.
void DownloadManager::forget(const QStringList &ids)
{
    for (const char *key : {kSizesKey, kPostersKey, kKeysKey}) {
        const QString name = QString::fromLatin1(key);
        std::optional<QJsonObject> o = readStoredObject(name);
        if (!o)
            continue;
        bool removed = false;
        // take() has to run for every id, even after a hit. Joining the results with a
        // short-circuit would leave the later entries in place.
        for (const QString &id : ids)
            removed = o->take(id).isUndefined() ? removed : true;
        if (removed)
            writeStoredObject(name, *o);
    }
}

QHash<QString, qint64> DownloadManager::sizes()
{
    // Any value of the wrong kind makes the whole store unreadable: no sizes.
    QHash<QString, qint64> out;
    const std::optional<QJsonObject> o = readStoredObject(QString::fromLatin1(kSizesKey));
    if (o) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            if (!it.value().isDouble())
                return {};
            out.insert(it.key(), qint64(it.value().toDouble()));
        }
    }
    return out;
}

QHash<QString, QString> DownloadManager::posters()
{
    QHash<QString, QString> out;
    const std::optional<QJsonObject> o = readStoredObject(QString::fromLatin1(kPostersKey));
    if (o) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            // Every value in its text form; an object or array makes the store unreadable.
            const QJsonValue v = it.value();
            if (v.isObject() || v.isArray() || v.isUndefined())
                return {};
            out.insert(it.key(), v.isString() ? v.toString()
                                 : v.isDouble() ? QString::number(v.toDouble())
                                 : v.isBool()   ? QString::fromLatin1(v.toBool() ? "true" : "false")
                                                : QStringLiteral("null"));
        }
    }
    return out;
}

void DownloadManager::refreshCount()
{
    DownloadCount::instance().refresh();
}

// Queue rows come first, then the engine's. If the engine cannot be read, the queue rows are still
// returned.
QCoro::Task<QList<DownloadRecord>> DownloadManager::tasks()
{
    DownloadQueue::instance().load();
    QList<DownloadRecord> out = DownloadQueue::instance().asTasks();
    try {
        auto loading = DesktopDownloadEngine::instance().loadTasks();
        QList<DownloadRecord> engineTasks = co_await loading;
        // The engine knows nothing of the wait for a claim, so its paused status is translated
        // here, just as the progress signal does it.
        for (DownloadRecord &r : engineTasks)
            r.status = shownStatus(r.id, r.status);
        out += engineTasks;
    } catch (...) {
    }
    co_return out;
}

bool DownloadManager::waitsForClaim(const QString &taskId)
{
    DownloadQueue &queue = DownloadQueue::instance();
    queue.load();
    const QList<QueuedDownload> pending = queue.pending();
    // An item without a task never equals a real id, so only pending items that hold this very
    // task count.
    return std::any_of(pending.cbegin(), pending.cend(), [&](const QueuedDownload &p) { return p.taskId == taskId; });
}

// After a cut, onTerminal() requeues the item and puts its task on hold; the row then reads as
// queued. A task the user paused has no pending item and stays paused.
DownloadStatus DownloadManager::shownStatus(const QString &taskId, DownloadStatus status)
{
    return status == DownloadStatus::paused && waitsForClaim(taskId) ? DownloadStatus::enqueued : status;
}

// Adds queue rows that read as queued to engine tasks that are queued, running or paused. Failed,
// cancelled and completed ones are not counted.
int DownloadManager::unfinishedCount()
{
    int n = 0;
    DownloadQueue::instance().load();
    for (const DownloadRecord &r : DownloadQueue::instance().asTasks())
        n += r.status == DownloadStatus::enqueued ? 1 : 0;
    for (const DownloadRecord &r : DesktopDownloadEngine::instance().records()) {
        n += r.status == DownloadStatus::enqueued || r.status == DownloadStatus::running
                     || r.status == DownloadStatus::paused
                 ? 1
                 : 0;
    }
    return n;
}

QCoro::Task<QSet<QString>> DownloadManager::downloadedEpisodeLabels(qint64 contentId)
{
    const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
    auto loading = tasks();
    const QList<DownloadRecord> all = co_await loading;
    QSet<QString> labels;
    for (const DownloadRecord &task : all) {
        if (task.status != DownloadStatus::complete)
            continue;
        const auto meta = metas.constFind(task.id);
        if (meta == metas.constEnd() || meta->contentId != contentId || !meta->episodeLabel || !task.fileName
            || task.fileName->isEmpty())
            continue;
        // A completed record is not enough: the file may have been deleted or moved outside the
        // app, and its label is then left out.
        if (QFileInfo::exists(DownloadFiles::join(task.folder, *task.fileName)))
            labels.insert(*meta->episodeLabel);
    }
    co_return labels;
}

// Finds the local name, without its extension, for a title or one of its episodes. A completed
// download wins wherever it stands in the list; otherwise the first other match is used. Without
// an episode label, any download of the title will do.
QCoro::Task<std::optional<QString>> DownloadManager::localNameStem(qint64 contentId,
                                                                  std::optional<QString> episodeLabel)
{
    const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
    auto loading = tasks();
    const QList<DownloadRecord> all = co_await loading;
    std::optional<QString> fallback;
    for (const DownloadRecord &task : all) {
        const auto meta = metas.constFind(task.id);
        if (meta == metas.constEnd() || meta->contentId != contentId)
            continue;
        if (episodeLabel && meta->episodeLabel != episodeLabel)
            continue;
        if (!task.fileName || task.fileName->isEmpty())
            continue;
        if (task.status == DownloadStatus::complete) {
            std::optional<QString> stem = managerStem(*task.fileName);
            co_return stem;
        }
        if (!fallback)
            fallback = managerStem(*task.fileName);
    }
    co_return fallback;
}

QCoro::Task<> DownloadManager::pause(QString taskId)
{
    auto pausing = DesktopDownloadEngine::instance().pause(taskId);
    co_await pausing;
    refreshCount();
}

// A resumed or retried transfer has a new engine id: its queue item,
// metadata and side entries follow it.
void DownloadManager::followNewTask(const QString &oldId, const QString &newId)
{
    DownloadQueue::instance().rekeyActive(oldId, newId);
    DownloadMetaStore::rekey(oldId, newId);
    rekeySide(kSizesKey, oldId, newId);
    rekeySide(kPostersKey, oldId, newId);
    // Keys belong to tasks whose queue item has gone, so they move only here, from one engine id
    // to another. The moves from queue id to engine id elsewhere leave them out.
    rekeySide(kKeysKey, oldId, newId);
}

QCoro::Task<std::optional<QString>> DownloadManager::resume(QString taskId)
{
    // A row waiting for its next claim, or given up with its bytes kept:
    // it goes through a fresh claim now and continues by range.
    DownloadQueue::instance().load();
    if (const std::optional<QueuedDownload> held = DownloadQueue::instance().holding(taskId)) {
        // Nothing is claimed yet, so the old id is returned. followNewTask() moves the entries
        // later, once the claim has brought a new task.
        DownloadQueue::instance().retry(held->id);
        refreshCount();
        pump();
        co_return taskId;
    }
    // No free lane gives the same empty answer as an engine that cannot resume; the transfer is
    // not queued for later.
    if (!hasFreeLane())
        co_return std::nullopt;
    auto resuming = DesktopDownloadEngine::instance().resume(taskId);
    const std::optional<QString> next = co_await resuming;
    if (next)
        followNewTask(taskId, *next);
    co_return next;
}

QCoro::Task<std::optional<QString>> DownloadManager::retry(QString taskId)
{
    // Bytes kept for a fresh claim are continued, not thrown away.
    DownloadQueue::instance().load();
    // Checked before the lanes, because this path goes back through the queue and pump() waits for
    // a lane by itself.
    if (DownloadQueue::instance().holding(taskId)) {
        auto resuming = resume(taskId);
        std::optional<QString> next = co_await resuming;
        co_return next;
    }
    if (!hasFreeLane())
        co_return std::nullopt;
    auto retrying = DesktopDownloadEngine::instance().retry(taskId);
    const std::optional<QString> next = co_await retrying;
    if (next) {
        followNewTask(taskId, *next);
        // Lets onTerminal() recognise the new task: if its stored link has lapsed, one fresh claim
        // is made from the key that followNewTask() has just moved.
        instance().m_retried.insert(*next);
    }
    co_return next;
}

// Waits for the pump run it starts. If one is already active, that call only asks for another
// round and returns at once.
QCoro::Task<> DownloadManager::retryQueued(QString queueId)
{
    DownloadQueue::instance().retry(queueId);
    refreshCount();
    auto pumping = pump();
    co_await pumping;
}

// Takes queue ids and engine ids mixed and treats each in its own place. It waits for readiness
// first, so the start-up repair is not still changing ids while rows are removed.
QCoro::Task<> DownloadManager::removeAll(QStringList ids)
{
    auto ready = ensureReady();
    co_await ready;
    QStringList queued;
    QStringList engineIds;
    for (const QString &id : ids)
        (DownloadQueue::isQueuedId(id) ? queued : engineIds).append(id);
    DownloadQueue::instance().removeAll(queued);
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    for (const QString &id : std::as_const(engineIds)) {
        // Every transfer is cancelled before the first row is removed, so none of the listed ones
        // is still running when removal begins.
        auto cancelling = engine.cancel(id);
        co_await cancelling;
    }
    for (const QString &id : std::as_const(engineIds)) {
        auto removing = engine.remove(id, true);
        co_await removing;
    }
    // Items still holding a removed task go as well, or they would stay queued for a row that no
    // longer exists.
    DownloadQueue::instance().dropHolding(engineIds);
    refreshCount();
    // Cancelled transfers have freed their lanes, so waiting items can move up.
    pump();
}

QCoro::Task<> DownloadManager::remove(QString id)
{
    auto removing = removeAll({id});
    co_await removing;
}

} // namespace qv
