/*
 * Runs the reads behind the Me screen and turns their answers into the values its views bind to. A
 * load starts three independent coroutines, and each stores its own answer and emits its own
 * signal, so one slow or failed read does not hold back the others. Lists and recent titles are
 * matched to a load by number, while statistics are accepted or refused by the CountReconciler,
 * which also takes in interaction events between reads. Every coroutine holds a QPointer to the
 * state and tests it after its await, because the screen may be gone by then.
 */
#include "me_screen_state.h"

#include "auth_service.h"
#include "collection_screen.h"
#include "content_detail.h"
#include "error_box.h"
#include "interactions_store.h"
#include "log.h"
#include "profile_edit_sheet_state.h"
#include "share_sheet.h"
#include "site.h"
#include "stack_navigation.h"
#include "stats_cards.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// The hub's reads fail quietly (the views show zeros or empty blocks); the
// reason goes to the log.
void noteFailure(const char *what, const std::exception_ptr &error)
{
    // Stays in place when what was thrown is neither an ApiException nor a std::exception, so the
    // log line still names the read that failed.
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
    // The handlers are connected before the first load, so a change announced while its reads run
    // is not missed. A user who is already signed in is loaded below without waiting for an
    // announcement.
    connect(&AuthService::instance(), &AuthService::changed, this, &MeScreenState::authChanged);
    connect(&InteractionEvents::instance(), &InteractionEvents::changed, this, &MeScreenState::interactionChanged);
    if (AuthService::instance().signedIn())
        load(false);
}

// Counts from 0 until statistics arrive; statsLoaded tells that state from a real zero. The
// reconciler gets the interaction kind together with the base number, so an observed event can
// move the result without a new read.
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

// Passes a constant 0 beside the statistic and uses no state of m_counts, so unlike the watched,
// liked and watchlist counts this one moves only when m_stats does. The three counts below work
// the same way.
qint64 MeScreenState::listsCount() const { return CountReconciler::shown(m_stats ? m_stats->lists : 0, 0); }

qint64 MeScreenState::reviewsCount() const { return CountReconciler::shown(m_stats ? m_stats->ratingsAndReviews : 0, 0); }

qint64 MeScreenState::savedListsCount() const { return CountReconciler::shown(m_stats ? m_stats->savedLists : 0, 0); }

qint64 MeScreenState::savedFranchisesCount() const
{
    return CountReconciler::shown(m_stats ? m_stats->savedFranchises : 0, 0);
}

QVariantList MeScreenState::recentItems() const
{
    // An empty list is returned both before the first answer and for a user without watched
    // titles; recentLoaded tells the two apart.
    QVariantList out;
    if (!m_recent)
        return out;
    for (const ApiContent &c : *m_recent) {
        const QString &poster = c.posterUrl;
        out.append(QVariantMap{{QStringLiteral("id"), c.contentId},
                               {QStringLiteral("name"), c.title},
                               {QStringLiteral("poster"), loadablePicture(poster) ? poster : QString()}});
    }
    return out;
}

QString MeScreenState::memberSinceLabel() const
{
    // The qv:: is needed: inside the class the plain name finds this member, which hides the free
    // function that does the parsing.
    return m_stats ? qv::memberSinceLabel(m_stats->memberSince).value_or(QString()) : QString();
}

bool MeScreenState::loadablePicture(const QString &url) const { return qv::loadablePicture(url); }

void MeScreenState::shareProfile(QQuickItem *context) const
{
    const std::optional<AuthUser> &user = AuthService::instance().user();
    if (!user)
        return;
    const std::optional<QString> link = profileShareLink(user->username, user->name);
    if (!link)
        return;
    auto task = showShareSheet(context, user->name, *link); // reports its own failures
    Q_UNUSED(task);
}

void MeScreenState::openProfileEdit(QQuickItem *context) const
{
    // Save reads the user again; the hero follows AuthService.
    ErrorBox::guard(showProfileEditSheet(context));
}

