/*
 * Serves episode guides, TVmaze-like show searches and episode lists, and the still pictures that
 * their answers link to. episodeRoute takes GET and HEAD requests and tries the handlers in turn;
 * the first one that returns a response wins, and std::nullopt at the end means that the path
 * belongs to somebody else. episodeGuideRoute has to come first, because the more general handlers
 * here would otherwise answer some of its paths with a 404 or an empty list. The data flows from a
 * search to a show id, from there to its episodes, and on to the stills, all on the origin passed
 * in.
 */
#include "episode_routes.h"
#include "episode_guide_routes.h"
#include "quick_png.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtGui/QColor>
#include <QtGui/QImage>

namespace qvtest {

namespace {

// Taking a QJsonValue lets callers hand over an object or an array alike.
ScriptedResponse episodeRoutesJson(const QJsonValue &value)
{
    return ScriptedResponse::json(200, value);
}

// The name may hold only ASCII letters, digits and hyphens, since episodeRoutesStillImage matches
// nothing else and the link would lead nowhere.
QString episodeRoutesStill(const QString &origin, const QString &name)
{
    return origin + QStringLiteral("/stills/") + name + QStringLiteral(".png");
}

// The guide of "The Quiet Orchard" (201): two seasons.
QJsonArray episodeRoutesOrchard(const QString &origin, std::optional<int> season)
{
    struct Entry {
        int season;
        int number;
        const char *title;
        const char *overview;
        int seconds;
    };
    static const Entry entries[] = {
        {1, 1, "First Frost", "The orchard wakes to an early frost, and Mara counts what is left of the harvest.", 2700},
        {1, 2, "The Grafting", "An old rootstock takes a new branch; a letter from the city goes unanswered.", 3600},
        {1, 3, "Cider Night", "The whole valley gathers at the press, and an argument about the north field boils "
                              "over into something that cannot be taken back. Jonas leaves before dawn.", 5520},
        {2, 1, "Thaw", "Spring comes late. The bank sends a second letter.", 2880},
        {2, 2, "Blossom", "The first blossom, the last payment, and a visitor nobody expected.", 3000},
    };
    QJsonArray list;
    for (const Entry &e : entries) {
        // Without a season the whole table goes out. A season that is not in the table, such as 3,
        // leaves the list empty and is not an error.
        if (season && *season != e.season)
            continue;
        list.append(QJsonObject{
            {QStringLiteral("season_number"), e.season},
            {QStringLiteral("episode_number"), e.number},
            {QStringLiteral("title"), QString::fromUtf8(e.title)},
            {QStringLiteral("overview"), QString::fromUtf8(e.overview)},
            {QStringLiteral("still"), episodeRoutesStill(origin, QStringLiteral("orchard-%1-%2").arg(e.season).arg(e.number))},
            {QStringLiteral("duration_seconds"), e.seconds},
        });
    }
    return list;
}

std::optional<ScriptedResponse> episodeRoutesGuide(const RecordedRequest &request, const QString &origin)
{
    // The anchors keep longer paths out, and the captured digits pick the answer below.
    static const QRegularExpression guide(QStringLiteral("^/contents/(\\d+)/episode-guide$"));
    const auto m = guide.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    const int id = m.captured(1).toInt();
    // Absent and 0 are kept apart here: no "season" item means every season, while "season=abc"
    // converts to 0 and matches no entry.
    std::optional<int> season;
    if (request.query.hasQueryItem(QStringLiteral("season")))
        season = request.query.queryItemValue(QStringLiteral("season")).toInt();
    switch (id) {
    case 201:
        return episodeRoutesJson(QJsonObject{{QStringLiteral("episodes"), episodeRoutesOrchard(origin, season)}});
    case 202:
        return episodeRoutesJson(QJsonObject{{QStringLiteral("episodes"), QJsonArray()}});
    // The next two cases are valid JSON of the wrong shape, an object where a list belongs and
    // then a number where a URL belongs. They exercise a client's type checks, not its parser.
    case 203:
        return episodeRoutesJson(QJsonObject{{QStringLiteral("episodes"), QJsonObject{{QStringLiteral("season_number"), 1}}}});
    case 204:
        return episodeRoutesJson(QJsonObject{{QStringLiteral("episodes"),
                                              QJsonArray{QJsonObject{{QStringLiteral("season_number"), 1},
                                                                     {QStringLiteral("episode_number"), 1},
                                                                     {QStringLiteral("still"), 42}}}}});
    default:
        return ScriptedResponse::error(404, QStringLiteral("No guide"));
    }
}

QJsonObject episodeRoutesShow(int id, const QString &name, int weight)
{
    return QJsonObject{{QStringLiteral("score"), 0.9},
                       {QStringLiteral("show"), QJsonObject{{QStringLiteral("id"), id},
                                                            {QStringLiteral("name"), name},
                                                            {QStringLiteral("weight"), weight}}}};
}

std::optional<ScriptedResponse> episodeRoutesSearch(const RecordedRequest &request)
{
    if (request.path != u"/search/shows")
        return std::nullopt;
    // Decoding, trimming and lower-casing come first, so the literals below must be lower case to
    // match at all.
    const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed().toLower();
    if (q == u"signal lost")
        return episodeRoutesJson(QJsonArray{episodeRoutesShow(5202, QStringLiteral("Signal Lost"), 80),
                                            episodeRoutesShow(5203, QStringLiteral("Signal Lost: Aftermath"), 99)});
    if (q == u"office")
        return episodeRoutesJson(QJsonArray{episodeRoutesShow(6001, QStringLiteral("The Office"), 100),
                                            episodeRoutesShow(6002, QStringLiteral("Office Ladies"), 40)});
    // Name and weight are equal in both entries, so only the id or the position in the list can
    // separate them.
    if (q == u"twin peaks")
        return episodeRoutesJson(QJsonArray{episodeRoutesShow(7001, QStringLiteral("Twin Peaks"), 90),
                                            episodeRoutesShow(7002, QStringLiteral("Twin Peaks"), 90)});
    // Raw bytes are passed so that the whole body is a bare null, neither an object nor an array.
    if (q == u"nothing")
        return ScriptedResponse::json(200, QByteArray("null"));
    if (q == u"big list")
        return episodeRoutesJson(QJsonArray{episodeRoutesShow(7100, QStringLiteral("Big List"), 50)});
    // Written as bytes because 0xff and 0xfe cannot occur in UTF-8, and text built through QString
    // would be encoded properly. The space after \xfe also ends the hex escape; without it the B
    // of "Bytes" would be read as another hex digit.
    if (q == u"bad bytes")
        return ScriptedResponse::json(200, QByteArray("[{\"show\":{\"id\":7200,\"name\":\"Bad \xff\xfe Bytes\"}}]"));
    return episodeRoutesJson(QJsonArray());
}

// A missing runtime or image is sent as null and the key stays in the object. Both picture sizes
// point at one still and differ only in the "w" item that episodeRoutesStillImage reads.
QJsonObject episodeRoutesTvEpisode(const QString &origin, int season, int number, const QString &name,
                                   const QString &summary, std::optional<int> runtime, bool image)
{
    QJsonObject o{{QStringLiteral("season"), season},
                  {QStringLiteral("number"), number},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("summary"), summary},
                  {QStringLiteral("runtime"), runtime ? QJsonValue(*runtime) : QJsonValue(QJsonValue::Null)}};
    if (image) {
        const QString base = QStringLiteral("signal-%1-%2").arg(season).arg(number);
        o.insert(QStringLiteral("image"),
                 QJsonObject{{QStringLiteral("medium"), episodeRoutesStill(origin, base) + QStringLiteral("?w=250")},
                             {QStringLiteral("original"), episodeRoutesStill(origin, base) + QStringLiteral("?w=1280")}});
    } else {
        o.insert(QStringLiteral("image"), QJsonValue(QJsonValue::Null));
    }
    return o;
}

std::optional<ScriptedResponse> episodeRoutesEpisodes(const RecordedRequest &request, const QString &origin)
{
    static const QRegularExpression episodes(QStringLiteral("^/shows/(\\d+)/episodes$"));
    const auto m = episodes.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    switch (m.captured(1).toInt()) {
    case 5202:
        // Each summary tests another step of turning HTML into text. In the third, one round of
        // decoding turns "&amp;lt;b&amp;gt;" into "&lt;b&gt;", and only a second round would make
        // it look like a real tag. The spaces around "Relay" are deliberate data too, as are the
        // running time of 0 and the absent one.
        return episodeRoutesJson(QJsonArray{
            episodeRoutesTvEpisode(origin, 1, 1, QStringLiteral("Static"),
                                   QStringLiteral("<p>The tower goes <b>dark</b> &amp; the town listens.</p>"), 45, true),
            episodeRoutesTvEpisode(origin, 1, 2, QStringLiteral(" Relay "),
                                   QStringLiteral("<p>Ben&#39;s &quot;relay&quot; works&hellip;&nbsp;once.</p>"), 90, true),
            episodeRoutesTvEpisode(origin, 1, 3, QStringLiteral("Carrier"),
                                   QStringLiteral("<p>Markup shown as text: &amp;lt;b&amp;gt;bold&amp;lt;/b&amp;gt;</p>"),
                                   0, false),
            episodeRoutesTvEpisode(origin, 2, 1, QStringLiteral("Return"), QString(), std::nullopt, true),
        });
    // Of the two shows found for "office" only this one has episodes; 6001 falls to the 404 below.
    case 6002:
        return episodeRoutesJson(QJsonArray{episodeRoutesTvEpisode(origin, 1, 1, QStringLiteral("Pilot"),
                                                                   QStringLiteral("<p>Two friends start a podcast.</p>"),
                                                                   30, false)});
    case 7100: {
        // Over the 8 MiB cap that the clients keep.
        QByteArray body = "[";
        const QByteArray filler(1024, 'x');
        // The filler alone comes to 8208 times 1024, or 8404992 bytes, against 8388608 for 8 MiB.
        // The body stays well-formed JSON, with a comma before each entry but the first, so its
        // size is the one thing to object to.
        for (int i = 0; i < 8 * 1024 + 16; ++i) {
            if (i)
                body += ',';
            body += "{\"season\":1,\"number\":" + QByteArray::number(i + 1) + ",\"name\":\"" + filler + "\"}";
        }
        body += ']';
        return ScriptedResponse::json(200, body);
    }
    default:
        return ScriptedResponse::error(404, QStringLiteral("Not found"));
    }
}

std::optional<ScriptedResponse> episodeRoutesStillImage(const RecordedRequest &request)
{
    static const QRegularExpression still(QStringLiteral("^/stills/([A-Za-z0-9-]+)\\.png$"));
    const auto m = still.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    int width = 320;
    if (request.query.hasQueryItem(QStringLiteral("w")))
        width = request.query.queryItemValue(QStringLiteral("w")).toInt();
    // A "w" that is not a number converts to 0 and is refused here too. The bounds keep the image
    // from being empty or huge: 16 gives a height of 9, and 2048 gives 1152.
    if (width < 16 || width > 2048)
        return ScriptedResponse::error(404, QStringLiteral("Not found"));
    const int height = width * 9 / 16;
    QImage image(width, height, QImage::Format_RGB32);
    // The hash is unsigned, so the remainder lies in 0 to 359, a valid hue. The width plays no
    // part, which gives the small and large versions of a still the same hue.
    const int hue = int(qHash(m.captured(1)) % 360);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The brightness climbs from 90 in the top row to 219 in the last row of a 180 pixel high
        // image, always below the limit of 255. Integer division makes the steps.
        const QRgb rgb = QColor::fromHsv(hue, 150, 90 + 130 * y / height).rgb();
        std::fill(line, line + width, rgb);
    }
    return ScriptedResponse::text(200, quickPng(image), "image/png");
}

} // namespace

std::optional<ScriptedResponse> episodeRoute(const RecordedRequest &request, const QString &origin)
{
    if (request.method != u"GET" && request.method != u"HEAD")
        return std::nullopt;
    // Must stay ahead of the others: episodeRoutesGuide would answer 2201 with a 404,
    // episodeRoutesSearch would find nothing for "The Quiet Orchard", and episodeRoutesEpisodes
    // does not know show 8201.
    if (auto r = episodeGuideRoute(request, origin))
        return r;
    if (auto r = episodeRoutesGuide(request, origin))
        return r;
    if (auto r = episodeRoutesSearch(request))
        return r;
    if (auto r = episodeRoutesEpisodes(request, origin))
        return r;
    return episodeRoutesStillImage(request);
}

} // namespace qvtest
