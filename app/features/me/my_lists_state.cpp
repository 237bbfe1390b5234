/*
 * Holds the user's own lists for two views: a block that reveals a few cards at a time and a full
 * page that reads on as it is scrolled. The block takes its first page from MeScreenState and
 * reads further pages itself, whereas the page does all its own reading, starting with start().
 * Both read from an offset equal to the number of lists held and let one read run at a time
 * through m_loading. Views rebuild from the changed signal, and card indexes sent back refer to
 * positions in m_items.
 */
#include "my_lists_state.h"

#include "collection_openers.h"
#include "error_box.h"
#include "lists_logic.h"
#include "log.h"
#include "stack_navigation.h"

#include <QtCore/QUrl>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {

ListOpening openingOf(const MyList &list)
{
    ListOpening opening;
    opening.id = list.id;
    opening.name = list.name;
    opening.description = list.description;
    opening.itemCount = list.itemCount;
    opening.owned = true;
    return opening;
}

// Both arguments are taken by value because they must live in the coroutine across the await. The
// result of openList is dropped here, unlike in MyListsScreenState::runOpen, which acts on it.
QCoro::Task<> openOwnList(QPointer<QQuickItem> view, ListOpening opening)
{
    auto open = openList(view, std::move(opening));
    co_await open;
}

} // namespace

QVariantMap myListCard(const MyList &list) { return ListItem::fromMine(list).toValues(); }

// ---------------------------------------------------------------- block

MyListsBlockState::MyListsBlockState(QObject *parent) : QObject(parent) {}

void MyListsBlockState::setScreen(MeScreenState *screen)
{
    if (m_screen == screen)
        return;
    // Without this, a screen that was replaced could still trigger adopt through its listsChanged.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen)
        connect(m_screen, &MeScreenState::listsChanged, this, &MyListsBlockState::adopt);
    // The new screen may have loaded its lists before the connection was made, in which case no
    // signal would announce them.
    adopt();
}

void MyListsBlockState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT changed();
}

void MyListsBlockState::adopt()
{
    // A page the screen loaded replaces what is held; none (cleared for a
    // new load) changes nothing. The shown count stays.
    if (m_screen && m_screen->lists()) {
        const MyListsPage &page = *m_screen->lists();
        m_items = page.items;
        m_total = page.total;
        m_hasMore = page.hasMore;
        // Marks the held lists as replaced, so that a read in more() begun before this point can
        // tell that its offset belongs to the earlier list.
        ++m_adopted;
    }
    Q_EMIT changed();
}

// Asks the screen, not m_items: after the screen clears its lists this turns false, although the
// block still holds the old ones.
bool MyListsBlockState::loaded() const { return m_screen && m_screen->listsLoaded(); }

QVariantList MyListsBlockState::cards() const
{
    QVariantList out;
    for (qsizetype i = 0; i < std::min<qsizetype>(m_shown, m_items.size()); ++i)
        out.append(myListCard(m_items[i]));
    return out;
}

// Compares the cards really shown with the service's total, so the buttons stay while lists
// remain, whether already held or still to be read. With 10 shown, 12 held and a total of 13 it is
// true; with all 13 shown it is false.
bool MyListsBlockState::moreButtons() const { return std::min<qint64>(m_shown, m_items.size()) < m_total; }

QString MyListsBlockState::countLine() const { return listsCountText(m_total); }

void MyListsBlockState::showMore()
{
    auto task = runShowMore();
    Q_UNUSED(task);
}

QCoro::Task<> MyListsBlockState::runShowMore()
{
    QPointer<MyListsBlockState> self(this);
    // Fixed before the await, so a second call meanwhile cannot push this one further. With 10
    // shown and 12 held the target is 15: a read from offset 12 is needed first, and if it brings
    // just one more list, 13 are shown.
    const int target = m_shown + 5;
    try {
        if (m_items.size() < target && m_hasMore) {
            auto fetch = more();
            co_await fetch;
        }
        if (!self)
            co_return;
        self->m_shown = int(std::min<qsizetype>(target, self->m_items.size()));
        Q_EMIT self->changed();
    } catch (const std::exception &e) {
        // Nothing is shown to the user; the shown count stays.
        ErrorBox::record(e, QStringLiteral("me: more of my lists"));
    } catch (...) {
        ErrorBox::record(QStringLiteral("unknown error"), QStringLiteral("me: more of my lists"));
    }
}

