/*
 * Keeps the list of titles in progress, newest first, and resolves where playback of a title,
 * episode or file resumes. Each entry holds the current episode's position itself, while other
 * episodes of the title live as marks keyed by index and season. Playback reports and remote lists
 * go through filtering rules, replace the shared list in memory, then are saved as JSON text and
 * announced with changed(). A failed write leaves a dirty flag that a later save or flush clears.
 * load() should run before the first save, since saving overwrites the stored list with what is in
 * memory.
 */
#include "continue_watching.h"

#include "json_member_order.h"

#include "clock.h"
#include "json_read.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

namespace {

// Holding the instance in a pointer rather than as a plain static lets resetInstance() destroy it
// and instance() build a new one.
std::unique_ptr<ContinueWatching> &continueWatchingSlot()
{
    static std::unique_ptr<ContinueWatching> s;
    return s;
}

// JSON text of one value.
QString encode(const QJsonValue &value)
{
    // QJsonDocument takes an array or object at the top level, so the value is wrapped in an array
    // and the two brackets are cut off again: ["a"] becomes "a".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Writes an object with its members in the given order.
QString orderedObject(const QList<std::pair<QString, QString>> &members)
{
    // Built as text because QJsonObject would sort the members. Keys are escaped through encode(),
    // but the values must already be valid JSON text.
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += encode(members[i].first) + QLatin1Char(':') + members[i].second;
    }
    return out + QLatin1Char('}');
}

// Each mark becomes a short array under its key, such as "3@s1":[600,2400,"f"]; the third item is
// left out when there is no file key. marksFrom() reads the same layout back.
QString storedText(const EpisodeMarks &marks)
{
    QList<std::pair<QString, QString>> members;
    for (const auto &[key, mark] : marks.items()) {
        QJsonArray a{double(mark.position), double(mark.duration)};
        if (mark.fileKey)
            a.append(*mark.fileKey);
        members.append({key, encode(a)});
    }
    return orderedObject(members);
}

// Absent optionals and an empty mark list are left out rather than written as null, so reading
// them back gives absent values again.
QString storedText(const ContinueEntry &e)
{
    QList<std::pair<QString, QString>> m;
    auto num = [](qint64 v) { return QString::number(v); };
    auto optText = [&m](const char *key, const std::optional<QString> &v) {
        if (v)
            m.append({QString::fromLatin1(key), encode(*v)});
    };
    m.append({QStringLiteral("contentId"), num(e.contentId)});
    m.append({QStringLiteral("title"), encode(e.title)});
    optText("poster", e.poster);
    optText("backdrop", e.backdrop);
    optText("episodeLabel", e.episodeLabel);
    optText("seasonKey", e.seasonKey);
    if (e.episodeIndex)
        m.append({QStringLiteral("episodeIndex"), num(*e.episodeIndex)});
    optText("fileKey", e.fileKey);
    m.append({QStringLiteral("position"), num(e.position)});
    m.append({QStringLiteral("duration"), num(e.duration)});
    m.append({QStringLiteral("updatedAt"), num(e.updatedAt)});
    if (!e.episodes.isEmpty())
        m.append({QStringLiteral("episodes"), storedText(e.episodes)});
    return orderedObject(m);
}

// A missing number reads as 0. For the duration or position that makes usable() drop the entry on
// load.
qint64 storedNumber(const QJsonObject &o, QStringView key)
{
    return json::optInt(o, key).value_or(0);
}

// The marks of a stored "episodes" object, in the order they were written
// (QJsonObject sorts its members; the order of the marks matters).
EpisodeMarks marksFrom(const QJsonValue &value, const JsonMemberOrders *orders, const QString &pointer)
{
    EpisodeMarks marks;
    if (!value.isObject())
        return marks;
    const QJsonObject o = value.toObject();
    // The order read here decides which marks keepLast() later drops first.
    for (const QString &key : orderedKeys(o, orders, pointer)) {
        const QJsonValue v = o.value(key);
        if (!v.isArray())
            continue;
        const QJsonArray a = v.toArray();
        EpisodeMark mark;
        // Short arrays and items of the wrong type are tolerated: the field keeps its default and
        // the rest of the mark is still used.
        if (!a.isEmpty() && a.at(0).isDouble())
            mark.position = jsonNumberToInt64(a.at(0));
        if (a.size() >= 2 && a.at(1).isDouble())
            mark.duration = jsonNumberToInt64(a.at(1));
        if (a.size() >= 3 && a.at(2).isString())
            mark.fileKey = a.at(2).toString();
        marks.set(key, mark);
    }
    return marks;
}

void continueLog(const QString &text)
{
    log(u"continue", text);
}

} // namespace

