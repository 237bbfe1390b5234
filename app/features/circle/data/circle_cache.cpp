/*
 * Holds one user's inbox rows and chats in memory and mirrors them to a single preference value as
 * JSON. load() fills the memory from that value once; after that the getters answer from memory
 * alone, and each save rewrites the whole value. Both savers call adopt() first, so rows of a
 * previous owner are gone before new ones are stored under the current user. Stamps from stamp()
 * order the chats by last save, and evict() drops the oldest by them.
 */
#include "circle_cache.h"

#include "app_storage.h"
#include "auth_service.h"
#include "clock.h"
#include "json_ordered_object.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Owns the one cache object. instance() fills it on first use; after resetInstance() the next
// instance() starts unloaded, so its load() reads the stored value again.
std::unique_ptr<CircleCache> &slot()
{
    static std::unique_ptr<CircleCache> cache;
    return cache;
}

// The newest messages whose stored forms fit the chat's bound, oldest first.
QList<CircleMessage> newestFitting(const QList<CircleMessage> &messages)
{
    qsizetype bytes = 0;
    qsizetype first = messages.size();
    // Walks back from the newest message and stops at the first one that would pass the byte
    // bound, so the kept run has no gaps. With 50 small messages, first goes from 50 down to 10
    // and the last 40 stay.
    while (first > 0 && messages.size() - first < CircleCache::kMaxMessages) {
        const qsizetype size = messages[first - 1].toJson().text().size() + 1;
        if (bytes + size > CircleCache::kMaxChatBytes)
            break;
        bytes += size;
        --first;
    }
    return messages.mid(first);
}

// The first rows whose stored forms fit the inbox's bound.
QList<CircleListItem> leadingFitting(const QList<CircleListItem> &rows)
{
    qsizetype bytes = 0;
    qsizetype count = 0;
    for (const CircleListItem &row : rows) {
        const qsizetype size = row.toJson().text().size() + 1;
        // Stops at the first row too many instead of skipping it, so a smaller row further down is
        // not kept either.
        if (bytes + size > CircleCache::kMaxInboxBytes)
            break;
        bytes += size;
        ++count;
    }
    return rows.first(count);
}

} // namespace

CircleCache &CircleCache::instance()
{
    std::unique_ptr<CircleCache> &cache = slot();
    if (!cache)
        cache.reset(new CircleCache);
    return *cache;
}

void CircleCache::resetInstance() { slot().reset(); }

std::optional<QString> CircleCache::currentUser()
{
    const AuthService &auth = AuthService::instance();
    if (!auth.signedIn())
        return std::nullopt;
    return auth.userId();
}

// Two empty values compare equal, so a memory without an owner counts as the user's own while
// nobody is signed in.
bool CircleCache::isMine() const { return m_owner == currentUser(); }

// Has to run before a save touches the memory: it empties what is held for another owner, then
// takes the current user as owner. For the same owner it changes nothing.
void CircleCache::adopt()
{
    if (isMine())
        return;
    m_inbox.reset();
    m_chats.clear();
    m_lastStamp = 0;
    m_owner = currentUser();
}

qint64 CircleCache::stamp()
{
    const qint64 now = Clock::instance().nowMs();
    // Keeps stamps strictly rising even when the clock stands still or goes back: after 1000, a
    // clock of 1000 or of 900 gives 1001.
    m_lastStamp = m_lastStamp >= now ? m_lastStamp + 1 : now;
    return m_lastStamp;
}

QCoro::Task<> CircleCache::load()
{
    if (!m_loaded) {
        // Set before reading, so a value that cannot be used is not read again.
        m_loaded = true;
        readStored();
    }
    co_return;
}

void CircleCache::readStored()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return;
    const std::optional<QString> text = prefs->string(QString::fromLatin1(kKey));
    if (!text)
        return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject())
            return;
        const QJsonObject stored = doc.object();
        const QJsonValue user = stored.value(u"user");
        const std::optional<QString> storedUser = user.isString() ? std::optional<QString>(user.toString())
                                                                  : std::nullopt;
        // A null user is what save() writes for nobody signed in, and it matches only when nobody
        // is signed in now. A missing or otherwise typed user is refused, and the memory stays as
        // it was.
        if ((!user.isString() && !user.isNull()) || storedUser != currentUser())
            return;
        m_owner = storedUser;
        const QJsonValue inbox = stored.value(u"inbox");
        if (inbox.isArray()) {
            QList<CircleListItem> rows;
            for (const QJsonValue &row : inbox.toArray()) {
                if (row.isObject())
                    rows.append(CircleListItem::fromJson(row.toObject()));
            }
            m_inbox = rows;
        }
        const QJsonValue chats = stored.value(u"chats");
        if (chats.isObject()) {
            const QJsonObject all = chats.toObject();
            for (auto it = all.begin(); it != all.end(); ++it) {
                bool numeric = false;
                const qint64 id = it.key().toLongLong(&numeric);
                if (!numeric || !it.value().isObject())
                    continue;
                const QJsonObject entry = it.value().toObject();
                Chat chat;
                for (const QJsonValue &item : entry.value(u"items").toArray()) {
                    if (item.isObject())
                        chat.items.append(CircleMessage::fromJson(item.toObject()));
                }
                chat.at = entry.value(u"at").toInteger(0);
                // Raised to the highest restored stamp, so the next save ranks above the chats
                // read back, even if the clock was since set back.
                m_lastStamp = std::max(m_lastStamp, chat.at);
                m_chats.insert(id, chat);
            }
        }
    } catch (...) {
        // A value of the wrong shape leaves the cache empty; the next save
        // overwrites it.
        m_inbox.reset();
        m_chats.clear();
    }
}

