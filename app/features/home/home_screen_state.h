#pragma once
// HomeScreenState: the behaviour of the home feed (HomeScreen.qml). Loads the
// service's home answer, composes its rows under the type filter (a rows
// model changed by inserts and removes, never reset), keeps one section state
// per row identity key, grows the tail four rows at a time, refreshes (at
// most once in 30 seconds), reloads silently when the catalogue announces a
// changed home answer, and follows sign-in for the personal rows.
#include "app_export.h"
#include "home_calls.h"
#include "home_feed.h"
#include "next_watch_api.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include "keyed_rows_model.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

class HomeSection;
class HomeContinueSection;
class HomeNextWatchSection;

// The rows of the feed as the feed's ListView reads them.
class QV_APP_EXPORT HomeRowsModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")

public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, GapBeforeRole, GapAfterRole, SectionRole };

    struct Entry {
        QString key;
        QString kind;
        double gapBefore = 0;
        double gapAfter = 0;
        QObject *section = nullptr;
        bool operator==(const Entry &) const = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Entry> &entries() const { return m_entries; }
    QStringList keys() const;

    // Makes the model hold `target` through removes, moves, inserts and changes only.
    void apply(const QList<Entry> &target) { applyKeyed(m_entries, target); }

private:
    QList<Entry> m_entries;
};

class QV_APP_EXPORT HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // "loading" (skeleton), "failed" (error block) or "loaded" (rows).
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString filterKey READ filterKey NOTIFY filterKeyChanged)
    Q_PROPERTY(int tailCount READ tailCount NOTIFY rowsChanged)
    Q_PROPERTY(HomeRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantList franchises READ franchises NOTIFY rowsChanged)
    Q_PROPERTY(QString nextWatchView READ nextWatchViewName NOTIFY personalChanged)
    // The answer's rows that announce one more row to scroll to.
    Q_PROPERTY(bool tailExhausted READ tailExhausted NOTIFY rowsChanged)
    // A refresh asked for by a pull (or a key) is on its way.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static inline const QString kUpToDate = QStringLiteral("Up to date");
    static inline const QString kUpToDateDetail = QStringLiteral("This page refreshed moments ago.");
    static inline const QString kRefreshFailed = QStringLiteral("Couldn't refresh");
    static inline const QString kRefreshFailedDetail = QStringLiteral("Check your connection and try again.");
    static constexpr qint64 kRefreshSpacingMs = 30000;
    static constexpr int kTailStep = 4;

    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString phase() const;
    QString filterKey() const { return m_filterKey; }
    int tailCount() const { return m_tailCount; }
    HomeRowsModel *rows() const { return m_rows; }
    QVariantList franchises() const;
    NextWatchView nextWatchView() const;
    QString nextWatchViewName() const { return qv::nextWatchViewName(nextWatchView()); }
    bool tailExhausted() const;
    bool refreshing() const { return m_refreshing; }
    const std::optional<HomeData> &data() const { return m_data; }
    const std::optional<NextWatchData> &next() const { return m_next; }
    bool nextLoading() const { return m_nextLoading; }
    bool nextFailed() const { return m_nextFailed; }
    // The section state kept under a row key (nothing when the row is not shown).
    HomeSection *section(const QString &key) const;
    HomeContinueSection *continueSection() const { return m_continue; }
    HomeNextWatchSection *nextWatchSection() const { return m_nextWatch; }

    // Starts the first load (QML calls it once the page is built).
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    // Pull-to-refresh, F5 and Ctrl+R.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setFilter(const QString &key);
    // Adds four tail rows while kept rows are left.
    Q_INVOKABLE void showMoreTail();
    // After a frame: the feed does not fill its viewport.
    Q_INVOKABLE void viewportNotFilled();
    Q_INVOKABLE void openFranchise(int index);
    Q_INVOKABLE void openFranchises();
    Q_INVOKABLE void openBrowse();
    Q_INVOKABLE void openCircles();
    Q_INVOKABLE void openLogin();

    // The ways out of the feed (pages of their own).
    void openTitle(const ApiContent &content);
    // `typeKey`: the rail's chosen type ("movie", "series", "anime", "asian"), whose list the larger page keeps.
    void openSeeAll(const QString &title, const QString &heroScope, const QList<ApiContent> &titles,
                    const QString &typeKey);
    void openWatchType(const QString &title, const QString &slug, const QString &heroScope,
                       const QList<ApiContent> &titles);
    void openTrendingCollection(const QString &windowWord);
    void openWatchedCollection();
    void openNextWatchShelf(const QString &label, const QString &heroScope, const QList<ApiContent> &titles);

    QCoro::Task<> loadTask();
    QCoro::Task<> refreshTask();
    QCoro::Task<> reconcileTask();
    QCoro::Task<> loadRecommendations();

Q_SIGNALS:
    void viewChanged();
    void phaseChanged();
    void filterKeyChanged();
    void rowsChanged();
    void personalChanged();
    // The feed jumps to its top (a new filter).
    void jumpToTop();
    // Asks the view to report after the next frame whether the feed fills it.
    void fillRequested();
    void refreshingChanged();

private:
    void onAuth();
    void onCatalogue(const QString &path);
    // Applies a feed answer of the given load; older loads never replace a newer feed.
    bool applyFeed(HomeData data, quint64 generation);
    void rebuild();

    QPointer<QQuickItem> m_view;
    std::optional<HomeData> m_data;
    bool m_error = false;
    std::optional<NextWatchData> m_next;
    bool m_nextLoading = false;
    bool m_nextFailed = false;
    QString m_filterKey = QStringLiteral("all");
    int m_tailCount = kTailStep;
    std::optional<QDateTime> m_lastRefresh;
    bool m_refreshing = false;
    bool m_started = false;
    quint64 m_loadGeneration = 0;
    quint64 m_shownGeneration = 0;
    quint64 m_feedSerial = 0;
    // Sign-outs and account switches seen; a next-watch answer asked before one is dropped.
    quint64 m_accountChanges = 0;
    QString m_lastUserId;
    HomeRowsModel *m_rows;
    QHash<QString, HomeSection *> m_sections;
    HomeContinueSection *m_continue;
    HomeNextWatchSection *m_nextWatch;
};

} // namespace qv