// ---- EpisodeMarks ----

const EpisodeMark *EpisodeMarks::find(const QString &key) const
{
    // Linear search over a list, because the order of the marks carries meaning. The returned
    // pointer goes into that list, so don't hold it across set(), remove() or keepLast().
    for (const auto &item : m_items) {
        if (item.first == key)
            return &item.second;
    }
    return nullptr;
}

// Replacing a mark leaves it at its old place; a new key goes to the end. To make an existing mark
// count as the latest, remove it first.
void EpisodeMarks::set(const QString &key, const EpisodeMark &mark)
{
    for (auto &item : m_items) {
        if (item.first == key) {
            item.second = mark;
            return;
        }
    }
    m_items.append({key, mark});
}

void EpisodeMarks::remove(const QString &key)
{
    m_items.removeIf([&key](const auto &item) { return item.first == key; });
}

// Drops from the front, where the earliest added marks are: with n = 2, the marks a, b, c become
// b, c.
void EpisodeMarks::keepLast(qsizetype n)
{
    if (m_items.size() > n)
        m_items.remove(0, m_items.size() - n);
}

// ---- ContinueEntry ----

std::optional<QString> ContinueEntry::episodeKeyOf(const std::optional<QString> &seasonKey,
                                                   const std::optional<qint64> &episodeIndex)
{
    // Both halves are needed for a key: index 3 in season "s1" gives "3@s1". A film, having
    // neither, gets none and so never leaves a mark.
    if (!seasonKey || !episodeIndex)
        return std::nullopt;
    return QString::number(*episodeIndex) + QLatin1Char('@') + *seasonKey;
}

// The duration must not be 0; both callers check that first. Positions before the start or past
// the end are clamped to 0 and 1.
static double ratio(qint64 position, qint64 duration)
{
    return std::clamp(double(position) / double(duration), 0.0, 1.0);
}

double ContinueEntry::progress() const
{
    return duration < 1 ? 0.0 : ratio(position, duration);
}

std::optional<double> ContinueEntry::episodeProgress(const std::optional<QString> &season,
                                                     const std::optional<qint64> &index) const
{
    // The current episode is measured by the entry's own position, since record() removes its
    // mark. Other episodes are looked up among the marks, and zero progress is returned as
    // nothing.
    if (isEpisode(season, index)) {
        const double p = progress();
        return p > 0 ? std::optional<double>(p) : std::nullopt;
    }
    const auto key = episodeKeyOf(season, index);
    const EpisodeMark *mark = key ? episodes.find(*key) : nullptr;
    if (!mark || mark->duration <= 0)
        return std::nullopt;
    const double p = ratio(mark->position, mark->duration);
    return p > 0 ? std::optional<double>(p) : std::nullopt;
}

QString ContinueEntry::remainingLabel() const
{
    const qint64 left = duration - position;
    if (left < 1)
        return QString();
    // Rounds to the nearest minute but shows at least one: 20 seconds left gives "1m left", 3590
    // seconds rounds to 60 minutes and gives "1h left", and 5400 gives "1h 30m left".
    const qint64 minutes = std::max<qint64>(1, std::llround(double(left) / 60.0));
    if (minutes < 60)
        return QStringLiteral("%1m left").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1h left").arg(minutes / 60);
    return QStringLiteral("%1h %2m left").arg(minutes / 60).arg(minutes % 60);
}

// Goes through the stored text so that the list of fields is kept in one place. The resulting
// QJsonObject sorts its members, so the order of the marks is not kept in it.
QJsonObject ContinueEntry::toStored() const
{
    return QJsonDocument::fromJson(storedText(*this).toUtf8()).object();
}

