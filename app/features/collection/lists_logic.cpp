/*
 * Computes what the list and franchise screens show, from plain values and without keeping state.
 * API records become ListItem values, which listsResultsFrom() filters and sorts and toValues()
 * turns into the map that QML reads. Votes produce changed copies, which the caller passes back in
 * as overrides. The rest works out poster fans, grid sizes, a franchise order that holds for one
 * UTC day, the list page's texts and the pieces of a dashed outline.
 */
#include "lists_logic.h"

#include "cdn_image.h"
#include "format.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A missing value becomes an invalid QVariant, which QML sees as undefined, so it stays distinct
// from an empty text.
QVariant optionalValue(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// Goes through a throwaway ApiList so that the user's own lists get their date worded by the same
// code as public ones. No label comes back as an empty text.
QString dateLabel(const std::optional<QString> &stamp)
{
    ApiList probe;
    probe.editedAt = stamp;
    return probe.editedLabel().value_or(QString());
}

} // namespace

// myVote is not filled from the record and stays 0, so a card starts out without a vote.
ListItem ListItem::fromApi(const ApiList &l)
{
    ListItem item;
    item.id = l.id;
    item.name = l.name;
    item.description = l.description;
    item.itemCount = l.itemCount;
    item.owner = l.owner;
    item.ownerName = l.ownerName;
    item.ownerImage = l.ownerImage;
    item.saves = l.saves;
    item.score = l.score;
    item.editedLabel = l.editedLabel();
    item.previewPosters = l.previewPosters;
    item.isPrivate = l.isPrivate;
    item.watchedCount = l.watchedCount;
    return item;
}

// Owner, saves, score and watched count keep their defaults, because they are not taken from a
// MyList. Such a card therefore reports no progress.
ListItem ListItem::fromMine(const MyList &l)
{
    ListItem item;
    item.id = l.id;
    item.name = l.name;
    item.description = l.description;
    item.itemCount = l.itemCount;
    const QString label = dateLabel(l.updatedAt);
    // An empty label must stay unset, or metaLine() would print "Last Edited:" with nothing after
    // it.
    if (!label.isEmpty())
        item.editedLabel = label;
    item.previewPosters = l.previewPosters;
    item.isPrivate = l.visibility.value_or(QString()) == u"private";
    return item;
}

QString ListItem::displayName() const
{
    const QString trimmed = ownerName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? owner : trimmed;
}

QString ListItem::metaLine() const
{
    QString line = QStringLiteral("%1 %2").arg(itemCount).arg(itemCount == 1 ? u"Content" : u"Contents");
    if (editedLabel)
        line = QStringLiteral("Last Edited: ") + *editedLabel + QStringLiteral(" • ") + line;
    return line;
}

QStringList ListItem::posterUrls() const
{
    QStringList out;
    for (const QString &p : previewPosters)
        out << (p.startsWith(u"http") ? p : cdnPosterAddress(p));
    return out;
}

QString ListItem::shownDescription() const
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return description.value_or(QString()).replace(whitespace, QStringLiteral(" ")).trimmed();
}

std::optional<int> ListItem::watchedPercent() const
{
    // Also keeps the division below away from a list with no items.
    if (!watchedCount || itemCount <= 0)
        return std::nullopt;
    // 7 watched of 9 is 77.8 and gives 78. A count above the list's size, such as 12 of 10, gives
    // 120 and is held at 100.
    const double p = std::round(double(*watchedCount) * 100.0 / double(itemCount));
    return int(std::clamp(p, 0.0, 100.0));
}

ListItem ListItem::copyWith(std::optional<int> vote, std::optional<qint64> newScore,
                            std::optional<qint64> watched) const
{
    // An empty argument means "keep the old value", so this method can replace a watched count but
    // not clear one.
    ListItem copy = *this;
    if (vote)
        copy.myVote = *vote;
    if (newScore)
        copy.score = *newScore;
    if (watched)
        copy.watchedCount = watched;
    return copy;
}