std::optional<QList<CircleListItem>> CircleCache::inbox() const
{
    if (!isMine())
        return std::nullopt;
    return m_inbox;
}

std::optional<QList<CircleMessage>> CircleCache::messagesFor(qint64 circleId) const
{
    if (!isMine())
        return std::nullopt;
    const auto it = m_chats.constFind(circleId);
    if (it == m_chats.constEnd())
        return std::nullopt;
    return it->items;
}

std::optional<qint64> CircleCache::stampOf(qint64 circleId) const
{
    const auto it = m_chats.constFind(circleId);
    if (it == m_chats.constEnd())
        return std::nullopt;
    return it->at;
}

QCoro::Task<> CircleCache::saveInbox(QList<CircleListItem> rows)
{
    adopt();
    m_inbox = leadingFitting(rows);
    save();
    co_return;
}

QCoro::Task<> CircleCache::saveMessages(qint64 circleId, QList<CircleMessage> messages)
{
    adopt();
    const QList<CircleMessage> kept = newestFitting(messages);
    // Messages were given but not even the newest fits: the chat is dropped rather than stored as
    // empty. A list that came in empty is stored, so messagesFor() can tell an empty chat from an
    // unknown one.
    if (kept.isEmpty() && !messages.isEmpty())
        m_chats.remove(circleId);
    else
        m_chats.insert(circleId, Chat{kept, stamp()});
    evict();
    save();
    co_return;
}

QCoro::Task<> CircleCache::forget(qint64 circleId)
{
    if (m_chats.remove(circleId) == 0)
        co_return;
    if (m_inbox)
        m_inbox->removeIf([circleId](const CircleListItem &row) { return row.id == circleId; });
    save();
}

void CircleCache::clear()
{
    m_owner.reset();
    m_inbox.reset();
    m_chats.clear();
    m_lastStamp = 0;
    if (std::optional<Prefs> prefs = AppStorage::prefs())
        prefs->remove(QString::fromLatin1(kKey));
}

void CircleCache::evict()
{
    if (m_chats.size() <= kMaxChats)
        return;
    QList<std::pair<qint64, qint64>> byStamp; // (stamp, id)
    for (auto it = m_chats.cbegin(); it != m_chats.cend(); ++it)
        byStamp.append({it->at, it.key()});
    std::sort(byStamp.begin(), byStamp.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (qsizetype i = kMaxChats; i < byStamp.size(); ++i)
        m_chats.remove(byStamp[i].second);
}

void CircleCache::save()
{
    JsonOrderedObject stored;
    stored.add(QStringLiteral("user"), m_owner ? QJsonValue(*m_owner) : QJsonValue(QJsonValue::Null));
    // Left out when no inbox is held, so a later load gives none and not an empty list.
    if (m_inbox) {
        QList<JsonOrderedObject> rows;
        for (const CircleListItem &row : *m_inbox)
            rows.append(row.toJson());
        stored.add(QStringLiteral("inbox"), rows);
    }
    QList<qint64> ids = m_chats.keys();
    // QHash has no fixed order; sorting the ids makes the same state give the same text.
    std::sort(ids.begin(), ids.end());
    JsonOrderedObject chats;
    for (const qint64 id : ids) {
        const Chat &chat = m_chats[id];
        QList<JsonOrderedObject> items;
        for (const CircleMessage &m : chat.items)
            items.append(m.toJson());
        JsonOrderedObject entry;
        entry.add(QStringLiteral("items"), items);
        entry.add(QStringLiteral("at"), QJsonValue(chat.at));
        chats.add(QString::number(id), entry);
    }
    stored.add(QStringLiteral("chats"), chats);
    // A refused write is ignored: the memory keeps the new state.
    if (std::optional<Prefs> prefs = AppStorage::prefs())
        prefs->setValue(QString::fromLatin1(kKey), QString::fromUtf8(stored.text()));
}

} // namespace qv
