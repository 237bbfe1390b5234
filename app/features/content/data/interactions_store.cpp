/*
 * Keeps the signed-in user's three interaction sets in step with the service. toggle changes a set
 * first and writes afterwards, undoing the change if the write fails, while load and reload
 * replace all three sets with the service's answer. Work that waits for the network remembers
 * m_generation and compares it on return; followUser raises that number when the account changes,
 * so late results for the earlier account are dropped. Changes go out twice, through the store's
 * own changed signal and through InteractionEvents.
 */
#include "interactions_store.h"

#include "content_api.h"

#include "api_client.h"
#include "auth_service.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <exception>
#include <memory>

namespace qv {

namespace {

std::unique_ptr<InteractionsStore> &interactionsStoreSlot()
{
    static std::unique_ptr<InteractionsStore> s;
    return s;
}

std::optional<QString> interactionsUserId()
{
    const auto &user = AuthService::instance().user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// The service's sets replace the held ones.
void takeInteractionSets(std::map<Interaction, QSet<qint64>> &sets, const ApiInteractions &answer)
{
    sets[Interaction::watched] = answer.watched;
    sets[Interaction::watchlist] = answer.watchlist;
    sets[Interaction::liked] = answer.liked;
}

} // namespace

InteractionsStore &InteractionsStore::instance()
{
    auto &s = interactionsStoreSlot();
    if (!s)
        s.reset(new InteractionsStore());
    return *s;
}

void InteractionsStore::resetInstance()
{
    interactionsStoreSlot().reset();
}

InteractionsStore::InteractionsStore()
{
    // has() and set() read with at(), which throws for a missing key, so an entry for each kind
    // must exist from the start.
    for (Interaction kind : kInteractions)
        m_sets[kind] = {};
    m_userId = interactionsUserId();
    connect(&AuthService::instance(), &AuthService::changed, this, &InteractionsStore::authChanged);
}

bool InteractionsStore::has(Interaction kind, qint64 contentId) const
{
    return m_sets.at(kind).contains(contentId);
}

const QSet<qint64> &InteractionsStore::set(Interaction kind) const
{
    return m_sets.at(kind);
}

bool InteractionsStore::followUser()
{
    const std::optional<QString> id = interactionsUserId();
    if (id == m_userId)
        return false;
    // Another account (or none): what was loaded or is loading is not theirs.
    m_userId = id;
    // Coroutines still waiting hold the old number and so leave the new account's sets alone. The
    // loading flag is lowered here because the abandoned load will no longer do it, and a raised
    // flag would block the next load.
    ++m_generation;
    m_loading = false;
    clear();
    return true;
}

void InteractionsStore::authChanged()
{
    const bool switched = followUser();
    // followUser has already cleared the sets if the account changed, so they are cleared here
    // only when it did not.
    if (!m_userId) {
        if (!switched)
            clear();
        return;
    }
    // A QCoro task starts running at once and goes on after its handle is dropped, so nothing has
    // to wait for it here.
    auto pending = load();
    Q_UNUSED(pending);
}

void InteractionsStore::retireWrite(Interaction kind)
{
    const auto it = m_pending.find(kind);
    // A kind without an entry is treated as having one write, which makes the erase harmless. A
    // count of 2 drops to 1, and 1 removes the entry, so no zero is stored.
    const int count = it == m_pending.end() ? 1 : it->second;
    if (count <= 1)
        m_pending.erase(kind);
    else
        it->second = count - 1;
}

QCoro::Task<> InteractionsStore::write(Interaction kind, qint64 contentId, bool active)
{
    const QString word = interactionPathWord(kind);
    if (active) {
        QJsonObject body;
        body.insert(QStringLiteral("contentId"), double(contentId));
        co_await api().postJson(QStringLiteral("/api/interactions/") + word, body);
    } else {
        co_await api().deleteJson(QStringLiteral("/api/interactions/") + word + QLatin1Char('/') +
                                  QString::number(contentId));
    }
}

QCoro::Task<bool> InteractionsStore::toggle(Interaction kind, qint64 contentId)
{
    auto &events = InteractionEvents::instance();
    const bool was = has(kind, contentId);
    const bool now = !was;
    // This must be read before the sets change, since it also decides whether a rollback puts the
    // title back on the watchlist.
    const bool offWatchlist = kind == Interaction::watched && now && has(Interaction::watchlist, contentId);

    if (now)
        m_sets[kind].insert(contentId);
    else
        m_sets[kind].remove(contentId);
    if (offWatchlist)
        m_sets[Interaction::watchlist].remove(contentId);
    Q_EMIT changed();
    events.announce({kind, contentId, now, false, false});
    if (offWatchlist)
        events.announce({Interaction::watchlist, contentId, false, false, false});
    ++m_pending[kind];
    if (offWatchlist)
        ++m_pending[Interaction::watchlist];

    // Taken before the first wait, to tell afterwards whether the sets still belong to the same
    // account.
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        co_await write(kind, contentId, now);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        retireWrite(kind);
        if (offWatchlist)
            retireWrite(Interaction::watchlist);
        // Sets of an account that has gone are not touched.
        if (generation == m_generation) {
            // Only this title is put back, not a saved copy of the set, so changes made to other
            // titles during the write survive the rollback.
            if (was)
                m_sets[kind].insert(contentId);
            else
                m_sets[kind].remove(contentId);
            if (offWatchlist)
                m_sets[Interaction::watchlist].insert(contentId);
            Q_EMIT changed();
            events.announce({kind, contentId, was, false, true});
            if (offWatchlist)
                events.announce({Interaction::watchlist, contentId, true, false, true});
        }
        std::rethrow_exception(failure);
    }
    retireWrite(kind);
    if (generation == m_generation)
        events.announce({kind, contentId, now, true, false});
    // The watchlist removal is sent only once the watched write has succeeded. Its own failure is
    // handled inside the call and does not fail the toggle.
    if (offWatchlist)
        co_await settleWatchlistRemoval(contentId, generation);
    co_return now;
}

QCoro::Task<> InteractionsStore::settleWatchlistRemoval(qint64 contentId, quint64 generation)
{
    auto &events = InteractionEvents::instance();
    bool ok = true;
    try {
        co_await write(Interaction::watchlist, contentId, false);
    } catch (...) {
        ok = false;
    }
    retireWrite(Interaction::watchlist);
    if (generation != m_generation)
        co_return;
    if (ok) {
        events.announce({Interaction::watchlist, contentId, false, true, false});
    } else {
        // Only the watchlist half is undone; the title stays watched, because that write has been
        // accepted.
        m_sets[Interaction::watchlist].insert(contentId);
        Q_EMIT changed();
        events.announce({Interaction::watchlist, contentId, true, false, true});
    }
}

QCoro::Task<> InteractionsStore::load()
{
    followUser();
    if (!m_userId) {
        clear();
        co_return;
    }
    // A second call during a running load returns at once and does not wait for the answer.
    if (m_loading || m_loaded)
        co_return;
    m_loading = true;
    const quint64 generation = m_generation;
    try {
        const ApiInteractions answer = co_await fetchInteractions();
        if (generation == m_generation) {
            takeInteractionSets(m_sets, answer);
            m_loaded = true;
            Q_EMIT changed();
            InteractionEvents::instance().wholesale();
        }
    } catch (...) {
        // Silent: a later call tries again.
    }
    // A load left over from another account must not lower the flag of the load that replaced it.
    if (generation == m_generation)
        m_loading = false;
}

QCoro::Task<> InteractionsStore::reload()
{
    followUser();
    if (!m_userId)
        co_return;
    const quint64 generation = m_generation;
    try {
        // Neither m_loading nor m_loaded is checked, so the service is asked even when the sets
        // are already held.
        auto reading = api().getJson(QStringLiteral("/api/interactions"), {}, ApiRead{.retry = true, .fresh = true});
        const ApiInteractions answer = ApiInteractions::fromJson(co_await reading);
        if (generation != m_generation)
            co_return;
        takeInteractionSets(m_sets, answer);
        m_loaded = true;
        Q_EMIT changed();
        InteractionEvents::instance().wholesale();
    } catch (...) {
        // Silent: the sets stay as they are.
    }
}

void InteractionsStore::clear()
{
    // The sets are emptied but their keys stay, as has() and set() need them. With m_loaded
    // lowered, the next load() can read again.
    for (auto &[kind, ids] : m_sets)
        ids.clear();
    m_loaded = false;
    Q_EMIT changed();
    InteractionEvents::instance().wholesale();
}

void InteractionsStore::clearKind(Interaction kind)
{
    // m_loaded is left as it is, so after a finished load a call to load() does not bring this set
    // back.
    m_sets[kind].clear();
    Q_EMIT changed();
    InteractionEvents::instance().wholesale();
}

} // namespace qv