QVariantMap ListItem::toValues() const
{
    QVariantList fan;
    // Five is the largest fan that fanPlacements() lays out, so further posters are dropped here.
    const QStringList urls = posterUrls().mid(0, 5);
    const std::optional<int> percent = watchedPercent();
    // The name's initial takes two UTF-16 units when the name starts with a surrogate pair,
    // otherwise an emoji would be cut in half. hasProgress separates a true 0 percent from a list
    // without progress, as percent is 0 in both cases.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("initial"), name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper()},
            {QStringLiteral("description"), shownDescription()},
            {QStringLiteral("rawDescription"), optionalValue(description)},
            {QStringLiteral("itemCount"), itemCount},
            {QStringLiteral("owner"), owner},
            {QStringLiteral("ownerName"), optionalValue(ownerName)},
            {QStringLiteral("displayName"), displayName()},
            {QStringLiteral("ownerInitial"), displayName().left(1).toUpper()},
            {QStringLiteral("ownerImage"), avatarSource(ownerImage)},
            {QStringLiteral("savesText"), QStringLiteral("· %1 %2").arg(saves).arg(saves == 1 ? u"save" : u"saves")},
            {QStringLiteral("score"), score},
            {QStringLiteral("myVote"), myVote},
            {QStringLiteral("metaLine"), metaLine()},
            {QStringLiteral("posters"), urls},
            {QStringLiteral("hasProgress"), percent.has_value()},
            {QStringLiteral("percent"), percent.value_or(0)},
            {QStringLiteral("progressText"),
             watchedCount ? QStringLiteral("%1/%2 watched").arg(*watchedCount).arg(itemCount) : QString()}};
}

// Works in percent of the collage width and scales at the end. Neighbours are 58 percent of a card
// apart, the group is centred, and the card width c is capped at 30 or at whatever keeps the group
// within 92. Three posters at width 300 have c = 30, so they are 90 wide and 135 high, stand at
// 52.8, 105 and 157.2, and turn by -1.4, 0 and 1.4 degrees. Five posters would be too wide at 30,
// so c drops to about 27.7.
QList<FanPlacement> fanPlacements(int posters, double width)
{
    QList<FanPlacement> out;
    if (posters < 2 || posters > 5)
        return out;
    const double s = posters - 1;
    const double c = std::min(30.0, 92.0 / (0.58 * s + 1.0));
    const double f = 0.58 * c;
    const double start = (100.0 - (s * f + c)) / 2.0;
    for (int i = 0; i < posters; ++i) {
        FanPlacement p;
        p.width = c * width / 100.0;
        p.height = p.width * 1.5;
        p.left = (start + i * f) * width / 100.0;
        p.turn = (i - s / 2.0) * 1.4;
        out.append(p);
    }
    return out;
}

// Pressing the arrow of the current vote asks for 0, which takes the vote back.
int upVoteFrom(int myVote) { return myVote == 1 ? 0 : 1; }
int downVoteFrom(int myVote) { return myVote == -1 ? 0 : -1; }

ListItem votedItem(const ListItem &current, int value)
{
    const int v = value == current.myVote ? 0 : value;
    // The old vote is taken out of the score as the new one goes in. With score 10 and vote -1,
    // voting 1 gives 12, while repeating -1 clears the vote and gives 11.
    return current.copyWith(v, current.score + v - current.myVote);
}

// A column needs 320 plus a gap of 20, and adding one gap to the width makes up for the last
// column having none. Width 1000 gives 3 columns of exactly 320, width 999 gives 2 of 489.5. The
// lower bound of 1 keeps listsGridCellWidth() from dividing by zero.
int listsGridColumns(double width) { return std::max(1, int(std::floor((width + 20) / 340))); }

double listsGridCellWidth(double width)
{
    const int c = listsGridColumns(width);
    return (width - (c - 1) * 20.0) / c;
}

double listsGridCellHeight(double cellWidth) { return cellWidth / 2 + 182 + 44; }

// The query is tested against the original item and the override is swapped in afterwards, so
// sorting by votes uses the user's fresh score.
QList<ListItem> listsResultsFrom(const QList<ListItem> &items, const QString &query, const QString &sort,
                                 const QHash<qint64, ListItem> &overrides)
{
    const QString q = query.toLower();
    QList<ListItem> out;
    for (const ListItem &item : items) {
        if (!q.isEmpty() && !item.name.toLower().contains(q) && !item.displayName().toLower().contains(q)
            && !item.description.value_or(QString()).toLower().contains(q))
            continue;
        out.append(overrides.value(item.id, item));
    }
    const auto by = [&](auto key) {
        std::stable_sort(out.begin(), out.end(), [&](const ListItem &a, const ListItem &b) { return key(a) > key(b); });
    };
    // An unlisted key, such as "new", leaves the incoming order alone. The sorts are stable, so
    // equal cards also keep that order.
    if (sort == u"votes")
        by([](const ListItem &i) { return i.score; });
    else if (sort == u"saved")
        by([](const ListItem &i) { return i.saves; });
    else if (sort == u"items")
        by([](const ListItem &i) { return i.itemCount; });
    else if (sort == u"az")
        std::stable_sort(out.begin(), out.end(),
                         [](const ListItem &a, const ListItem &b) { return QString::compare(a.name, b.name) < 0; });
    return out;
}

