#pragma once
// UserProfileScreenState: the public profile page of one user
// (UserProfileScreen.qml): the profile, then its counts, latest reviews and
// whether the signed-in user follows them; the follow button (optimistic,
// rolled back with a snack bar when the write fails); on one's own profile
// the watched, watchlist and liked counts follow the marks made elsewhere
// (a CountReconciler between two reads of the stats); the public lists
// card's shown count and the pages it opens.
#include "app_export.h"
#include "count_reconciler.h"
#include "profile_records.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT UserProfileScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString userHandle READ userHandle NOTIFY changed)
    Q_PROPERTY(QString joinedLabel READ joinedLabel NOTIFY changed)
    Q_PROPERTY(bool following READ following NOTIFY followChanged)
    Q_PROPERTY(bool followBusy READ followBusy NOTIFY followChanged)
    Q_PROPERTY(bool statsLoaded READ statsLoaded NOTIFY countsChanged)
    Q_PROPERTY(QVariantList statCells READ statCells NOTIFY countsChanged)
    Q_PROPERTY(QVariantList recent READ recent NOTIFY countsChanged)
    Q_PROPERTY(QVariantList reviews READ reviews NOTIFY changed)
    Q_PROPERTY(QVariantList lists READ lists NOTIFY changed)
    Q_PROPERTY(QVariantList shownLists READ shownLists NOTIFY listsShownChanged)
    Q_PROPERTY(int listsTotal READ listsTotal NOTIFY changed)
    Q_PROPERTY(QString listsLabel READ listsLabel NOTIFY changed)

public:
    // The highest count shown (2^31).
    static constexpr qint64 kCountCap = 2147483648LL;
    // Lists the public lists card shows at first, and adds per "Show more".
    static constexpr int kListsStep = 5;

    explicit UserProfileScreenState(QObject *parent = nullptr);

    // Starts the page for a handle (without "@") and what its opener knew.
    void start(const QString &handle, const QString &givenName, const QString &givenAvatar);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString handle() const { return m_handle; }
    bool failed() const { return !m_profile && m_failed; }
    bool hasUser() const { return m_profile.has_value(); }
    QString name() const;
    QString initial() const;
    QString avatarUrl() const;
    QString userHandle() const { return m_profile ? m_profile->user.handle() : QString(); }
    QString joinedLabel() const;
    bool following() const { return m_following; }
    bool followBusy() const { return m_followBusy; }
    bool statsLoaded() const { return m_stats.has_value(); }
    QVariantList statCells() const;
    QVariantList recent() const;
    QVariantList reviews() const;
    QVariantList lists() const;
    QVariantList shownLists() const;
    int listsTotal() const { return m_profile ? int(m_profile->lists.size()) : 0; }
    QString listsLabel() const;
    int listsShown() const { return std::min(m_listsShown, listsTotal()); }
    // Whether the signed-in user is the profile's user.
    bool isSelf() const;
    const std::optional<ApiProfile> &profile() const { return m_profile; }
    const std::optional<ApiProfileStats> &stats() const { return m_stats; }
    const CountReconciler &counts() const { return m_counts; }

    Q_INVOKABLE void toggleFollow();
    Q_INVOKABLE void showMoreLists();
    // Pushes the all-lists page.
    Q_INVOKABLE void showAllLists();
    Q_INVOKABLE void openList(qint64 id, QQuickItem *from = nullptr);
    Q_INVOKABLE void openTitle(qint64 contentId, QQuickItem *from = nullptr);

Q_SIGNALS:
    void viewChanged();
    void changed();
    void followChanged();
    void countsChanged();
    void listsShownChanged();

private:
    void interactionChanged();
    QCoro::Task<> load();
    QCoro::Task<> runFollow(bool wanted, QString userId);
    QCoro::Task<> reloadStats();

    QPointer<QQuickItem> m_view;
    QString m_handle;
    QString m_givenName;
    QString m_givenAvatar;
    std::optional<ApiProfile> m_profile;
    std::optional<ApiProfileStats> m_stats;
    QList<ApiUserReview> m_reviews;
    bool m_failed = false;
    bool m_following = false;
    bool m_followBusy = false;
    bool m_started = false;
    int m_listsShown = kListsStep;
    CountReconciler m_counts;
};

// The list grid of a profile for an available width: columns (at least 1),
// cell width and cell height.
QV_APP_EXPORT int profileListColumns(double width);
QV_APP_EXPORT double profileListCellWidth(double width);
QV_APP_EXPORT double profileListCellHeight(double width);
// The five stars of a rating out of 5: "full", "half" or "empty" each.
QV_APP_EXPORT QStringList profileStarKinds(double value);
// "1 list", "2 lists".
QV_APP_EXPORT QString profileListsCountText(qint64 n);

// Small rules the profile views bind to.
class QV_APP_EXPORT ProfileFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int listColumns(double width) const { return profileListColumns(width); }
    Q_INVOKABLE double listCellWidth(double width) const { return profileListCellWidth(width); }
    Q_INVOKABLE double listCellHeight(double width) const { return profileListCellHeight(width); }
    Q_INVOKABLE QStringList starKinds(double value) const { return profileStarKinds(value); }
    Q_INVOKABLE QString listsCountText(qint64 n) const { return profileListsCountText(n); }
};

} // namespace qv
