/*
 * Loads a page of titles once and turns it into the rows the view shows. The loaded list stays in
 * server order; filters, status and layout only produce a list of positions into it, which
 * refreshModel hands to the model together with the watched marks. Setters and finished loads
 * update a field, refresh the model where the rows depend on it, and then signal, so handlers read
 * a current model. The coroutines hold a QPointer to the state, because the page can close while
 * they wait.
 */
#include "collection_screen_state.h"

#include "content_detail.h"
#include "genre_vocabulary.h"
#include "interactions_store.h"
#include "log.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtQuick/QQuickItem>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv {

namespace {

QHash<QString, bool> &structureChoices()
{
    // Keyed by title alone, so pages with the same title share one choice.
    static QHash<QString, bool> choices;
    return choices;
}

} // namespace

int collectionGridColumns(double available)
{
    // Adding 12 makes up for the last column, which has no gap after it: 534 gives 546 / 182 = 3
    // columns, 533 gives 2.
    return std::max(2, int(std::floor((available + 12) / 182)));
}

double collectionGridTileWidth(double available)
{
    const int n = collectionGridColumns(available);
    // The gaps between columns are taken off first: 534 with 3 columns leaves 510, so 170 each.
    return (available - (n - 1) * 12) / n;
}

void StructureChoice::remember(const QString &title, bool list) { structureChoices().insert(title, list); }
bool StructureChoice::listFor(const QString &title) { return structureChoices().value(title, false); }
void StructureChoice::reset() { structureChoices().clear(); }

CollectionScreenState::CollectionScreenState(QObject *parent)
    : QObject(parent), m_model(new CollectionTitlesModel(this))
{
    // Genres kept from an earlier load spare start() a new one.
    if (const auto kept = GenreVocabulary::kept())
        m_genres = *kept;
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this, &CollectionScreenState::rebuild);
}

CollectionScreenState::~CollectionScreenState() = default;

void CollectionScreenState::start(Inputs inputs)
{
    if (m_started)
        return;
    m_started = true;
    m_in = std::move(inputs);
    // A choice read before the title was known is read again for it.
    if (!m_listChosen)
        m_listView.reset();
    refreshModel();
    Q_EMIT inputsChanged();
    Q_EMIT changed();
    if (showFilters() && m_genres.isEmpty())
        loadGenresTask(); // catches everything itself
    fetchTask(); // catches everything itself
}

void CollectionScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void CollectionScreenState::setFilters(const CollectionFilterState &filters)
{
    m_filters = filters;
    rebuild();
}

void CollectionScreenState::setStatus(const QString &status)
{
    // An unknown status is ignored, since computeVisible would treat it like "toWatch".
    if (status != u"all" && status != u"watched" && status != u"toWatch")
        return;
    m_status = status;
    rebuild();
}

void CollectionScreenState::setDimWatched(bool dim)
{
    if (m_dim == dim)
        return;
    m_dim = dim;
    Q_EMIT changed();
}

bool CollectionScreenState::listView() const
{
    // Cached on first read, so a later choice made on another page with the same title does not
    // switch this one.
    if (!m_listView)
        m_listView = StructureChoice::listFor(m_in.title);
    return *m_listView;
}

void CollectionScreenState::setListView(bool list)
{
    StructureChoice::remember(m_in.title, list);
    m_listView = list;
    m_listChosen = true;
    refreshModel();
    Q_EMIT changed();
}

void CollectionScreenState::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (m_columns == columns)
        return;
    m_columns = columns;
    // The model groups titles into rows, so a new column count means new rows.
    refreshModel();
    Q_EMIT columnsChanged();
}

bool CollectionScreenState::isWatched(qint64 contentId) const
{
    // Id 0 stands for an unknown title, which counts as not watched.
    return contentId != 0 && InteractionsStore::instance().has(Interaction::watched, contentId);
}

int CollectionScreenState::count() const
{
    // The reported total wins over the loaded size: 50 loaded titles of 120 count as 120.
    if (m_total)
        return int(*m_total);
    return m_items ? int(m_items->size()) : 0;
}

QString CollectionScreenState::countText() const
{
    if (!showCount() || !m_items)
        return {};
    const int n = count();
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("title") : QStringLiteral("titles"));
}

int CollectionScreenState::watchedCount() const
{
    if (!m_items)
        return 0;
    // Counts the loaded titles before filtering, so filters and status do not move the number.
    return int(std::count_if(m_items->begin(), m_items->end(), [this](const ApiContent &c) { return isWatched(c.contentId); }));
}

QString CollectionScreenState::messageTitle() const
{
    // While loading there are neither titles nor an error, and the message stays empty.
    if (!m_items)
        return m_error ? QStringLiteral("Couldn't load this page.") : QString();
    return visibleCount() == 0 ? QStringLiteral("Nothing here.") : QString();
}

QString CollectionScreenState::messageBody() const
{
    if (!m_items)
        return m_error ? QStringLiteral("Check your connection and try again.") : QString();
    if (visibleCount() > 0)
        return {};
    return m_status == u"all" && m_filters.activeCount() == 0 ? QStringLiteral("This collection is empty.")
                                                               : QStringLiteral("Nothing matches that filter.");
}