ContinueEntry ContinueEntry::fromStored(const QJsonObject &o)
{
    ContinueEntry e;
    e.contentId = storedNumber(o, u"contentId");
    e.title = json::text(o, u"title");
    e.poster = json::optText(o, u"poster");
    e.backdrop = json::optText(o, u"backdrop");
    e.episodeLabel = json::optText(o, u"episodeLabel");
    e.seasonKey = json::optText(o, u"seasonKey");
    e.episodeIndex = json::optInt(o, u"episodeIndex");
    e.fileKey = json::optText(o, u"fileKey");
    e.position = storedNumber(o, u"position");
    e.duration = storedNumber(o, u"duration");
    e.updatedAt = storedNumber(o, u"updatedAt");
    // No member orders are at hand here; load() reads the marks a second time with them.
    e.episodes = marksFrom(o.value(u"episodes"), nullptr, QString());
    return e;
}

// Finished means less than a tenth of the running time is left, capped at 90 seconds. A 600 second
// video counts from position 541, a 5400 second one from 5311. A position past the end is finished
// too.
bool isFinished(qint64 position, qint64 duration)
{
    return duration - position < std::min<qint64>(duration / 10, 90);
}

// ---- ContinueWatching ----

ContinueWatching &ContinueWatching::instance()
{
    auto &s = continueWatchingSlot();
    if (!s)
        s.reset(new ContinueWatching());
    return *s;
}

// References obtained from instance() dangle after this.
void ContinueWatching::resetInstance()
{
    continueWatchingSlot().reset();
}

// Replaces all three hooks at once. Empty ones are allowed, as each is tested before it is called.
void ContinueWatching::setHooks(ReportHook report, RemoveHook remove, ClearHook clear)
{
    m_report = std::move(report);
    m_remove = std::move(remove);
    m_clear = std::move(clear);
}

std::optional<Prefs> &ContinueWatching::store()
{
    // A failed opening is tried again on the next call, so storage that becomes available later is
    // picked up. Clearing m_storeOpened forces a fresh opening.
    if (!m_storeOpened || !m_store) {
        m_store = AppStorage::prefs();
        m_storeOpened = true;
    }
    return m_store;
}

// Later than every entry in the list even if the clock was set back: with a newest entry of 1000
// and a clock at 900 the result is 1001. This keeps a new record sorted first.
qint64 ContinueWatching::stamp() const
{
    qint64 newest = 0;
    for (const ContinueEntry &e : m_entries)
        newest = std::max(newest, e.updatedAt);
    return std::max(Clock::instance().nowMs(), newest + 1);
}

QList<ContinueEntry> ContinueWatching::usable(QList<ContinueEntry> entries)
{
    // Entries without a duration or with under 15 seconds watched are not worth resuming; record()
    // applies the same 15 second limit. The stable sort keeps the given order for equal times.
    entries.removeIf([](const ContinueEntry &e) { return e.duration <= 0 || e.position < 15; });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ContinueEntry &a, const ContinueEntry &b) { return a.updatedAt > b.updatedAt; });
    return entries;
}

void ContinueWatching::save()
{
    // After load() found no store the list in memory may lack what is stored, so nothing is
    // written until clearLocal() lifts the block.
    if (!m_usable)
        return;
    QString text = QStringLiteral("[");
    const qsizetype n = std::min<qsizetype>(m_entries.size(), kMaxEntries);
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += storedText(m_entries[i]);
    }
    text += QLatin1Char(']');
    auto &prefs = store();
    if (!prefs) {
        m_dirty = true;
        return;
    }
    prefs->setValue(QString::fromLatin1(kKey), text);
    // setValue() alone doesn't prove the text was written; the list stays dirty until a sync
    // succeeds.
    m_dirty = !prefs->sync();
}

