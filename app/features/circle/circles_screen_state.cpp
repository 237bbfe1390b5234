/*
 * Builds the circles inbox as one keyed list of rows out of the circles, the latest activity, the
 * found people and the query. Whatever changes one of these ends in rebuild(), which composes the
 * rows, hands them to the model and emits changed. The actions called from QML start coroutines
 * through ErrorBox::guard and return without waiting. A coroutine can outlive the screen while a
 * request or a pushed page is open, so it keeps a QPointer to the object and tests it after an
 * await before it touches members. start() shows the saved inbox until load() brings the
 * service's, and m_counter decides whether a search's answer still counts.
 */
#include "circles_screen_state.h"


#include "api_exception.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "cdn_image.h"
#include "circle_api.h"
#include "circle_cache.h"
#include "circle_openers.h"
#include "circle_pull_refresh.h"
#include "circle_unread.h"
#include "clock.h"
#include "desktop_shell.h"
#include "error_box.h"
#include "new_circle_sheet_state.h"
#include "stack_navigation.h"
#include "text_cut.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// Row keys share one space: these fixed ones have no colon, while circles and people carry a
// prefix, so circle 7 ("circle:7") and a person with the id "7" ("person:7") stay two rows.
const QString kActivityKey = QStringLiteral("activity");
const QString kPeopleKey = QStringLiteral("people");

QString faceOf(const std::optional<QString> &image) { return avatarSource(image); }

void couldNotOpen()
{
    showAppSnackBar(QStringLiteral("Couldn't open that chat"),
                    {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
}

} // namespace

CirclesScreenState::CirclesScreenState(QObject *parent)
    : QObject(parent), m_rows(new ValueRowsModel(this)), m_refresh(new CirclePullRefresh(this)), m_debounce(new ClockTimer(this))
{
    connect(m_refresh, &CirclePullRefresh::runningChanged, this, &CirclesScreenState::refreshingChanged);
    // Single shot, so a pause in typing starts one search; setQuery() rearms it with each change.
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { ErrorBox::guard(search(m_pending)); });
    // The empty state's texts follow the sign-in; the list itself waits for
    // the next load.
    connect(&AuthService::instance(), &AuthService::changed, this, &CirclesScreenState::changed);
    // With m_circles still unset this applies an empty list, and phase() answers "skeleton".
    rebuild();
}

CirclesScreenState::~CirclesScreenState() = default;

void CirclesScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QString CirclesScreenState::phase() const
{
    // A known list outranks the error flag: a saved inbox that arrives after a failed load still
    // turns "failed" into "list".
    if (m_circles)
        return QStringLiteral("list");
    return m_loadError ? QStringLiteral("failed") : QStringLiteral("skeleton");
}

bool CirclesScreenState::signedIn() const { return AuthService::instance().signedIn(); }

QString CirclesScreenState::emptyTitle() const
{
    return signedIn() ? QStringLiteral("Circles") : QStringLiteral("Circles are yours alone");
}

QString CirclesScreenState::emptyText() const
{
    return signedIn() ? QStringLiteral("Circles you start with people you know collect here.")
                      : QStringLiteral("Sign in to see your circles.");
}

bool CirclesScreenState::debouncing() const { return m_debounce->isActive(); }

QString CirclesScreenState::line(const QString &text) { return graphemePrefix(text, kLineUnits); }

QString CirclesScreenState::badgeText(qint64 unread)
{
    // A negative count is treated like zero, so no badge ever reads "-1".
    if (unread <= 0)
        return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QVariantMap CirclesScreenState::circleRow(const CircleListItem &item)
{
    // The circle's own picture wins, then the first member's. Without members the optional stays
    // empty and goes to avatarSource() that way.
    std::optional<QString> picture = item.image;
    if (!picture && !item.memberAvatars.isEmpty())
        picture = item.memberAvatars.first().image;
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("image"), faceOf(picture)},
            {QStringLiteral("initial"), item.initial()},
            {QStringLiteral("title"), line(item.name)},
            {QStringLiteral("subtitle"), line(item.subtitle())},
            {QStringLiteral("time"), circleAgo(item.lastAt.value_or(QString()))},
            {QStringLiteral("unread"), item.unread},
            {QStringLiteral("badge"), badgeText(item.unread)},
            {QStringLiteral("isDm"), item.isDm()}};
}

