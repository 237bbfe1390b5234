/*
 * Turns the activity feed into list rows and carries out the taps on them. load() fetches the
 * items, rebuild() groups them, places day headings and hands keyed rows to m_rows. A tap comes
 * back with a group's key, which groupByKey() looks up in m_groups before openFor() or
 * openProfile() picks the page to open. Rows are plain copies of values, so a change to
 * m_expanded, m_following or m_followedBack shows only after another rebuild(). Those sets are
 * kept apart from the items, so a refresh does not lose them.
 */
#include "circle_activity_screen_state.h"

#include "app_snack_bar.h"
#include "cdn_image.h"
#include "circle_api.h"
#include "circle_openers.h"
#include "circles_screen_state.h"
#include "content_detail.h"
#include "error_box.h"
#include "profile_api.h"
#include "profile_page.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// Uses the viewer's local date, so one instant can fall on different days in different time zones.
// Without a readable time there is no label, and activityEntries() keeps the group under the day
// before it.
std::optional<QString> dayOf(const ActivityGroup &group)
{
    const std::optional<QDateTime> at = circleInstant(group.latest);
    if (!at)
        return std::nullopt;
    return dayLabel(at->toLocalTime().date());
}

// A blank title counts as missing. A joined circle then gives its name, and anything else a
// general phrase, so the label is not empty.
QString itemLabel(const ActivityItem &item)
{
    const QString title = item.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    if (item.verb == u"circle_joined") {
        const QString circle = item.circleName.value_or(QString()).trimmed();
        return circle.isEmpty() ? QStringLiteral("a circle") : circle;
    }
    return QStringLiteral("a title");
}

} // namespace

// Walks the groups in the order given and adds a heading where the day label changes; it does not
// sort. With labels Today, none, Yesterday the result is heading Today, two groups, heading
// Yesterday, one group. The second group inherits Today and has endsDay set, since the next label
// differs.
QList<ActivityEntry> activityEntries(const QList<ActivityGroup> &groups)
{
    // Worked out up front because each step also looks at the label of the group after it.
    QList<std::optional<QString>> labels;
    labels.reserve(groups.size());
    for (const ActivityGroup &g : groups)
        labels.append(dayOf(g));
    QList<ActivityEntry> out;
    std::optional<QString> current;
    for (int i = 0; i < groups.size(); ++i) {
        // Undated groups at the very start have no label to inherit and stand without a heading.
        const std::optional<QString> label = labels[i] ? labels[i] : current;
        if (label && label != current) {
            out.append({.endsDay = false, .group = std::nullopt, .heading = label});
            current = label;
        }
        bool endsDay = i + 1 == groups.size();
        if (!endsDay) {
            // Must follow the same inheriting rule as the label above, or a divider and a heading
            // would disagree about where the day ends.
            const std::optional<QString> next = labels[i + 1] ? labels[i + 1] : current;
            endsDay = next != current;
        }
        out.append({.endsDay = endsDay, .group = groups[i], .heading = std::nullopt});
    }
    return out;
}

ActivityMark activityMark(const QString &verb)
{
    if (verb == u"watched")
        return {QStringLiteral("play"), false};
    if (verb == u"rated")
        return {QStringLiteral("star"), false};
    if (verb == u"reviewed")
        return {QStringLiteral("review"), false};
    if (verb == u"followed_you")
        return {QStringLiteral("follow"), true};
    if (verb == u"circle_joined")
        return {QStringLiteral("people"), true};
    if (verb == u"upvotes")
        return {QStringLiteral("upvote"), true};
    // A verb not listed here still gets an icon.
    return {QStringLiteral("sparkles"), false};
}

CircleActivityScreenState::CircleActivityScreenState(QObject *parent)
    : QObject(parent), m_rows(new ValueRowsModel(this))
{
}

void CircleActivityScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QString CircleActivityScreenState::phase() const
{
    // m_items without a value means no load has succeeded yet; a value holding an empty list means
    // a feed with nothing in it. Once it is set, m_loadError no longer affects the phase.
    if (!m_items)
        return m_loadError ? QStringLiteral("error") : QStringLiteral("loading");
    return m_groups.isEmpty() ? QStringLiteral("empty") : QStringLiteral("feed");
}

void CircleActivityScreenState::start()
{
    // Later calls do nothing, so the view may call this more than once; retry() and pullRefresh()
    // are the ways to load again.
    if (m_started)
        return;
    m_started = true;
    ErrorBox::guard(load());
}

QCoro::Task<> CircleActivityScreenState::load()
{
    // Becomes null if this object is deleted during the request, so it is tested after the wait on
    // both the success and the failure path.
    QPointer<CircleActivityScreenState> self(this);
    try {
        auto request = CircleApi::activity();
        QList<ActivityItem> items = co_await request;
        if (!self)
            co_return;
        self->m_items = std::move(items);
    } catch (...) {
        if (!self)
            co_return;
        // A feed on screen stays; the error shows only without one.
        self->m_loadError = true;
    }
    self->rebuild();
}

