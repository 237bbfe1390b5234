/*
 * Holds the state behind one list's page and runs its actions. start() fills the header from the
 * values the opener already had, attach() hands the title list a loader and, for someone who may
 * edit, a remove action, and load() then replaces the header values with the fetched ones. The
 * actions are coroutines started from plain invokables that drop the returned task, so they catch
 * their own errors. The page can be destroyed while one of them waits, so each holds a QPointer to
 * the page and tests it before touching members again.
 */
#include "list_page_state.h"

#include "app_dialog.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "cdn_image.h"
#include "collection_screen.h"
#include "log.h"
#include "profile_page.h"
#include "saved_toggle.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

const QString kCheckConnection = QStringLiteral("Check your connection and try again.");

// A free coroutine, so the guarded pointer is a parameter kept in its own frame and not a capture
// of the lambda that calls it. A page that is already gone reports false, meaning nothing was
// removed.
QCoro::Task<bool> removeFromPage(QPointer<ListPageState> page, qint64 contentId)
{
    if (!page)
        co_return false;
    auto call = page->removeTitle(contentId);
    const bool removed = co_await call;
    co_return removed;
}

} // namespace

ListPageState::ListPageState(QObject *parent) : QObject(parent) {}

// Expected before attach(), which reads the name and owner set here. The flag is shared with
// whoever opened the page, and runDelete() sets it to tell them that the list is gone.
void ListPageState::start(ListOpening opening, std::shared_ptr<bool> deleted)
{
    m_in = std::move(opening);
    m_deleted = std::move(deleted);
    m_name = m_in.name;
    m_description = m_in.description;
    m_itemCount = m_in.itemCount;
    Q_EMIT changed();
    loadSaved();
}

void ListPageState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

bool ListPageState::isPublic() const
{
    // The separately held value wins because runEdit() updates it without touching m_detail. With
    // neither known, the list counts as public, since just the exact text "private" makes it
    // otherwise.
    const std::optional<QString> v = m_visibility ? m_visibility : (m_detail ? m_detail->visibility : std::nullopt);
    return v.value_or(QString()) != u"private";
}

bool ListPageState::canAdd() const
{
    const auto &user = AuthService::instance().user();
    return canAddToList(user.has_value(), m_in.owned, user ? user->username : std::nullopt, m_in.owner);
}

QString ListPageState::ownerImage() const { return avatarSource(m_in.ownerImage); }

