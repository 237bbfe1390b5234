/*
 * Turns the counts of the Stats tab into chart rows and into the numbers and short texts drawn
 * with them. The functions keep no state, so a result depends on the arguments alone. Lists of
 * label and count pairs become StatBar or StatColumn lists, and barsToVariant and columnsToVariant
 * then make them readable from QML. The drawing helpers run later, on finished rows: columnScale
 * finds the largest value and columnShare measures one column against it.
 */
#include "stats_cards.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

QList<StatBar> statBars(const QList<StatPair> &pairs)
{
    // Starting at 1 keeps the division below defined when the counts are all zero. Counts 8 and 2
    // give the fractions 1.0 and 0.25.
    qint64 scale = 1;
    for (const StatPair &p : pairs)
        scale = std::max(scale, p.count);
    QList<StatBar> out;
    for (const StatPair &p : pairs)
        out.append({p.label, double(p.count) / double(scale), QString::number(p.count), {}});
    return out;
}

QList<StatColumn> statColumns(const QList<StatPair> &pairs)
{
    QList<StatColumn> out;
    for (const StatPair &p : pairs)
        out.append({p.label, p.count, false});
    return out;
}

QList<StatColumn> statMonths(const QList<StatPair> &pairs, const QDate &today)
{
    if (!pairs.isEmpty())
        return statColumns(pairs);
    QList<StatColumn> out;
    for (int back = 11; back >= 0; --back) {
        // Counting back from the first of the month crosses the year by itself: for a day in
        // February the first label is "Mar" of the year before and the last is "Feb". `today` must
        // be a valid date, since month() is 0 for an invalid one and the table index would be -1.
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-back);
        out.append({QString::fromLatin1(kMonths[month.month() - 1]), 0, false});
    }
    return out;
}

QList<StatColumn> ratingColumns(const QList<qint64> &distribution)
{
    static const QStringList labels = {QStringLiteral("½"), QStringLiteral("1"), QStringLiteral("1½"), QStringLiteral("2"),
                                       QStringLiteral("2½"), QStringLiteral("3"), QStringLiteral("3½"), QStringLiteral("4"),
                                       QStringLiteral("4½"), QStringLiteral("5")};
    QList<StatColumn> out;
    // Entry i belongs to (i + 1) / 2 stars, so entry 0 is "½" and entry 9 is "5". Entries past the
    // tenth are left out.
    for (int i = 0; i < labels.size(); ++i)
        out.append({labels[i], i < distribution.size() ? distribution[i] : 0, false});
    return out;
}

std::optional<RatingsSummary> ratingsSummary(const MeStats &stats)
{
    if (stats.ratingCount == 0)
        return std::nullopt;
    return RatingsSummary{QString::number(stats.avgStars.value_or(0.0), 'f', 1),
                          QStringLiteral("avg · %1 %2").arg(stats.ratingCount).arg(
                              stats.ratingCount == 1 ? QStringLiteral("rating") : QStringLiteral("ratings"))};
}

QList<StatBar> contentTypeBars(const QList<StatPair> &byType)
{
    QHash<QString, qint64> counts;
    // insert() replaces, so when a label comes twice the later count stands.
    for (const StatPair &p : byType)
        counts.insert(p.label, p.count);
    // The total covers types outside the four rows too, so the shares may add up to less than 1.
    // With MOVIE 6, SERIES 3 and another type 1, Movies reads "60% · 6" and TV Shows "30% · 3".
    qint64 total = 0;
    for (qint64 c : std::as_const(counts))
        total += c;
    static const char *const palette[] = {statColours::amber, statColours::terracotta, statColours::sage,
                                          statColours::lavender, statColours::sand};
    const std::pair<const char *, const char *> types[] = {
        {"MOVIE", "Movies"}, {"SERIES", "TV Shows"}, {"ANIME", "Anime"}, {"ASIAN", "Asian Drama"}};
    QList<StatBar> out;
    int position = 0;
    for (const auto &[type, label] : types) {
        const qint64 count = counts.value(QString::fromLatin1(type), 0);
        const double share = total == 0 ? 0.0 : double(count) / double(total);
        // Each percentage is rounded on its own: three equal types read 33% each, 99% together.
        const qint64 percent = total == 0 ? 0 : qint64(std::round(share * 100.0));
        out.append({QString::fromLatin1(label), share, QStringLiteral("%1% · %2").arg(percent).arg(count),
                    QString::fromLatin1(palette[position++ % 5])});
    }
    return out;
}

