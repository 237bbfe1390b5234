/*
 * Keeps answer texts in a key-value store and, in memory, a row of time and length for each, plus
 * the order of the URLs. load() reads the index once and drops what is stale or from another
 * build; until then peek answers nothing. put writes the text, the evictions and the index in one
 * transaction. Two marks hold back old data: m_suppressedAt hides entries already stored, and
 * m_generation makes a put give up when the entries were dropped while it waited.
 */
#include "catalogue_cache.h"

#include "app_storage.h"
#include "clock.h"
#include "json_member_order.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

std::unique_ptr<CatalogueCache> &catalogueCacheHolder()
{
    static std::unique_ptr<CatalogueCache> cache;
    return cache;
}

QString entryKey(const QString &url) { return QLatin1String(CatalogueCache::kEntryPrefix) + url; }

void catalogueLogLine(const QString &text) { log(u"catalogue", text); }

// A stored number: absent counts as 0, fractions are cut; anything else is malformed.
std::optional<qint64> wholeOf(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return qint64(std::trunc(v.toDouble()));
}

} // namespace

CatalogueCache &CatalogueCache::instance()
{
    auto &h = catalogueCacheHolder();
    if (!h)
        h.reset(new CatalogueCache());
    return *h;
}

void CatalogueCache::resetInstance() { catalogueCacheHolder().reset(); }

std::optional<QString> CatalogueCache::storePath()
{
    const auto support = AppStorage::support();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/catalogue.sqlite");
}

bool CatalogueCache::isCataloguePath(const QString &path)
{
    // The patterns are anchored at both ends: "/api/content/12/similar" is a catalogue path,
    // "/api/content/12/files" is not.
    static const QRegularExpression content(QStringLiteral("^/api/content/\\d+(/similar)?$"));
    static const QRegularExpression list(QStringLiteral("^/api/lists/\\d+$"));
    static const QRegularExpression reviews(QStringLiteral("^/api/reviews/content/\\d+$"));
    return path == QLatin1String("/api/home") || path.startsWith(QLatin1String("/api/home/"))
        || path.startsWith(QLatin1String("/api/watch-type/")) || path.startsWith(QLatin1String("/api/franchise/"))
        || path == QLatin1String("/api/content/browse") || content.match(path).hasMatch()
        || path == QLatin1String("/api/lists/public") || list.match(path).hasMatch()
        || reviews.match(path).hasMatch();
}

KvStore *CatalogueCache::openStore()
{
    if (m_store && m_store->isOpen())
        return m_store.get();
    const auto path = storePath();
    if (!path)
        return nullptr;
    auto store = std::make_unique<KvStore>();
    if (!store->open(*path)) {
        catalogueLogLine(QStringLiteral("store unavailable: ") + store->lastError());
        return nullptr;
    }
    m_store = std::move(store);
    return m_store.get();
}

QCoro::Task<> CatalogueCache::load()
{
    // loadNow runs to its end inside the first call; later calls find m_pendingLoad set and await
    // the same result.
    if (!m_pendingLoad) {
        m_pendingLoad.emplace();
        loadNow();
        m_pendingLoad->resolve(true);
    }
    co_await *m_pendingLoad;
}

void CatalogueCache::startLoad()
{
    // A QCoro task starts running at the call, and load() does not suspend before loadNow ends, so
    // m_loaded is already true when this returns. setAccount relies on that.
    auto pending = load();
    Q_UNUSED(pending);
}