QVariantMap CirclesScreenState::activityRow(const std::optional<ActivityItem> &item)
{
    // Item and actor can be missing separately. No item gives "Nothing new" and the initial "A";
    // an item without an actor keeps its phrase and reads "Someone" in front of it.
    const std::optional<SocialUser> actor = item ? item->actor : std::nullopt;
    QString subtitle = QStringLiteral("Nothing new");
    if (item)
        subtitle = (actor ? actor->label() : QStringLiteral("Someone")) + u' ' + item->phrase();
    return {{QStringLiteral("image"), actor ? faceOf(actor->image) : QString()},
            {QStringLiteral("initial"), actor ? actor->initial() : QStringLiteral("A")},
            {QStringLiteral("title"), QStringLiteral("Activity")},
            {QStringLiteral("subtitle"), line(subtitle)},
            {QStringLiteral("time"), item ? item->ago() : QString()},
            {QStringLiteral("unread"), 0},
            {QStringLiteral("badge"), QString()}};
}

QVariantMap CirclesScreenState::personRow(const SocialUser &user)
{
    return {{QStringLiteral("userId"), user.id},
            {QStringLiteral("image"), faceOf(user.image)},
            {QStringLiteral("initial"), user.initial()},
            {QStringLiteral("title"), line(user.label())},
            {QStringLiteral("subtitle"), QStringLiteral("Tap to start a chat")},
            {QStringLiteral("time"), QString()},
            {QStringLiteral("unread"), 0},
            {QStringLiteral("badge"), QString()}};
}

QList<CircleListItem> CirclesScreenState::visibleCircles() const
{
    // Nothing known yet and nothing matching both come back empty; a caller that must tell them
    // apart looks at m_circles, as rebuild() does.
    if (!m_circles)
        return {};
    // Both sides are lowercased and any part of the name may match: " Book " finds "My Bookclub".
    // The list's order is kept.
    const QString needle = m_query.trimmed().toLower();
    if (needle.isEmpty())
        return *m_circles;
    QList<CircleListItem> out;
    for (const CircleListItem &c : *m_circles)
        if (c.name.toLower().contains(needle))
            out.append(c);
    return out;
}

void CirclesScreenState::rebuild()
{
    // A query of blanks only counts as browsing, in step with visibleCircles() and setQuery(),
    // which trim too.
    const bool browsing = m_query.trimmed().isEmpty();
    const QList<CircleListItem> visible = visibleCircles();
    QList<ValueRowsModel::Entry> entries;
    QString emptyLine;
    bool emptyState = false;
    const auto addCircles = [&] {
        for (const CircleListItem &c : visible)
            entries.append({QStringLiteral("circle:") + QString::number(c.id), QStringLiteral("circle"), circleRow(c)});
    };
    if (m_circles) {
        // m_found has three states. Unset means no search has answered, so only the circles can be
        // judged; set but empty means the search found nobody; otherwise people follow the circles
        // under a heading. A query that matches no circle therefore first reads "No circle by that
        // name." and changes once the people arrive.
        if (!m_found) {
            // The activity row doesn't depend on there being circles, so it also stands above the
            // empty state.
            if (browsing)
                entries.append({kActivityKey, QStringLiteral("activity"), activityRow(m_latest)});
            addCircles();
            if (visible.isEmpty()) {
                if (!browsing)
                    emptyLine = QStringLiteral("No circle by that name.");
                else
                    emptyState = true;
            }
        } else if (visible.isEmpty() && m_found->isEmpty()) {
            emptyLine = QStringLiteral("Nobody by that name.");
        } else {
            addCircles();
            if (!m_found->isEmpty()) {
                entries.append({kPeopleKey, QStringLiteral("heading"), {{QStringLiteral("title"), QStringLiteral("PEOPLE")}}});
                for (const SocialUser &u : *m_found)
                    entries.append({QStringLiteral("person:") + u.id, QStringLiteral("person"), personRow(u)});
            }
        }
    }
    // One row per key: a person listed twice keeps the first.
    QSet<QString> seen;
    QList<ValueRowsModel::Entry> unique;
    for (ValueRowsModel::Entry &e : entries)
        if (!seen.contains(e.key)) {
            // The key is noted before the move, which may leave the entry's own key empty.
            seen.insert(e.key);
            unique.append(std::move(e));
        }
    // The model and both flags are brought up to date before changed goes out, so a handler that
    // reads them sees one consistent state.
    m_rows->apply(unique);
    m_emptyLine = emptyLine;
    m_showEmptyState = emptyState;
    Q_EMIT changed();
}

