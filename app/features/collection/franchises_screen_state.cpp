/*
 * Keeps the franchise list and derives from it what the index page shows. load() fetches the cards
 * into m_items and then the watched counts, while loadSaved() fetches the saved ids on its own, so
 * cards can appear before either is known. results() applies search, sort and featured order anew
 * on each call, and phase(), caption() and cards() build on it, so a change to any input needs
 * just the one signal changed(). Saving marks the card first and sends afterwards, with m_pending
 * holding the ids still under way.
 */
#include "franchises_screen_state.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "catalogue_updates.h"
#include "clock.h"
#include "collection_openers.h"
#include "content_api.h"
#include "home_calls.h"
#include "lists_logic.h"
#include "saved_toggle.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

FranchisesScreenState::FranchisesScreenState(QObject *parent) : QObject(parent) {}

void FranchisesScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void FranchisesScreenState::setFeaturedSlugs(const QStringList &slugs)
{
    if (slugs == m_featured)
        return;
    m_featured = slugs;
    Q_EMIT changed();
}

void FranchisesScreenState::setSort(const QString &sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    Q_EMIT changed();
}

// Computed on each call from the full list, so searching and sorting never alter m_items. The seed
// is kept in a mutable member, which lets this const method set it and keeps the order steady
// between calls.
QList<FranchiseItem> FranchisesScreenState::results() const
{
    if (!m_items)
        return {};
    // The day's seed is taken once, at the first featured order.
    if (!m_seed && m_sort == u"featured")
        m_seed = franchiseDaySeed(Clock::instance().now());
    return franchiseResultsFrom(*m_items, m_query, m_sort, m_featured, m_seed.value_or(0));
}

QString FranchisesScreenState::phase() const
{
    // A failure shows only while there is no list: if a later reload fails, m_items still holds
    // the earlier cards and they stay on show.
    if (!m_items)
        return m_failed ? QStringLiteral("failed") : QStringLiteral("loading");
    return results().isEmpty() ? QStringLiteral("empty") : QStringLiteral("shown");
}

QString FranchisesScreenState::caption() const
{
    // Counts the results after the search, not the whole list.
    return m_items ? franchisesCountText(results().size()) : QStringLiteral("Loading…");
}

QVariantList FranchisesScreenState::cards() const
{
    QVariantList out;
    for (const FranchiseItem &f : results()) {
        QVariantMap values = f.toValues();
        // An unknown count is passed as an invalid QVariant, so the view can tell it from a known
        // count of 0.
        values.insert(QStringLiteral("watchedCount"),
                      f.id && m_watched.contains(*f.id) ? QVariant(m_watched.value(*f.id)) : QVariant());
        values.insert(QStringLiteral("saved"), f.id && m_saved && m_saved->contains(*f.id));
        values.insert(QStringLiteral("canSave"), f.id.has_value());
        out.append(values);
    }
    return out;
}

QVariantList FranchisesScreenState::sortOptions() const
{
    QVariantList out;
    const QList<QPair<QString, QString>> sorts{{QStringLiteral("featured"), QStringLiteral("Featured")},
                                               {QStringLiteral("votes"), QStringLiteral("Most voted")},
                                               {QStringLiteral("titles"), QStringLiteral("Most titles")},
                                               {QStringLiteral("rating"), QStringLiteral("Top rated")},
                                               {QStringLiteral("az"), QStringLiteral("A→Z")}};
    for (const auto &[value, label] : sorts)
        out.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    return out;
}

int FranchisesScreenState::columnsFor(double width) const { return franchiseGridColumns(width); }

// Runs its work once, however often it is called, so the connection is not made twice. Each later
// announcement of the cards path fetches the cards and progress again, but not the saved ids.
void FranchisesScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(&CatalogueUpdates::instance(), &CatalogueUpdates::announced, this, [this](const QString &path) {
        if (path == u"/api/franchise/cards")
            load();
    });
    load();
    loadSaved();
}

