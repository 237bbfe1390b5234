/*
 * Opens the collection pages and sheets on behalf of other screens. Pages are pushed on the
 * navigator nearest the context item, and the list and franchise pages then get their inputs
 * through a state object read from a QML property; sheets get a state created here before they
 * open. The functions returning a task suspend until the page or sheet has gone. Where there is an
 * answer, it is read from data that outlives the page or sheet: a shared flag for a list page, the
 * shared state for a sheet.
 */
#include "collection_openers.h"

#include "add_to_list_sheet_state.h"
#include "content_sheet.h"
#include "franchise_page_state.h"
#include "list_page_state.h"
#include "new_list_sheet_state.h"
#include "stack_navigation.h"

#include <QtCore/QJsonObject>
#include <QtQuick/QQuickItem>

#include <memory>

namespace qv {

QCoro::Task<bool> openList(QQuickItem *context, ListOpening list)
{
    QQuickItem *navigator = context ? nav::nearestNavigator(context) : nullptr;
    if (!navigator)
        co_return false;
    QQuickItem *page = nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/ListPage.qml")));
    auto *state = page ? page->property("listState").value<ListPageState *>() : nullptr;
    // A null page and a page without the expected state both end here, before anything waits.
    if (!state)
        co_return false;
    // Shared with the page's state, since the flag is read after the page has gone; it stays false
    // unless it is set there.
    auto deleted = std::make_shared<bool>(false);
    state->start(std::move(list), deleted);
    QMetaObject::invokeMethod(page, "build");
    auto gone = nav::untilGone(page);
    co_await gone;
    co_return *deleted;
}

QCoro::Task<std::optional<MyList>> showNewListSheet(QQuickItem *context, std::optional<MyList> edit)
{
    // The state outlives the sheet: a save still in flight when the sheet
    // closes is awaited, so that a created or renamed list is not lost.
    auto state = std::make_shared<NewListSheetState>();
    state->setEdit(edit);
    // QML gets a bare pointer, so the shared_ptr in this suspended coroutine is what keeps the
    // state alive while the sheet shows.
    auto sheet = runContentSheet(context, QStringLiteral("features/collection/NewListSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    co_await sheet;
    state->markClosed();
    auto result = state->outcome();
    const std::optional<MyList> saved = co_await result;
    co_return saved;
}

QCoro::Task<ListEdits> showAddToListSheet(QQuickItem *context, QSet<qint64> inList, qint64 listId, QString listName)
{
    auto state = std::make_shared<AddToListSheetState>();
    state->setup(inList, listId, listName);
    auto sheet = runContentSheet(context, QStringLiteral("features/collection/AddToListSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    co_await sheet;
    state->markClosed();
    // Every way of closing answers what was written.
    co_return state->edits();
}

QQuickItem *pushFranchisePage(QQuickItem *context, const QString &name, const QString &slug,
                              const std::optional<QString> &description)
{
    if (slug.isEmpty())
        return nullptr;
    QQuickItem *navigator = context ? nav::nearestNavigator(context) : nullptr;
    if (!navigator)
        return nullptr;
    QQuickItem *page =
        nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/FranchisePage.qml")));
    auto *state = page ? page->property("franchiseState").value<FranchisePageState *>() : nullptr;
    // A failed push returns null here; a page without the state is returned unstarted, so
    // openFranchise still waits for it to go.
    if (!state)
        return page;
    state->start(page, slug, name, description);
    return page;
}

QCoro::Task<> openFranchise(QQuickItem *context, QString name, QString slug, std::optional<QString> description)
{
    QQuickItem *page = pushFranchisePage(context, name, slug, description);
    // Covers an empty slug as well as a failed push, so no wait begins without a page.
    if (!page)
        co_return;
    auto gone = nav::untilGone(page);
    co_await gone;
}

QQuickItem *pushFranchisesScreen(QQuickItem *context, const QStringList &featuredSlugs)
{
    QQuickItem *navigator = context ? nav::nearestNavigator(context) : nullptr;
    if (!navigator)
        return nullptr;
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/FranchisesScreen.qml")),
                        {{QStringLiteral("pushed"), true}, {QStringLiteral("featuredSlugs"), featuredSlugs}});
}

} // namespace qv
