/*
 * Holds the state of a sheet that shows the user's lists, marks those holding one title, and lets
 * the title be added, removed or put into a new list. contentId has to be set before load(), which
 * fetches the lists and the title's memberships and hands the memberships to m_writes. From then
 * on rows() joins the lists, the membership and busy state in m_writes, and the local item counts.
 * load() raises a counter, so an answer overtaken by a newer load is dropped, as is one that
 * arrives after markClosed().
 */
#include "list_membership_sheet_state.h"

#include "app_snack_bar.h"
#include "detail_api.h"

#include <QtCore/QPointer>

namespace qv {

ListMembershipSheetState::ListMembershipSheetState(QObject *parent)
    : QObject(parent), m_writes(new PendingMembership(this))
{
    connect(m_writes, &PendingMembership::changed, this, &ListMembershipSheetState::listsChanged);
    connect(m_writes, &PendingMembership::settled, this, [this](qint64 listId, bool wasIn, bool ok) {
        if (!ok)
            return;
        // The count moves once a write has succeeded, not on the tap: from 3, a removal gives 2
        // and an addition 4, while a removal at 0 stays at 0.
        const qint64 count = m_itemCounts.value(listId, 0);
        m_itemCounts.insert(listId, wasIn ? qMax<qint64>(0, count - 1) : count + 1);
    });
}

void ListMembershipSheetState::setContentId(qint64 id)
{
    if (id == m_contentId)
        return;
    m_contentId = id;
    Q_EMIT contentIdChanged();
}

QString ListMembershipSheetState::phase() const
{
    // Asked first, because a failed load also leaves m_lists unset and would otherwise read as
    // loading.
    if (m_loadFailed)
        return QStringLiteral("error");
    if (!m_lists)
        return QStringLiteral("loading");
    return m_lists->isEmpty() ? QStringLiteral("empty") : QStringLiteral("shown");
}

QString ListMembershipSheetState::itemCountText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n);
}

QVariantList ListMembershipSheetState::rows() const
{
    QVariantList out;
    if (!m_lists)
        return out;
    for (const MyList &l : *m_lists) {
        // The count in m_itemCounts wins over the fetched itemCount, since it follows the adds and
        // removals made here.
        out << QVariantMap{{QStringLiteral("id"), l.id},
                           {QStringLiteral("name"), l.name},
                           {QStringLiteral("countText"), itemCountText(m_itemCounts.value(l.id, l.itemCount))},
                           {QStringLiteral("isPrivate"), l.visibility.value_or(QString()) == u"private"},
                           {QStringLiteral("member"), m_writes->holds(l.id)},
                           {QStringLiteral("pending"), m_writes->isBusy(l.id)}};
    }
    return out;
}

void ListMembershipSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void ListMembershipSheetState::load()
{
    m_lists.reset();
    m_loadFailed = false;
    Q_EMIT listsChanged();
    runLoad(++m_loads);
}

QCoro::Task<> ListMembershipSheetState::runLoad(int generation)
{
    QPointer<ListMembershipSheetState> self(this);
    std::optional<MyListsPage> page;
    std::optional<QSet<qint64>> holding;
    try {
        // Both requests are made before the first wait, so the second does not have to wait for
        // the first one's answer.
        auto lists = fetchMyLists(kMaxLists);
        auto containing = fetchListsContaining(m_contentId);
        page = co_await lists;
        holding = co_await containing;
    } catch (...) {
        page.reset();
    }
    // self is tested first: after a wait the object may be gone, and the members named next would
    // then be invalid.
    if (!self || m_closed || generation != m_loads)
        co_return;
    if (!page || !holding) {
        m_loadFailed = true;
        Q_EMIT listsChanged();
        co_return;
    }
    m_lists = page->items.mid(0, kMaxLists);
    m_writes->reset(*holding);
    m_itemCounts.clear();
    for (const MyList &l : *m_lists)
        m_itemCounts.insert(l.id, l.itemCount);
    Q_EMIT listsChanged();
}

void ListMembershipSheetState::toggle(qint64 listId)
{
    if (!m_lists)
        return;
    QString listName;
    for (const MyList &l : *m_lists) {
        if (l.id == listId)
            listName = l.name;
    }
    m_writes->toggle(listId, listId, m_contentId, listName);
}

void ListMembershipSheetState::create()
{
    const QString name = m_name.trimmed();
    if (name.isEmpty() || m_creating)
        return;
    m_creating = true;
    Q_EMIT nameChanged();
    runCreate(name);
}

QCoro::Task<> ListMembershipSheetState::runCreate(QString name)
{
    QPointer<ListMembershipSheetState> self(this);
    // made and added record how far the two steps got: made set with added false means that the
    // list exists but does not hold the title.
    std::optional<MyList> made;
    bool added = false;
    try {
        auto call = createList(name);
        made = co_await call;
        auto add = addListItem(made->id, m_contentId);
        co_await add;
        added = true;
    } catch (...) {
        added = false;
    }
    if (!self || m_closed)
        co_return;
    m_creating = false;
    if (!made) {
        Q_EMIT nameChanged();
        showAppSnackBar(QStringLiteral("Couldn't create that list"), {.detail = name, .kind = AppSnackKind::error});
        co_return;
    }
    // The list exists now, whether or not the title went in: show it and
    // empty the field, so that a retry does not make a second one.
    MyList list = *made;
    if (m_lists)
        m_lists->append(list);
    else
        m_lists = QList<MyList>{list};
    m_itemCounts.insert(list.id, added ? 1 : 0);
    if (added)
        m_writes->hold(list.id);
    m_name.clear();
    Q_EMIT nameChanged();
    Q_EMIT listsChanged();
    if (!added)
        showAppSnackBar(QStringLiteral("Couldn't add that"), {.detail = list.name, .kind = AppSnackKind::error});
}

} // namespace qv
