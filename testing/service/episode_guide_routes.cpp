/*
 * Answers canned episode lists and guides for a few title ids, using fixed data so that equal
 * requests get equal JSON. episodeGuideRoute is the way in: it turns down methods other than GET
 * and HEAD, then offers the request to a stream handler, to a handler for the guide of 2201, and
 * to one for title 201 and its TVmaze show. A handler that does not match returns std::nullopt,
 * which passes the request on. The small builders fix the JSON field names for the handlers, and
 * no state is kept between requests.
 */
#include "episode_guide_routes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace qvtest {

namespace {

// An absent season is written as an explicit JSON null, so the key is present either way. The
// count is not checked against the episode list served for the same key; the two have to be kept
// in step by hand.
QJsonObject guideRoutesVariant(const QString &key, const QString &label, std::optional<int> season, int count)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("season"), season ? QJsonValue(*season) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("episodeCount"), count}};
}

// Every entry sits on channel 9022 and is marked as not the last episode, so the message id tells
// entries of one title apart. The size is 64-bit because one entry below uses 2147483648, one more
// than a signed 32-bit int can hold.
QJsonObject guideRoutesEpisode(int message, const QString &name, const QString &label, qint64 size)
{
    return QJsonObject{{QStringLiteral("channelId"), 9022},
                       {QStringLiteral("messageId"), message},
                       {QStringLiteral("sizeBytes"), size},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("isLastEpisode"), false}};
}

// The same key goes out as default and as last season, and it is not looked up in the list: 2203
// names "s1" while its list of seasons is empty.
ScriptedResponse guideRoutesCatalogue(const QJsonArray &seasons, const QString &defaultKey)
{
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("episodic")},
                                                   {QStringLiteral("seasons"), seasons},
                                                   {QStringLiteral("defaultSeasonKey"), defaultKey},
                                                   {QStringLiteral("lastSeasonKey"), defaultKey}});
}

// Paths are compared whole, so a trailing slash or an unlisted season key ends at the std::nullopt
// below.
std::optional<ScriptedResponse> guideRoutesStream(const QString &path)
{
    static const QString base = QStringLiteral("/svc/api/premium/stream/");
    if (path == base + QStringLiteral("2201"))
        return guideRoutesCatalogue(QJsonArray{guideRoutesVariant(QStringLiteral("s1"), QStringLiteral("Season 1 720p"), 1, 30),
                                               guideRoutesVariant(QStringLiteral("s1-1080"), QStringLiteral("Season 1 1080p"), 1, 30),
                                               guideRoutesVariant(QStringLiteral("s2"), QStringLiteral("Season 2 720p"), 2, 6),
                                               guideRoutesVariant(QStringLiteral("s3"), QStringLiteral("Season 3 720p"), 3, 0)},
                                    QStringLiteral("s1"));
    if (path == base + QStringLiteral("2202"))
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("film")},
                                                       {QStringLiteral("candidates"), QJsonArray()}});
    if (path == base + QStringLiteral("2203"))
        return guideRoutesCatalogue(QJsonArray(), QStringLiteral("s1"));
    // The first three keys have a meaning as path segments: a client that puts "../x" unescaped
    // into a URL may end up asking for a different path. Only "ok" has a season path here.
    if (path == base + QStringLiteral("2204"))
        return guideRoutesCatalogue(QJsonArray{guideRoutesVariant(QStringLiteral("."), QStringLiteral("Dot"), std::nullopt, 1),
                                               guideRoutesVariant(QStringLiteral(".."), QStringLiteral("Dots"), std::nullopt, 1),
                                               guideRoutesVariant(QStringLiteral("../x"), QStringLiteral("Up"), std::nullopt, 1),
                                               guideRoutesVariant(QStringLiteral("ok"), QStringLiteral("Fine"), std::nullopt, 1)},
                                    QStringLiteral("ok"));
    if (path == base + QStringLiteral("2204/season/ok"))
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"),
            QJsonArray{guideRoutesEpisode(1, QStringLiteral("fine.mkv"), QStringLiteral("Fine"), 1000)}}});
    if (path == base + QStringLiteral("2201/season/s1") || path == base + QStringLiteral("2201/season/s1-1080")) {
        // Both qualities share one loop and differ in the message id and the end of the file name.
        // Episode 7 is message 1007 in 720p and 1107 in 1080p, labelled "S01E07" in both, with a
        // size of 300000007. Thirty episodes stay within the step of 100, so the ids of the two
        // variants do not meet.
        const bool hd = path.endsWith(u"1080");
        QJsonArray list;
        for (int i = 1; i <= 30; ++i)
            list.append(guideRoutesEpisode((hd ? 1100 : 1000) + i,
                                           QStringLiteral("Long.Night.Radio.S01E%1.%2.mkv").arg(i, 2, 10, QLatin1Char('0')).arg(hd ? QStringLiteral("1080p") : QStringLiteral("720p")),
                                           QStringLiteral("S01E%1").arg(i, 2, 10, QLatin1Char('0')), qint64(300000000) + i));
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), list}});
    }
    // Six entries, matching the count in the catalogue. Between them they cover a name without a
    // label (2004), a label without a name (2006) and neither of the two (2003), so a reader of
    // this list needs a fallback for its display text.
    if (path == base + QStringLiteral("2201/season/s2"))
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), QJsonArray{
            guideRoutesEpisode(2001, QStringLiteral("Long.Night.Radio.S02E05.mkv"), QStringLiteral("S02E05"), 0),
            guideRoutesEpisode(2002, QStringLiteral("Bonus one"), QStringLiteral("Part two"), 734003200),
            guideRoutesEpisode(2003, QString(), QString(), 0),
            guideRoutesEpisode(2004, QStringLiteral("Long.Night.Radio.Extra.mkv"), QString(), 0),
            guideRoutesEpisode(2005, QStringLiteral("x"), QStringLiteral("Finale"), 2147483648LL),
            guideRoutesEpisode(2006, QString(), QStringLiteral("Coda"), 1)}}});
    // An empty list with status 200 says that the season exists but has no episodes, which differs
    // from a path that no handler knows.
    if (path == base + QStringLiteral("2201/season/s3"))
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), QJsonArray()}});
    return std::nullopt;
}

