/*
 * Drives the screen of public lists, together with the pause behind its search field. Choosing a
 * type or sort drops the loaded items and fetches again, while a search query only filters what is
 * loaded. Cards are recomputed from the items, the query, the sort and a map of overrides that
 * holds the lists the user has voted on. Requests run as coroutines that remember the type and
 * sort they were made for, so an answer to an earlier choice is dropped. Watched counts come in a
 * second request after the cards are up.
 */
#include "lists_screen_state.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "catalogue_updates.h"
#include "cdn_image.h"
#include "clock.h"
#include "collection_openers.h"
#include "profile_page.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// The first text of each pair is the value passed to the fetch, the second is the label shown. The
// sort values must also match the keys that listsResultsFrom() tests, because the loaded lists are
// sorted again there.
const QList<QPair<QString, QString>> &listTypes()
{
    static const QList<QPair<QString, QString>> types{{QStringLiteral("MOVIE"), QStringLiteral("Movies")},
                                                      {QStringLiteral("SERIES"), QStringLiteral("Series")},
                                                      {QStringLiteral("ANIME"), QStringLiteral("Anime")},
                                                      {QStringLiteral("ASIAN"), QStringLiteral("Asian")}};
    return types;
}

const QList<QPair<QString, QString>> &listSorts()
{
    static const QList<QPair<QString, QString>> sorts{{QStringLiteral("votes"), QStringLiteral("Top voted")},
                                                      {QStringLiteral("saved"), QStringLiteral("Most saved")},
                                                      {QStringLiteral("items"), QStringLiteral("Most titles")},
                                                      {QStringLiteral("new"), QStringLiteral("Newest")},
                                                      {QStringLiteral("az"), QStringLiteral("A–Z")}};
    return sorts;
}

QVariantList optionsOf(const QList<QPair<QString, QString>> &pairs)
{
    QVariantList out;
    for (const auto &[value, label] : pairs)
        out.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    return out;
}

} // namespace

// ---------------------------------------------------------------- search field

SearchDebounce::SearchDebounce(QObject *parent) : QObject(parent), m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    // Trimmed when the pause ends and not while typing, so the field keeps its blanks and the
    // query does not.
    connect(m_timer, &ClockTimer::timeout, this, [this] { Q_EMIT search(m_text.trimmed()); });
}

void SearchDebounce::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    // Each change starts the pause over, so a run of quick keystrokes reports one query after the
    // last of them.
    m_timer->stop();
    m_timer->start(kDelayMs);
}

void SearchDebounce::clear()
{
    m_timer->stop();
    // Emptying the field restarts the pause, which reports the empty query
    // once more.
    setText(QString());
    // Reported without waiting, so the full set of cards returns at once. This also covers a field
    // that is already empty, where setText() returns early and starts no pause.
    Q_EMIT search(QString());
}

// ---------------------------------------------------------------- lists screen

ListsScreenState::ListsScreenState(QObject *parent) : QObject(parent) {}

ListsScreenState::~ListsScreenState() = default;

void ListsScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void ListsScreenState::setFranchisesShown(bool shown)
{
    if (shown == m_franchises)
        return;
    m_franchises = shown;
    Q_EMIT changed();
}

QString ListsScreenState::phase() const
{
    // Loaded items win over a failure, so a reload that fails in the background leaves the old
    // cards up. Failure shows only when there is nothing to display.
    if (!m_items)
        return m_failed ? QStringLiteral("failed") : QStringLiteral("loading");
    return results().isEmpty() ? QStringLiteral("empty") : QStringLiteral("shown");
}

QList<ListItem> ListsScreenState::results() const
{
    return m_items ? listsResultsFrom(*m_items, m_query, m_sort, m_overrides) : QList<ListItem>{};
}

QVariantList ListsScreenState::cards() const
{
    QVariantList out;
    for (const ListItem &item : results())
        out.append(item.toValues());
    return out;
}