void CirclesScreenState::start()
{
    if (m_started)
        return;
    // Later calls do nothing; reading again goes through retry(), pullRefresh() or load().
    m_started = true;
    ErrorBox::guard(hydrate());
    ErrorBox::guard(load());
}

QCoro::Task<> CirclesScreenState::hydrate()
{
    // The device's saved inbox, only while nothing else is shown: a loaded
    // list always wins.
    QPointer<CirclesScreenState> self(this);
    auto reading = CircleCache::instance().load();
    co_await reading;
    // Tested after the await because load() may have filled m_circles meanwhile, also with the
    // empty list of a signed-out user.
    if (!self || self->m_circles)
        co_return;
    const std::optional<QList<CircleListItem>> saved = CircleCache::instance().inbox();
    // An empty saved inbox is not shown: it would switch the phase to "list" and bring up the
    // empty state before the service has answered.
    if (!saved || saved->isEmpty())
        co_return;
    // Only the circles are restored. m_latest stays unset, so the activity row reads "Nothing new"
    // until a load succeeds.
    self->m_circles = *saved;
    self->rebuild();
}

QCoro::Task<> CirclesScreenState::load()
{
    QPointer<CirclesScreenState> self(this);
    // Signed out is a known, empty inbox and not a missing one: setting the list makes the phase
    // "list", which brings up the empty state with its sign-in text. No request is sent.
    if (!AuthService::instance().signedIn()) {
        m_circles = QList<CircleListItem>();
        m_latest.reset();
        m_loadError = false;
        rebuild();
        co_return;
    }
    // Both start at once; one failure fails the load.
    auto circlesRequest = CircleApi::circles();
    auto activityRequest = CircleApi::activity();
    // Both requests are awaited even when the first fails, so neither is left behind unobserved.
    // The exception only serves as a flag here and is not rethrown, so ErrorBox::guard doesn't get
    // to see a failed request.
    std::exception_ptr failure;
    QList<CircleListItem> circles;
    QList<ActivityItem> activity;
    try {
        circles = co_await circlesRequest;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        activity = co_await activityRequest;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // With a list on screen, saved or loaded, a failed reload changes nothing and says
        // nothing. Only a screen without a list turns to "failed".
        if (!self->m_circles) {
            self->m_loadError = true;
            self->rebuild();
        }
        co_return;
    }
    self->m_circles = circles;
    self->m_latest = activity.isEmpty() ? std::nullopt : std::optional<ActivityItem>(activity.first());
    self->m_loadError = false;
    self->rebuild();
    // The write isn't awaited, so a pull to refresh ends without waiting for the device.
    ErrorBox::guard(CircleCache::instance().saveInbox(circles));
}

void CirclesScreenState::retry()
{
    // Clearing the flag first takes the screen from "failed" back to "skeleton" while the load
    // runs.
    m_loadError = false;
    rebuild();
    ErrorBox::guard(load());
}

bool CirclesScreenState::refreshing() const { return m_refresh->running(); }

void CirclesScreenState::pullRefresh()
{
    // In the "failed" phase a pull does load, but unlike retry() it leaves the flag alone, so the
    // failure stays on screen until the load succeeds.
    if (phase() == u"skeleton")
        return;
    m_refresh->run([this] { return load(); });
}

