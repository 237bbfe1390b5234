/*
 * Turns the download stores into the rows, labels and actions of the downloads screen. A refresh
 * reads the tasks and metadata, groups them, and either updates the touched rows in place or
 * rebuilds the flat list with its index maps. Between reads, progress events and file sizes
 * measured on a poll tick are laid over the stored records when row values are made. m_groups,
 * m_flat, m_rowOf and m_groupOf must describe the same list. Coroutines keep a copy of the shared
 * m_alive flag and check it after an await before touching members, since the screen may be gone
 * by then.
 */
#include "downloads_screen_state.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "desktop_download_engine.h"
#include "download_feedback.h"
#include "download_files.h"
#include "download_guards.h"
#include "download_reveal.h"
#include "finished_local_copy.h"
#include "format.h"
#include "liquid_menu.h"
#include "player_route.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

#include <algorithm>
#include <cmath>

namespace qv {

// ---- DownloadsScreenState

DownloadsScreenState::DownloadsScreenState(QObject *parent)
    : QObject(parent)
    , m_model(new ValueRowsModel(this))
    , m_poll(new ClockTimer(this))
{
    countShown(true);
    connect(&DownloadManager::instance(), &DownloadManager::progress, this, &DownloadsScreenState::onProgress);
    connect(m_poll, &ClockTimer::timeout, this, &DownloadsScreenState::onTick);
    reload();
    startPolling();
}

// Suspended coroutines hold their own pointer to the flag, so they can still read it after this
// object is destroyed and leave without using its members.
DownloadsScreenState::~DownloadsScreenState()
{
    *m_alive = false;
    countShown(false);
}

// A screen kept mounted in a tab that is not shown counts as closed, so that
// toasts and openDownloads work again.
void DownloadsScreenState::countShown(bool shown)
{
    // Each change adds or takes away exactly one. A screen that was deactivated and is then
    // destroyed is therefore taken off the count once, not twice.
    if (shown == m_counted)
        return;
    m_counted = shown;
    DownloadsScreenCount::add(shown ? 1 : -1);
}

void DownloadsScreenState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    countShown(active);
    // Nothing polls while inactive, so the list may be old on return: it is read at once instead
    // of waiting for the first tick. Progress events stay connected throughout and keep updating
    // the rows.
    if (active) {
        reload();
        startPolling();
    } else {
        m_poll->stop();
    }
    Q_EMIT activeChanged();
}

void DownloadsScreenState::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void DownloadsScreenState::startPolling()
{
    // Stopping first means a repeated call starts a fresh interval, and a call while inactive
    // leaves the timer stopped.
    m_poll->stop();
    if (m_active)
        m_poll->start(kPollMs);
}

bool DownloadsScreenState::polling() const
{
    return m_poll->isActive();
}

void DownloadsScreenState::onTick()
{
    if (!m_active)
        return;
    reload();
    // The reload above is only queued, so this looks at the tasks as they are listed now. File
    // sizes are read from disk just when some task counts as running.
    const bool running = std::any_of(m_tasks.cbegin(), m_tasks.cend(), [this](const DownloadRecord &t) {
        return statusOf(t) == DownloadStatus::running;
    });
    if (running)
        measure();
}

QString DownloadsScreenState::state() const
{
    // The order decides: loading hides an earlier failure, and a failure hides the empty list it
    // usually comes with.
    if (m_loading)
        return QStringLiteral("loading");
    if (m_failed)
        return QStringLiteral("failed");
    if (m_tasks.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

QString DownloadsScreenState::title() const
{
    if (m_selection.isEmpty())
        return QStringLiteral("Downloads");
    return QStringLiteral("%1 selected").arg(m_selection.size());
}

void DownloadsScreenState::onProgress(const DownloadProgress &event)
{
    // The event is stored before the row is updated, because the row's values are read back
    // through m_live. The three states tested below can change the order, grouping or ids in the
    // stores, so they ask for a full read; a plain percent step does not.
    m_live.insert(event.taskId, event);
    updateTask(event.taskId);
    if (event.status == DownloadStatus::complete || event.status == DownloadStatus::failed
        || event.status == DownloadStatus::enqueued)
        reload();
}

// Every reload asked within one turn of the event loop (a transfer's end,
// the next one claimed and started, a poll tick) reads once, after the work
// that asked is done, instead of once for each within it.
void DownloadsScreenState::reload()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the read starts, so a change reported while refresh is suspended queues
        // another read instead of being lost.
        m_reloadQueued = false;
        refresh(); // catches everything itself
    }, Qt::QueuedConnection);
}

void DownloadsScreenState::pullRefresh()
{
    // The flag stays up until a refresh ends, well or badly; pulling again meanwhile does not
    // signal a second time.
    if (!m_refreshing) {
        m_refreshing = true;
        Q_EMIT refreshingChanged();
    }
    reload();
}

void DownloadsScreenState::retryLoad()
{
    // Besides showing the loading state, m_loading makes refresh skip both of its shortcuts, so a
    // successful retry goes through the full rebuild and signals the new state.
    m_loading = true;
    m_failed = false;
    Q_EMIT changed();
    reload();
}