void MeScreenState::openLogin(QQuickItem *context) const
{
    nav::pushUrl(nav::nearestNavigator(context), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/auth/LoginScreen.qml")));
}

void MeScreenState::openSet(QQuickItem *context, const QString &kind) const
{
    static const QHash<QString, QString> titles = {{QStringLiteral("watchlist"), QStringLiteral("Watchlist")},
                                                   {QStringLiteral("watched"), QStringLiteral("Watched")},
                                                   {QStringLiteral("liked"), QStringLiteral("Liked")}};
    // An unknown kind opens nothing, so only the three keys above ever reach fetchMyInteraction
    // from here.
    const auto title = titles.constFind(kind);
    if (title == titles.constEnd())
        return;
    // The lambda copies kind, because the reference belongs to the caller and may be dead by the
    // time the fetch runs.
    pushCollectionScreen(context, *title, [kind]() { return fetchMyInteraction(kind); }, interactionSetOptions(kind));
}

void MeScreenState::openSavedLists(QQuickItem *context) const
{
    nav::pushUrl(nav::nearestNavigator(context), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/ListsScreen.qml")),
                 {{QStringLiteral("pushed"), true}});
}

void MeScreenState::openTitle(QQuickItem *context, qint64 contentId, const QString &name) const
{
    openContentDetail(context, contentId, name);
}

void MeScreenState::refresh()
{
    if (AuthService::instance().signedIn())
        load(true);
}

// Counts outstanding reads rather than refreshes, and signals only when refreshing() flips. Two
// refreshes in a row take the counter from 0 to 3 to 6, with one signal at the first step and one
// when the last of the six reads ends.
void MeScreenState::refreshStep(int delta)
{
    const bool before = refreshing();
    m_refreshing = std::max(0, m_refreshing + delta);
    if (before != refreshing())
        Q_EMIT refreshingChanged();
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
    // The 3 stands for the three reads started below and must match them: each gives back one step
    // when it ends, whether it succeeded or failed. A QCoro task starts at once and runs on after
    // its Task object is destroyed, so the results can be dropped here.
    if (fresh)
        refreshStep(3);
    auto stats = runStats(fresh, fresh);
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
    // Makes list and recent reads still in flight stale even when nobody is signed in now and no
    // new load follows to raise the number.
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
    // The counts are announced before any reload, so the strip shows the event at once instead of
    // waiting for the statistics.
    const bool reload = m_counts.observe(InteractionEvents::instance().last());
    Q_EMIT countsChanged();
    if (reload)
        reloadStats();
}

// The refresh flag says that this read owes a step to refreshStep. Only load sets it; reloadStats
// asks for a fresh read too but never raised the counter, so giving back a step there would end a
// running refresh early.
QCoro::Task<> MeScreenState::runStats(bool fresh, bool refresh)
{
    QPointer<MeScreenState> self(this);
    // Taken before the request goes out, so it holds the writes pending at that moment; settle
    // gets it back to decide whether the answer may be used.
    const CountReconciler::Snapshot snapshot = m_counts.begin(InteractionsStore::instance().pendingWrites());
    try {
        auto request = fetchMeStats(ApiRead{.fresh = fresh});
        MeStats answer = co_await request;
        if (self && self->m_counts.settle(snapshot)) {
            self->m_stats = std::move(answer);
            Q_EMIT self->statsChanged();
            Q_EMIT self->countsChanged();
        }
    } catch (...) {
        noteFailure("stats", std::current_exception());
        // The first failure shows zeros; stats already shown stay.
        if (self && !self->m_stats && snapshot.request == self->m_counts.request()) {
            self->m_stats = MeStats{};
            Q_EMIT self->statsChanged();
            Q_EMIT self->countsChanged();
        }
    }
    if (self && refresh)
        self->refreshStep(-1);
}

QCoro::Task<> MeScreenState::runLists(quint64 load, bool fresh)
{
    QPointer<MeScreenState> self(this);
    // Stays default-constructed when the read fails and is stored all the same, so the block
    // counts as loaded and shows as empty instead of waiting forever.
    MyListsPage page;
    try {
        auto request = fetchMyLists(12, 0, ApiRead{.fresh = fresh});
        page = co_await request;
    } catch (...) {
        noteFailure("lists", std::current_exception());
    }
    if (!self)
        co_return;
    // The step is given back before the load number is checked. An answer dropped as stale still
    // ends its read, and returning first would leave refreshing on for good.
    if (fresh)
        self->refreshStep(-1);
    if (load != self->m_load)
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
    if (!self)
        co_return;
    if (fresh)
        self->refreshStep(-1);
    // A load started during the await has raised m_load, so this older answer must not overwrite
    // what the newer one brings.
    if (load != self->m_load)
        co_return;
    self->m_recent = items;
    Q_EMIT self->recentChanged();
}

std::optional<QString> memberSinceLabel(const std::optional<QString> &memberSince)
{
    if (!memberSince)
        return std::nullopt;
    // Tries the form with milliseconds first, then the plain ISO form. The month comes from the
    // date as parsed: "2024-03-31T23:30:00Z" gives "Mar 2024" even where the local clock already
    // shows April. The C locale keeps the month name English on every system.
    QDateTime at = QDateTime::fromString(memberSince->trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(memberSince->trimmed(), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // The date as written, not moved to local time.
    return QLocale::c().monthName(at.date().month(), QLocale::ShortFormat) + u' ' + QString::number(at.date().year());
}

std::optional<QString> profileShareLink(const std::optional<QString> &username, const QString &name)
{
    // An empty username counts as none: username "" with name "Ann" links to Ann.
    const QString handle = username && !username->isEmpty() ? *username : name;
    return site::pageLink(QStringLiteral("/@"), handle);
}

CollectionScreenOptions interactionSetOptions(const QString &kind)
{
    return {.showFilters = true, .showWatchStatus = true, .showCount = true,
            .allowListView = kind != u"watchlist", .numbered = false,
            .layout = CollectionLayout::standard, .onRemove = {}};
}

} // namespace qv