QCoro::Task<> ContinueWatching::load()
{
    if (m_loadStarted)
        co_return;
    // Set before any work, so a second call does nothing, even when the first one failed.
    m_loadStarted = true;
    auto &prefs = store();
    if (!prefs) {
        m_usable = false;
        co_return;
    }
    const std::optional<QString> text = prefs->string(QString::fromLatin1(kKey));
    if (!text)
        co_return;
    QJsonParseError error{};
    const QByteArray utf8 = text->toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        continueLog(QStringLiteral("stored list is not JSON: ") + error.errorString());
        m_entries.clear();
        co_return;
    }
    if (!doc.isArray())
        co_return;
    // QJsonObject has lost the written order of the marks, so it is recovered from the raw text.
    const JsonMemberOrders orders = JsonMemberOrders::scan(utf8);
    QList<ContinueEntry> read;
    const QJsonArray stored = doc.array();
    for (qsizetype index = 0; index < stored.size(); ++index) {
        const QJsonValue v = stored.at(index);
        if (!v.isObject())
            continue;
        try {
            ContinueEntry e = ContinueEntry::fromStored(v.toObject());
            // The pointer uses the index in the stored array, not in the list being built, so
            // skipped entries don't shift it. The third stored entry is looked up under index 2.
            e.episodes = marksFrom(v.toObject().value(u"episodes"), &orders,
                                   jsonPointerChild(jsonPointerChild(QString(), index), u"episodes"));
            read.append(std::move(e));
        } catch (const JsonTypeError &e) {
            // One damaged entry costs that title only, never the whole list.
            continueLog(QStringLiteral("skipped a stored entry: ") + e.message());
        }
    }
    m_entries = usable(std::move(read));
    Q_EMIT changed();
}

// Takes one playback report: filters out those that should not change anything, moves the previous
// episode into the marks, puts the title first or drops it when finished, then reports, saves and
// signals.
QCoro::Task<> ContinueWatching::record(qint64 contentId, QString title, std::optional<QString> poster,
                                       qint64 position, qint64 duration, std::optional<QString> episodeLabel,
                                       std::optional<QString> seasonKey, std::optional<qint64> episodeIndex,
                                       std::optional<QString> fileKey, bool sync, bool deliberate)
{
    if (duration <= 0)
        co_return;
    const auto oldIt = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [contentId](const ContinueEntry &e) { return e.contentId == contentId; });
    const ContinueEntry *old = oldIt == m_entries.cend() ? nullptr : &*oldIt;
    const auto recordKey = ContinueEntry::episodeKeyOf(seasonKey, episodeIndex);

    qint64 savedPos = 0;
    qint64 savedDur = 0;
    if (old) {
        const auto oldKey = old->episodeKey();
        // When the report is for another episode than the current one, the position to protect is
        // that episode's mark. Without a mark it stays 0 and the check below is skipped.
        if (oldKey && recordKey && !old->isEpisode(seasonKey, episodeIndex)) {
            if (const EpisodeMark *m = old->episodes.find(*recordKey)) {
                savedPos = m->position;
                savedDur = m->duration;
            }
        } else {
            savedPos = old->position;
            savedDur = old->duration;
        }
    }
    if (!deliberate && savedPos > 0) {
        // Guards real progress against a player that briefly starts from the beginning. With 1800
        // of 3600 seconds saved the threshold is 120, so a report of 30 is ignored unless
        // deliberate, while 130 is accepted.
        const qint64 threshold = std::min<qint64>(savedDur / 2, 120);
        if (position < threshold && savedPos >= threshold)
            co_return;
    }
    // Tested before the 15 second limit so that a very short video can still finish: 10 of 10
    // seconds passes here.
    const bool finished = isFinished(position, duration);
    if (!finished && position < 15)
        co_return;
    // A repeat of the newest entry would change nothing but its time, so it is neither saved nor
    // reported. A dirty list skips this shortcut, because the coming save() is also a retry.
    if (!m_dirty && !finished && !m_entries.isEmpty()) {
        const ContinueEntry &first = m_entries.first();
        if (first.contentId == contentId && first.position == position && first.duration == duration &&
            first.title == title && first.poster == poster && first.episodeLabel == episodeLabel &&
            first.fileKey == fileKey && first.seasonKey == seasonKey && first.episodeIndex == episodeIndex &&
            !first.backdrop)
            co_return;
    }

    EpisodeMarks marks = old ? old->episodes : EpisodeMarks();
    if (old) {
        const auto oldKey = old->episodeKey();
        // Leaving an episode midway turns its position into a mark. Going from "1@s1" at 600 of
        // 2400 to episode 2 keeps 600 for episode 1; a finished or barely started episode gets no
        // new mark.
        if (oldKey && !old->isEpisode(seasonKey, episodeIndex) && old->position >= 15 &&
            !isFinished(old->position, old->duration))
            marks.set(*oldKey, EpisodeMark{old->position, old->duration, old->fileKey});
    }
    // The episode now playing lives in the entry itself, so an older mark for it would be stale.
    // Removing it also lets it return at the end of the marks later.
    if (recordKey)
        marks.remove(*recordKey);
    marks.keepLast(kMaxMarks);

    // Taken while the old entry is still in the list, so the new time is later than that one too.
    const qint64 at = stamp();
    QList<ContinueEntry> others;
    for (const ContinueEntry &e : m_entries) {
        if (e.contentId != contentId)
            others.append(e);
    }
    QList<ContinueEntry> next;
    ContinueEntry fresh;
    fresh.contentId = contentId;
    fresh.title = title;
    fresh.poster = poster;
    fresh.episodeLabel = episodeLabel;
    fresh.seasonKey = seasonKey;
    fresh.episodeIndex = episodeIndex;
    fresh.fileKey = fileKey;
    fresh.position = position;
    fresh.duration = duration;
    fresh.updatedAt = at;
    // The fresh entry has the newest time and can go in front without sorting; one place is
    // reserved for it within kMaxEntries. A finished title leaves the list together with its
    // marks.
    if (!finished) {
        fresh.episodes = marks;
        next.append(fresh);
        next.append(others.mid(0, kMaxEntries - 1));
    } else {
        next = others;
    }
    m_entries = next;

    // Seasons whose key starts with "local:" are kept on the device and not passed to the report
    // hook.
    const bool local = seasonKey && seasonKey->startsWith(QLatin1String("local:"));
    if (sync && !local && m_report) {
        // A finished title is no longer in the list, so the hook gets the separately built entry
        // with its final position.
        if (finished) {
            ContinueEntry report = fresh;
            report.episodes = EpisodeMarks();
            report.updatedAt = stamp();
            m_report(report);
        } else {
            m_report(m_entries.first());
        }
    }
    save();
    Q_EMIT changed();
}