QList<StatColumn> weekColumns(const QList<StatPair> &byWeekday)
{
    QHash<QString, qint64> counts;
    for (const StatPair &p : byWeekday)
        counts.insert(p.label, p.count);
    qint64 max = 0;
    for (qint64 c : std::as_const(counts))
        max = std::max(max, c);
    QList<StatColumn> out;
    for (const char *day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        const qint64 value = counts.value(QString::fromLatin1(day), 0);
        // Without the test for at least 1, a week of zeros would highlight all seven days, as each
        // equals the largest.
        out.append({QString::fromLatin1(day), value, max >= 1 && value == max});
    }
    return out;
}

double trackFill(double fraction)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and does not
    // reach the clamp.
    if (!(fraction > 0))
        return 0;
    return std::clamp(fraction, 0.06, 1.0);
}

qint64 columnScale(const QList<StatColumn> &columns)
{
    qint64 scale = 1;
    for (const StatColumn &c : columns)
        scale = std::max(scale, c.value);
    return scale;
}

double columnShare(qint64 value, qint64 scale)
{
    if (value <= 0)
        return 0;
    // The largest column fills 0.85 of its area. With scale 20 a value of 5 fills 0.2125; with
    // scale 100 a value of 1 would fill 0.0085 and is raised to 0.06.
    return std::max(0.06, double(value) / double(std::max<qint64>(scale, 1)) * 0.85);
}

QString columnLabel(const QString &label, bool initials)
{
    if (!initials || label.isEmpty())
        return label;
    // One character as the reader sees it (a surrogate pair stays whole).
    return label.left(label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1);
}

double ringSweep(qint64 percent)
{
    if (percent <= 0)
        return 0;
    // 25 % sweeps 90 degrees, and 130 % is cut to 100 % and sweeps 360.
    return double(std::min<qint64>(percent, 100)) / 100.0 * 360.0;
}

QString filmsLabel(qint64 count)
{
    return count == 1 ? QStringLiteral("1 film") : QStringLiteral("%1 films").arg(count);
}

bool loadablePicture(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

int peopleShown(int people, bool expanded) { return expanded ? people : std::min(people, 10); }

QString peopleButton(int people, bool expanded)
{
    if (people <= 10)
        return {};
    return expanded ? QStringLiteral("Show less") : QStringLiteral("Show more");
}

QString milestonesButton(int shown, int count)
{
    // The order of the tests matches StatsTabState::pressRingsButton, so the label names what a
    // press does; change both together. With 14 rings, 6 shown gives "Show more (8 left)" and 18
    // shown gives "Show less".
    if (shown < count)
        return QStringLiteral("Show more (%1 left)").arg(count - shown);
    if (shown > 6)
        return QStringLiteral("Show less");
    return {};
}

QVariantList barsToVariant(const QList<StatBar> &bars)
{
    QVariantList out;
    for (const StatBar &b : bars)
        out.append(QVariantMap{{QStringLiteral("label"), b.label}, {QStringLiteral("fraction"), b.fraction},
                               {QStringLiteral("valueText"), b.valueText}, {QStringLiteral("colour"), b.colour}});
    return out;
}

// StatCharts::columnScale reads the "value" key back from these maps, so the name must stay the
// same in both places.
QVariantList columnsToVariant(const QList<StatColumn> &columns)
{
    QVariantList out;
    for (const StatColumn &c : columns)
        out.append(QVariantMap{{QStringLiteral("label"), c.label}, {QStringLiteral("value"), c.value},
                               {QStringLiteral("highlight"), c.highlight}});
    return out;
}

} // namespace qv