QString listsCountText(qint64 n) { return formatThousands(n) + (n == 1 ? QStringLiteral(" list") : QStringLiteral(" lists")); }

// Converting to UTC first gives users in different time zones the same seed at the same moment.
// Only the ten date characters are hashed, so the seed changes at midnight UTC.
quint32 franchiseDaySeed(const QDateTime &now)
{
    const QString day = now.toUTC().toString(Qt::ISODate).left(10);
    quint32 hash = 0x811c9dc5u;
    for (const QChar ch : day) {
        hash ^= ch.unicode();
        // Multiplied in 64 bits and cut back to the low 32, which is the wrap the hash relies on.
        hash = quint32(quint64(hash) * 16777619u);
    }
    return hash;
}

// The same n and seed give the same order on each call. With n of 0 or 1 there is nothing to swap.
QList<int> seededShuffleOrder(int n, quint32 seed)
{
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order.append(i);
    quint32 state = seed;
    for (int i = n - 1; i >= 1; --i) {
        // The unsigned arithmetic here is meant to wrap at 32 bits. Wider or signed types would
        // change the sequence and so the order shown.
        state += 1831565813u;
        quint32 t = (state ^ (state >> 15)) * (state | 1u);
        t = t ^ (t + (t ^ (t >> 7)) * (t | 61u));
        // Dividing by 2 to the power 32 keeps r below 1, so j stays within 0 to i. With i = 4 and
        // r = 0.5, j is 2.
        const double r = double(t ^ (t >> 14)) / 4294967296.0;
        const int j = int(std::floor(r * (i + 1)));
        std::swap(order[i], order[j]);
    }
    return order;
}

// A franchise also matches through the title of one of its entries, and the inner loop stops at
// the first hit.
QList<FranchiseItem> franchiseResultsFrom(const QList<FranchiseItem> &items, const QString &query,
                                          const QString &sort, const QStringList &featuredSlugs, quint32 seed)
{
    const QString q = query.toLower();
    QList<FranchiseItem> out;
    for (const FranchiseItem &f : items) {
        bool match = q.isEmpty() || f.name.toLower().contains(q);
        for (qsizetype i = 0; !match && i < f.entries.size(); ++i)
            match = f.entries[i].title.toLower().contains(q);
        if (match)
            out.append(f);
    }
    const auto by = [&](auto key) {
        std::stable_sort(out.begin(), out.end(),
                         [&](const FranchiseItem &a, const FranchiseItem &b) { return key(a) > key(b); });
    };
    if (sort == u"featured") {
        // Shuffled before the split, so the franchises that are not featured keep their order of
        // the day behind the featured ones. With slugs b, d and the shuffled order c, d, a, b, the
        // result is b, d, c, a.
        out = seededShuffle(out, seed);
        if (featuredSlugs.isEmpty())
            return out;
        QList<FranchiseItem> first;
        QList<FranchiseItem> rest;
        for (const FranchiseItem &f : std::as_const(out))
            (featuredSlugs.contains(f.slug) ? first : rest).append(f);
        std::stable_sort(first.begin(), first.end(), [&](const FranchiseItem &a, const FranchiseItem &b) {
            return featuredSlugs.indexOf(a.slug) < featuredSlugs.indexOf(b.slug);
        });
        return first + rest;
    }
    // Missing votes count as 0, but a missing rating counts as -1 so that it sorts behind a real
    // rating of 0.
    if (sort == u"votes")
        by([](const FranchiseItem &f) { return f.totalVotes.value_or(0); });
    else if (sort == u"titles")
        by([](const FranchiseItem &f) { return f.titleCount; });
    else if (sort == u"rating")
        by([](const FranchiseItem &f) { return f.avgRating.value_or(-1.0); });
    else if (sort == u"az")
        std::stable_sort(out.begin(), out.end(),
                         [](const FranchiseItem &a, const FranchiseItem &b) { return QString::compare(a.name, b.name) < 0; });
    return out;
}

