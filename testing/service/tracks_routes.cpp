/*
 * Answers requests for a user's subtitle language preference and for a fixed catalogue of subtitle
 * tracks. tracksRoute returns an empty optional for a request it does not handle, so its caller
 * can go on to other answers. Preferences live in memory, one state per service, and the same
 * state is read and changed by the helper functions that tests can call directly. Each access
 * first fetches that state under a global mutex, then locks the state's own mutex.
 */
#include "tracks_routes.h"

#include "test_service.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <memory>
#include <mutex>

namespace qvtest {

namespace {

// The mutex guards prefs and must be held for every read or write, since requests are answered on
// service threads.
struct TracksRouteState {
    std::mutex mutex;
    QHash<QString, QJsonValue> prefs; // by user; undefined: no "prefs" member
};

std::mutex &tracksStatesMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<TracksRouteState> tracksStateOf(const TestService &service)
{
    // Keyed by the service's address. The caller gets its own shared pointer, so it can use the
    // state after the global lock is released, even if another thread's insert makes the hash move
    // its slots.
    static QHash<const TestService *, std::shared_ptr<TracksRouteState>> states;
    std::lock_guard lock(tracksStatesMutex());
    auto &slot = states[&service];
    if (!slot)
        slot = std::make_shared<TracksRouteState>();
    return slot;
}

// The cookie's value itself serves as the user key: "a=1; qv_session=u1" gives "u1". Requests
// without that cookie all share the empty key.
QString tracksUserOf(const RecordedRequest &request)
{
    const QByteArray cookies = request.header("cookie");
    for (const QByteArray &part : cookies.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.startsWith("qv_session="))
            return QString::fromUtf8(trimmed.mid(11));
    }
    return QString();
}

QJsonObject tracksRow(const QString &key, const QString &language, const QString &label, qint64 lastCueMs)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("language"), language},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("lastCueMs"), double(lastCueMs)}};
}

// An unknown content id gives an empty array, so its listing is still a 200 answer. In the rows of
// 7001, lastCueMs agrees with the end of the cue in tracksFileOf: 95000 is 00:01:35.000.
QJsonArray tracksListingOf(const QString &contentId)
{
    if (contentId == u"7001") {
        return QJsonArray{
            tracksRow(QStringLiteral("subs/spa.vtt"), QStringLiteral("spa"), QStringLiteral("Spanish"), 19000),
            // Ends long after the 20-second clips: never chosen for them.
            tracksRow(QStringLiteral("subs/fre long.vtt"), QStringLiteral("fre"), QStringLiteral("French (long cut)"),
                      95000),
            tracksRow(QStringLiteral("subs/fre+2.vtt"), QStringLiteral("fre-2"), QStringLiteral("French"), 19000),
            tracksRow(QStringLiteral("subs/eng.srt"), QStringLiteral("eng"), QStringLiteral("English"), 19000),
            tracksRow(QStringLiteral("subs/eng+2.vtt"), QStringLiteral("eng-2"), QStringLiteral("English 2"), 19000),
        };
    }
    if (contentId == u"7002") {
        // The second row has a number as its key and lacks a label and lastCueMs, so a reader of
        // this listing meets a malformed row after a good one.
        return QJsonArray{tracksRow(QStringLiteral("subs/eng.vtt"), QStringLiteral("eng"), QStringLiteral("English"), 1000),
                          QJsonObject{{QStringLiteral("key"), 42}, {QStringLiteral("language"), QStringLiteral("fre")}}};
    }
    return {};
}

std::optional<QByteArray> tracksFileOf(const QString &key)
{
    // The blank lines put the WEBVTT signature below the first line, so a reader that looks for it
    // at the first byte will not find it.
    if (key == u"subs/fre+2.vtt")
        return QByteArray("\n\n  \nWEBVTT\n\n00:00:00.200 --> 00:00:19.000\nBonjour du catalogue\n");
    if (key == u"subs/fre long.vtt")
        return QByteArray("WEBVTT\n\n00:00:00.200 --> 00:01:35.000\nVersion longue\n");
    if (key == u"subs/eng+2.vtt" || key == u"subs/spa.vtt")
        return QByteArray("WEBVTT\n\n00:00:00.200 --> 00:00:19.000\nHello from the library\n");
    if (key == u"subs/eng.srt")
        return QByteArray("1\n00:00:00,200 --> 00:00:19,000\nNot a WebVTT file\n");
    return std::nullopt;
}

} // namespace