QString ListsScreenState::caption() const
{
    if (!m_items)
        return QStringLiteral("Loading…");
    // Without a query this is the total the server gave, which can exceed the number of cards
    // loaded. With a query it counts the matches among the loaded cards.
    return listsCountText(m_query.isEmpty() ? m_total.value_or(0) : results().size());
}

QVariantList ListsScreenState::typeOptions() const { return optionsOf(listTypes()); }

QVariantList ListsScreenState::sortOptions() const { return optionsOf(listSorts()); }

void ListsScreenState::start()
{
    // Keeps a repeated call from connecting a second time, which would load twice for each
    // announcement.
    if (m_started)
        return;
    m_started = true;
    connect(&CatalogueUpdates::instance(), &CatalogueUpdates::announced, this, [this](const QString &path) {
        // Calls load() and not refetch(), so the present cards and votes stay visible until the
        // new answer arrives.
        if (path == u"/api/lists/public")
            load();
    });
    load();
}

void ListsScreenState::chooseType(const QString &type)
{
    m_type = type;
    refetch();
}

void ListsScreenState::chooseSort(const QString &sort)
{
    m_sort = sort;
    refetch();
}

void ListsScreenState::refetch()
{
    // Without items the phase goes back to "loading". The overrides go too, as they are whole
    // copies of cards from the former listing.
    m_items.reset();
    m_failed = false;
    m_overrides.clear();
    Q_EMIT changed();
    load();
}

void ListsScreenState::search(const QString &query)
{
    // The search pause can report the same query twice, as after clearing the field, and the
    // repeat ends here.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

// Takes copies of the type and sort before waiting, because the members can change in the
// meantime.
QCoro::Task<> ListsScreenState::load()
{
    QPointer<ListsScreenState> self(this);
    const QString type = m_type;
    const QString sort = m_sort;
    try {
        auto call = fetchPublicLists(type, sort);
        const ApiListPage page = co_await call;
        // If Movies is asked for and Anime chosen before the answer comes, m_type no longer equals
        // the copy and the Movies answer is thrown away. The request for Anime fills the screen.
        if (!self || m_type != type || m_sort != sort)
            co_return;
        QList<ListItem> items;
        for (const ApiList &l : page.items)
            items.append(ListItem::fromApi(l));
        // The overrides are left in place, so votes made before a background reload still show
        // over the new items.
        m_items = items;
        m_total = page.total;
        m_failed = false;
        Q_EMIT changed();
    } catch (...) {
        // A failure for a choice that is no longer current must not mark the new one as failed.
        if (self && m_type == type && m_sort == sort) {
            m_failed = true;
            Q_EMIT changed();
        }
        co_return;
    }
    // Started after the cards were announced, so they do not wait for the watched counts. A
    // failure there leaves the cards without progress and reports nothing.
    auto progress = loadProgress(type, sort);
    co_await progress;
}

QCoro::Task<> ListsScreenState::loadProgress(QString type, QString sort)
{
    if (!AuthService::instance().signedIn() || !m_items || m_items->isEmpty())
        co_return;
    QList<qint64> ids;
    for (const ListItem &item : *m_items) {
        // Lists that came with a count are not asked for again. If that covers all of them, no
        // request is made.
        if (!item.watchedCount)
            ids.append(item.id);
    }
    if (ids.isEmpty())
        co_return;
    QPointer<ListsScreenState> self(this);
    CollectionProgress progress;
    try {
        auto call = fetchCollectionProgress(ids);
        progress = co_await call;
    } catch (...) {
        co_return;
    }
    // Checked again after the wait, since refetch() may have emptied m_items even when the type
    // and sort are the same as before.
    if (progress.lists.isEmpty() || !self || m_type != type || m_sort != sort || !m_items)
        co_return;
    for (ListItem &item : *m_items) {
        if (progress.lists.contains(item.id))
            item.watchedCount = progress.lists.value(item.id);
    }
    // An override replaces its card completely, so it needs the count as well, or a list voted on
    // would show no progress.
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
        if (progress.lists.contains(it.key()))
            it->watchedCount = progress.lists.value(it.key());
    }
    Q_EMIT changed();
}

