#include "me_screen_state.h"

#include "auth_service.h"
#include "interactions_store.h"
#include "log.h"

#include <QtCore/QPointer>

namespace qv {

namespace {

// The hub's reads fail quietly (the views show zeros or empty blocks); the
// reason goes to the log.
void noteFailure(const char *what, const std::exception_ptr &error)
{
    QString reason = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        reason = e.toString();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    log(u"me", QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reason));
}

} // namespace

MeScreenState::MeScreenState(QObject *parent) : QObject(parent)
{
    connect(&AuthService::instance(), &AuthService::changed, this, &MeScreenState::authChanged);
    connect(&InteractionEvents::instance(), &InteractionEvents::changed, this, &MeScreenState::interactionChanged);
    if (AuthService::instance().signedIn())
        load(false);
}

qint64 MeScreenState::watchedCount() const
{
    return m_counts.count(Interaction::watched, m_stats ? m_stats->watched : 0);
}

qint64 MeScreenState::thisYearCount() const { return m_counts.thisYear(m_stats ? m_stats->watchedThisYear : 0); }

qint64 MeScreenState::watchlistCount() const
{
    return m_counts.count(Interaction::watchlist, m_stats ? m_stats->watchlist : 0);
}

qint64 MeScreenState::likedCount() const { return m_counts.count(Interaction::liked, m_stats ? m_stats->liked : 0); }

qint64 MeScreenState::listsCount() const { return CountReconciler::shown(m_stats ? m_stats->lists : 0, 0); }

qint64 MeScreenState::reviewsCount() const { return CountReconciler::shown(m_stats ? m_stats->ratingsAndReviews : 0, 0); }

qint64 MeScreenState::savedListsCount() const { return CountReconciler::shown(m_stats ? m_stats->savedLists : 0, 0); }

qint64 MeScreenState::savedFranchisesCount() const
{
    return CountReconciler::shown(m_stats ? m_stats->savedFranchises : 0, 0);
}

void MeScreenState::refresh()
{
    if (AuthService::instance().signedIn())
        load(true);
}

void MeScreenState::reloadStats()
{
    // After a write: a read of the stats still in flight may predate it.
    auto task = runStats(true);
    Q_UNUSED(task);
}

void MeScreenState::load(bool fresh)
{
    const quint64 number = ++m_load;
    auto stats = runStats(fresh);
    auto lists = runLists(number, fresh);
    auto recent = runRecent(number, fresh);
    Q_UNUSED(stats);
    Q_UNUSED(lists);
    Q_UNUSED(recent);
}

void MeScreenState::authChanged()
{
    // Whatever changed, what is held may be another account's.
    m_stats.reset();
    m_lists.reset();
    m_recent.reset();
    m_counts.reset();
    ++m_load;
    Q_EMIT countsChanged();
    Q_EMIT statsChanged();
    Q_EMIT listsChanged();
    Q_EMIT recentChanged();
    if (AuthService::instance().signedIn())
        load(false);
}

void MeScreenState::interactionChanged()
{
    if (!AuthService::instance().signedIn())
        return;
    const bool reload = m_counts.observe(InteractionEvents::instance().last());
    Q_EMIT countsChanged();
    if (reload)
        reloadStats();
}

QCoro::Task<> MeScreenState::runStats(bool fresh)
{
    QPointer<MeScreenState> self(this);
    const CountReconciler::Snapshot snapshot = m_counts.begin(InteractionsStore::instance().pendingWrites());
    try {
        auto request = fetchMeStats(ApiRead{.fresh = fresh});
        MeStats answer = co_await request;
        if (!self || !self->m_counts.settle(snapshot))
            co_return;
        self->m_stats = std::move(answer);
        Q_EMIT self->statsChanged();
        Q_EMIT self->countsChanged();
    } catch (...) {
        noteFailure("stats", std::current_exception());
        if (!self)
            co_return;
        // The first failure shows zeros; stats already shown stay.
        if (!self->m_stats && snapshot.request == self->m_counts.request()) {
            self->m_stats = MeStats{};
            Q_EMIT self->statsChanged();
            Q_EMIT self->countsChanged();
        }
    }
}

QCoro::Task<> MeScreenState::runLists(quint64 load, bool fresh)
{
    QPointer<MeScreenState> self(this);
    MyListsPage page;
    try {
        auto request = fetchMyLists(12, 0, ApiRead{.fresh = fresh});
        page = co_await request;
    } catch (...) {
        noteFailure("lists", std::current_exception());
    }
    if (!self || load != self->m_load)
        co_return;
    self->m_lists = page;
    Q_EMIT self->listsChanged();
}

QCoro::Task<> MeScreenState::runRecent(quint64 load, bool fresh)
{
    QPointer<MeScreenState> self(this);
    QList<ApiContent> items;
    try {
        auto request = fetchMyInteraction(QStringLiteral("watched"), 18, ApiRead{.fresh = fresh});
        items = (co_await request).items;
    } catch (...) {
        noteFailure("recently watched", std::current_exception());
    }
    if (!self || load != self->m_load)
        co_return;
    self->m_recent = items;
    Q_EMIT self->recentChanged();
}

} // namespace qv
