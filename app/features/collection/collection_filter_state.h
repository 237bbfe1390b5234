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
#include <QtCore/QVariant>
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
    // The bounds: a year or undefined; 0 for an integer bound that is off.
    Q_PROPERTY(QVariant yearFrom READ getYearFrom CONSTANT)
    Q_PROPERTY(QVariant yearTo READ getYearTo CONSTANT)
    Q_PROPERTY(int minRating READ getMinRating CONSTANT)
    Q_PROPERTY(int minVotes READ getMinVotes CONSTANT)
    Q_PROPERTY(int maxVotes READ getMaxVotes CONSTANT)
    Q_PROPERTY(bool sorted READ sorted CONSTANT)
    // Sort or filters differ from the default state (the clear cross shows).
    Q_PROPERTY(bool clearable READ clearable CONSTANT)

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

    // The toolbar's edits, one new state each (a repeated tap on a type,
    // rating, preset or sort gives the same state again; genres toggle).
    Q_INVOKABLE qv::CollectionFilterState editType(const QString &label) const { return withType(label); }
    Q_INVOKABLE qv::CollectionFilterState editGenre(const QString &genre) const { return withGenreToggled(genre); }
    // A year, or undefined/null for "Any".
    Q_INVOKABLE qv::CollectionFilterState editYearFrom(const QVariant &year) const;
    Q_INVOKABLE qv::CollectionFilterState editYearTo(const QVariant &year) const;
    Q_INVOKABLE qv::CollectionFilterState editMinRating(int value) const;
    Q_INVOKABLE qv::CollectionFilterState editMinVotes(int value) const;
    Q_INVOKABLE qv::CollectionFilterState editMaxVotes(int value) const;
    Q_INVOKABLE qv::CollectionFilterState editSort(const QString &sort) const { return withSort(sort); }
    Q_INVOKABLE qv::CollectionFilterState editOrder(bool ascending) const;
    // The state paired with chip `index` (this state when there is none).
    Q_INVOKABLE qv::CollectionFilterState editRemoveChip(int index) const;
    // The default state: the clear cross.
    Q_INVOKABLE qv::CollectionFilterState editClear() const { return CollectionFilterState{}; }
    // A selected genre past the first three selected (drawn dimmed where
    // genres are limited).
    Q_INVOKABLE bool genreBeyondLimit(const QString &genre) const { return genres.indexOf(genre) >= 3; }
    // A votes field's text as a bound: a decimal integer, anything else 0.
    Q_INVOKABLE static int votesFieldValue(const QString &text);
    bool clearable() const { return hasAny() || sorted(); }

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
    QVariant getYearFrom() const { return yearFrom ? QVariant(*yearFrom) : QVariant(); }
    QVariant getYearTo() const { return yearTo ? QVariant(*yearTo) : QVariant(); }
    int getMinRating() const { return minRating; }
    int getMinVotes() const { return minVotes; }
    int getMaxVotes() const { return maxVotes; }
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

// The positions in `items` of the titles that pass the filters, in the
// order of the state's sort ("Default" keeps their order): what
// applyCollectionFilters answers, without copying a record.
QV_APP_EXPORT QList<qsizetype> collectionFilterOrder(const QList<ApiContent> &items,
                                                     const CollectionFilterState &state);

// The titles that pass the filters, ordered by the state's sort ("Default"
// keeps their order). The argument is left as it was.
QV_APP_EXPORT QList<ApiContent> applyCollectionFilters(const QList<ApiContent> &items,
                                                       const CollectionFilterState &state);

} // namespace qv