QCoro::Task<> DownloadsScreenState::refresh()
{
    // Copied before the first await, while the object is certainly there. Results are gathered in
    // locals and reach the members only after the flag has been checked.
    const std::shared_ptr<bool> alive = m_alive;
    QList<DownloadRecord> tasks;
    QHash<QString, DownloadMeta> merged;
    try {
        auto ready = DownloadManager::ensureReady();
        co_await ready;
        auto loading = DownloadManager::tasks();
        tasks = co_await loading;
        if (!*alive)
            co_return;
        // Newest first; tasks created at the same moment keep the order in which the manager gave
        // them, so they do not swap places between reads.
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const DownloadRecord &a, const DownloadRecord &b) { return a.createdAt > b.createdAt; });
        merged = mergedDownloadMeta(tasks, DownloadMetaStore::all(), DownloadManager::posters(), DownloadManager::sizes());
    } catch (...) {
        if (!*alive)
            co_return;
        if (m_refreshing) {
            m_refreshing = false;
            Q_EMIT refreshingChanged();
        }
        // A failed read does not take away a list already on screen. The failure is shown only
        // when there is nothing to keep, or when the screen was in its loading state.
        if (!m_loading && !m_tasks.isEmpty())
            co_return;
        m_loading = false;
        m_failed = true;
        Q_EMIT changed();
        co_return;
    }
    if (m_refreshing) {
        m_refreshing = false;
        Q_EMIT refreshingChanged();
    }
    // Not taken while loading or after a failure: those must end with `changed`, which this path
    // returns without emitting. Ids are compared position by position, so a new order also falls
    // through.
    if (!m_loading && !m_failed && tasks.size() == m_tasks.size() && merged.size() == m_meta.size()) {
        bool same = true;
        for (qsizetype i = 0; i < tasks.size() && same; ++i)
            same = tasks[i].id == m_tasks[i].id && tasks[i].status == m_tasks[i].status;
        // The same tasks in the same states: only their percents can have
        // moved, and those change their rows in place.
        if (same) {
            for (qsizetype i = 0; i < tasks.size(); ++i) {
                if (tasks[i].progress != m_tasks[i].progress)
                    setTaskProgress(tasks[i].id, tasks[i].progress);
            }
            co_return;
        }
    }
    QList<DownloadGroup> groups = groupDownloads(tasks, merged);
    // Must come before the rows are compared or built, since both ask isExpanded, which reads the
    // folds stored here.
    seedFolds(groups);
    // A transfer that starts, ends or fails changes its own row and its
    // header, not the list: building all of its rows again would hold up
    // the screen for several frames.
    if (!m_loading && !m_failed && updateInPlace(tasks, merged, groups)) {
        Q_EMIT changed();
        co_return;
    }
    m_groups = std::move(groups);
    m_tasks = tasks;
    m_meta = merged;
    m_loading = false;
    m_failed = false;
    // A claimed queue entry or a resumed task has a new id: the selection
    // keeps only rows still listed.
    QSet<QString> kept;
    // Selected ids no longer in the list are dropped here, so a later delete acts on listed tasks
    // only.
    for (const DownloadRecord &t : std::as_const(m_tasks)) {
        if (m_selection.contains(t.id))
            kept.insert(t.id);
    }
    // The rows follow the new groups first: a selection change updates rows.
    rebuildRows();
    if (kept != m_selection)
        setSelection(kept);
    Q_EMIT changed();
}

// Fixes the first fold state of a group with a content id and at least two tasks: open if
// something in it is unfinished. The value is not recomputed later. A group of three episodes with
// one still running starts open and stays open when that one ends, until the user folds it.
void DownloadsScreenState::seedFolds(const QList<DownloadGroup> &groups)
{
    for (const DownloadGroup &g : groups) {
        if (!g.contentId || g.tasks.size() < 2 || m_folds.contains(*g.contentId))
            continue;
        m_folds.insert(*g.contentId, g.unfinished > 0);
    }
}