std::optional<ScriptedResponse> tracksRoute(TestService &service, const RecordedRequest &request)
{
    // Group 1 is the content id; group 2 is "/file" for a track's body and empty for the listing.
    static const QRegularExpression catalogue(QStringLiteral("^/svc/api/premium/stream/([^/]+)/catalogue-subs(/file)?$"));
    if (request.path == u"/svc/api/me/playback-prefs") {
        const auto state = tracksStateOf(service);
        std::lock_guard lock(state->mutex);
        const QString user = tracksUserOf(request);
        if (request.method == u"PUT") {
            // A body that is not a JSON object ends up here as a missing value, so it gets the 400
            // too and the stored preference stays as it was.
            const QJsonValue list = request.json().toObject().value(QStringLiteral("subtitleLanguages"));
            if (!list.isString())
                return ScriptedResponse::error(400, QStringLiteral("subtitleLanguages must be text"));
            // Replaces the user's whole entry; other fields of the body are dropped.
            state->prefs.insert(user, QJsonObject{{QStringLiteral("subtitleLanguages"), list}});
            return ScriptedResponse::json(200, QJsonValue(QJsonObject{{QStringLiteral("ok"), true}}));
        }
        if (request.method == u"GET") {
            QJsonObject answer;
            // The undefined default keeps "no entry" apart from a stored null, which is sent as
            // "prefs": null.
            const QJsonValue prefs = state->prefs.value(user, QJsonValue(QJsonValue::Undefined));
            if (!prefs.isUndefined())
                answer.insert(QStringLiteral("prefs"), prefs);
            return ScriptedResponse::json(200, QJsonValue(answer));
        }
        return std::nullopt;
    }
    if (request.method != u"GET")
        return std::nullopt;
    const QRegularExpressionMatch m = catalogue.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    if (m.captured(2).isEmpty())
        return ScriptedResponse::json(200, QJsonValue(QJsonObject{{QStringLiteral("tracks"), tracksListingOf(m.captured(1))}}));
    // Full decoding turns %2B into a plus sign and %20 into a space, which the keys contain:
    // "subs/fre%2B2.vtt" finds "subs/fre+2.vtt". The content id plays no part in the lookup.
    const QString key = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    const std::optional<QByteArray> body = tracksFileOf(key);
    if (!body)
        return ScriptedResponse::error(404, QStringLiteral("No such subtitle"));
    return ScriptedResponse::text(200, *body, "text/vtt; charset=utf-8");
}

// The value is stored unchecked, so a test can make GET answer with a shape that PUT would refuse.
// The user must equal the session cookie's value.
void setPlaybackPrefs(TestService &service, const QString &user, const QJsonValue &prefs)
{
    const auto state = tracksStateOf(service);
    std::lock_guard lock(state->mutex);
    state->prefs.insert(user, prefs);
}

// Empty when the user has no entry or the entry holds no text under that name; a stored empty text
// comes back as an empty string instead.
std::optional<QString> storedSubtitleLanguages(TestService &service, const QString &user)
{
    const auto state = tracksStateOf(service);
    std::lock_guard lock(state->mutex);
    const QJsonValue prefs = state->prefs.value(user);
    if (!prefs.isObject() || !prefs.toObject().value(QStringLiteral("subtitleLanguages")).isString())
        return std::nullopt;
    return prefs.toObject().value(QStringLiteral("subtitleLanguages")).toString();
}

// Forgets the preferences of every user of this service; other services keep theirs.
void resetTracksRoutes(TestService &service)
{
    const auto state = tracksStateOf(service);
    std::lock_guard lock(state->mutex);
    state->prefs.clear();
}

} // namespace qvtest