// Same sum as for the lists, with columns of 420 and gaps of 16: width 856 fits two, 855 one.
int franchiseGridColumns(double width) { return std::max(1, int(std::floor((width + 16) / 436))); }

QString franchisesCountText(qint64 n)
{
    return formatThousands(n) + (n == 1 ? QStringLiteral(" franchise") : QStringLiteral(" franchises"));
}

bool canAddToList(bool signedIn, bool owned, const std::optional<QString> &username, const std::optional<QString> &owner)
{
    if (!signedIn)
        return false;
    if (owned)
        return true;
    // Names are compared trimmed and in lower case. An empty own name is refused first, otherwise
    // a missing username would match a missing owner.
    const QString mine = username.value_or(QString()).trimmed().toLower();
    return !mine.isEmpty() && mine == owner.value_or(QString()).trimmed().toLower();
}

// A blank owner name drops its part and the separator with it, leaving just "3 items".
QString listByline(const std::optional<QString> &ownerName, qint64 itemCount)
{
    QStringList parts;
    const QString name = ownerName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        parts << QStringLiteral("by ") + name;
    parts << QStringLiteral("%1 %2").arg(itemCount).arg(itemCount == 1 ? u"item" : u"items");
    return parts.join(QStringLiteral("  ·  "));
}

QString listEditsLabel(int added, int removed)
{
    const auto s = [](int n) { return n == 1 ? QString() : QStringLiteral("s"); };
    // With both kinds of edit the word "title" follows the first number alone, as in "Added 2
    // titles, removed 1". Two zeros would read "Added 0 titles", so runAdd() returns before asking
    // for a label.
    if (added >= 1 && removed >= 1)
        return QStringLiteral("Added %1 title%2, removed %3").arg(added).arg(s(added)).arg(removed);
    if (removed < 1)
        return QStringLiteral("Added %1 title%2").arg(added).arg(s(added));
    return QStringLiteral("Removed %1 title%2").arg(removed).arg(s(removed));
}

// Compares the two end states, so a title added and taken out again counts as nothing. Going from
// 1, 2, 3 to 2, 3, 4, 5 gives 2 added and 1 removed.
ListEdits listEdits(const QSet<qint64> &atOpen, const QSet<qint64> &now)
{
    ListEdits e;
    for (qint64 id : now)
        e.added += atOpen.contains(id) ? 0 : 1;
    for (qint64 id : atOpen)
        e.removed += now.contains(id) ? 0 : 1;
    return e;
}

namespace {

QPainterPath outlinePath(const QRectF &rect, double radius)
{
    QPainterPath path;
    // The half pixel on each side keeps a line one pixel wide, drawn centred on the path, inside
    // the box.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius > 0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    return path;
}

} // namespace

// dash + gap must be above 0, since the loop advances by that sum. The outline is a single
// contour, hence the fixed 0. On a length of 100 with 5 and 4, pieces start at 0, 9 and so on up
// to 99, and the last is cut to 99–100.
QList<DashPiece> dashPieces(const QRectF &rect, double radius, double dash, double gap)
{
    QList<DashPiece> out;
    const QPainterPath path = outlinePath(rect, radius);
    const double length = path.length();
    for (double d = 0; d < length; d += dash + gap)
        out.append({0, d, std::min(d + dash, length)});
    return out;
}

QList<QList<QPointF>> dashPolylines(const QRectF &rect, double radius, double dash, double gap)
{
    QList<QList<QPointF>> out;
    const QPainterPath path = outlinePath(rect, radius);
    const double length = path.length();
    // An outline without length has no points to look up.
    if (length <= 0)
        return out;
    for (const DashPiece &piece : dashPieces(rect, radius, dash, gap)) {
        QList<QPointF> line;
        // Short steps so that a piece on a corner follows the curve.
        const int steps = std::max(1, int(std::ceil((piece.to - piece.from) / 1.0)));
        for (int k = 0; k <= steps; ++k) {
            // Computed from both ends of the piece, so the first and last points fall exactly on
            // them. A piece of length 5 has 5 steps and 6 points.
            const double at = piece.from + (piece.to - piece.from) * k / steps;
            line.append(path.pointAtPercent(path.percentAtLength(at)));
        }
        out.append(line);
    }
    return out;
}

} // namespace qv