QJsonObject guideRoutesMeta(const QString &origin, int season, int number, const QString &title, int seconds)
{
    // arg() runs on the literal before the origin is put in front, so a percent sign in the origin
    // cannot be taken for a placeholder. Season 1, episode 7 gives "/stills/night-1-7.png".
    return QJsonObject{{QStringLiteral("season_number"), season},
                       {QStringLiteral("episode_number"), number},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("overview"), QString()},
                       {QStringLiteral("still"), origin + QStringLiteral("/stills/night-%1-%2.png").arg(season).arg(number)},
                       {QStringLiteral("duration_seconds"), seconds}};
}

std::optional<ScriptedResponse> guideRoutesLongNight(const RecordedRequest &request, const QString &origin)
{
    if (request.path != u"/contents/2201/episode-guide")
        return std::nullopt;
    // A missing or non-numeric season converts to 0, which the two conditions below read as "all
    // seasons". Season 3 matches neither and gets an empty list with status 200.
    const int season = request.query.queryItemValue(QStringLiteral("season")).toInt();
    QJsonArray list;
    if (season == 0 || season == 1)
        for (int i = 1; i <= 30; ++i)
            list.append(guideRoutesMeta(origin, 1, i, QStringLiteral("Night %1").arg(i), 1500 + 60 * i));
    // Five entries against six in the stream list of season 2, so the two lists cannot be paired
    // one to one. In season 1 the running time grows by a minute per episode, from 1560 to 3300
    // seconds.
    if (season == 0 || season == 2)
        for (int i = 1; i <= 5; ++i)
            list.append(guideRoutesMeta(origin, 2, i, QStringLiteral("Dawn %1").arg(i), 2700));
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), list}});
}

// 201's guide knows only its first season; TVmaze lists all of them.
std::optional<ScriptedResponse> guideRoutesOrchard(const RecordedRequest &request, const QString &origin)
{
    // Only the exact text "2" is caught. Other requests for this path return std::nullopt at the
    // end, and episodeRoutesGuide then answers them from its own table.
    if (request.path == u"/contents/201/episode-guide" && request.query.queryItemValue(QStringLiteral("season")) == u"2")
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), QJsonArray()}});
    // FullyDecoded turns escapes such as %20 back into spaces before the comparison. The title
    // must match in full, apart from letter case and outer spaces.
    if (request.path == u"/search/shows"
        && request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed().toLower() == u"the quiet orchard")
        return ScriptedResponse::json(200, QJsonArray{QJsonObject{
            {QStringLiteral("score"), 0.9},
            {QStringLiteral("show"), QJsonObject{{QStringLiteral("id"), 8201},
                                                 {QStringLiteral("name"), QStringLiteral("The Quiet Orchard")},
                                                 {QStringLiteral("weight"), 90}}}}});
    if (request.path != u"/shows/8201/episodes")
        return std::nullopt;
    struct Entry {
        int season;
        int number;
        const char *name;
        // Minutes, while the guide of the same title counts seconds: 45 here stands beside 2700
        // there.
        int runtime;
    };
    static const Entry entries[] = {{1, 1, "First Frost", 45}, {1, 2, "The Grafting", 60}, {1, 3, "Cider Night", 92},
                                    {2, 1, "Thaw", 48},        {2, 2, "Blossom", 50}};
    QJsonArray list;
    for (const Entry &e : entries) {
        // The "orchard-tv-" prefix keeps these pictures apart by name from the "orchard-" stills
        // of the guide, so a URL shows which source it came from.
        const QString still = origin + QStringLiteral("/stills/orchard-tv-%1-%2.png").arg(e.season).arg(e.number);
        list.append(QJsonObject{{QStringLiteral("season"), e.season},
                                {QStringLiteral("number"), e.number},
                                {QStringLiteral("name"), QString::fromUtf8(e.name)},
                                {QStringLiteral("summary"), QString()},
                                {QStringLiteral("runtime"), e.runtime},
                                {QStringLiteral("image"), QJsonObject{{QStringLiteral("medium"), still + QStringLiteral("?w=250")},
                                                                      {QStringLiteral("original"), still + QStringLiteral("?w=1280")}}}});
    }
    return ScriptedResponse::json(200, list);
}

} // namespace

std::optional<ScriptedResponse> episodeGuideRoute(const RecordedRequest &request, const QString &origin)
{
    if (request.method != u"GET" && request.method != u"HEAD")
        return std::nullopt;
    // The three handlers match disjoint paths, so their order does not affect the answer.
    if (auto r = guideRoutesStream(request.path))
        return r;
    if (auto r = guideRoutesLongNight(request, origin))
        return r;
    return guideRoutesOrchard(request, origin);
}

} // namespace qvtest
