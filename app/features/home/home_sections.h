#pragma once
// The state of each section of the home feed, kept by HomeScreenState under
// the row's identity key so that a section keeps its window, tab, bucket and
// loaded titles across feed reloads and while it is scrolled out of view.
// QML sections bind to these objects and call their actions.
#include "app_export.h"
#include "home_calls.h"
#include "home_feed.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

class HomeScreenState;

// The titles as QML reads them (a list of apiContent values).
QV_APP_EXPORT QVariantList homeContentVariants(const QList<ApiContent> &titles);

// What every section shares: the feed it lives in and the rail's load-more
// guard (at most one load-more in flight per rail).
class QV_APP_EXPORT HomeSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString heroScope READ heroScope NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY changed)

public:
    explicit HomeSection(HomeScreenState *screen);

    QString title() const { return m_title; }
    QString heroScope() const { return m_heroScope; }
    bool loadingMore() const { return m_loadingMore; }
    virtual bool canLoadMore() const { return false; }

    // The rail asks for more titles; nothing while one load runs.
    Q_INVOKABLE void loadMore();
    // Opens the title page of a title shown by this section.
    Q_INVOKABLE void openTitle(const QVariant &content);

Q_SIGNALS:
    void changed();
    void loadingMoreChanged();

protected:
    virtual QCoro::Task<> loadMoreTask() { co_return; }

    QPointer<HomeScreenState> m_screen;
    QString m_title;
    QString m_heroScope;

private:
    QCoro::Task<> runLoadMore();
    bool m_loadingMore = false;
};

// Trending: the Day, Week and Month windows.
class QV_APP_EXPORT HomeTrendingSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    Q_PROPERTY(int window READ window NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString railKey READ railKey NOTIFY changed)

public:
    static inline const QString kNothing = QStringLiteral("Nothing trending here right now.");
    static inline const QString kFailed = QStringLiteral("Trending didn't load.");
    static QString windowWord(int window);

    HomeTrendingSection(HomeScreenState *screen, const ApiHomeRow &row);

    int window() const { return m_window; }
    bool loading() const { return !m_byType && !m_failed; }
    bool failed() const { return m_failed; }
    QList<ApiContent> titleList() const;
    QVariantList titles() const { return homeContentVariants(titleList()); }
    // The note in place of the rail, empty when the rail shows.
    QString noteText() const;
    QString railKey() const;
    void setFilterKey(const QString &key);

    Q_INVOKABLE void pickWindow(int window);
    // The heading: the "Trending" collection page for the selected window.
    Q_INVOKABLE void openAll();

    QCoro::Task<> pickWindowTask(int window);

private:
    int m_window = 0;
    std::optional<ContentBySlice> m_byType;
    bool m_failed = false;
    QString m_filterKey = QStringLiteral("all");
};

// Latest and Top Rated: one list per type key, with tabs under "all".
class QV_APP_EXPORT HomeTypeSlicedSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(bool showTabs READ showTabs NOTIFY changed)
    Q_PROPERTY(QString typeKey READ typeKey NOTIFY changed)
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)
    Q_PROPERTY(bool withNote READ withNote CONSTANT)
    Q_PROPERTY(QString railKey READ railKey NOTIFY changed)

public:
    static inline const QString kEmpty = QStringLiteral("Nothing here for this type yet.");
    using Loader = std::function<QCoro::Task<ContentBySlice>(int limit)>;

    HomeTypeSlicedSection(HomeScreenState *screen, QString title, QString heroScope, bool withNote, Loader loader);

    int tab() const { return m_tab; }
    bool showTabs() const { return m_filterKey == u"all"; }
    QString typeKey() const;
    QList<ApiContent> titleList() const;
    QVariantList titles() const { return homeContentVariants(titleList()); }
    bool withNote() const { return m_withNote; }
    QString railKey() const { return m_title + QLatin1Char('-') + typeKey(); }
    bool canLoadMore() const override { return true; }
    bool exhausted(const QString &key) const { return m_exhausted.contains(key); }

    void setFilterKey(const QString &key);
    // A row of a newly loaded feed: its lists replace the held ones.
    void setRow(const std::optional<ApiHomeRow> &row);

    Q_INVOKABLE void setTab(int tab);
    // The see-all listing of the type shown.
    Q_INVOKABLE void openAll();

protected:
    QCoro::Task<> loadMoreTask() override;

private:
    Loader m_loader;
    bool m_withNote = false;
    int m_tab = 0;
    ContentBySlice m_byType;
    QSet<QString> m_exhausted;
    QString m_filterKey = QStringLiteral("all");
};

// A rail whose titles the user picks from a dropdown of buckets.
class QV_APP_EXPORT HomeBucketSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    Q_PROPERTY(QString slug READ slug NOTIFY changed)
    Q_PROPERTY(QVariantList buckets READ buckets NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString railKey READ railKey NOTIFY changed)

public:
    static inline const QString kEmpty = QStringLiteral("Nothing in this bucket yet.");
    static inline const QString kFailed = QStringLiteral("That didn't load. Pick it again to retry.");

    HomeBucketSection(HomeScreenState *screen, const HomeFeedRow &row);

    QString slug() const { return m_slug; }
    QVariantList buckets() const;
    bool loading() const { return !m_items && !m_failed; }
    QList<ApiContent> titleList() const { return m_items ? uniqueById(*m_items) : QList<ApiContent>(); }
    QVariantList titles() const { return homeContentVariants(titleList()); }
    QString emptyText() const { return m_failed ? kFailed : kEmpty; }
    QString railKey() const { return m_title + QLatin1Char('-') + m_slug; }
    bool canLoadMore() const override { return m_items && !m_items->isEmpty(); }
    bool exhausted() const { return m_exhausted; }

    Q_INVOKABLE void pick(const QString &slug);
    Q_INVOKABLE void openAll();

    QCoro::Task<> pickTask(QString slug);

protected:
    QCoro::Task<> loadMoreTask() override;

private:
    QList<ApiBucket> m_buckets;
    QString m_slug;
    std::optional<QList<ApiContent>> m_items;
    bool m_failed = false;
    bool m_exhausted = false;
};

// A plain tail rail, growing through its watch-type slug.
class QV_APP_EXPORT HomeTailSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)

public:
    HomeTailSection(HomeScreenState *screen, const HomeFeedRow &row, const QString &filterKey);

    QString slug() const { return m_slug; }
    QList<ApiContent> visible() const;
    QVariantList titles() const { return homeContentVariants(visible()); }
    bool canLoadMore() const override { return !m_slug.isEmpty(); }
    bool exhausted() const { return m_exhausted; }

    // The row of a rebuilt feed: another slug starts over.
    void update(const HomeFeedRow &row, const QString &filterKey);

    Q_INVOKABLE void openAll();

protected:
    QCoro::Task<> loadMoreTask() override;

private:
    QString m_slug;
    QList<ApiContent> m_pool;
    QString m_filterKey;
    bool m_exhausted = false;
};

} // namespace qv