bool DownloadsScreenState::updateInPlace(const QList<DownloadRecord> &tasks,
                                         const QHash<QString, DownloadMeta> &merged,
                                         const QList<DownloadGroup> &groups)
{
    // All checks come before the first assignment, so answering false leaves the members as they
    // were and refresh can go on to a full rebuild.
    if (tasks.size() != m_tasks.size() || groups.size() != m_groups.size())
        return false;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<DownloadRecord> &now = groups[g].tasks;
        const QList<DownloadRecord> &before = m_groups[g].tasks;
        if (now.size() != before.size() || groupKey(groups[g]) != groupKey(m_groups[g]))
            return false;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i].id != before[i].id)
                return false;
        }
    }
    // A group that folds or unfolds by itself (its last transfer ended)
    // changes the rows.
    QList<DownloadRow> flat = flattenDownloadGroups(groups, [this](const DownloadGroup &g) { return isExpanded(g); });
    if (flat.size() != m_flat.size())
        return false;
    for (qsizetype i = 0; i < flat.size(); ++i) {
        if (flat[i].kind != m_flat[i].kind || flat[i].group != m_flat[i].group
            || (flat[i].task && flat[i].task->id != m_flat[i].task->id))
            return false;
    }
    // The old records are indexed by id because the flat task order may differ even when the
    // groups match. The comparison has to happen before m_tasks and m_meta are replaced below.
    QHash<QString, qsizetype> before;
    before.reserve(m_tasks.size());
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        before.insert(m_tasks[i].id, i);
    QStringList changedIds;
    for (const DownloadRecord &t : tasks) {
        const auto at = before.constFind(t.id);
        if (at == before.constEnd() || !(m_tasks[*at] == t) || merged.value(t.id) != m_meta.value(t.id))
            changedIds.append(t.id);
    }
    // updateTask reads these members, so all four are replaced before the first row is updated.
    // m_rowOf and m_groupOf need no change: the checks above proved that every id is still at the
    // same row and in the same group.
    m_groups = groups;
    m_tasks = tasks;
    m_meta = merged;
    m_flat = std::move(flat);
    for (const QString &id : std::as_const(changedIds))
        updateTask(id);
    return true;
}

bool DownloadsScreenState::isExpanded(const DownloadGroup &group) const
{
    // A stored fold wins over the group's state. Groups without a content id have no stored fold,
    // so they are open exactly while something in them is unfinished.
    if (group.contentId && m_folds.contains(*group.contentId))
        return m_folds.value(*group.contentId);
    return group.unfinished > 0;
}

QString DownloadsScreenState::groupKey(const DownloadGroup &group)
{
    // The prefix keeps header keys apart from task ids, which share m_rowOf with them. Content id
    // 42 gives "group:42"; without one, the first task's id stands in, so such a key changes when
    // the first task does.
    if (group.contentId)
        return QStringLiteral("group:%1").arg(*group.contentId);
    return group.tasks.isEmpty() ? QString() : QStringLiteral("group:") + group.tasks.first().id;
}

const DownloadGroup *DownloadsScreenState::groupByKey(const QString &key) const
{
    for (const DownloadGroup &g : m_groups) {
        if (groupKey(g) == key)
            return &g;
    }
    return nullptr;
}