std::optional<ListItem> ListsScreenState::find(qint64 id) const
{
    // The override comes first so that a second vote builds on the score and vote left by the
    // first.
    if (m_overrides.contains(id))
        return m_overrides.value(id);
    if (m_items) {
        for (const ListItem &item : *m_items) {
            if (item.id == id)
                return item;
        }
    }
    return std::nullopt;
}

void ListsScreenState::vote(qint64 id, int value)
{
    const std::optional<ListItem> current = find(id);
    if (!current)
        return;
    // Remembers the override from before this vote, or that there was none, so that sendVote() can
    // restore exactly that.
    const std::optional<ListItem> held =
        m_overrides.contains(id) ? std::optional<ListItem>(m_overrides.value(id)) : std::nullopt;
    const ListItem voted = votedItem(*current, value);
    m_overrides.insert(id, voted);
    Q_EMIT changed();
    // Sends the vote as resolved by votedItem() and not the raw value: repeating a vote of 1 sends
    // 0. The card has already changed by now.
    sendVote(*current, held, voted.myVote);
}

// The arguments are taken by value because they must outlive the call to vote() that started this
// coroutine.
QCoro::Task<> ListsScreenState::sendVote(ListItem before, std::optional<ListItem> held, int value)
{
    QPointer<ListsScreenState> self(this);
    try {
        auto call = SavedApi::voteList(before.id, value);
        co_await call;
    } catch (...) {
        if (!self)
            co_return;
        // An earlier override is put back. Without one the entry is removed, so the loaded item
        // shows through again.
        if (held)
            m_overrides.insert(before.id, *held);
        else
            m_overrides.remove(before.id);
        Q_EMIT changed();
        showAppSnackBar(QStringLiteral("That vote didn't register"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
}

void ListsScreenState::createList() { runCreate(); }

QCoro::Task<> ListsScreenState::runCreate()
{
    QPointer<ListsScreenState> self(this);
    try {
        auto sheet = showNewListSheet(m_view);
        const std::optional<MyList> made = co_await sheet;
        if (!made || !self)
            co_return;
        // Missing visibility counts as public. A private list starts no reload of the public
        // lists, and the message says where to find it instead.
        const bool isPrivate = made->visibility.value_or(QString()) == u"private";
        if (!isPrivate)
            load();
        AppSnackOptions options{.kind = AppSnackKind::success};
        if (isPrivate)
            options.detail = QStringLiteral("Find it under My Lists");
        showAppSnackBar(QStringLiteral("Created \"%1\"").arg(made->name), options);
    } catch (...) {
    }
}

void ListsScreenState::openCard(qint64 id)
{
    const std::optional<ListItem> item = find(id);
    if (!item || !m_view)
        return;
    ListOpening opening;
    opening.id = item->id;
    opening.name = item->name;
    opening.description = item->description;
    opening.itemCount = item->itemCount;
    // A blank owner name is replaced by the handle, as displayName() does, so the list page has a
    // name for its byline.
    opening.ownerName = item->ownerName && !item->ownerName->trimmed().isEmpty() ? item->ownerName
                                                                                 : std::optional<QString>(item->owner);
    opening.ownerImage = item->ownerImage;
    opening.owner = item->owner;
    // A coroutine lambda without captures: the lambda object is gone after this statement, while
    // its parameters are kept in the coroutine's frame until the page closes or fails.
    [](QQuickItem *view, ListOpening opening) -> QCoro::Task<> {
        try {
            auto page = openList(view, opening);
            co_await page;
        } catch (...) {
        }
    }(m_view, opening);
}

void ListsScreenState::openOwner(qint64 id)
{
    const std::optional<ListItem> item = find(id);
    // Without a handle there is no profile to open, so the tap does nothing.
    if (!item || !m_view || item->owner.isEmpty())
        return;
    openUserProfile(m_view, item->displayName(), item->owner, avatarSource(item->ownerImage));
}

} // namespace qv
