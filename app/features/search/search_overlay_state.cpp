/*
 * Holds the state behind the search overlay: the typed text, category, results, expanded row, and
 * recent and popular terms. Typing restarts a timer whose end runs search(), while submitting,
 * retrying or changing category searches at once. Each search tags itself with its category and
 * text, and its answer is used only while that tag is the latest. Recent terms live in the shared
 * SearchHistory, whose change signal is passed on.
 */
#include "search_overlay_state.h"

#include "clock.h"
#include "content_api.h"
#include "content_detail.h"
#include "home_openers.h"
#include "log.h"
#include "search_history.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

struct SearchCategoryRow {
    const char *name;
    const char *label;
    const char *type;
};

// The name is the key used by the state and the menu, the type is what the search request takes.
// The empty type of "all" makes search() send no type filter.
constexpr SearchCategoryRow kSearchCategoryRows[] = {
    {"all", "All", ""},
    {"movie", "Movie", "MOVIE"},
    {"series", "TV Show", "SERIES"},
    {"anime", "Anime", "ANIME"},
    {"asian", "Asian", "ASIAN"},
};

// Returns a pointer into the static table, or null for an unknown name; callers turn null into an
// empty text or ignore the choice.
const SearchCategoryRow *searchCategoryRow(const QString &name)
{
    for (const SearchCategoryRow &row : kSearchCategoryRows)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

// When an opener is set here, openResult() calls it in place of the built-in navigation.
SearchOverlayState::ResultOpener &searchResultOpenerSlot()
{
    static SearchOverlayState::ResultOpener slot;
    return slot;
}

} // namespace

void SearchOverlayState::setResultOpener(ResultOpener opener)
{
    searchResultOpenerSlot() = std::move(opener);
}

SearchOverlayState::SearchOverlayState(QObject *parent) : QObject(parent), m_debounce(new ClockTimer(this))
{
    // One shot per start: a pause in typing leads to a single search, not a repeating one.
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { search(); });
    SearchHistory &history = SearchHistory::instance();
    // Connected before load(), so that the items a first load brings in are announced to the view
    // too.
    connect(&history, &SearchHistory::changed, this, &SearchOverlayState::recentChanged);
    history.load(); // completes at once: the store is read in place
    loadPopular();  // catches everything itself
}

SearchOverlayState::~SearchOverlayState() = default;

void SearchOverlayState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QString SearchOverlayState::categoryLabel() const
{
    const SearchCategoryRow *row = searchCategoryRow(m_category);
    return row ? QString::fromLatin1(row->label) : QString();
}

QString SearchOverlayState::hint() const
{
    return QStringLiteral("Search ") + categoryLabel().toLower();
}

QVariantList SearchOverlayState::categories()
{
    QVariantList out;
    for (const SearchCategoryRow &row : kSearchCategoryRows)
        out.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(row.name)},
                               {QStringLiteral("label"), QString::fromLatin1(row.label)}});
    return out;
}

QString SearchOverlayState::contentTypeOf(const QString &category)
{
    const SearchCategoryRow *row = searchCategoryRow(category);
    return row ? QString::fromLatin1(row->type) : QString();
}

QVariantList SearchOverlayState::results() const
{
    QVariantList out;
    for (const SearchResult &r : m_results)
        out.append(QVariant::fromValue(r));
    return out;
}

QStringList SearchOverlayState::recent() const
{
    return SearchHistory::instance().items();
}

// Clearing m_hasResults along with the rows lets the view tell "no answer yet" from an answer with
// no rows. The open row is closed because its index referred to the old list.
void SearchOverlayState::setPending()
{
    m_results.clear();
    m_hasResults = false;
    m_failed = false;
    Q_EMIT resultsChanged();
    setExpanded(-1);
}

// An index of -1 means that no row is expanded.
void SearchOverlayState::setExpanded(int index)
{
    if (m_expanded == index)
        return;
    m_expanded = index;
    Q_EMIT expandedIndexChanged();
}

void SearchOverlayState::typed(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    setPending();
    // Each keystroke starts the wait afresh, so the search runs only once kDebounceMs have passed
    // without another.
    m_debounce->stop();
    m_debounce->start(kDebounceMs);
}

void SearchOverlayState::remember()
{
    SearchHistory::instance().record(m_text); // completes at once; never fails
}

void SearchOverlayState::submit()
{
    remember();
    // Without this stop, a timer left from typing would run the same search a second time.
    m_debounce->stop();
    search();
}

void SearchOverlayState::replay(const QString &term)
{
    // The field takes the term; its change comes back through typed().
    Q_EMIT textReplaced(term);
    // If the field already reported the term through typed() during the signal, m_text equals it
    // and the call is skipped; otherwise, as when the field held that text already, it is made
    // here.
    if (m_text != term)
        typed(term);
}