void CatalogueCache::loadNow()
{
    KvStore *store = openStore();
    if (!store) {
        m_loaded = true;
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    const auto indexText = store->get(QLatin1String(kIndexKey));
    bool accepted = false;
    QList<std::pair<QString, Row>> rows;
    if (indexText) {
        const QJsonDocument doc = QJsonDocument::fromJson(indexText->toUtf8());
        const QJsonObject index = doc.object();
        const QJsonValue entries = index.value(QStringLiteral("entries"));
        if (doc.isObject() && index.value(QStringLiteral("app")).toString() == QLatin1String(kBuildTag)
            && entries.isObject()) {
            accepted = true;
            const QJsonValue account = index.value(QStringLiteral("account"));
            m_account = account.isString() ? std::optional<QString>(account.toString()) : std::nullopt;
            const QJsonObject members = entries.toObject();
            // The index is written as {"app": ..., "entries": {url: {...}}}: the
            // URLs are the only members two levels deep, in the index's order.
            QStringList order = jsonMemberOrder(*indexText, 2);
            // QJsonObject sorts its members, so the order comes from the text. When the counts
            // disagree, the sorted keys stand in: the order is lost, not the rows.
            if (order.size() != members.size())
                order = members.keys();
            for (const QString &key : std::as_const(order)) {
                const QJsonValue member = members.value(key);
                const QJsonObject o = member.toObject();
                const auto at = wholeOf(o.value(QStringLiteral("at")));
                const auto n = wholeOf(o.value(QStringLiteral("n")));
                if (!member.isObject() || !at || !n) {
                    catalogueLogLine(QStringLiteral("skipped a malformed index row"));
                    continue;
                }
                // An entry exactly 86,400,000 ms old (24 hours) stays; one a millisecond older
                // goes.
                if (now - *at > kTimeToLiveMs)
                    continue;
                rows.append({key, Row{*at, *n}});
            }
        }
    }
    m_order.clear();
    m_rows.clear();
    for (const auto &[url, row] : rows) {
        m_order.append(url);
        m_rows.insert(url, row);
    }

    // Stale entries, entries of another build and orphan texts leave the store.
    const QString prefix = QLatin1String(kEntryPrefix);
    store->transaction([&] {
        for (const QString &key : store->keysWithPrefix(prefix)) {
            if (!m_rows.contains(key.mid(prefix.size())))
                store->remove(key);
        }
        return true;
    });
    // An index that could not be parsed or belongs to another build is replaced at once by an
    // empty one with this build's tag.
    if (indexText && !accepted)
        saveIndex();
    m_loaded = true;
}

std::optional<CatalogueHit> CatalogueCache::peek(const QString &url)
{
    if (!m_loaded || !m_store)
        return std::nullopt;
    const auto row = m_rows.constFind(url);
    if (row == m_rows.cend())
        return std::nullopt;
    // Equality counts as suppressed: an entry stored in the same millisecond as the suppression is
    // not served.
    if (Clock::instance().nowMs() - row->at > kTimeToLiveMs || row->at <= m_suppressedAt)
        return std::nullopt;
    auto text = m_store->get(entryKey(url));
    if (!text)
        return std::nullopt;
    return CatalogueHit{*text};
}

QCoro::Task<bool> CatalogueCache::put(QString url, QJsonValue value, QByteArray text)
{
    if (!value.isObject() && !value.isArray())
        co_return false;
    // Taken before the wait: if the entries are dropped meanwhile, the numbers differ and this
    // answer, asked for under the old state, is not stored.
    const int generation = m_generation;
    co_await load();
    if (generation != m_generation || !m_store)
        co_return false;
    // The service's own text keeps its member order; a text built from the value has its members
    // sorted, since QJsonObject holds them so.
    const QByteArray json = !text.isEmpty() ? compactJsonText(text)
        : value.isObject()                  ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QString entryText = QString::fromUtf8(json);
    // Too long a text leaves an earlier entry for the URL as it was.
    if (entryText.size() > kMaxEntryChars)
        co_return false;
    KvStore *store = m_store.get();
    const auto old = store->get(entryKey(url));
    const bool differs = old && *old != entryText;

    // A URL already held keeps its place in m_order; only its time and length change. The row goes
    // in before evict, which has to count it.
    if (!m_rows.contains(url))
        m_order.append(url);
    m_rows.insert(url, Row{Clock::instance().nowMs(), entryText.size()});
    store->transaction([&] {
        store->put(entryKey(url), entryText);
        evict(url);
        saveIndex();
        return true;
    });
    Q_EMIT stored(url);
    co_return differs;
}

void CatalogueCache::removeRow(const QString &url)
{
    // The index text in the store is not touched, so the caller must save the index afterwards, as
    // put does after evict.
    m_rows.remove(url);
    m_order.removeOne(url);
    if (m_store)
        m_store->remove(entryKey(url));
}

void CatalogueCache::evict(const QString &justWritten)
{
    qint64 total = 0;
    for (const Row &r : std::as_const(m_rows))
        total += r.n;
    if (m_rows.size() <= kMaxEntries && total <= kMaxTotalChars)
        return;
    // A sorted copy, since removeRow changes m_order during the loop. Entries with equal times go
    // in index order. Example: four entries of 524,288 characters fill 2,097,152 exactly and all
    // stay; a fifth pushes out the oldest.
    QStringList byAge = m_order;
    std::stable_sort(byAge.begin(), byAge.end(),
                     [this](const QString &a, const QString &b) { return m_rows.value(a).at < m_rows.value(b).at; });
    for (const QString &url : byAge) {
        if (m_rows.size() <= kMaxEntries && total <= kMaxTotalChars)
            break;
        if (url == justWritten)
            continue;
        total -= m_rows.value(url).n;
        removeRow(url);
    }
}

void CatalogueCache::saveIndex()
{
    if (!m_store)
        return;
    // Members are written in the index's order.
    QString entries;
    for (const QString &url : std::as_const(m_order)) {
        const Row row = m_rows.value(url);
        // Wrapping the URL in an array lets QJsonDocument escape it; cutting the first and last
        // byte takes the brackets off again: ["a"] becomes "a".
        const QByteArray key = QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact);
        if (!entries.isEmpty())
            entries += QLatin1Char(',');
        entries += QString::fromUtf8(key.mid(1, key.size() - 2))
            + QStringLiteral(":{\"at\":%1,\"n\":%2}").arg(row.at).arg(row.n);
    }
    QString account = QStringLiteral("null");
    if (m_account) {
        const QByteArray text = QJsonDocument(QJsonArray{*m_account}).toJson(QJsonDocument::Compact);
        account = QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    // One arg call fills all three places in a single pass, so a "%2" inside an encoded URL is not
    // taken for a placeholder.
    const QString index = QStringLiteral("{\"app\":\"%1\",\"account\":%2,\"entries\":{%3}}")
                              .arg(QLatin1String(kBuildTag), account, entries);
    m_store->put(QLatin1String(kIndexKey), index);
}

void CatalogueCache::suppressHeld() { m_suppressedAt = Clock::instance().nowMs(); }

void CatalogueCache::setAccount(const std::optional<QString> &account)
{
    // The account of the last run comes from the index. Compared before the load, the same account
    // would look new and lose its entries.
    if (!m_loaded)
        startLoad();
    if (account == m_account)
        return;
    // Entries of one account are never served to another.
    suppressHeld();
    m_account = account;
    KvStore *store = openStore();
    dropEntries(store);
    if (store)
        saveIndex();
}

void CatalogueCache::dropEntries(KvStore *store)
{
    ++m_generation;
    const QStringList urls = m_order;
    m_order.clear();
    m_rows.clear();
    if (!store)
        return;
    store->transaction([&] {
        for (const QString &url : urls)
            store->remove(entryKey(url));
        // The family prefix covers the index key as well, so setAccount writes the index anew
        // afterwards.
        store->removeWithPrefix(QLatin1String(kFamilyPrefix));
        return true;
    });
}

QCoro::Task<> CatalogueCache::clear()
{
    dropEntries(openStore());
    co_return;
}

} // namespace qv
