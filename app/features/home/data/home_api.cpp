/*
 * Parses catalogue rows from JSON and derives the values shown for them. A page answer passes its
 * rows to contentList, which calls ApiContent::fromJson on each object and drops those that throw
 * JsonTypeError. The derived labels, year and slice tests are computed from the stored fields on
 * each call, and nothing is cached or shared.
 */
#include "home_api.h"

#include "json_read.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <cmath>

namespace qv {

namespace {

// Accepts a genre either as a plain value or as an object, where "title" wins over "name". An
// object with neither yields an empty string, which still takes a place in the genres list.
QString genreOf(const QJsonValue &element)
{
    if (!element.isObject())
        return jsonTextForm(element);
    const QJsonObject genre = element.toObject();
    // A present "title" or "name" of the wrong type fails the row, even when
    // the other key would have answered.
    const std::optional<QString> title = json::optText(genre, u"title");
    const std::optional<QString> name = json::optText(genre, u"name");
    if (title)
        return *title;
    if (name)
        return *name;
    return QString();
}

QVariant optionalInt(const std::optional<qint64> &v)
{
    // An invalid QVariant marks an unknown number, so that QML does not take it for a real 0.
    return v ? QVariant::fromValue(*v) : QVariant();
}

} // namespace

ApiContent ApiContent::fromJson(const QJsonObject &o)
{
    ApiContent c;
    // A missing or unreadable id becomes 0. The row is kept, and uniqueById then treats it as
    // having no id.
    c.contentId = json::lenientInt(o, u"content_id").value_or(0);
    c.contentType = json::text(o, u"content_type", QStringLiteral("MOVIE"));
    c.title = json::text(o, u"title");
    c.posterUrl = json::text(o, u"poster");
    c.backdropUrl = json::optText(o, u"backdrop");
    c.releaseDate = json::optText(o, u"release_date");
    c.meanRating = json::lenientDouble(o, u"mean_rating");
    c.isAnime = json::flag(o, u"is_anime");
    c.isAsian = json::flag(o, u"is_asian");
    c.updateNote = json::optText(o, u"update_note");
    c.plotSummary = json::optText(o, u"plot_summary");
    const QJsonArray genres = json::list(o, u"genres");
    c.genres.reserve(genres.size());
    for (const QJsonValue &g : genres)
        c.genres.append(genreOf(g));
    c.votes = json::lenientInt(o, u"total_number_of_votes");
    c.runtimeMinutes = json::lenientInt(o, u"runtime_minutes");
    c.franchiseSlug = json::optText(o, u"franchise_slug");
    c.entryCount = json::lenientInt(o, u"entry_count");
    // "franchise_id" is lenient and never fails; nothing keeps it.
    return c;
}

QString ApiContent::typeLabel() const
{
    // The flags refine only these two types, and anime is tested first: a SERIES with both flags
    // set reads "Anime".
    if (contentType == QLatin1String("SERIES") || contentType == QLatin1String("MOVIE")) {
        if (isAnime)
            return QStringLiteral("Anime");
        if (isAsian)
            return QStringLiteral("Asian");
        return contentType == QLatin1String("SERIES") ? QStringLiteral("TV Show")
                                                      : QStringLiteral("Movie");
    }
    if (contentType == QLatin1String("ANIME"))
        return QStringLiteral("Anime");
    if (contentType == QLatin1String("ASIAN"))
        return QStringLiteral("Asian");
    return contentType;
}

int ApiContent::year() const
{
    if (!releaseDate)
        return 0;
    // Read in place: list pages sort thousands of titles by year.
    const QStringView date(*releaseDate);
    const qsizetype dash = date.indexOf(QLatin1Char('-'));
    bool ok = false;
    // "2021-05-03" is cut at the first dash and gives 2021, while "2021" is parsed whole. Text
    // that is not a number leaves ok false and gives 0.
    const int y = (dash < 0 ? date : date.left(dash)).toInt(&ok, 10);
    return ok ? y : 0;
}

QString ApiContent::rating() const
{
    if (!meanRating)
        return QString();
    const double v = *meanRating;
    // Whole ratings print without a fraction, so 8.0 becomes "8", while 7.25 falls through to the
    // shortest form that reads back to the same double. The 1e15 bound keeps the cast well inside
    // qint64.
    if (std::isfinite(v) && std::trunc(v) == v && std::abs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool ApiContent::matchesSlice(const QString &slice) const
{
    if (slice == QLatin1String("anime"))
        return isAnime;
    if (slice == QLatin1String("asian"))
        return isAsian;
    // Flagged titles are left out of "movie" and "series", so they appear under their own slices
    // instead. A title with both flags matches "anime" and "asian" alike.
    if (slice == QLatin1String("movie"))
        return contentType == QLatin1String("MOVIE") && !isAnime && !isAsian;
    if (slice == QLatin1String("series"))
        return contentType == QLatin1String("SERIES") && !isAnime && !isAsian;
    return true;
}

QVariant ApiContent::getMeanRating() const
{
    return meanRating ? QVariant(*meanRating) : QVariant();
}

QVariant ApiContent::getVotes() const { return optionalInt(votes); }
QVariant ApiContent::getRuntimeMinutes() const { return optionalInt(runtimeMinutes); }
QVariant ApiContent::getEntryCount() const { return optionalInt(entryCount); }

ApiPage ApiPage::fromJson(const QJsonValue &answer, QStringView itemsKey)
{
    const QJsonObject o = json::object(answer, u"the page answer");
    ApiPage page;
    page.items = contentList(o.value(itemsKey));
    // The items must be read first, because their count is the fallback: ten rows with two
    // malformed and no "total" give 8.
    page.total = json::integer(o, u"total", page.items.size());
    page.capped = json::flag(o, u"capped");
    return page;
}

QList<ApiContent> contentList(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonTypeError(QStringLiteral("catalogue rows are %1, expected list").arg(jsonTypeName(value)));
    const QJsonArray rows = value.toArray();
    QList<ApiContent> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            continue;
        // The try sits inside the loop so that a malformed row costs only itself. Exceptions of
        // other types still reach the caller.
        try {
            out.append(ApiContent::fromJson(row.toObject()));
        } catch (const JsonTypeError &e) {
            log(u"api", QStringLiteral("skipped a malformed row: ") + e.message());
        }
    }
    return out;
}

QList<ApiContent> uniqueById(const QList<ApiContent> &items)
{
    QList<ApiContent> out;
    out.reserve(items.size());
    QSet<qint64> seen;
    for (const ApiContent &item : items) {
        // Ids 5, 0, 5, 0 come out as 5, 0, 0: the second 5 is dropped, but rows without an id
        // can't be told apart and all stay.
        if (item.contentId != 0) {
            if (seen.contains(item.contentId))
                continue;
            seen.insert(item.contentId);
        }
        out.append(item);
    }
    return out;
}

} // namespace qv