QString ListPageState::ownerInitial() const
{
    const QString name = m_in.ownerName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

void ListPageState::attach(QQuickItem *collectionPage)
{
    CollectionScreenOptions options{.showFilters = true, .showWatchStatus = true, .showCount = false,
                                    .allowListView = true, .numbered = true, .layout = CollectionLayout::detail,
                                    .onRemove = {}};
    QPointer<ListPageState> self(this);
    // Decided once, when the title list is attached. Without the right to edit, onRemove stays
    // empty.
    if (canAdd()) {
        options.onRemove = [self](qint64 contentId) { return removeFromPage(self, contentId); };
    }
    // The loader may be called again after the page has gone, so it tests the pointer on each call
    // and answers with a failed load instead of reaching into a dead object.
    startCollectionScreen(collectionPage, m_name, [self]() -> QCoro::Task<ApiPage> {
        if (!self)
            return failedCollectionLoad();
        return self->load();
    }, options);
}

QCoro::Task<ApiPage> ListPageState::load()
{
    // The id is copied too, because the log line after the wait uses it whether or not the page
    // still exists. A failed fetch is not caught here and reaches the caller that awaits the task.
    QPointer<ListPageState> self(this);
    const qint64 id = m_in.id;
    // After the list was edited here, a kept answer would show it as it was.
    auto call = fetchListDetail(id, ApiRead{.fresh = m_reloadKey > 0});
    const ApiListDetail detail = co_await call;
    log(u"list", QStringLiteral("%1: %2 of %3 items parsed").arg(id).arg(detail.items.size()).arg(detail.itemCount));
    if (self) {
        m_detail = detail;
        // An empty name or a missing description keeps what the header already shows, while the
        // count and visibility are taken as they come.
        if (!detail.name.isEmpty())
            m_name = detail.name;
        if (detail.description)
            m_description = detail.description;
        m_itemCount = detail.itemCount;
        m_visibility = detail.visibility;
        Q_EMIT changed();
    }
    ApiPage page;
    page.items = detail.items;
    // A count below 1 is treated as not given, so 12 parsed items with a count of 0 give a total
    // of 12.
    page.total = detail.itemCount < 1 ? detail.items.size() : detail.itemCount;
    co_return page;
}

// Signed-out users have nothing to ask for. On failure m_saved stays as it was, and saved() reads
// an empty value as false.
QCoro::Task<> ListPageState::loadSaved()
{
    if (!AuthService::instance().signedIn())
        co_return;
    QPointer<ListPageState> self(this);
    try {
        auto call = SavedApi::lists();
        const QSet<qint64> ids = co_await call;
        if (!self)
            co_return;
        m_saved = ids.contains(m_in.id);
        Q_EMIT changed();
    } catch (...) {
    }
}

void ListPageState::toggleSaved()
{
    // A second tap is ignored while the first is still being sent, so runToggle() can undo its
    // change by simply negating the wanted value.
    if (m_saving || !savedToggleAllowed(SavedKind::list))
        return;
    const bool wanted = !saved();
    // The new state shows at once, before the server has answered. runToggle() puts the old one
    // back if sending fails.
    m_saved = wanted;
    m_saving = true;
    Q_EMIT changed();
    runToggle(wanted);
}

QCoro::Task<> ListPageState::runToggle(bool wanted)
{
    QPointer<ListPageState> self(this);
    auto sent = sendSavedToggle(SavedKind::list, m_in.id, wanted, m_name, QPointer<QObject>(this));
    const bool ok = co_await sent;
    if (!self)
        co_return;
    if (!ok)
        m_saved = !wanted;
    m_saving = false;
    Q_EMIT changed();
}

void ListPageState::addTitles() { runAdd(); }

QCoro::Task<> ListPageState::runAdd()
{
    QPointer<ListPageState> self(this);
    try {
        // The sheet gets the ids from the last load as its starting selection, or an empty set
        // when no load has finished yet.
        QSet<qint64> ids;
        if (m_detail) {
            for (const ApiContent &c : m_detail->items)
                ids.insert(c.contentId);
        }
        auto sheet = showAddToListSheet(m_view, ids, m_in.id, m_name);
        const ListEdits edits = co_await sheet;
        if (!self || (edits.added == 0 && edits.removed == 0))
            co_return;
        // Raised before the signal so that the load it triggers already sees a key above 0 and
        // asks for a fresh answer.
        ++m_reloadKey;
        Q_EMIT reloadKeyChanged();
        showAppSnackBar(listEditsLabel(edits.added, edits.removed), {.detail = m_name, .kind = AppSnackKind::success});
    } catch (...) {
    }
}

// Tells the title list whether the title is really gone. The header count is lowered here by hand,
// as no reload follows, and it stops at 0.
QCoro::Task<bool> ListPageState::removeTitle(qint64 contentId)
{
    QPointer<ListPageState> self(this);
    try {
        auto call = removeListItem(m_in.id, contentId);
        co_await call;
    } catch (...) {
        if (self)
            showAppSnackBar(QStringLiteral("Couldn't remove that"), {.detail = kCheckConnection, .kind = AppSnackKind::error});
        co_return false;
    }
    if (self && m_itemCount > 0) {
        --m_itemCount;
        Q_EMIT changed();
    }
    // Still true when the page has closed meanwhile, because the removal itself succeeded.
    co_return true;
}

void ListPageState::editList() { runEdit(); }

QCoro::Task<> ListPageState::runEdit()
{
    QPointer<ListPageState> self(this);
    try {
        MyList list;
        list.id = m_in.id;
        list.name = m_name;
        list.itemCount = m_itemCount;
        // Same order as in isPublic(), so the sheet opens with the visibility that the page shows.
        list.visibility = m_visibility ? m_visibility : (m_detail ? m_detail->visibility : std::nullopt);
        list.description = m_description;
        auto sheet = showNewListSheet(m_view, list);
        const std::optional<MyList> edited = co_await sheet;
        if (!edited || !self)
            co_return;
        // Only the header fields change. The reload key stays as it is, so the title list is not
        // built again.
        m_name = edited->name;
        m_description = edited->description;
        m_visibility = edited->visibility;
        Q_EMIT changed();
    } catch (...) {
    }
}

void ListPageState::deleteList() { runDelete(); }

QCoro::Task<> ListPageState::runDelete()
{
    QPointer<ListPageState> self(this);
    try {
        AppDialogRequest request;
        request.title = QStringLiteral("Delete this list?");
        request.text = QStringLiteral("\"%1\" will be gone for good. The titles in it are not affected.").arg(m_name);
        request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
        request.dangerButton = 1;
        request.dangerFilled = true;
        auto dialog = showAppDialog(request);
        const std::optional<int> choice = co_await dialog;
        // 1 is the position of "Delete" in the buttons above. A dialog closed without a choice
        // gives an empty optional, which also differs from 1 and so cancels.
        if (choice != 1 || !self)
            co_return;
        // The inner try keeps the error message for a failed deletion alone. It also returns, so
        // the page stays open and the flag stays unset.
        try {
            // The qualifier is needed because the member deleteList() hides the free function of
            // the same name.
            auto call = qv::deleteList(m_in.id);
            co_await call;
        } catch (...) {
            if (self)
                showAppSnackBar(QStringLiteral("Couldn't delete that list"), {.detail = kCheckConnection, .kind = AppSnackKind::error});
            co_return;
        }
        if (!self)
            co_return;
        // Set before the page is popped, so the opener finds the flag already raised when it
        // regains control.
        if (m_deleted)
            *m_deleted = true;
        if (m_view)
            nav::pop(nav::nearestNavigator(m_view));
    } catch (...) {
    }
}

void ListPageState::openOwner()
{
    if (!ownerTappable() || !m_view)
        return;
    // The owner can be dereferenced because ownerTappable() has just shown that it holds text.
    openUserProfile(m_view, m_in.ownerName.value_or(QString()).trimmed(), *m_in.owner, ownerImage());
}

} // namespace qv