void CircleActivityScreenState::retry()
{
    // Cleared and published before the request starts, so a page without items goes from the error
    // back to loading.
    m_loadError = false;
    rebuild();
    ErrorBox::guard(load());
}

void CircleActivityScreenState::pullRefresh()
{
    // While the phase is loading a first request is already under way. From the error phase a pull
    // is allowed, and the error stays up until items arrive.
    if (m_refreshing || phase() == u"loading")
        return;
    ErrorBox::guard(refreshTask());
}

QCoro::Task<> CircleActivityScreenState::refreshTask()
{
    QPointer<CircleActivityScreenState> self(this);
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    auto loading = load();
    // load() handles a failed request itself, so the flag below is cleared in that case too.
    co_await loading;
    if (!self)
        co_return;
    self->m_refreshing = false;
    Q_EMIT self->refreshingChanged();
}

void CircleActivityScreenState::rebuild()
{
    // Replaces every group, so a pointer from groupByKey() must not be used after this call.
    m_groups = m_items ? groupActivity(*m_items) : QList<ActivityGroup>();
    QList<ValueRowsModel::Entry> rows;
    bool first = true;
    for (const ActivityEntry &e : activityEntries(m_groups)) {
        if (e.heading) {
            // Two runs of one day apart are two headings of one label.
            rows.append({QStringLiteral("day:%1:").arg(rows.size()) + *e.heading, QStringLiteral("heading"),
                         {{QStringLiteral("label"), *e.heading}, {QStringLiteral("first"), first}}});
        } else {
            // The prefix keeps group rows apart from day rows in the model. Taps must pass the
            // plain key stored inside the row, as groupByKey() compares against that.
            rows.append({QStringLiteral("group:") + e.group->key, QStringLiteral("group"), groupRow(*e.group, !e.endsDay)});
        }
        first = false;
    }
    m_rows->apply(rows);
    Q_EMIT changed();
}

// Returns null for a key that is no longer in the feed, for example after a refresh; the callers
// then do nothing. The pointer is valid until the next rebuild().
const ActivityGroup *CircleActivityScreenState::groupByKey(const QString &key) const
{
    for (const ActivityGroup &g : m_groups)
        if (g.key == key)
            return &g;
    return nullptr;
}

// An empty function means there is nothing to open, and groupRow() tests for that to decide
// whether the face can be tapped. The closure holds copies and a guarded view pointer, so it
// depends neither on m_groups nor on the view staying alive.
std::function<void()> CircleActivityScreenState::openProfile(const std::optional<SocialUser> &user) const
{
    if (!user)
        return {};
    const QString handle = user->displayUsername.value_or(QString()).trimmed();
    if (handle.isEmpty())
        return {};
    QPointer<QQuickItem> view = m_view;
    return [view, name = user->name, handle, avatar = avatarSource(user->image)] {
        if (view)
            openUserProfile(view, name, handle, avatar);
    };
}

// The order decides: a content id wins, then the circle of a join, then the actor's profile. The
// result is empty when none of them applies.
std::function<void()> CircleActivityScreenState::openFor(const ActivityItem &item) const
{
    QPointer<QQuickItem> view = m_view;
    if (item.contentId) {
        return [view, id = *item.contentId] {
            if (view)
                openContentDetail(view, id);
        };
    }
    if (item.verb == u"circle_joined" && item.circleId) {
        return [view, id = *item.circleId, name = item.circleName.value_or(QString())] {
            if (view)
                openCircleChat(view, id, name);
        };
    }
    return openProfile(item.actor);
}

