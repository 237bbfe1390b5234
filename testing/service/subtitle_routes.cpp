/*
 * Answers the subtitle calls from fixed data built anew for each request, with no state kept
 * between them. subtitleRoute takes the path apart and passes the title id to the listing or row
 * builders, or the wanted key to the WebVTT builder; the helpers above it put the JSON together.
 * Anything that does not fit the expected method and path shape returns nothing, so that another
 * route may answer.
 */
#include "subtitle_routes.h"

#include "test_service.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qvtest {

namespace {

QJsonObject subtitleRouteTrack(const QString &key, const QString &language, const QString &label = {})
{
    // The label is left out, not sent empty, when there is none.
    QJsonObject o{{QStringLiteral("key"), key}, {QStringLiteral("language"), language}};
    if (!label.isEmpty())
        o.insert(QStringLiteral("label"), label);
    return o;
}

// The sample film of the download picker (116) lists as 9101, and the series
// "Signal Lost" (202) as 9102, so that the picker shows its subtitles in a run.
QJsonObject subtitleRouteListing(const QString &id)
{
    if (id == u"9101" || id == u"116") {
        return {{QStringLiteral("movie"),
                 QJsonArray{subtitleRouteTrack(QStringLiteral("film/ara.srt"), QStringLiteral("ara")),
                            subtitleRouteTrack(QStringLiteral("film/eng.srt"), QStringLiteral("eng"),
                                               QStringLiteral("English"))}},
                {QStringLiteral("episodes"), QJsonArray{}}};
    }
    if (id == u"9102" || id == u"202") {
        const auto episode = [](int s, int e, QJsonArray tracks) {
            return QJsonObject{{QStringLiteral("season"), s}, {QStringLiteral("episode"), e},
                               {QStringLiteral("tracks"), tracks}};
        };
        return {{QStringLiteral("movie"), QJsonArray{}},
                {QStringLiteral("episodes"),
                 QJsonArray{episode(1, 1, {subtitleRouteTrack(QStringLiteral("s1e1/eng.srt"), QStringLiteral("eng"))}),
                            episode(1, 2, {subtitleRouteTrack(QStringLiteral("s1e2/ger.srt"), QStringLiteral("ger")),
                                           subtitleRouteTrack(QStringLiteral("s1e2/eng.srt"), QStringLiteral("eng"))}),
                            episode(2, 1, {subtitleRouteTrack(QStringLiteral("s2e1/eng.srt"), QStringLiteral("eng"))})}}};
    }
    // An unknown id still gets both arrays, so a reader finds the same shape with nothing in it.
    return {{QStringLiteral("movie"), QJsonArray{}}, {QStringLiteral("episodes"), QJsonArray{}}};
}

QJsonObject subtitleRouteRow(const QString &key, const QString &source, const QString &language,
                             const QJsonObject &extra = {})
{
    QJsonObject o{{QStringLiteral("key"), key}, {QStringLiteral("source"), source},
                  {QStringLiteral("language"), language}};
    // Fields of extra go in last and replace a basic field of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QJsonArray subtitleRouteRows(const QString &id, bool releases)
{
    if (id != u"9101" && id != u"116")
        return {};
    if (releases) {
        // The two file names differ only in the case of their extension.
        return {subtitleRouteRow(QStringLiteral("rel-fre"), QStringLiteral("release"), QStringLiteral("fre"),
                                 {{QStringLiteral("release"), QStringLiteral("Movie.2019.1080p.WEB.mkv")}}),
                subtitleRouteRow(QStringLiteral("rel-eng"), QStringLiteral("release"), QStringLiteral("eng"),
                                 {{QStringLiteral("forced"), true},
                                  {QStringLiteral("release"), QStringLiteral("Movie.2019.1080p.WEB.MKV")}})};
    }
    // Two rows share the language "eng" and differ in key and flags, so neither language nor
    // source alone identifies a row.
    return {subtitleRouteRow(QStringLiteral("os-eng-1"), QStringLiteral("opensubtitles"), QStringLiteral("eng"),
                             {{QStringLiteral("hearingImpaired"), true}, {QStringLiteral("machineTranslated"), true}}),
            subtitleRouteRow(QStringLiteral("os-eng-2"), QStringLiteral("opensubtitles"), QStringLiteral("eng"),
                             {{QStringLiteral("resolution"), QStringLiteral("720p")}}),
            subtitleRouteRow(QStringLiteral("os-und"), QStringLiteral("opensubtitles"), QStringLiteral("und")),
            subtitleRouteRow(QStringLiteral("os-ara"), QStringLiteral("opensubtitles"), QStringLiteral("ara"))};
}

QByteArray subtitleRouteJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// The route calls this too, so both give the same bytes for a key; "film/eng.srt" yields the cue
// "Subtitle film/eng.srt".
QByteArray subtitleRouteVtt(const QString &key)
{
    return "\nWEBVTT\n\n00:00:01.000 --> 00:00:03.000\nSubtitle " + key.toUtf8() + "\n";
}

std::optional<ScriptedResponse> subtitleRoute(const RecordedRequest &request)
{
    if (request.method != u"GET")
        return std::nullopt;
    static const QString prefix = QStringLiteral("/svc/api/subtitles/");
    if (!request.path.startsWith(prefix))
        return std::nullopt;
    // What follows the prefix is an id alone or an id and a call: "9101" gives one part,
    // "9101/file" two. A third part or an empty id is not answered here.
    const QStringList parts = request.path.mid(prefix.size()).split(u'/');
    if (parts.isEmpty() || parts.first().isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QString id = parts.first();
    if (parts.size() == 1)
        return ScriptedResponse::json(200, subtitleRouteJson(subtitleRouteListing(id)));
    if (parts.at(1) == u"file") {
        // Decoded in full so that "film%2Feng.srt" arrives as "film/eng.srt". The key is not
        // looked up in the listing; any key but an empty one gets its own text.
        const QString key = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        if (key.isEmpty())
            return ScriptedResponse::error(404, QStringLiteral("Not found"));
        return ScriptedResponse::text(200, subtitleRouteVtt(key), "text/vtt; charset=utf-8");
    }
    // Both calls answer 200 whatever the id; a title without extra rows gets an empty "rows"
    // array.
    if (parts.at(1) == u"releases" || parts.at(1) == u"opensubtitles")
        return ScriptedResponse::json(
            200, subtitleRouteJson({{QStringLiteral("rows"), subtitleRouteRows(id, parts.at(1) == u"releases")}}));
    return std::nullopt;
}

} // namespace qvtest
