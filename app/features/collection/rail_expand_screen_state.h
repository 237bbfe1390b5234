/*
 * Declares the state a QML page binds to; start() takes one Inputs value, and the getters answer
 * from that value and from the lists, filters and flags kept beside it. The properties are split
 * over notify signals so that bindings are read again only for their own group: inputsChanged for
 * what the opener passed, changed for titles, counts and filters, flightChanged for the entrance
 * and closing flags. The slug decides who filters: with one the service does, without one the
 * loaded titles may be filtered here. Loads are coroutines, so their results reach QML later
 * through changed.
 */
#pragma once
// RailExpandScreenState: a home rail opened in full. It opens on the titles the
// rail had (the seed), appends the larger fetched page, and filters: a
// watch-type listing asks the service again for every filter change
// (debounced, late answers dropped), Top Rated filters the loaded titles.
#include "app_export.h"
#include "collection_filter_state.h"
#include "home_api.h"
#include "home_calls.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT RailExpandScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString heroScope READ heroScope NOTIFY inputsChanged)
    Q_PROPERTY(bool started READ started NOTIFY inputsChanged)
    Q_PROPERTY(bool numbered READ numbered NOTIFY inputsChanged)
    Q_PROPERTY(bool showUpdateNote READ showUpdateNote NOTIFY inputsChanged)
    Q_PROPERTY(bool showTypeBadge READ showTypeBadge NOTIFY inputsChanged)
    Q_PROPERTY(bool showWatchStatus READ showWatchStatus NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList visible READ visibleList NOTIFY changed)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY changed)
    Q_PROPERTY(bool listingLoading READ listingLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool sortMenu READ sortMenu NOTIFY changed)
    Q_PROPERTY(bool toolbar READ toolbar NOTIFY changed)
    Q_PROPERTY(bool filterToolbar READ filterToolbar NOTIFY changed)
    Q_PROPERTY(QString sortedNote READ sortedNote NOTIFY changed)
    Q_PROPERTY(QString noteTitle READ noteTitle NOTIFY changed)
    Q_PROPERTY(QString noteDetail READ noteDetail NOTIFY changed)
    Q_PROPERTY(qv::CollectionFilterState filters READ filters NOTIFY changed)
    Q_PROPERTY(QStringList genres READ genreTitles NOTIFY changed)
    Q_PROPERTY(bool listView READ listView WRITE setListView NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(bool dimWatched READ dimWatched WRITE setDimWatched NOTIFY changed)
    Q_PROPERTY(int watchedCount READ watchedCount NOTIFY changed)
    Q_PROPERTY(int total READ totalCount NOTIFY changed)
    // Cards fly: they stay at a rail card's width until the entrance settles.
    // (Their own signal: the grid's cards stay while they change.)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY flightChanged)
    Q_PROPERTY(bool closing READ closing WRITE setClosing NOTIFY flightChanged)

public:
    static constexpr int kListingDebounceMs = 250;
    static constexpr double kRailCardWidth = 153.6;

    // One value with all that the opener hands over. The flags start out false, so a caller names
    // only those it wants. slug and clientFilters together choose the filter mode, and slug wins
    // when both are set.
    struct Inputs {
        QString title;
        QList<ApiContent> items;
        QString heroScope;
        // A callable instead of a task, because a QCoro task starts running as soon as it is
        // created; this way the request begins only when the function is called. It can be empty,
        // and calling an empty std::function throws.
        std::function<QCoro::Task<ApiPage>()> fetch;
        // Empty means that this is not a listing the service filters; see serverFilters().
        QString slug;
        // Counts only while slug is empty; see clientFilters().
        bool clientFilters = false;
        bool showUpdateNote = false;
        bool showTypeBadge = false;
        bool showWatchStatus = false;
        // List rows show their position (1 for the first).
        bool numbered = false;
    };

    explicit RailExpandScreenState(QObject *parent = nullptr);
    ~RailExpandScreenState() override;

    // Sets the inputs and starts the loads (once).
    void start(Inputs inputs);

    // Null once the item has been destroyed, since the member is a QPointer.
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString title() const { return m_in.title; }
    QString heroScope() const { return m_in.heroScope; }
    bool started() const { return m_started; }
    bool numbered() const { return m_in.numbered; }
    bool showUpdateNote() const { return m_in.showUpdateNote; }
    bool showTypeBadge() const { return m_in.showTypeBadge; }
    bool showWatchStatus() const { return m_in.showWatchStatus; }

    // All loaded titles, before any filter. QList shares its data until one side writes, so
    // returning it by value stays cheap.
    QList<ApiContent> items() const { return m_items; }
    QList<ApiContent> visible() const;
    QVariantList visibleList() const;
    int loadedCount() const { return int(m_items.size()); }
    int count() const;
    QString countText() const;
    bool firstLoad() const;
    bool listingLoading() const { return m_listingLoading; }
    bool failed() const { return m_error; }
    bool sortMenu() const;
    bool toolbar() const;
    // True in either filter mode. The two modes exclude each other, so at most one side of the
    // test holds.
    bool filterToolbar() const { return serverFilters() || clientFilters(); }
    QString sortedNote() const;
    QString noteTitle() const;
    QString noteDetail() const;
    CollectionFilterState filters() const { return m_filters; }
    QStringList genreTitles() const;
    bool listView() const { return m_listView; }
    void setListView(bool list);
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool dimWatched() const { return m_dim; }
    void setDimWatched(bool dim);
    int watchedCount() const;
    // QML gets -1 while no total is known, which keeps an unknown total apart from a real total of
    // 0.
    int totalCount() const { return m_total.value_or(-1); }
    bool inFlight() const { return m_inFlight; }
    bool closing() const { return m_closing; }
    void setClosing(bool closing);
    int listingRequests() const { return m_listingRequest; }
    void setGenres(const QList<ApiGenre> &genres);

    // The entrance of the page finished: deferred changes apply.
    Q_INVOKABLE void settled();
    Q_INVOKABLE void onFilters(const qv::CollectionFilterState &chosen);
    Q_INVOKABLE void setSort(const QString &sort);
    Q_INVOKABLE void setType(const QString &type);
    Q_INVOKABLE void toggleGenre(const QString &genre);
    Q_INVOKABLE void removeChip(int index);
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE bool isWatched(qint64 contentId) const;
    // "1h 52m"; empty for none.
    Q_INVOKABLE static QString runtimeText(const QVariant &minutes);
    // Id 0 answers false before the set is looked at, so a title without a real id never counts as
    // part of the seed.
    Q_INVOKABLE bool seeded(qint64 contentId) const { return contentId != 0 && m_seeded.contains(contentId); }

    // Grid geometry for a page width.
    Q_INVOKABLE static int columnsFor(double width);
    Q_INVOKABLE static double cellWidthFor(double width);

    // The watch-type listing query of a filter state.
    static ApiQuery listingQuery(const CollectionFilterState &filters, const QList<ApiGenre> &genres);
    // Static like listingQuery(): the text depends on the query alone, so it can be computed
    // without a page.
    static QString queryText(const ApiQuery &query);

    // Dropping the returned task does not stop the coroutine; it runs on by itself to its end.
    QCoro::Task<> fetchTask();
    QCoro::Task<> refetchListing();
    QCoro::Task<> loadGenres();

Q_SIGNALS:
    void viewChanged();
    void inputsChanged();
    void changed();
    void flightChanged();

private:
    bool serverFilters() const { return !m_in.slug.isEmpty(); }
    // With a slug this is false even when the input flag is set: slug "x" and clientFilters true
    // give server filters only.
    bool clientFilters() const { return m_in.slug.isEmpty() && m_in.clientFilters; }
    void whenSettled(std::function<void()> action);

    Inputs m_in;
    // The page does not own the item; the pointer turns null when the item goes away.
    QPointer<QQuickItem> m_view;
    QList<ApiContent> m_items;
    // A set, so that the seeded() lookup stays quick however many titles the rail had.
    QSet<qint64> m_seeded;
    // Nothing until a total is known; totalCount() turns that into -1.
    std::optional<qint64> m_total;
    bool m_error = false;
    QString m_status = QStringLiteral("all");
    bool m_dim = false;
    CollectionFilterState m_filters;
    bool m_listView = false;
    QList<ApiGenre> m_genres;
    bool m_listingLoading = false;
    ClockTimer *m_debounce = nullptr;
    int m_listingRequest = 0;
    bool m_inFlight = false;
    // Optional, so that "no query yet" stays distinct from a query whose text is empty.
    std::optional<QString> m_lastQuery;
    bool m_closing = false;
    bool m_started = false;
    // The callables take no arguments, so whatever they need must be captured and still be valid
    // when they run.
    QList<std::function<void()>> m_deferred;
};

} // namespace qv