QVariantMap CircleActivityScreenState::groupRow(const ActivityGroup &group, bool divider) const
{
    const ActivityItem &lead = group.lead();
    const ActivityMark mark = activityMark(group.verb);
    const bool hasActor = group.actor.has_value();
    const QString actorLabel = hasActor ? group.actor->label() : QStringLiteral("Someone");
    const QString name = group.verb == u"upvotes" ? QStringLiteral("Your review") : actorLabel;
    // Either source is enough: the feed's own flag, or a follow made on this screen that the
    // loaded items do not show yet.
    const bool followedBack = lead.followedBack || (hasActor && m_followedBack.contains(group.actor->id));
    // The empty check matters: with no follow running, an actor without an id would otherwise
    // match the empty m_following and look busy.
    const bool busy = hasActor && !m_following.isEmpty() && m_following == group.actor->id;
    const QStringList allPosters = group.allPosters();
    QStringList posters;
    for (const QString &p : allPosters)
        posters.append(avatarSource(p));
    // The first match wins. A follow shows its button even if posters exist, and a single join
    // shows the circle button. A group of several joins goes on to the poster cases: no posters
    // give nothing, and several items give a stack.
    QString trailing;
    if (group.verb == u"followed_you" && hasActor)
        trailing = followedBack ? QStringLiteral("friends") : QStringLiteral("follow");
    else if (group.verb == u"circle_joined" && group.items.size() == 1)
        trailing = QStringLiteral("openCircle");
    else if (allPosters.isEmpty())
        trailing = QString();
    else if (group.items.size() == 1)
        trailing = QStringLiteral("poster");
    else
        trailing = QStringLiteral("stack");
    const bool expandable = group.items.size() >= 2;
    QVariantList lines;
    for (const ActivityItem &item : group.items) {
        const QString label = CirclesScreenState::line(itemLabel(item));
        // Built only to ask whether a tap would lead anywhere; openItem() builds it again when the
        // tap comes.
        const bool hasAction = bool(openFor(item));
        lines.append(QVariantMap{{QStringLiteral("label"), label},
                                 {QStringLiteral("time"), item.ago()},
                                 {QStringLiteral("hasPoster"), !item.posters.isEmpty()},
                                 {QStringLiteral("poster"), item.posters.isEmpty() ? QString() : avatarSource(item.posters.first())},
                                 {QStringLiteral("hasAction"), hasAction},
                                 {QStringLiteral("accessibleName"), hasAction ? QStringLiteral("Open ") + label : label}});
    }
    return {{QStringLiteral("key"), group.key},
            {QStringLiteral("verb"), group.verb},
            {QStringLiteral("name"), CirclesScreenState::line(name)},
            {QStringLiteral("phrase"), group.phrase()},
            {QStringLiteral("mark"), mark.icon},
            {QStringLiteral("accent"), mark.accent},
            {QStringLiteral("hasActor"), hasActor},
            {QStringLiteral("image"), hasActor ? avatarSource(group.actor->image) : QString()},
            {QStringLiteral("initial"), hasActor ? group.actor->initial() : QStringLiteral("?")},
            {QStringLiteral("faceName"), hasActor ? QStringLiteral("Open ") + CirclesScreenState::line(actorLabel) : QString()},
            {QStringLiteral("canOpenProfile"), bool(openProfile(group.actor))},
            {QStringLiteral("canOpen"), bool(openFor(lead))},
            {QStringLiteral("time"), lead.ago()},
            {QStringLiteral("trailing"), trailing},
            {QStringLiteral("busy"), busy},
            {QStringLiteral("posters"), posters},
            {QStringLiteral("posterCount"), int(posters.size())},
            {QStringLiteral("expandable"), expandable},
            {QStringLiteral("expanded"), expandable && m_expanded.contains(group.key)},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("divider"), divider}};
}

// A group of one has no lines to unfold and is ignored. The key stays in m_expanded across
// reloads, so an open group with the same key is still open afterwards.
void CircleActivityScreenState::toggle(const QString &key)
{
    const ActivityGroup *group = groupByKey(key);
    if (!group || group->items.size() < 2)
        return;
    if (m_expanded.contains(key))
        m_expanded.remove(key);
    else
        m_expanded.insert(key);
    rebuild();
}

void CircleActivityScreenState::tapSentence(const QString &key)
{
    const ActivityGroup *group = groupByKey(key);
    if (!group)
        return;
    // Several items unfold in place, while a single one opens directly.
    if (group->items.size() >= 2)
        toggle(key);
    else
        openLead(key);
}

void CircleActivityScreenState::tapStack(const QString &key) { tapSentence(key); }

void CircleActivityScreenState::openLead(const QString &key)
{
    const ActivityGroup *group = groupByKey(key);
    if (!group)
        return;
    if (const auto open = openFor(group->lead()))
        open();
}

void CircleActivityScreenState::openItem(const QString &key, int index)
{
    const ActivityGroup *group = groupByKey(key);
    // The index counts in the order of the lines built by groupRow(). The group may have shrunk
    // since the view drew it, so the range is checked.
    if (!group || index < 0 || index >= group->items.size())
        return;
    if (const auto open = openFor(group->items[index]))
        open();
}

void CircleActivityScreenState::openActor(const QString &key)
{
    const ActivityGroup *group = groupByKey(key);
    if (!group)
        return;
    if (const auto open = openProfile(group->actor))
        open();
}

void CircleActivityScreenState::followBack(const QString &key)
{
    const ActivityGroup *group = groupByKey(key);
    if (!group || !group->actor)
        return;
    // The task takes the user by value, because its own rebuild() replaces the groups that the
    // pointer leads into.
    ErrorBox::guard(followBackTask(*group->actor));
}

QCoro::Task<> CircleActivityScreenState::followBackTask(SocialUser user)
{
    // One follow runs at a time: m_following holds a single id, and a second tap is dropped until
    // it is cleared.
    if (!m_following.isEmpty() || user.id.isEmpty())
        co_return;
    QPointer<CircleActivityScreenState> self(this);
    m_following = user.id;
    // Shows the busy state before the request goes out.
    rebuild();
    bool ok = true;
    try {
        auto request = SocialApi::follow(user.id);
        co_await request;
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // Cleared on success and on failure alike, or no further follow could start. After a failure
    // the row offers the follow button again.
    self->m_following.clear();
    if (ok)
        self->m_followedBack.insert(user.id);
    else
        showAppSnackBar(QStringLiteral("Couldn't follow back"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    self->rebuild();
}

} // namespace qv