// The pointer leads into m_tasks and is good only until that list is replaced, so it must not be
// kept across an await.
const DownloadRecord *DownloadsScreenState::taskById(const QString &id) const
{
    for (const DownloadRecord &t : m_tasks) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

void DownloadsScreenState::toggleFold(const QString &key)
{
    const DownloadGroup *group = groupByKey(key);
    // Without a content id there is nothing to store the fold under, so the group cannot be folded
    // by hand.
    if (!group || !group->contentId)
        return;
    // Inverts what the screen shows, not the stored value, so the first toggle is right even when
    // no fold was stored yet.
    m_folds.insert(*group->contentId, !isExpanded(*group));
    rebuildRows();
}

// ---- live values

DownloadStatus DownloadsScreenState::statusOf(const DownloadRecord &task) const
{
    // The last event heard wins over the stored record, which may lag behind it. Entries outlive a
    // refresh and are removed when the task is cancelled or deleted here.
    const auto live = m_live.constFind(task.id);
    return live == m_live.constEnd() ? task.status : live->status;
}

std::optional<qint64> DownloadsScreenState::measuredOf(const QString &id) const
{
    const auto it = m_measured.constFind(id);
    return it == m_measured.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

std::optional<double> DownloadsScreenState::speedOf(const QString &id) const
{
    const auto it = m_speeds.constFind(id);
    return it == m_speeds.constEnd() ? std::nullopt : std::optional<double>(*it);
}

int DownloadsScreenState::progressOf(const DownloadRecord &task) const
{
    const std::optional<qint64> measured = measuredOf(task.id);
    const qint64 expected = m_meta.value(task.id).bytes.value_or(0);
    // Real bytes are preferred to reported percents: 150 measured of 600 expected gives 25. The
    // clamp holds the result at 100 when the file grows past the size the metadata lists.
    if (measured && expected > 0)
        return int(std::lround(std::clamp(double(*measured) / double(expected) * 100.0, 0.0, 100.0)));
    const auto live = m_live.constFind(task.id);
    // The larger of the two is taken, so a late store read does not move the bar back: live 40 and
    // stored 35 show 40.
    return std::max(live == m_live.constEnd() ? 0 : live->progress, task.progress);
}

std::optional<int> DownloadsScreenState::groupProgress(const DownloadGroup &group) const
{
    const bool allDone = std::all_of(group.tasks.cbegin(), group.tasks.cend(), [this](const DownloadRecord &t) {
        return statusOf(t) == DownloadStatus::complete;
    });
    // No percent for a finished group; headerValues then leaves its percent label empty.
    if (allDone)
        return std::nullopt;
    double done = 0;
    double total = 0;
    bool weighted = true;
    for (const DownloadRecord &t : group.tasks) {
        const qint64 expected = m_meta.value(t.id).bytes.value_or(0);
        // One task without a known size makes weighting by bytes impossible for the whole group,
        // which then falls back to the plain mean of the percents below.
        if (expected < 1) {
            weighted = false;
            break;
        }
        total += double(expected);
        if (statusOf(t) == DownloadStatus::complete) {
            done += double(expected);
        } else {
            // An unmeasured task counts what its row shows, not nothing.
            const std::optional<qint64> measured = measuredOf(t.id);
            done += measured ? double(*measured) : double(expected) * progressOf(t) / 100.0;
        }
    }
    // With 100 bytes complete and 60 measured of another 300, this gives 160 of 400, so 40. The
    // unweighted mean of the same two tasks, 100 and 20, would give 60.
    if (weighted && total > 0)
        return int(std::lround(std::clamp(done / total * 100.0, 0.0, 100.0)));
    double sum = 0;
    for (const DownloadRecord &t : group.tasks)
        sum += progressOf(t);
    return group.tasks.isEmpty() ? 0 : int(std::lround(sum / double(group.tasks.size())));
}

void DownloadsScreenState::measure()
{
    QStringList measuredIds;
    for (const DownloadRecord &t : std::as_const(m_tasks)) {
        if (statusOf(t) != DownloadStatus::running)
            continue;
        const std::optional<QString> path = downloadTaskPath(t);
        if (!path)
            continue;
        qint64 size = DownloadFiles::sizeOf(*path);
        // A negative size for the final name leads to a second look under the partial name, where
        // the bytes of an unfinished file are counted.
        if (size < 0)
            size = DownloadFiles::sizeOf(*path + QStringLiteral(".part"));
        // Empty and unchanged files are passed over, so they neither redraw a row nor replace the
        // last speed sample. The default of -1 can equal no size that gets this far, so a first
        // measurement always counts.
        if (size < 1 || m_measured.value(t.id, -1) == size)
            continue;
        m_measured.insert(t.id, size);
        sampleBytes(t.id, size);
        measuredIds << t.id;
    }
    if (*m_alive) {
        // Rows are updated after all sizes are in, so a group header worked out for one task
        // already counts the new sizes of the others.
        for (const QString &id : std::as_const(measuredIds))
            updateTask(id);
    }
}

void DownloadsScreenState::sampleBytes(const QString &id, qint64 bytes)
{
    const qint64 now = Clock::instance().nowMs();
    const auto previous = m_samples.constFind(id);
    // The old sample is copied out before the insert below, which replaces the value and may
    // invalidate the iterator.
    const std::optional<std::pair<qint64, qint64>> before =
        previous == m_samples.constEnd() ? std::nullopt : std::optional<std::pair<qint64, qint64>>(*previous);
    m_samples.insert(id, {now, bytes});
    if (!before)
        return;
    const double seconds = double(now - before->first) / 1000.0;
    // Very short spans give wild speeds, and a span of zero would divide by zero. The new sample
    // has already been stored, so the next span is counted from it.
    if (seconds < 0.4)
        return;
    const qint64 increase = bytes - before->second;
    // A file that shrank, as after a restart from zero, gives no speed; the old one stays and the
    // next sample is compared with the smaller size.
    if (increase <= 0)
        return;
    const double instant = double(increase) / seconds;
    const auto old = m_speeds.constFind(id);
    // Smoothed so the label does not jump: 3,000,000 more bytes in 2 s is 1,500,000 per second,
    // and with 1,000,000 before, the new value is 600,000 + 600,000 = 1,200,000.
    m_speeds.insert(id, old == m_speeds.constEnd() ? instant : 0.6 * *old + 0.4 * instant);
}

// ---- labels

QString DownloadsScreenState::statusLabel(DownloadStatus status, int percent)
{
    // Percent is used only for running and paused. A complete task has no label at all, and the
    // two states that break out of the switch both read as queued.
    switch (status) {
    case DownloadStatus::running: return QStringLiteral("%1%").arg(percent);
    case DownloadStatus::paused: return QStringLiteral("Paused · %1%").arg(percent);
    case DownloadStatus::complete: return QString();
    case DownloadStatus::failed: return QStringLiteral("Failed");
    case DownloadStatus::canceled: return QStringLiteral("Cancelled");
    case DownloadStatus::enqueued:
    case DownloadStatus::undefined: break;
    }
    return QStringLiteral("Queued");
}

std::optional<QString> DownloadsScreenState::sizeLabel(DownloadStatus status, std::optional<qint64> expected,
                                                       std::optional<qint64> measured, int percent)
{
    if (!expected || *expected <= 0)
        return std::nullopt;
    if (status == DownloadStatus::complete)
        return formatBytes(*expected);
    // Without a measurement the done part is worked out from the percent: 25 percent of 1000 bytes
    // counts as 250.
    const qint64 done = measured ? *measured : std::llround(double(*expected) * percent / 100.0);
    return formatBytes(done) + QStringLiteral(" of ") + formatBytes(*expected);
}

std::optional<QString> DownloadsScreenState::speedLabel(DownloadStatus status, std::optional<double> speed)
{
    if (status != DownloadStatus::running || !speed || *speed <= 0)
        return std::nullopt;
    return formatBytes(std::llround(*speed)) + QStringLiteral("/s");
}

std::optional<QString> DownloadsScreenState::etaLabel(DownloadStatus status, std::optional<qint64> expected,
                                                      std::optional<qint64> measured, int percent,
                                                      std::optional<double> speed)
{
    if (status != DownloadStatus::running || !expected || *expected <= 0 || !speed || *speed <= 0)
        return std::nullopt;
    const double done = measured ? double(*measured) : double(*expected) * percent / 100.0;
    const double remaining = double(*expected) - done;
    // Nothing is promised once the bytes reach or pass the expected size, where the time would be
    // zero or negative.
    if (remaining <= 0)
        return std::nullopt;
    // With 900 MB left at 5 MB per second this is 180 seconds, shown as "3 min left". 5400 seconds
    // shows "1.5 hr left", and from ten hours on the decimal is dropped.
    const qint64 seconds = std::llround(remaining / *speed);
    if (seconds < 60)
        return QStringLiteral("%1s left").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min left").arg(std::llround(double(seconds) / 60.0));
    const double hours = double(seconds) / 3600.0;
    return QString::number(hours, 'f', hours < 10 ? 1 : 0) + QStringLiteral(" hr left");
}

QString DownloadsScreenState::groupLine(const DownloadGroup &group, std::optional<int> percent)
{
    // The percent is not part of this line; headerValues hands it over as a separate value, so
    // this text stays the same while a transfer moves.
    QString line = QStringLiteral("%1 %2").arg(group.tasks.size()).arg(group.series ? QStringLiteral("episodes")
                                                                                     : QStringLiteral("files"));
    if (group.totalBytes > 0)
        line += QStringLiteral(" · ") + formatBytes(group.totalBytes);
    Q_UNUSED(percent)
    return line;
}

// ---- rows

QVariantMap DownloadsScreenState::taskValues(const DownloadRecord &task, const DownloadGroup &group, bool inGroup) const
{
    const DownloadMeta meta = m_meta.value(task.id);
    // An empty file name is treated like a missing one, so a grouped row falls back to "Download"
    // instead of a blank title.
    const std::optional<QString> name = task.fileName && !task.fileName->isEmpty() ? task.fileName : std::nullopt;
    const DownloadStatus status = statusOf(task);
    const int percent = progressOf(task);
    const std::optional<qint64> measured = measuredOf(task.id);
    const std::optional<double> speed = speedOf(task.id);
    const std::optional<qint64> expected = meta.bytes;
    QVariantMap m;
    m.insert(QStringLiteral("id"), task.id);
    // Inside a group the header already carries the common title and poster, so a row shows its
    // file name. A row on its own takes the group's title and adds the file name below only when
    // it differs.
    QString title = inGroup ? name.value_or(QStringLiteral("Download")) : group.title;
    m.insert(QStringLiteral("title"), title);
    m.insert(QStringLiteral("subtitle"), !inGroup && name && *name != group.title ? *name : QString());
    m.insert(QStringLiteral("thumbnail"), !inGroup ? group.posterUrl.value_or(QString()) : QString());
    m.insert(QStringLiteral("episodeLabel"), inGroup ? meta.episodeLabel.value_or(QString()) : QString());
    const std::optional<std::pair<int, int>> episode = downloadEpisodeOrder(meta.episodeLabel);
    // The episode number is padded to two digits: 3 becomes "E03" and 12 stays "E12".
    m.insert(QStringLiteral("episodeMark"),
             episode ? QStringLiteral("E") + QString::number(episode->second).rightJustified(2, u'0') : QString());
    m.insert(QStringLiteral("inGroup"), inGroup);
    // Indexed by the numeric value of the status, so the order must follow the enum's declaration.
    // A status added there needs its name at the same position here, or the lookup reads the wrong
    // name or past the end.
    static const char *const names[] = {"undefined", "enqueued", "running", "complete", "failed", "canceled", "paused"};
    m.insert(QStringLiteral("status"), QString::fromLatin1(names[int(status)]));
    m.insert(QStringLiteral("percent"), percent);
    m.insert(QStringLiteral("statusLabel"), statusLabel(status, percent));
    m.insert(QStringLiteral("sizeLabel"), sizeLabel(status, expected, measured, percent).value_or(QString()));
    m.insert(QStringLiteral("speedLabel"), speedLabel(status, speed).value_or(QString()));
    m.insert(QStringLiteral("etaLabel"), etaLabel(status, expected, measured, percent, speed).value_or(QString()));
    m.insert(QStringLiteral("selected"), m_selection.contains(task.id));
    m.insert(QStringLiteral("selecting"), !m_selection.isEmpty());
    m.insert(QStringLiteral("canReveal"), downloadTaskPath(task).has_value());
    return m;
}

QVariantMap DownloadsScreenState::headerValues(const DownloadGroup &group) const
{
    const std::optional<int> percent = groupProgress(group);
    QVariantMap m;
    m.insert(QStringLiteral("groupKey"), groupKey(group));
    m.insert(QStringLiteral("title"), group.title);
    m.insert(QStringLiteral("thumbnail"), group.posterUrl.value_or(QString()));
    m.insert(QStringLiteral("line"), groupLine(group, percent));
    m.insert(QStringLiteral("percentLabel"), percent ? QStringLiteral(" · %1%").arg(*percent) : QString());
    m.insert(QStringLiteral("expanded"), isExpanded(group));
    m.insert(QStringLiteral("selecting"), !m_selection.isEmpty());
    const bool all = std::all_of(group.tasks.cbegin(), group.tasks.cend(),
                                 [this](const DownloadRecord &t) { return m_selection.contains(t.id); });
    m.insert(QStringLiteral("allSelected"), all);
    return m;
}

ValueRowsModel::Entry DownloadsScreenState::entryOf(const DownloadRow &row) const
{
    // row.group is an index into m_groups, so a flat row is valid only with the groups it was
    // flattened from.
    const DownloadGroup &g = m_groups[row.group];
    switch (row.kind) {
    case DownloadRow::header:
        return {groupKey(g), QStringLiteral("header"), headerValues(g)};
    case DownloadRow::child:
        return {row.task->id, QStringLiteral("child"), taskValues(*row.task, g, true)};
    case DownloadRow::single:
        break;
    }
    return {row.task->id, QStringLiteral("flat"), taskValues(*row.task, g, false)};
}

QList<ValueRowsModel::Entry> DownloadsScreenState::buildEntries() const
{
    QList<ValueRowsModel::Entry> out;
    out.reserve(m_flat.size());
    for (const DownloadRow &row : m_flat)
        out.append(entryOf(row));
    return out;
}

void DownloadsScreenState::rebuildRows()
{
    m_flat = flattenDownloadGroups(m_groups, [this](const DownloadGroup &g) { return isExpanded(g); });
    m_rowOf.clear();
    m_groupOf.clear();
    for (int i = 0; i < m_flat.size(); ++i)
        m_rowOf.insert(m_flat[i].task ? m_flat[i].task->id : groupKey(m_groups[m_flat[i].group]), i);
    // Tasks hidden in a folded group are entered too. They have no row in m_rowOf, but their
    // progress must still reach the group's header.
    for (int g = 0; g < m_groups.size(); ++g) {
        for (const DownloadRecord &t : m_groups[g].tasks)
            m_groupOf.insert(t.id, g);
    }
    m_model->apply(buildEntries());
    ++m_rebuilds;
}

// For changes of values only: the rows must be the same ones rebuildRows last laid out.
void DownloadsScreenState::updateRows()
{
    m_model->update(buildEntries());
}

void DownloadsScreenState::updateTask(const QString &id)
{
    const auto row = m_rowOf.constFind(id);
    // A task in a folded group has no row of its own; the step is then skipped and only the header
    // below is refreshed.
    if (row != m_rowOf.constEnd())
        m_model->updateAt(*row, id, entryOf(m_flat[*row]).values);
    const auto group = m_groupOf.constFind(id);
    if (group == m_groupOf.constEnd() || m_groups[*group].tasks.size() < 2)
        return;
    const QString key = groupKey(m_groups[*group]);
    const auto header = m_rowOf.constFind(key);
    if (header != m_rowOf.constEnd())
        m_model->updateAt(*header, key, headerValues(m_groups[*group]));
}

void DownloadsScreenState::setTaskProgress(const QString &id, int progress)
{
    // The progress is kept in three places and all must agree: m_tasks is what the next refresh
    // compares with, m_groups feeds the header and m_flat feeds the row itself.
    for (DownloadRecord &t : m_tasks) {
        if (t.id == id)
            t.progress = progress;
    }
    if (const auto g = m_groupOf.constFind(id); g != m_groupOf.constEnd()) {
        for (DownloadRecord &t : m_groups[*g].tasks) {
            if (t.id == id)
                t.progress = progress;
        }
    }
    if (const auto r = m_rowOf.constFind(id); r != m_rowOf.constEnd() && m_flat[*r].task)
        m_flat[*r].task->progress = progress;
    updateTask(id);
}

// ---- selection

void DownloadsScreenState::setSelection(QSet<QString> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    // All rows are refreshed, not just the ones toggled, because each carries whether anything is
    // selected at all.
    updateRows();
    Q_EMIT selectionChanged();
}

void DownloadsScreenState::toggleTask(const QString &id)
{
    QSet<QString> next = m_selection;
    if (!next.remove(id))
        next.insert(id);
    setSelection(next);
}

void DownloadsScreenState::toggleGroupSelection(const QString &key)
{
    const DownloadGroup *group = groupByKey(key);
    if (!group)
        return;
    QSet<QString> next = m_selection;
    const bool all = std::all_of(group->tasks.cbegin(), group->tasks.cend(),
                                 [&](const DownloadRecord &t) { return next.contains(t.id); });
    // A partly selected group becomes fully selected, and only a full one is cleared: with one of
    // three selected, the first call selects all three and the second none.
    for (const DownloadRecord &t : group->tasks) {
        if (all)
            next.remove(t.id);
        else
            next.insert(t.id);
    }
    setSelection(next);
}

void DownloadsScreenState::clearSelection()
{
    setSelection({});
}

void DownloadsScreenState::showMenu(QQuickItem *button)
{
    menuTask(button); // catches everything itself
}

QCoro::Task<> DownloadsScreenState::menuTask(QQuickItem *button)
{
    // The button must be in a window and have a width for the menu to be placed by it. m_menuOpen
    // keeps a second press from opening another menu while this one is awaited.
    if (!button || !button->window() || button->width() <= 0 || m_tasks.isEmpty() || m_menuOpen)
        co_return;
    const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    const std::shared_ptr<bool> alive = m_alive;
    m_menuOpen = true;
    try {
        auto menu = showLiquidMenu(button, rect,
                                   {{QStringLiteral("select"), QStringLiteral("Select files")},
                                    {QStringLiteral("selectAll"), QStringLiteral("Select all")},
                                    {QStringLiteral("clearDone"), QStringLiteral("Clear finished")}},
                                   QString());
        const std::optional<QString> value = co_await menu;
        if (!*alive)
            co_return;
        m_menuOpen = false;
        if (value)
            menuChoice(*value);
    } catch (...) {
        // The flag is lowered on failure too, or the menu could not be opened again.
        if (*alive)
            m_menuOpen = false;
    }
}

void DownloadsScreenState::menuChoice(const QString &value)
{
    // The list may have emptied while the menu was open, and the first task is read below.
    if (m_tasks.isEmpty())
        return;
    if (value == QLatin1String("select")) {
        // Selection mode is nothing more than a selection that is not empty, so entering it has to
        // pick a task: the first in the list, which is the newest.
        setSelection({m_tasks.first().id});
    } else if (value == QLatin1String("selectAll")) {
        QSet<QString> all;
        for (const DownloadRecord &t : std::as_const(m_tasks))
            all.insert(t.id);
        setSelection(all);
    } else if (value == QLatin1String("clearDone")) {
        // The lambda takes the object as a parameter instead of capturing it: parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the first suspension. Failures end here, since nobody awaits the task.
        [](DownloadsScreenState *self) -> QCoro::Task<> {
            try {
                auto clearing = self->clearFinishedTask();
                co_await clearing;
            } catch (...) {
            }
        }(this);
    }
}

// ---- actions

QCoro::Task<> DownloadsScreenState::clearFinishedTask()
{
    const std::shared_ptr<bool> alive = m_alive;
    // The ids are gathered first because a refresh during one of the awaits may replace m_tasks.
    // The loop that follows uses only this list and static calls, so one check after it is enough.
    QStringList ids;
    for (const DownloadRecord &t : std::as_const(m_tasks)) {
        if (statusOf(t) == DownloadStatus::complete)
            ids.append(t.id);
    }
    for (const QString &id : std::as_const(ids)) {
        auto removing = DownloadManager::removeRecord(id);
        co_await removing;
    }
    if (!*alive)
        co_return;
    DownloadManager::forget(ids);
    DownloadMetaStore::forget(ids);
    auto refreshing = refresh();
    co_await refreshing;
}

void DownloadsScreenState::deleteSelected()
{
    [](DownloadsScreenState *self) -> QCoro::Task<> {
        try {
            auto deleting = self->deleteSelectedTask();
            co_await deleting;
        } catch (...) {
        }
    }(this);
}

QCoro::Task<> DownloadsScreenState::deleteSelectedTask()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Taken before the selection is cleared on the next line. The rows leave selection mode at
    // once, without waiting for the files to be removed.
    const QStringList ids(m_selection.cbegin(), m_selection.cend());
    setSelection({});
    if (ids.isEmpty())
        co_return;
    auto removing = DownloadManager::removeAll(ids);
    co_await removing;
    if (!*alive)
        co_return;
    // Live values win over stored ones, so leaving them would keep an old status and size for
    // these ids.
    for (const QString &id : ids) {
        m_live.remove(id);
        m_measured.remove(id);
    }
    DownloadManager::forget(ids);
    DownloadMetaStore::forget(ids);
    auto refreshing = refresh();
    co_await refreshing;
}

void DownloadsScreenState::cancel(const QString &id)
{
    [](DownloadsScreenState *self, QString taskId) -> QCoro::Task<> {
        try {
            auto cancelling = self->cancelTask(taskId);
            co_await cancelling;
        } catch (...) {
        }
    }(this, id);
}

// The id is taken by value: a reference could point to a string that is gone by the time the
// coroutine resumes.
QCoro::Task<> DownloadsScreenState::cancelTask(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto removing = DownloadManager::remove(id);
    co_await removing;
    if (!*alive)
        co_return;
    m_live.remove(id);
    DownloadManager::forget({id});
    DownloadMetaStore::forget({id});
    auto refreshing = refresh();
    co_await refreshing;
}

void DownloadsScreenState::pauseResume(const QString &id)
{
    [](DownloadsScreenState *self, QString taskId) -> QCoro::Task<> {
        try {
            auto step = self->pauseResumeTask(taskId);
            co_await step;
        } catch (...) {
        }
    }(this, id);
}

QCoro::Task<> DownloadsScreenState::pauseResumeTask(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    const DownloadRecord *found = taskById(id);
    if (!found)
        co_return;
    // A copy, because a refresh running during an await below replaces m_tasks and would leave the
    // pointer dangling.
    const DownloadRecord task = *found;
    const DownloadStatus status = statusOf(task);
    // The order of the branches matters. A queue entry can also be enqueued and must be retried
    // through the queue, and a task waiting for its claim must be caught before the plain enqueued
    // case, which only shows a message.
    if (DownloadQueue::isQueuedId(id)) {
        if (status == DownloadStatus::failed || status == DownloadStatus::enqueued) {
            auto retrying = DownloadManager::retryQueued(id);
            co_await retrying;
        }
    } else if (status == DownloadStatus::enqueued && DownloadManager::waitsForClaim(id)) {
        // Waiting out a busy service or a dropped connection: asked for, it
        // goes through its fresh claim now.
        auto resuming = DownloadManager::resume(id);
        co_await resuming;
    } else if (status == DownloadStatus::enqueued) {
        showAppSnackBar(QStringLiteral("Waiting its turn"),
                        {.detail = QStringLiteral("This one starts as soon as a running download finishes.")});
    } else if (status == DownloadStatus::running) {
        auto pausing = DownloadManager::pause(id);
        co_await pausing;
        // Called once the pause has been awaited, so the manager looks for the next download to
        // start with this one already out of the way.
        DownloadManager::pump();
    } else if (status == DownloadStatus::paused || status == DownloadStatus::failed) {
        if (DownloadManager::hasFreeLane()) {
            // The manager moves the queue item, metadata and side entries to
            // the new id itself.
            auto step = status == DownloadStatus::paused ? DownloadManager::resume(id) : DownloadManager::retry(id);
            const std::optional<QString> next = co_await step;
            // The old id is forgotten only when a new one was given; without one, its side entries
            // still belong to the task.
            if (next)
                DownloadManager::forget({id});
        } else {
            showAppSnackBar(QStringLiteral("Two downloads at a time"),
                            {.detail = QStringLiteral("Pause one of the running files, then try this one again.")});
        }
    }
    if (!*alive)
        co_return;
    // Reached by the branches that did nothing or only showed a message as well, so the rows
    // follow the stores after any press.
    auto refreshing = refresh();
    co_await refreshing;
}

void DownloadsScreenState::play(const QString &id)
{
    [](DownloadsScreenState *self, QString taskId) -> QCoro::Task<> {
        try {
            auto playing = self->playTask(taskId);
            co_await playing;
        } catch (...) {
        }
    }(this, id);
}

std::optional<LocalCopy> DownloadsScreenState::playCopy(const QString &id) const
{
    const DownloadRecord *found = taskById(id);
    if (!found || !downloadTaskPath(*found))
        return std::nullopt;
    // The run of finished episodes is taken from the states the rows show:
    // a transfer that has just ended shows finished (and can be played)
    // before the next read of the stores says so.
    DownloadRecord task = *found;
    task.status = statusOf(task);
    // The states are set on copies: the groups behind the rows keep their stored status, which the
    // next refresh compares with.
    QList<DownloadGroup> groups = m_groups;
    for (DownloadGroup &g : groups) {
        for (DownloadRecord &t : g.tasks)
            t.status = statusOf(t);
    }
    return localCopyOfTask(m_meta.value(id).contentId.value_or(0), task, groups, m_meta);
}

QCoro::Task<> DownloadsScreenState::playTask(QString id)
{
    const std::optional<LocalCopy> copy = playCopy(id);
    if (!copy)
        co_return;
    PlayerOpenArgs args;
    args.contentId = m_meta.value(id).contentId;
    args.imageUrl = copy->posterUrl;
    args.title = copy->title;
    args.localPath = copy->path;
    args.localRun = copy->run;
    args.localIsSeries = copy->isSeries;
    // An unknown size is left unset instead of being passed on as zero.
    if (copy->expectedBytes > 0)
        args.localExpectedBytes = copy->expectedBytes;
    auto opening = openPlayer(m_view, args);
    co_await opening;
}

void DownloadsScreenState::reveal(const QString &id)
{
    const DownloadRecord *task = taskById(id);
    if (!task)
        return;
    // The same test sets canReveal on the row, so a task without a path offers nothing to show and
    // is ignored here.
    const std::optional<QString> path = downloadTaskPath(*task);
    if (path)
        revealDownload(*path);
}

} // namespace qv
