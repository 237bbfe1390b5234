/*
 * Holds the state behind a public profile page and turns the loaded records into value maps for
 * QML. start() shows the opener's name and avatar, then load() fetches the profile and, only if
 * that succeeds, the stats, reviews and follow state. Interaction events adjust the counts through
 * m_counts when the profile is the signed-in user's own, and may trigger a fresh stats read. The
 * coroutines can outlive the object, so each checks a QPointer after waiting and before touching
 * members.
 */
#include "user_profile_screen_state.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "cdn_image.h"
#include "collection_openers.h"
#include "content_detail.h"
#include "error_box.h"
#include "interactions_store.h"
#include "lists_logic.h"
#include "log.h"
#include "profile_api.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

#include <cmath>

namespace qv {

namespace {

// Bounds from above only; smaller values pass unchanged.
qint64 capped(qint64 value) { return std::min(value, UserProfileScreenState::kCountCap); }

QVariantMap cell(const char *label, qint64 value)
{
    return {{QStringLiteral("label"), QLatin1String(label)}, {QStringLiteral("value"), QString::number(value)}};
}

} // namespace

// Fits as many cells of at least 320 as possible with gaps of 20: n cells need 340n - 20. A width
// of 1000 gives 1020 / 340 = 3 columns, 999 gives 2. The minimum of 1 also keeps the division in
// profileListCellWidth valid.
int profileListColumns(double width) { return std::max(1, int(std::floor((width + 20) / 340))); }

double profileListCellWidth(double width)
{
    const int columns = profileListColumns(width);
    // The gaps lie only between cells, one fewer than the columns: at 1000, (1000 - 40) / 3 = 320.
    return (width - (columns - 1) * 20.0) / columns;
}

// Half the cell's width plus a fixed 182: a cell 320 wide is 342 high.
double profileListCellHeight(double width) { return profileListCellWidth(width) / 2 + 182; }

// Gives five entries for any value. With 3.5 the first three are full, the fourth is half since
// 3.5 >= 4 - 0.5, and the fifth is empty; 3.4 leaves the fourth empty, as nothing is rounded up.
QStringList profileStarKinds(double value)
{
    QStringList out;
    for (int i = 1; i <= 5; ++i)
        out.append(value >= i ? QStringLiteral("full") : value >= i - 0.5 ? QStringLiteral("half") : QStringLiteral("empty"));
    return out;
}

QString profileListsCountText(qint64 n) { return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? u"list" : u"lists"); }

UserProfileScreenState::UserProfileScreenState(QObject *parent) : QObject(parent)
{
    // With this as the context object, Qt drops the connection when the state is destroyed.
    connect(&InteractionEvents::instance(), &InteractionEvents::changed, this,
            &UserProfileScreenState::interactionChanged);
    // The shown lists are a slice of the profile's: a new profile changes them too.
    connect(this, &UserProfileScreenState::changed, this, &UserProfileScreenState::listsShownChanged);
}

void UserProfileScreenState::start(const QString &handle, const QString &givenName, const QString &givenAvatar)
{
    // One state serves one profile: a second call is ignored, even with another handle.
    if (m_started)
        return;
    m_started = true;
    m_handle = handle;
    m_givenName = givenName;
    m_givenAvatar = givenAvatar;
    // Sent before loading so the given name and avatar show while the request runs.
    Q_EMIT changed();
    ErrorBox::guard(load());
}

void UserProfileScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QString UserProfileScreenState::name() const { return m_profile ? m_profile->user.name : m_givenName; }

