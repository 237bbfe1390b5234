#pragma once
// CircleActivityScreenState: the activity feed (CircleActivityScreen.qml).
// What followed people watched, rated and reviewed, new followers, circle
// joins and upvotes, folded into groups of one actor and verb, under a
// heading per day; a row opens a title, a profile or a circle, unfolds a
// group into its items, and follows a new follower back (one request at a
// time for the whole screen, not optimistic).
#include "app_export.h"
#include "circle_records.h"
#include "value_rows_model.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

// One entry of the feed: a day heading, or a group with whether it is the
// last of its day.
struct QV_APP_EXPORT ActivityEntry {
    bool endsDay = false;
    std::optional<ActivityGroup> group;
    std::optional<QString> heading;
};

// The entries for groups in feed order: a heading before each run of groups
// of one local calendar day; a group whose time does not parse stays under
// the heading before it (none at the top of the list).
QV_APP_EXPORT QList<ActivityEntry> activityEntries(const QList<ActivityGroup> &groups);

// How an activity verb is marked: "play", "star", "review", "follow",
// "people", "upvote" or "sparkles", and whether the mark is drawn in the
// accent colour on the face's badge.
struct ActivityMark {
    QString icon;
    bool accent = false;
};
QV_APP_EXPORT ActivityMark activityMark(const QString &verb);

class QV_APP_EXPORT CircleActivityScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // "loading", "error", "empty" or "feed".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // "heading" and "group" rows.
    Q_PROPERTY(ValueRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    explicit CircleActivityScreenState(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString phase() const;
    ValueRowsModel *rows() const { return m_rows; }
    bool refreshing() const { return m_refreshing; }

    const std::optional<QList<ActivityItem>> &items() const { return m_items; }
    const QList<ActivityGroup> &groups() const { return m_groups; }
    QString following() const { return m_following; }
    const QSet<QString> &followedBack() const { return m_followedBack; }
    bool isExpanded(const QString &key) const { return m_expanded.contains(key); }

    // Starts the first load (once).
    Q_INVOKABLE void start();
    QCoro::Task<> load();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void pullRefresh();

    // The row actions, by the group's key (and an item's place in it).
    // Tapping the sentence unfolds an expandable group, else opens its lead.
    Q_INVOKABLE void tapSentence(const QString &key);
    // The poster stack unfolds an expandable group, else opens its lead.
    Q_INVOKABLE void tapStack(const QString &key);
    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void openLead(const QString &key);
    Q_INVOKABLE void openItem(const QString &key, int index);
    Q_INVOKABLE void openActor(const QString &key);
    Q_INVOKABLE void followBack(const QString &key);
    QCoro::Task<> followBackTask(SocialUser user);

    // The open action of an item, or none: its title, else a joined circle,
    // else its actor's profile.
    std::function<void()> openFor(const ActivityItem &item) const;
    // Opening a user's profile by handle, or none without one.
    std::function<void()> openProfile(const std::optional<SocialUser> &user) const;
    // The values of a group's row.
    QVariantMap groupRow(const ActivityGroup &group, bool divider) const;

Q_SIGNALS:
    void viewChanged();
    void changed();
    void refreshingChanged();

private:
    QCoro::Task<> refreshTask();
    void rebuild();
    const ActivityGroup *groupByKey(const QString &key) const;

    ValueRowsModel *m_rows = nullptr;
    QPointer<QQuickItem> m_view;
    std::optional<QList<ActivityItem>> m_items;
    QList<ActivityGroup> m_groups;
    QSet<QString> m_followedBack;
    QSet<QString> m_expanded;
    QString m_following;
    bool m_loadError = false;
    bool m_refreshing = false;
    bool m_started = false;
};

} // namespace qv
