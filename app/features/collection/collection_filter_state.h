#pragma once
// CollectionFilterState: the user's filter and sort choices over a list of
// titles, an immutable value; applyCollectionFilters narrows and orders a
// list by it. The option lists the toolbar offers live in FilterOptions.
#include "api_client.h"
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

enum class SortOrder { asc, desc };

class QV_APP_EXPORT CollectionFilterState {
    Q_GADGET
    QML_VALUE_TYPE(collectionFilterState)
    Q_PROPERTY(QString type READ getType CONSTANT)
    Q_PROPERTY(QStringList genres READ getGenres CONSTANT)
    Q_PROPERTY(QString sort READ getSort CONSTANT)
    Q_PROPERTY(bool ascending READ isAscending CONSTANT)
    Q_PROPERTY(int activeCount READ activeCount CONSTANT)
    Q_PROPERTY(bool hasAny READ hasAny CONSTANT)
    Q_PROPERTY(QStringList chipLabels READ chipLabels CONSTANT)

public:
    QString type = QStringLiteral("All");
    QStringList genres; // insertion order, no repeats
    std::optional<int> yearFrom;
    std::optional<int> yearTo;
    int minRating = 0;
    int minVotes = 0;
    int maxVotes = 0;
    QString sort = QStringLiteral("Default");
    SortOrder order = SortOrder::desc;

    // Every given field replaces its own; a year bound given as an empty
    // optional inside the outer one clears that bound; clearYears clears both.
    struct Changes {
        std::optional<QString> type;
        std::optional<QStringList> genres;
        std::optional<std::optional<int>> yearFrom;
        std::optional<std::optional<int>> yearTo;
        std::optional<int> minRating;
        std::optional<int> minVotes;
        std::optional<int> maxVotes;
        std::optional<QString> sort;
        std::optional<SortOrder> order;
        bool clearYears = false;
    };
    CollectionFilterState copyWith(const Changes &changes) const;
    // copyWith with the changes that `edit` makes.
    template <typename Edit>
    CollectionFilterState withChange(Edit edit) const
    {
        Changes changes;
        edit(changes);
        return copyWith(changes);
    }

    // The edits the toolbars make.
    CollectionFilterState withType(const QString &newType) const;
    CollectionFilterState withSort(const QString &newSort) const;
    CollectionFilterState withGenreToggled(const QString &genre) const;
    CollectionFilterState withOrderFlipped() const;
    // No filters; the sort and order kept.
    CollectionFilterState withoutFilters() const;

    // Active filters: type, genres, years (once), rating, min and max votes.
    int activeCount() const;
    bool hasAny() const { return activeCount() > 0; }
    bool sorted() const { return sort != u"Default"; }
    // The removable chips: label and the state without that chip.
    QList<QPair<QString, CollectionFilterState>> chips() const;
    QStringList chipLabels() const;

    bool operator==(const CollectionFilterState &other) const = default;

private:
    QString getType() const { return type; }
    QStringList getGenres() const { return genres; }
    QString getSort() const { return sort; }
    bool isAscending() const { return order == SortOrder::asc; }
};

namespace FilterOptions {
QV_APP_EXPORT QStringList types();
QV_APP_EXPORT QStringList sorts();
QV_APP_EXPORT QList<int> ratings();
QV_APP_EXPORT QList<QPair<int, QString>> votes();
QV_APP_EXPORT QList<int> years();
// The content type the service knows for a type option ("" for "All").
QV_APP_EXPORT QString serviceType(const QString &typeOption);
} // namespace FilterOptions

// Appends the year bounds, minimum rating and vote bounds that are set
// ("year_from", "year_to", "min_rating", "min_votes", "max_votes").
QV_APP_EXPORT void appendCollectionBounds(ApiQuery &query, const CollectionFilterState &filters);
// Appends "sort_by" and "sort_order" for a sort other than "Default".
QV_APP_EXPORT void appendCollectionSort(ApiQuery &query, const QString &sort, SortOrder order);

// The folded sort key of a title: lower case, accents folded, ASCII
// punctuation dropped.
QV_APP_EXPORT QString collectionSortKey(const QString &title);

// The titles that pass the filters, ordered by the state's sort ("Default"
// keeps their order). The argument is left as it was.
QV_APP_EXPORT QList<ApiContent> applyCollectionFilters(const QList<ApiContent> &items,
                                                       const CollectionFilterState &state);

} // namespace qv