QList<qsizetype> CollectionScreenState::computeVisible() const
{
    if (!m_items)
        return {};
    const QList<ApiContent> &items = *m_items;
    QList<qsizetype> order;
    // With no filter and no sorting the step is skipped and the loaded order is used as it is.
    if (showFilters() && (m_filters.activeCount() > 0 || m_filters.sorted())) {
        order = m_filterStep ? m_filterStep(items, m_filters) : collectionFilterOrder(items, m_filters);
    } else {
        order.resize(items.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
    }
    // Each content id once (the first; unknown ids all kept) when filtering,
    // then the watch status.
    const bool unique = showFilters();
    const bool all = m_status == u"all";
    const bool wantWatched = m_status == u"watched";
    // Nothing is left to drop, so the order is returned without a second pass.
    if (!unique && all)
        return order;
    QSet<qint64> seen;
    if (unique)
        seen.reserve(order.size());
    QList<qsizetype> kept;
    kept.reserve(order.size());
    for (const qsizetype at : order) {
        const qint64 id = items[at].contentId;
        // Ids 5, 0, 5, 0 keep positions 0, 1 and 3. Running after the sort, this keeps the copy
        // that sorts first.
        if (unique && id != 0) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
        }
        // For "toWatch" wantWatched is false, so unwatched titles stay, those with id 0 among
        // them.
        if (!all && isWatched(id) != wantWatched)
            continue;
        kept.append(at);
    }
    return kept;
}

void CollectionScreenState::refreshModel()
{
    // The list layout is one title per row; m_columns is left alone for the switch back to the
    // grid.
    m_model->setPerRow(listShown() ? 1 : m_columns);
    const QList<qsizetype> order = computeVisible();
    const QList<ApiContent> items = m_items.value_or(QList<ApiContent>());
    QList<bool> watched;
    watched.reserve(order.size());
    for (const qsizetype at : order)
        watched.append(isWatched(items[at].contentId));
    m_model->setTitles(items, order, watched);
}

void CollectionScreenState::rebuild()
{
    refreshModel();
    Q_EMIT changed();
}

void CollectionScreenState::open(int index)
{
    // The index counts visible titles in the model, not positions in m_items.
    if (index < 0 || index >= m_model->titleCount())
        return;
    const ApiContent &c = m_model->title(index);
    openContentDetail(m_view, c.contentId, c.title, c.backdropUrl.value_or(QString()));
}

void CollectionScreenState::remove(int index)
{
    if (index < 0 || index >= m_model->titleCount())
        return;
    removeTask(m_model->title(index)); // catches everything itself
}

// The title is taken by value: the rebuild below replaces the model's titles while this task still
// needs it.
QCoro::Task<> CollectionScreenState::removeTask(ApiContent title)
{
    if (!m_in.options.onRemove || title.contentId == 0 || !m_items)
        co_return;
    // The title is looked up again because filtering and sorting make its visible index differ
    // from its place here.
    const qsizetype at = m_items->indexOf(title);
    if (at < 0)
        co_return;
    QPointer<CollectionScreenState> self(this);
    // A copy keeps the callable alive during the wait, even if this state is destroyed; fetchTask
    // does the same with the loader.
    const CollectionRemove action = m_in.options.onRemove;
    m_items->removeAt(at);
    if (m_total && *m_total > 0)
        --*m_total;
    rebuild();
    bool removed = false;
    try {
        auto request = action(title.contentId);
        removed = co_await request;
    } catch (...) {
        removed = false; // the remove action reports its own failures
    }
    if (removed || !self || !self->m_items)
        co_return;
    // Other removals may have shortened the list meanwhile: place 7 in a list now 5 long becomes
    // 5, the end.
    self->m_items->insert(std::min(at, self->m_items->size()), title);
    if (self->m_total)
        ++*self->m_total;
    self->rebuild();
}

QCoro::Task<> CollectionScreenState::fetchTask()
{
    QPointer<CollectionScreenState> self(this);
    ++m_loaderCalls;
    const CollectionLoader loader = m_in.loader;
    try {
        // Thrown inside the try so that a missing loader ends in the same failure message as a
        // failed load.
        if (!loader)
            throw std::runtime_error("no loader");
        auto request = loader();
        const ApiPage page = co_await request;
        // An answer that comes when the view has gone is dropped, so the view must be set before
        // the load finishes.
        if (!self || !self->m_view)
            co_return;
        self->m_items = page.items;
        self->m_total = page.total;
        self->rebuild();
    } catch (const std::exception &e) {
        log(u"collection", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
        if (self && self->m_view) {
            self->m_error = true;
            Q_EMIT self->changed();
        }
    } catch (...) {
        // Exceptions not derived from std::exception have no text to log but still show the
        // failure.
        if (self && self->m_view) {
            self->m_error = true;
            Q_EMIT self->changed();
        }
    }
}

QCoro::Task<> CollectionScreenState::loadGenresTask()
{
    QPointer<CollectionScreenState> self(this);
    auto request = GenreVocabulary::load();
    const QStringList genres = co_await request; // never fails
    // An empty answer leaves the genres as they are and signals nothing.
    if (self && self->m_view && !genres.isEmpty()) {
        self->m_genres = genres;
        Q_EMIT self->changed();
    }
}

} // namespace qv