// Merges by title, the later time winning. The report hook is not called, so merged entries are
// not sent back.
QCoro::Task<> ContinueWatching::mergeRemote(QList<ContinueEntry> remote)
{
    QList<ContinueEntry> merged = m_entries;
    for (const ContinueEntry &r : remote) {
        const auto it = std::find_if(merged.begin(), merged.end(),
                                     [&r](const ContinueEntry &e) { return e.contentId == r.contentId; });
        if (it == merged.end()) {
            merged.append(r);
            continue;
        }
        if (it->updatedAt >= r.updatedAt)
            continue; // local wins ties
        ContinueEntry m = r;
        EpisodeMarks marks = it->episodes;
        // If the newer remote entry is on another episode, the local current position would be
        // lost, so it becomes a mark.
        if (const auto localKey = it->episodeKey(); localKey && !r.isEpisode(it->seasonKey, it->episodeIndex))
            marks.set(*localKey, EpisodeMark{it->position, it->duration, it->fileKey});
        // Applied last so that the remote marks win for keys both sides have; marks known only
        // locally stay.
        for (const auto &[key, mark] : r.episodes.items())
            marks.set(key, mark);
        m.episodes = marks;
        *it = m;
    }
    // Remote entries were appended unsorted, so the list is filtered and sorted again before
    // save() writes the first kMaxEntries of it.
    m_entries = usable(std::move(merged));
    save();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> ContinueWatching::remove(qint64 contentId)
{
    // The hook runs even when the title is not in the local list.
    if (m_remove)
        m_remove(contentId);
    QList<ContinueEntry> next = m_entries;
    next.removeIf([contentId](const ContinueEntry &e) { return e.contentId == contentId; });
    m_entries = next;
    save();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> ContinueWatching::clearLocal()
{
    if (m_clear)
        m_clear();
    // The list is emptied and announced before storage is touched, so listeners see it empty even
    // if the store can't be opened.
    m_entries = {};
    Q_EMIT changed();
    bool ok = false;
    m_storeOpened = false; // try to open the store again
    auto &prefs = store();
    if (prefs) {
        const QString key = QString::fromLatin1(kKey);
        prefs->remove(key);
        // The key must really be gone after the sync. If it is still there, an empty array is
        // written over it, which load() reads as an empty list.
        ok = prefs->sync() && !prefs->contains(key);
        if (!ok) {
            prefs->setValue(key, QStringLiteral("[]"));
            ok = prefs->sync();
        }
    }
    // Saving is allowed again, as there is no unread list left to protect. If clearing failed, the
    // dirty flag lets flushIfDirty() write the empty list later.
    m_usable = true;
    m_dirty = !ok;
    co_return;
}

QCoro::Task<> ContinueWatching::flushIfDirty()
{
    if (m_dirty)
        save();
    co_return;
}

// Returns a copy, which stays valid when the list is replaced.
std::optional<ContinueEntry> ContinueWatching::entryFor(qint64 contentId) const
{
    for (const ContinueEntry &e : m_entries) {
        if (e.contentId == contentId)
            return e;
    }
    return std::nullopt;
}

// Returns where to resume, 0 meaning from the start. A matching file key decides first; the season
// and index are consulted when there is no file key to compare.
qint64 ContinueWatching::positionFor(qint64 contentId, const std::optional<QString> &seasonKey,
                                     const std::optional<qint64> &episodeIndex,
                                     const std::optional<QString> &fileKey) const
{
    const auto entry = entryFor(contentId);
    // At least 90 seconds must remain: 3500 of 3600 resumes, 3520 starts over.
    auto resumeIfRoom = [](qint64 position, qint64 duration) { return duration - position >= 90 ? position : 0; };
    if (fileKey && entry) {
        if (entry->fileKey == fileKey)
            return resumeIfRoom(entry->position, entry->duration);
        for (const auto &[key, mark] : entry->episodes.items()) {
            if (mark.fileKey == fileKey)
                return resumeIfRoom(mark.position, mark.duration);
        }
        // The title was last played from a different, known file, so its position is not applied
        // to this one. An entry without a file key falls through to the episode match.
        if (entry->fileKey)
            return 0;
    }
    if (!entry)
        return 0;
    // With neither season nor index given, the title's current position is meant. Otherwise
    // another episode than the current one must have an unfinished mark.
    if ((seasonKey || episodeIndex) && !entry->isEpisode(seasonKey, episodeIndex)) {
        const auto key = ContinueEntry::episodeKeyOf(seasonKey, episodeIndex);
        const EpisodeMark *mark = key ? entry->episodes.find(*key) : nullptr;
        if (!mark || mark->duration <= 0 || isFinished(mark->position, mark->duration))
            return 0;
        return mark->position;
    }
    return isFinished(entry->position, entry->duration) ? 0 : entry->position;
}

// Picks the entry or mark as positionFor() does by episode, but returns finished ones as well,
// leaving that decision to the caller.
std::optional<EpisodeMark> ContinueWatching::markFor(qint64 contentId, const std::optional<QString> &seasonKey,
                                                     const std::optional<qint64> &episodeIndex) const
{
    const auto entry = entryFor(contentId);
    if (!entry)
        return std::nullopt;
    if ((seasonKey || episodeIndex) && !entry->isEpisode(seasonKey, episodeIndex)) {
        const auto key = ContinueEntry::episodeKeyOf(seasonKey, episodeIndex);
        const EpisodeMark *mark = key ? entry->episodes.find(*key) : nullptr;
        if (!mark || mark->duration < 1)
            return std::nullopt;
        return *mark;
    }
    if (entry->duration < 1)
        return std::nullopt;
    return EpisodeMark{entry->position, entry->duration, entry->fileKey};
}

} // namespace qv