QCoro::Task<> MyListsBlockState::more()
{
    if (m_loading || !m_hasMore)
        co_return;
    QPointer<MyListsBlockState> self(this);
    const quint64 adopted = m_adopted;
    // Set before the signal, so a view that reacts to changed by asking for more finds the read
    // already marked as running.
    m_loading = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        auto request = fetchMyLists(12, int(m_items.size()));
        const MyListsPage page = co_await request;
        // A page adopted meanwhile (a refresh) makes this answer stale.
        if (self && self->m_adopted == adopted) {
            self->m_items.append(page.items);
            self->m_total = page.total;
            self->m_hasMore = page.hasMore;
        }
    } catch (...) {
        // Kept and rethrown at the end, so m_loading is cleared first. The exception then reaches
        // runShowMore, which records it and leaves the shown count alone.
        failure = std::current_exception();
    }
    if (self) {
        self->m_loading = false;
        Q_EMIT self->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void MyListsBlockState::showAll()
{
    nav::pushUrl(nav::nearestNavigator(m_view), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/me/MyListsScreen.qml")));
}

void MyListsBlockState::openCard(int index)
{
    // The index comes from a view whose cards may be older than m_items, so it is checked against
    // the present size. Cards are the first entries of m_items in the same order, so the index
    // needs no mapping.
    if (index < 0 || index >= m_items.size())
        return;
    // The block keeps a list deleted on its page until the next load.
    auto task = ErrorBox::guard(openOwnList(m_view, openingOf(m_items[index])));
    Q_UNUSED(task);
}

// ---------------------------------------------------------------- page

MyListsScreenState::MyListsScreenState(QObject *parent) : QObject(parent) {}

void MyListsScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT changed();
}

QVariantList MyListsScreenState::cards() const
{
    QVariantList out;
    for (const MyList &l : m_items)
        out.append(myListCard(l));
    return out;
}

QString MyListsScreenState::totalLine() const { return m_total > 0 ? listsCountText(m_total) : QString(); }

QString MyListsScreenState::emptyLine() const
{
    // Says nothing while a read runs, so the empty text does not flash before the first answer,
    // nor while lists are shown, even if a later read failed.
    if (!m_items.isEmpty() || m_loading)
        return {};
    return m_error ? QStringLiteral("Couldn't load your lists.") : QStringLiteral("You haven't made a list yet");
}

void MyListsScreenState::start()
{
    // Makes repeated calls harmless: a second one would otherwise read on from the current offset
    // without the user having scrolled.
    if (m_started)
        return;
    m_started = true;
    auto task = more();
    Q_UNUSED(task);
}

void MyListsScreenState::scrolled(bool nearEnd)
{
    // Scrolling can report the end many times during one read; these calls stop here without
    // creating a coroutine.
    if (!nearEnd || m_loading || !m_hasMore)
        return;
    auto task = more();
    Q_UNUSED(task);
}

QCoro::Task<> MyListsScreenState::more()
{
    if (m_loading || !m_hasMore)
        co_return;
    QPointer<MyListsScreenState> self(this);
    m_loading = true;
    Q_EMIT changed();
    try {
        // Read past earlier answers: the page starts anew on every push, and
        // a list made or deleted since must show.
        auto request = fetchMyLists(kPage, int(m_items.size()), ApiRead{.fresh = true});
        const MyListsPage page = co_await request;
        if (!self)
            co_return;
        self->m_items.append(page.items);
        self->m_total = page.total;
        self->m_hasMore = page.hasMore;
    } catch (const std::exception &e) {
        // A failure leaves m_items and m_hasMore as they were, so the next scroll near the end
        // asks for the same offset again.
        if (self)
            self->m_error = QString::fromUtf8(e.what());
    } catch (...) {
        if (self)
            self->m_error = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    self->m_loading = false;
    Q_EMIT self->changed();
}

void MyListsScreenState::createList()
{
    auto task = ErrorBox::guard(runCreate());
    Q_UNUSED(task);
}

QCoro::Task<> MyListsScreenState::runCreate()
{
    QPointer<MyListsScreenState> self(this);
    auto sheet = showNewListSheet(m_view);
    const std::optional<MyList> created = co_await sheet;
    // No list comes back when none was made; nothing changes then. A new list goes to the top
    // without another read.
    if (!self || !created)
        co_return;
    self->m_items.prepend(*created);
    self->m_total += 1;
    Q_EMIT self->changed();
}

void MyListsScreenState::openCard(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    auto task = ErrorBox::guard(runOpen(m_items[index]));
    Q_UNUSED(task);
}

// The list is a copy because m_items can grow or shrink while the list's page is open, which would
// leave a reference dangling. For the same reason a deleted list is dropped by its id and not by
// the index that was tapped.
QCoro::Task<> MyListsScreenState::runOpen(MyList list)
{
    QPointer<MyListsScreenState> self(this);
    auto open = openList(m_view, openingOf(list));
    const bool deleted = co_await open;
    if (self && deleted)
        self->dropList(list.id);
}

void MyListsScreenState::dropList(qint64 id)
{
    const qsizetype removed = m_items.removeIf([id](const MyList &l) { return l.id == id; });
    Q_UNUSED(removed);
    if (m_total > 0)
        m_total -= 1;
    Q_EMIT changed();
}

} // namespace qv