void SearchOverlayState::retry()
{
    setPending();
    search();
}

void SearchOverlayState::toggle(int index)
{
    // Toggling the open row closes it, and another row takes its place: with row 2 open, toggle(2)
    // gives -1 and toggle(4) gives 4.
    setExpanded(m_expanded == index ? -1 : index);
}

void SearchOverlayState::openMenu()
{
    if (m_menuOpen)
        return;
    m_menuOpen = true;
    Q_EMIT menuOpenChanged();
}

void SearchOverlayState::closeMenu(const QString &chosen)
{
    if (m_menuOpen) {
        m_menuOpen = false;
        Q_EMIT menuOpenChanged();
    }
    // The menu closes in any case, but an empty, unknown or unchanged choice leaves the category
    // and the results alone.
    if (chosen.isEmpty() || !searchCategoryRow(chosen) || chosen == m_category)
        return;
    m_category = chosen;
    Q_EMIT categoryChanged();
    m_results.clear();
    m_hasResults = false;
    Q_EMIT resultsChanged();
    setExpanded(-1);
    if (searching()) {
        // The search below already covers the current text, so a waiting timer would only repeat
        // it.
        m_debounce->stop();
        search();
    }
}

void SearchOverlayState::openResult(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    // The row is copied and the view read before close(), because handlers of closeRequested() run
    // inside that call and may change this state.
    const SearchResult result = m_results.at(index);
    remember();
    QQuickItem *context = m_view;
    close();
    if (ResultOpener opener = searchResultOpenerSlot()) {
        opener(context, result);
        return;
    }
    // Only a result with a slug can open as a franchise; one merely labelled so opens by its
    // content id.
    if (result.franchiseSlug)
        openFranchise(context, result.title, *result.franchiseSlug, QString());
    else
        openContentDetail(context, result.contentId, result.title);
}

void SearchOverlayState::removeRecent(const QString &term)
{
    SearchHistory::instance().remove(term);
}

void SearchOverlayState::clearRecent()
{
    SearchHistory::instance().clear();
}

void SearchOverlayState::close()
{
    m_debounce->stop();
    Q_EMIT closeRequested();
}

QCoro::Task<> SearchOverlayState::search()
{
    const QString text = m_text.trimmed();
    if (text.isEmpty()) {
        // Signals only when there was something to clear, so searching a blank field repeatedly
        // stays quiet.
        if (m_hasResults || !m_results.isEmpty()) {
            m_results.clear();
            m_hasResults = false;
            Q_EMIT resultsChanged();
        }
        co_return;
    }
    // For example "movie:dune". If the category changes to series while that request runs, the
    // pending tag becomes "series:dune" and the movie answer is dropped when it arrives.
    const QString tag = m_category + QLatin1Char(':') + text;
    m_pendingTag = tag;
    if (m_failed) {
        m_failed = false;
        Q_EMIT resultsChanged();
    }
    // The overlay may be destroyed while the request is awaited, so after each wait members are
    // reached only through self, once it is known to be non-null.
    QPointer<SearchOverlayState> self(this);
    const QString type = contentTypeOf(m_category);
    try {
        auto request = fetchSearch(text, type.isEmpty() ? std::nullopt : std::optional<QString>(type));
        const QList<ApiContent> answer = co_await request;
        if (!self || self->m_pendingTag != tag)
            co_return;
        QList<SearchResult> rows;
        rows.reserve(answer.size());
        for (const ApiContent &c : answer)
            rows.append(SearchResult::fromContent(c));
        self->m_results = rows;
        self->m_hasResults = true;
        self->m_failed = false;
        Q_EMIT self->resultsChanged();
    } catch (const std::exception &e) {
        // A failure is held to the same test as an answer: one from a superseded search must not
        // mark the newer one as failed.
        if (!self || self->m_pendingTag != tag)
            co_return;
        log(u"search", QStringLiteral("search failed: %1").arg(QString::fromUtf8(e.what())));
        self->m_failed = true;
        Q_EMIT self->resultsChanged();
    } catch (...) {
        if (self && self->m_pendingTag == tag) {
            self->m_failed = true;
            Q_EMIT self->resultsChanged();
        }
    }
}

QCoro::Task<> SearchOverlayState::loadPopular()
{
    QPointer<SearchOverlayState> self(this);
    QStringList terms;
    try {
        auto request = fetchPopularSearches();
        terms = co_await request;
    } catch (...) {
        // A failed request counts as an empty list. m_hasPopular still becomes true below, so the
        // view sees the loading as finished either way.
        terms.clear();
    }
    if (!self)
        co_return;
    self->m_popular = terms;
    self->m_hasPopular = true;
    Q_EMIT self->popularChanged();
}

} // namespace qv