void CirclesScreenState::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    Q_EMIT searchChanged();
    m_debounce->stop();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        dropPeople();
    } else {
        // With "an" typed at 0 ms and "ann" at 200 ms the timer starts over, and one search for
        // "ann" begins at 500 ms.
        m_pending = trimmed;
        m_debounce->start(kDebounceMs);
    }
    // The circles are filtered at once, without the timer. People from an earlier search stay
    // listed until the next answer replaces them.
    rebuild();
}

// Forgets the people without redrawing; the callers run rebuild() afterwards.
void CirclesScreenState::dropPeople()
{
    // A timer left running would start a search with a fresh number, which would pass the check in
    // search() and bring people back under an empty query.
    m_debounce->stop();
    m_found.reset();
    // A search still in flight answers a query that is gone.
    ++m_counter;
}

QCoro::Task<> CirclesScreenState::search(QString text)
{
    QPointer<CirclesScreenState> self(this);
    // If "an" is search 4 and "ann" search 5, a late answer to "an" finds the counter at 5 and is
    // dropped. dropPeople() moves the counter on as well, which voids the search under way.
    const int mine = ++m_counter;
    QList<SocialUser> people;
    try {
        auto request = CircleApi::searchUsers(text);
        people = co_await request;
    } catch (...) {
        // A failed search counts as one that found nobody and isn't reported.
        people.clear();
    }
    if (!self || self->m_counter != mine)
        co_return;
    self->m_found = people;
    self->rebuild();
}

void CirclesScreenState::toggleSearch()
{
    if (!m_searchOpen) {
        m_searchOpen = true;
        Q_EMIT searchChanged();
        return;
    }
    m_searchOpen = false;
    // Cleared directly and not through setQuery(), so that searchChanged goes out once, after the
    // field and the query have both changed.
    m_query.clear();
    dropPeople();
    Q_EMIT searchChanged();
    rebuild();
}

void CirclesScreenState::openCircle(qint64 circleId) { ErrorBox::guard(openCircleTask(circleId)); }

QCoro::Task<> CirclesScreenState::openCircleTask(qint64 circleId)
{
    QPointer<CirclesScreenState> self(this);
    // An id that is no longer listed does nothing. The copy becomes m_selected in a wide window,
    // so the pane's name and member count stay as they were when the circle was picked; a later
    // load doesn't touch them.
    std::optional<CircleListItem> item;
    for (const CircleListItem &c : m_circles.value_or(QList<CircleListItem>()))
        if (c.id == circleId) {
            item = c;
            break;
        }
    if (!item)
        co_return;
    if (DesktopShell::instance().wide()) {
        // The unread total is read once the chat's read mark is taken
        // (chatReadMarked): read now, it would still count this chat.
        m_selected = item;
        Q_EMIT selectionChanged();
        co_return;
    }
    QQuickItem *page = openCircleChat(m_view, item->id, item->name, item->memberCount);
    // The coroutine rests here for as long as the chat is open, then reads the inbox again.
    auto closed = nav::untilGone(page);
    co_await closed;
    if (self)
        ErrorBox::guard(self->load());
    // The unread total belongs to the whole app, so it is refreshed even when this screen has gone
    // meanwhile.
    ErrorBox::guard(CircleUnread::instance().refresh());
}

void CirclesScreenState::chatLeft(qint64 circleId)
{
    if (m_circles) {
        // The row goes at once, without waiting for the load below; an unchanged size means the
        // circle wasn't listed and spares a rebuild.
        QList<CircleListItem> kept = *m_circles;
        kept.removeIf([circleId](const CircleListItem &c) { return c.id == circleId; });
        if (kept.size() != m_circles->size()) {
            m_circles = kept;
            rebuild();
        }
    }
    // The chat asking is still on the stack of its own signal: the pane lets
    // it go after that has returned.
    QPointer<CirclesScreenState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, circleId] {
            if (!self)
                return;
            // Compared when the queued call runs: if another circle has been picked in between,
            // its selection stays.
            if (self->m_selected && self->m_selected->id == circleId) {
                self->m_selected.reset();
                Q_EMIT self->selectionChanged();
            }
        },
        Qt::QueuedConnection);
    // The chat has already dropped itself and its row from the device's
    // memory; the load saves the service's inbox over it.
    ErrorBox::guard(load());
}