QString UserProfileScreenState::initial() const
{
    const QString trimmed = name().trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two QChars; cutting after the first would leave
    // half a surrogate pair.
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QString UserProfileScreenState::avatarUrl() const
{
    // A loaded profile without an image still falls back to the avatar the opener gave.
    if (m_profile && m_profile->user.image)
        return avatarSource(m_profile->user.image);
    return avatarSource(m_givenAvatar);
}

QString UserProfileScreenState::joinedLabel() const
{
    return m_profile ? m_profile->user.joinedLabel().value_or(QString()) : QString();
}

// False until the profile has loaded. The empty check keeps a missing user id from matching a
// profile whose id is empty.
bool UserProfileScreenState::isSelf() const
{
    const QString me = AuthService::instance().userId();
    return m_profile && !me.isEmpty() && me == m_profile->user.id;
}

QVariantList UserProfileScreenState::statCells() const
{
    if (!m_stats)
        return {};
    const ApiProfileStats &s = *m_stats;
    // The first four counts pass through m_counts, which is fed by interaction events; the last
    // three are not tied to it. The cap comes last, so it limits the displayed number and not the
    // one being reconciled.
    return {cell("WATCHED", capped(m_counts.count(Interaction::watched, s.watched))),
            cell("THIS YEAR", capped(m_counts.thisYear(s.watchedThisYear))),
            cell("WATCHLIST", capped(m_counts.count(Interaction::watchlist, s.watchlist))),
            cell("LIKED", capped(m_counts.count(Interaction::liked, s.liked))),
            cell("LISTS", capped(CountReconciler::shown(s.publicLists, 0))),
            cell("UPVOTES", capped(CountReconciler::shown(s.upvotes, 0))),
            cell("SAVED", capped(CountReconciler::shown(s.saved, 0)))};
}

QVariantList UserProfileScreenState::recent() const
{
    QVariantList out;
    if (!m_stats)
        return out;
    for (const ApiContent &c : m_stats->recentlyWatched)
        out.append(QVariantMap{{QStringLiteral("contentId"), c.contentId},
                               {QStringLiteral("title"), c.title},
                               {QStringLiteral("posterUrl"), avatarSource(c.posterUrl)},
                               {QStringLiteral("contentType"), c.contentType}});
    return out;
}

QVariantList UserProfileScreenState::reviews() const
{
    QVariantList out;
    for (const ApiUserReview &r : m_reviews) {
        // The rating is halved to fit five stars: 7 becomes 3.5, shown as three full, one half and
        // one empty. No rating gives an empty star list, whereas a rating of 0 gives five empty
        // stars. A score of 0 or below becomes an empty text.
        out.append(QVariantMap{
            {QStringLiteral("contentId"), r.contentId},
            {QStringLiteral("title"), r.title.value_or(QStringLiteral("Untitled"))},
            {QStringLiteral("typeLabel"), r.typeLabel.value_or(QString())},
            {QStringLiteral("poster"), r.poster ? avatarSource(r.poster) : QString()},
            {QStringLiteral("hasPoster"), r.poster.has_value()},
            {QStringLiteral("stars"), r.rating ? QVariant(profileStarKinds(*r.rating / 2)) : QVariant(QStringList())},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("score"), r.score > 0 ? QString::number(r.score) : QString()},
            {QStringLiteral("dateLabel"), r.dateLabel().value_or(QString())}});
    }
    return out;
}

QVariantList UserProfileScreenState::lists() const
{
    QVariantList out;
    if (!m_profile)
        return out;
    for (const ApiList &l : m_profile->lists) {
        ListItem item = ListItem::fromApi(l);
        // The vote and the watched count are cleared on every card, whatever the answer held.
        item.myVote = 0;
        item.watchedCount.reset();
        out.append(item.toValues());
    }
    return out;
}

QVariantList UserProfileScreenState::shownLists() const { return lists().mid(0, listsShown()); }

QString UserProfileScreenState::listsLabel() const
{
    return m_profile ? m_profile->user.handle() : u'@' + m_handle;
}

void UserProfileScreenState::showMoreLists()
{
    // The upper bound stops the count at the number of lists there are; std::clamp needs that
    // total not to be below 0.
    m_listsShown = std::clamp(m_listsShown + kListsStep, 0, listsTotal());
    Q_EMIT listsShownChanged();
}

void UserProfileScreenState::showAllLists()
{
    QQuickItem *navigator = m_view ? nav::nearestNavigator(m_view) : nullptr;
    if (!navigator)
        return;
    // Passes the full set, not the shown slice, as a copy made at this moment; the state goes
    // along as a plain QObject pointer.
    nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/profile/UserListsScreen.qml")),
                 {{QStringLiteral("title"), listsLabel()},
                  {QStringLiteral("lists"), lists()},
                  {QStringLiteral("profileState"), QVariant::fromValue(static_cast<QObject *>(this))}});
}

void UserProfileScreenState::openList(qint64 id, QQuickItem *from)
{
    // Pages pushed on top pass their own item; without one the profile's view is the context.
    QQuickItem *context = from ? from : m_view.data();
    if (!m_profile || !context)
        return;
    // The id is looked up among the loaded lists, and an unknown one opens nothing.
    for (const ApiList &l : m_profile->lists) {
        if (l.id != id)
            continue;
        ListOpening opening;
        opening.id = l.id;
        opening.name = l.name;
        opening.description = l.description;
        opening.itemCount = l.itemCount;
        opening.owner = l.owner;
        opening.ownerImage = l.ownerImage;
        opening.ownerName = l.ownerName ? l.ownerName : std::optional<QString>(l.owner);
        opening.owned = false;
        // The lambda captures nothing and takes its arguments by value, so they live in the
        // coroutine frame. Captures would die with the temporary lambda while the coroutine is
        // still suspended.
        ErrorBox::guard([](QQuickItem *context, ListOpening opening) -> QCoro::Task<> {
            auto page = qv::openList(context, opening);
            co_await page;
        }(context, opening));
        return;
    }
}

