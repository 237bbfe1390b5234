#pragma once
// The plain rules of the Collections tab: the list card's item and its
// derived texts, the poster fan, votes, the lists grid and the cards shown,
// the franchises' day order and results, and the list page's texts.
#include "app_export.h"
#include "content_api.h"
#include "franchise_item.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace qv {

// One list card.
struct QV_APP_EXPORT ListItem {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 itemCount = 0;
    QString owner;
    std::optional<QString> ownerName;
    std::optional<QString> ownerImage;
    qint64 saves = 0;
    qint64 score = 0;
    int myVote = 0;
    std::optional<QString> editedLabel;
    QStringList previewPosters;
    bool isPrivate = false;
    std::optional<qint64> watchedCount;

    static ListItem fromApi(const ApiList &list);
    static ListItem fromMine(const MyList &list);

    // The trimmed owner name when it holds any text, else the handle.
    QString displayName() const;
    // "[Last Edited: <label> • ]<n> Content(s)".
    QString metaLine() const;
    // The preview posters as addresses: "http…" as they are, an id as the
    // CDN's poster address.
    QStringList posterUrls() const;
    // The description with every run of white space one blank, trimmed.
    QString shownDescription() const;
    // The watched percentage (0…100), none without progress to show.
    std::optional<int> watchedPercent() const;
    ListItem copyWith(std::optional<int> myVote, std::optional<qint64> score = std::nullopt,
                      std::optional<qint64> watchedCount = std::nullopt) const;
    // The values the card and owner row read.
    QVariantMap toValues() const;

    bool operator==(const ListItem &other) const = default;
};

// Where one poster of the fan stands, in pixels of the collage.
struct QV_APP_EXPORT FanPlacement {
    double left = 0;
    double width = 0;
    double height = 0;
    double turn = 0; // degrees, clockwise
};
// The fan of 2 to 5 posters over a collage `width` wide (nothing otherwise).
QV_APP_EXPORT QList<FanPlacement> fanPlacements(int posters, double width);

// The vote the up and down arrows ask for, from the user's vote now.
QV_APP_EXPORT int upVoteFrom(int myVote);
QV_APP_EXPORT int downVoteFrom(int myVote);
// A vote applied: v is 0 when `value` repeats the current vote.
QV_APP_EXPORT ListItem votedItem(const ListItem &current, int value);

// The lists grid: columns for a width, and the cell size.
QV_APP_EXPORT int listsGridColumns(double width);
QV_APP_EXPORT double listsGridCellWidth(double width);
QV_APP_EXPORT double listsGridCellHeight(double cellWidth);

// The cards to show: matched by the query (lower-cased name, shown owner
// name or description), replaced by their override, ordered by `sort`.
QV_APP_EXPORT QList<ListItem> listsResultsFrom(const QList<ListItem> &items, const QString &query,
                                               const QString &sort, const QHash<qint64, ListItem> &overrides);
// "<n> list(s)" with thousands grouped.
QV_APP_EXPORT QString listsCountText(qint64 n);

// The day's seed: FNV-1a over the UTC date "yyyy-MM-dd".
QV_APP_EXPORT quint32 franchiseDaySeed(const QDateTime &now);
// A Fisher–Yates shuffle of 0…n-1 driven by mulberry32 from `seed`.
QV_APP_EXPORT QList<int> seededShuffleOrder(int n, quint32 seed);
template <typename T>
QList<T> seededShuffle(const QList<T> &items, quint32 seed)
{
    QList<T> out;
    out.reserve(items.size());
    for (int i : seededShuffleOrder(int(items.size()), seed))
        out.append(items[i]);
    return out;
}
// The franchises to show for a query and sort key ("featured" uses the seed
// and the featured slugs).
QV_APP_EXPORT QList<FranchiseItem> franchiseResultsFrom(const QList<FranchiseItem> &items, const QString &query,
                                                        const QString &sort, const QStringList &featuredSlugs,
                                                        quint32 seed);
QV_APP_EXPORT int franchiseGridColumns(double width);
QV_APP_EXPORT QString franchisesCountText(qint64 n);

// The list page: the owner test, the byline and the add sheet's report.
QV_APP_EXPORT bool canAddToList(bool signedIn, bool owned, const std::optional<QString> &username,
                                const std::optional<QString> &owner);
QV_APP_EXPORT QString listByline(const std::optional<QString> &ownerName, qint64 itemCount);
QV_APP_EXPORT QString listEditsLabel(int added, int removed);
struct QV_APP_EXPORT ListEdits {
    int added = 0;
    int removed = 0;
    bool operator==(const ListEdits &other) const = default;
};
QV_APP_EXPORT ListEdits listEdits(const QSet<qint64> &atOpen, const QSet<qint64> &now);

// The dashed outline of a rounded box: the pieces (start, end) along each
// contour of the rounded rectangle over `rect` shrunk by half a pixel.
struct QV_APP_EXPORT DashPiece {
    int contour = 0;
    double from = 0;
    double to = 0;
};
QV_APP_EXPORT QList<DashPiece> dashPieces(const QRectF &rect, double radius, double dash = 5, double gap = 4);
// The painted outline made of those pieces.
QV_APP_EXPORT QList<QList<QPointF>> dashPolylines(const QRectF &rect, double radius, double dash = 5, double gap = 4);

} // namespace qv
