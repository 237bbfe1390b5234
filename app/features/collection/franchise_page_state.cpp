/*
 * Holds what a franchise page shows and feeds its title list. start() stores what the opener
 * already knows, begins fetching the saved ids and hands the collection screen a loader that leads
 * back to load(), which fills in the details and returns the titles. The bookmark is flipped at
 * once in toggleSaved() and put back by runToggle() if sending it fails. Since the object can be
 * destroyed while a coroutine waits, each one checks a QPointer before it touches members again.
 */
#include "franchise_page_state.h"

#include "app_snack_bar.h"
#include "api_exception.h"
#include "auth_service.h"
#include "collection_screen.h"
#include "prose_overflows.h"
#include "saved_toggle.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// Takes the pointer by value, so the coroutine keeps its own copy after the lambda that called it
// returns. If the page is already gone it throws, as there is nothing left to load from.
QCoro::Task<ApiPage> loadFranchise(QPointer<FranchisePageState> page)
{
    if (!page)
        throw ApiException(QStringLiteral("Couldn't load this page"));
    auto call = page->load();
    const ApiPage result = co_await call;
    co_return result;
}

} // namespace

FranchisePageState::FranchisePageState(QObject *parent) : QObject(parent) {}

void FranchisePageState::start(QQuickItem *page, const QString &slug, const QString &name,
                               const std::optional<QString> &description)
{
    m_slug = slug;
    m_name = name;
    m_description = description;
    // Shows the opener's name and description before the detail arrives.
    Q_EMIT changed();
    loadSaved();
    QPointer<FranchisePageState> self(this);
    startCollectionScreen(page, m_name, [self] { return loadFranchise(self); },
                          {.showFilters = true, .showWatchStatus = true, .showCount = true, .allowListView = true,
                           .numbered = true, .layout = CollectionLayout::detail, .onRemove = {}});
}

std::optional<qint64> FranchisePageState::franchiseId() const
{
    // An id of 0 counts as no id, so canSave() is false and toggleSaved() does nothing.
    if (!m_detail || m_detail->id == 0)
        return std::nullopt;
    return m_detail->id;
}

bool FranchisePageState::saved() const
{
    const std::optional<qint64> id = franchiseId();
    return id && m_saved && m_saved->contains(*id);
}

void FranchisePageState::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

bool FranchisePageState::overflows(const QFont &font, double width, double textScale) const
{
    return proseOverflows(4, font, description(), textScale, width);
}

QCoro::Task<ApiPage> FranchisePageState::load()
{
    QPointer<FranchisePageState> self(this);
    auto call = fetchFranchiseDetail(m_slug);
    const ApiFranchiseDetail detail = co_await call;
    if (self) {
        m_detail = detail;
        if (!detail.name.isEmpty())
            m_name = detail.name;
        // A missing description keeps the one given to start(); one that is present replaces it,
        // even when empty.
        if (detail.description)
            m_description = detail.description;
        Q_EMIT changed();
    }
    // Built from the coroutine's own detail, so the caller gets its titles even if this object
    // went away during the fetch.
    ApiPage page;
    page.items = detail.items;
    page.total = detail.items.size();
    co_return page;
}

QCoro::Task<> FranchisePageState::loadSaved()
{
    if (!AuthService::instance().signedIn())
        co_return;
    QPointer<FranchisePageState> self(this);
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

void FranchisePageState::toggleSaved()
{
    if (m_busy || !savedToggleAllowed(SavedKind::franchise))
        return;
    const std::optional<qint64> id = franchiseId();
    if (!id)
        return;
    // Read before markSaved(), which changes the set that saved() looks at.
    const bool wanted = !saved();
    markSaved(m_saved, *id, wanted);
    m_busy = true;
    Q_EMIT changed();
    runToggle(*id, wanted);
}

QCoro::Task<> FranchisePageState::runToggle(qint64 id, bool wanted)
{
    QPointer<FranchisePageState> self(this);
    auto sent = sendSavedToggle(SavedKind::franchise, id, wanted, m_name, QPointer<QObject>(this));
    const bool ok = co_await sent;
    if (!self)
        co_return;
    // Undoes the early mark from toggleSaved(); m_busy has kept a second toggle out until now.
    if (!ok)
        markSaved(m_saved, id, !wanted);
    m_busy = false;
    Q_EMIT changed();
}

} // namespace qv