void UserProfileScreenState::openTitle(qint64 contentId, QQuickItem *from)
{
    QQuickItem *context = from ? from : m_view.data();
    if (context)
        openContentDetail(context, contentId);
}

QCoro::Task<> UserProfileScreenState::load()
{
    // The page may be closed during any co_await, and self then turns null while the coroutine
    // still resumes.
    QPointer<UserProfileScreenState> self(this);
    const QString handle = m_handle;
    try {
        auto request = ProfileApi::profile(handle);
        ApiProfile profile = co_await request;
        if (!self)
            co_return;
        self->m_profile = std::move(profile);
        Q_EMIT self->changed();
    } catch (...) {
        if (!self)
            co_return;
        // Throws again to reach the message; an exception not derived from std::exception is not
        // logged but still marks the load as failed.
        try {
            throw;
        } catch (const std::exception &e) {
            log(u"profile", QStringLiteral("profile failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
        }
        self->m_failed = true;
        Q_EMIT self->changed();
        // Without a profile there is no user id for the relationship read, so nothing further is
        // requested.
        co_return;
    }
    const QString userId = m_profile->user.id;
    const bool signedIn = AuthService::instance().signedIn();
    // The three start together; none of them fails.
    auto stats = ProfileApi::stats(handle);
    auto reviews = ProfileApi::reviews(handle);
    std::optional<QCoro::Task<bool>> following;
    if (signedIn)
        following.emplace(SocialApi::following(userId));
    // Answers go into locals until all have arrived, so members are untouched in between and the
    // one self check below covers all three waits.
    std::optional<ApiProfileStats> statsAnswer = co_await stats;
    QList<ApiUserReview> reviewsAnswer = co_await reviews;
    bool followingAnswer = false;
    if (following)
        followingAnswer = co_await *following;
    if (!self)
        co_return;
    self->m_stats = std::move(statsAnswer);
    self->m_reviews = std::move(reviewsAnswer);
    // A follow tapped meanwhile wins over the answer.
    if (!self->m_followBusy)
        self->m_following = followingAnswer;
    Q_EMIT self->changed();
    Q_EMIT self->countsChanged();
    Q_EMIT self->followChanged();
}

void UserProfileScreenState::toggleFollow()
{
    if (!m_profile || m_followBusy)
        return;
    if (!AuthService::instance().signedIn()) {
        showAppSnackBar(QStringLiteral("Sign in first"),
                        {.detail = QStringLiteral("Following someone needs an account."), .kind = AppSnackKind::info});
        return;
    }
    // The button switches before the service answers. m_followBusy blocks another tap until
    // runFollow ends, so two requests never overlap.
    m_following = !m_following;
    m_followBusy = true;
    Q_EMIT followChanged();
    // The wanted state and the id go by value, so the request does not depend on members that
    // change later.
    ErrorBox::guard(runFollow(m_following, m_profile->user.id));
}

QCoro::Task<> UserProfileScreenState::runFollow(bool wanted, QString userId)
{
    QPointer<UserProfileScreenState> self(this);
    bool ok = true;
    try {
        if (wanted) {
            auto request = SocialApi::follow(userId);
            co_await request;
        } else {
            auto request = SocialApi::unfollow(userId);
            co_await request;
        }
    } catch (...) {
        // Only noted here; the rollback waits until self is known to be alive.
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        // Undoes the early switch: a failed follow had shown true and returns to false.
        self->m_following = !wanted;
        showAppSnackBar(QStringLiteral("That didn't work"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
    self->m_followBusy = false;
    Q_EMIT self->followChanged();
}

// Reacts only on the user's own profile, since the events report their own actions. The adjusted
// counts are announced first, so they show without waiting for the reload.
void UserProfileScreenState::interactionChanged()
{
    if (!isSelf())
        return;
    const bool reload = m_counts.observe(InteractionEvents::instance().last());
    Q_EMIT countsChanged();
    if (reload)
        ErrorBox::guard(reloadStats());
}

QCoro::Task<> UserProfileScreenState::reloadStats()
{
    QPointer<UserProfileScreenState> self(this);
    // Taken before the request is sent, so settle() can judge the answer against the state at that
    // time.
    const CountReconciler::Snapshot snapshot = m_counts.begin(InteractionsStore::instance().pendingWrites());
    // After a write: an answer the client still holds for reuse predates it.
    auto request = ProfileApi::stats(m_handle, ApiRead{.fresh = true});
    std::optional<ApiProfileStats> answer = co_await request;
    // The checks run in order, so settle() is reached only with a live object and a real answer. A
    // failed or refused read keeps the earlier stats instead of emptying the cells.
    if (!self || !answer || !self->m_counts.settle(snapshot))
        co_return;
    self->m_stats = std::move(answer);
    Q_EMIT self->countsChanged();
}

} // namespace qv