void FranchisesScreenState::search(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

QCoro::Task<> FranchisesScreenState::load()
{
    QPointer<FranchisesScreenState> self(this);
    try {
        auto call = fetchFranchiseCards();
        const QList<ApiFranchise> cards = co_await call;
        if (!self)
            co_return;
        QList<FranchiseItem> items;
        for (const ApiFranchise &f : cards)
            items.append(FranchiseItem::from(f, true));
        // Replaced in one step after the whole list is built, so a failed fetch leaves the earlier
        // items untouched.
        m_items = items;
        m_failed = false;
        Q_EMIT changed();
    } catch (...) {
        if (self) {
            m_failed = true;
            Q_EMIT changed();
        }
        co_return;
    }
    // Runs after the cards are announced, because it takes its ids from m_items and the cards need
    // not wait for the counts.
    auto progress = loadProgress();
    co_await progress;
}

QCoro::Task<> FranchisesScreenState::loadProgress()
{
    if (!AuthService::instance().signedIn() || !m_items)
        co_return;
    // Franchises without an id cannot be asked about; if none has one, no request is sent.
    QList<qint64> ids;
    for (const FranchiseItem &f : *m_items) {
        if (f.id)
            ids.append(*f.id);
    }
    if (ids.isEmpty())
        co_return;
    QPointer<FranchisesScreenState> self(this);
    auto call = fetchCollectionProgress({}, ids);
    const CollectionProgress progress = co_await call;
    if (progress.franchises.isEmpty() || !self)
        co_return;
    // Merges into the known counts, so an id absent from this answer keeps its earlier count.
    for (auto it = progress.franchises.cbegin(); it != progress.franchises.cend(); ++it)
        m_watched.insert(it.key(), it.value());
    Q_EMIT changed();
}

// When signed out or when the fetch fails, m_saved stays as it was and nothing is signalled.
QCoro::Task<> FranchisesScreenState::loadSaved()
{
    if (!AuthService::instance().signedIn())
        co_return;
    QPointer<FranchisesScreenState> self(this);
    try {
        auto call = SavedApi::franchises();
        const QSet<qint64> ids = co_await call;
        if (!self)
            co_return;
        m_saved = ids;
        Q_EMIT changed();
    } catch (...) {
    }
}

// Searches the whole list, not the filtered results, so a card is still found when the search text
// has changed meanwhile. The first match wins.
std::optional<FranchiseItem> FranchisesScreenState::find(const QString &slug) const
{
    if (m_items) {
        for (const FranchiseItem &f : *m_items) {
            if (f.slug == slug)
                return f;
        }
    }
    return std::nullopt;
}

// Flips the bookmark on the card at once and leaves the sending to runToggle(). Pending ids are
// tracked one by one, so a second tap on the same franchise is ignored while other franchises can
// still be toggled.
void FranchisesScreenState::toggleSave(const QString &slug)
{
    const std::optional<FranchiseItem> f = find(slug);
    if (!f || !f->id || m_pending.contains(*f->id) || !savedToggleAllowed(SavedKind::franchise))
        return;
    const qint64 id = *f->id;
    // Saved ids that have not loaded count as not saved, so the first tap then asks to save.
    const bool wanted = !(m_saved && m_saved->contains(id));
    markSaved(m_saved, id, wanted);
    m_pending.insert(id);
    Q_EMIT changed();
    runToggle(id, f->name, wanted);
}

// The name is taken by value: toggleSave() passes it from a local item that is gone once that call
// returns, while this coroutine may still be waiting.
QCoro::Task<> FranchisesScreenState::runToggle(qint64 id, QString name, bool wanted)
{
    QPointer<FranchisesScreenState> self(this);
    auto sent = sendSavedToggle(SavedKind::franchise, id, wanted, name, QPointer<QObject>(this));
    const bool ok = co_await sent;
    if (!self)
        co_return;
    // A false answer restores the mark from before the tap; either way the id then leaves
    // m_pending and can be toggled again.
    if (!ok)
        markSaved(m_saved, id, !wanted);
    m_pending.remove(id);
    Q_EMIT changed();
}

void FranchisesScreenState::openCard(const QString &slug)
{
    const std::optional<FranchiseItem> f = find(slug);
    if (!f || !m_view)
        return;
    runOpen(f->name, f->slug);
}

// Takes name and slug by value for the same reason as runToggle(). An error while opening is
// swallowed and skips the refresh.
QCoro::Task<> FranchisesScreenState::runOpen(QString name, QString slug)
{
    QPointer<FranchisesScreenState> self(this);
    try {
        auto page = openFranchise(m_view, name, slug);
        co_await page;
        if (!self)
            co_return;
        // The saved ids are fetched again once the opener's task finishes, so a bookmark changed
        // in the meantime shows on the cards.
        auto saved = loadSaved();
        co_await saved;
    } catch (...) {
    }
}

void FranchisesScreenState::showLists()
{
    if (!m_view)
        return;
    nav::replaceUrl(nav::nearestNavigator(m_view), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/ListsScreen.qml")),
                    {{QStringLiteral("pushed"), true}});
}

} // namespace qv
