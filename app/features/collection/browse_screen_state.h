/*
 * Declares the object the browse page binds to: properties for reading, invokable methods for the
 * user's actions, and static helpers that need no instance. Apart from the view, every property
 * notifies through the one changed signal, so a single emit refreshes all derived values together.
 * Whether the page is loading, failed or filled is not stored but follows from m_items and
 * m_error.
 */
#pragma once
// BrowseScreenState: the catalogue browser. Every filter change is debounced
// into one query; only the newest answer changes the page. Until a filter
// other than the sort changes, the query also names the default countries.
// Genres filter the loaded page on the client and are never sent.
#include "api_client.h"
#include "app_export.h"
#include "collection_filter_state.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT BrowseScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(qv::CollectionFilterState filters READ filters NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(bool filtersOpen READ filtersOpen WRITE setFiltersOpen NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList shown READ shownList NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY changed)
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY changed)
    Q_PROPERTY(QStringList genres READ genres NOTIFY changed)

public:
    // Milliseconds without a further filter edit before the query is sent.
    static constexpr int kDebounceMs = 250;
    static QStringList defaultCountries();
    static CollectionFilterState defaultFilters();
    static ApiQuery browseQuery(const CollectionFilterState &filters, const QStringList &countries);
    static bool sameFilters(const CollectionFilterState &a, const CollectionFilterState &b);

    explicit BrowseScreenState(QObject *parent = nullptr);
    ~BrowseScreenState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    CollectionFilterState filters() const { return m_filters; }
    // The default countries count as one more filter while they are in force, so the untouched
    // page reports 4: type, rating, votes and countries.
    int activeCount() const { return m_filters.activeCount() + (m_untouched ? 1 : 0); }
    bool untouched() const { return m_untouched; }
    bool filtersOpen() const { return m_open; }
    void setFiltersOpen(bool open);
    // Loading and failed both require that no page is held, so at most one of them is true, and a
    // held page makes both false.
    bool loading() const { return !m_items && !m_error; }
    bool failed() const { return !m_items && m_error; }
    QList<ApiContent> shown() const;
    QVariantList shownList() const;
    // Filters the page anew on each call, as do shownList() and the message texts.
    int shownCount() const { return int(shown().size()); }
    QString countText() const;
    QString messageTitle() const;
    QString messageDetail() const;
    QStringList genres() const { return m_genres; }
    // Rises on each filter edit and again when a fetch starts, so one debounced edit raises it by
    // two.
    int generation() const { return m_generation; }

    Q_INVOKABLE void onFilters(const qv::CollectionFilterState &chosen);
    Q_INVOKABLE void setSort(const QString &sort);
    Q_INVOKABLE void toggleOrder();
    Q_INVOKABLE void setType(const QString &type);
    Q_INVOKABLE void toggleGenre(const QString &genre);
    Q_INVOKABLE void removeChip(int index);
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void open(int index);
    // Grid geometry for a page width.
    Q_INVOKABLE static int columnsFor(double width);
    Q_INVOKABLE static double cardWidthFor(double width);

    QCoro::Task<> fetch();
    QCoro::Task<> loadGenres();

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    // Guarded, so it reads as null once the item is destroyed.
    QPointer<QQuickItem> m_view;
    CollectionFilterState m_filters = defaultFilters();
    bool m_open = false;
    // True until a filter other than the sort has changed; never set back to true.
    bool m_untouched = true;
    // Empty means that no answer is held for the current filters; an engaged but empty list means
    // the service found nothing.
    std::optional<QList<ApiContent>> m_items;
    // The service's count for the query, which can exceed the number of items held.
    qint64 m_total = 0;
    bool m_capped = false;
    // The last finished request failed. It shows on the page only while m_items is empty.
    bool m_error = false;
    ClockTimer *m_debounce = nullptr;
    int m_generation = 0;
    QStringList m_genres;
};

} // namespace qv