void CirclesScreenState::chatReadMarked(qint64 circleId)
{
    // Both reads cover all circles, so the id isn't needed.
    Q_UNUSED(circleId);
    ErrorBox::guard(CircleUnread::instance().refresh());
    ErrorBox::guard(load());
}

void CirclesScreenState::createCircle() { ErrorBox::guard(createCircleTask()); }

QCoro::Task<> CirclesScreenState::createCircleTask()
{
    QPointer<CirclesScreenState> self(this);
    auto asking = showNewCircleSheet(m_view);
    const std::optional<qint64> id = co_await asking;
    if (!id || !self)
        co_return;
    // Awaited, so that the inbox already has the new circle's row when the chat opens over it. A
    // failed request doesn't stop the chat, as load() keeps it to itself.
    auto loading = self->load();
    co_await loading;
    if (!self || !self->m_view)
        co_return;
    // Only the id is known at this point, hence the empty name and the count of 0.
    QQuickItem *page = openCircleChat(self->m_view, *id, QString(), 0);
    auto closed = nav::untilGone(page);
    co_await closed;
    if (self)
        ErrorBox::guard(self->load());
}

void CirclesScreenState::openDm(const QString &userId) { ErrorBox::guard(openDmTask(userId)); }

QCoro::Task<> CirclesScreenState::openDmTask(QString userId)
{
    QPointer<CirclesScreenState> self(this);
    // Copied before the first await: typing or closing the search can replace m_found while the
    // request runs, and the label is needed afterwards.
    std::optional<SocialUser> user;
    for (const SocialUser &u : m_found.value_or(QList<SocialUser>()))
        if (u.id == userId) {
            user = u;
            break;
        }
    if (!user)
        co_return;
    std::optional<qint64> circleId;
    try {
        auto request = CircleApi::openDm(user->id);
        circleId = co_await request;
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // A 4xx is the service's own refusal and its message is shown, for example for 403 or 404.
        // A 401, a 500 or a failure without a status gets the general text.
        if (e.status && *e.status >= 400 && *e.status <= 499 && *e.status != 401)
            showAppSnackBar(e.message);
        else
            couldNotOpen();
        co_return;
    } catch (...) {
        // A mistyped answer is no chat either.
        if (self)
            couldNotOpen();
        co_return;
    }
    if (!self)
        co_return;
    // The request succeeded, but its reply held no circle id.
    if (!circleId) {
        couldNotOpen();
        co_return;
    }
    QQuickItem *page = openCircleChat(m_view, *circleId, user->label(), 0);
    auto closed = nav::untilGone(page);
    co_await closed;
    if (!self)
        co_return;
    // Once the chat is closed the search ends just as in toggleSearch(). The failures above return
    // earlier and leave the search open for another try.
    self->m_searchOpen = false;
    self->m_query.clear();
    self->dropPeople();
    Q_EMIT self->searchChanged();
    self->rebuild();
    ErrorBox::guard(self->load());
}

void CirclesScreenState::openActivity() { openCircleActivity(m_view); }

void CirclesScreenState::signIn() { ErrorBox::guard(signInTask()); }

QCoro::Task<> CirclesScreenState::signInTask()
{
    QPointer<CirclesScreenState> self(this);
    // Without a view, or without a navigator around it, there is nowhere to push the page, and the
    // tap does nothing.
    QQuickItem *navigator = m_view ? nav::nearestNavigator(m_view) : nullptr;
    if (!navigator)
        co_return;
    QQuickItem *page =
        nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/auth/LoginScreen.qml")));
    auto closed = nav::untilGone(page);
    co_await closed;
    // The page's closing doesn't tell whether the user signed in or backed out, so the service is
    // asked; backing out leaves the list alone.
    if (self && AuthService::instance().signedIn())
        ErrorBox::guard(self->load());
}

} // namespace qv
