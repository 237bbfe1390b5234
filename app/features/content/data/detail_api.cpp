/*
 * Turns the service's JSON answers about a title into typed values, and fetches them. Each fetch
 * coroutine builds a path, awaits the answer and hands it to a reader that does no network work,
 * so the readers can be used on any JSON value. Small helpers settle what absent, zero and oddly
 * shaped fields mean, so the records carry ready values. Season links are moved to the mirror host
 * while being read, and their start token is decoded only when asked for.
 */
#include "detail_api.h"

#include "content_api.h"
#include "json_read.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

// The messaging service's mirror host of this build; builds for other
// services override it with -DQV_TG_MIRROR_HOST="...".
#ifndef QV_TG_MIRROR_HOST
#define QV_TG_MIRROR_HOST "tg.quorvane.app"
#endif

namespace qv {

namespace {

QString firstCharacterUpper(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString initialOf(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("?") : text.left(1);
}

// Score rule: a real, with exactly 0 counting as absent.
std::optional<double> detailScore(const QJsonObject &o, QStringView key)
{
    const auto v = json::optNumber(o, key);
    if (v && *v == 0.0)
        return std::nullopt;
    return v;
}

// Whole-score rule: truncated, with 0 counting as absent.
std::optional<qint64> detailWholeScore(const QJsonObject &o, QStringView key)
{
    const auto v = json::optInt(o, key);
    // The zero test runs on the value already made an integer, so a fraction that truncates to 0
    // counts as absent here, whereas detailScore() keeps it.
    if (v && *v == 0)
        return std::nullopt;
    return v;
}

int detailPositiveCount(const QJsonObject &o, QStringView key)
{
    const qint64 v = json::integer(o, key);
    // Clamps before narrowing: -3 gives 0, and 5000000000 gives 2147483647 where a plain cast
    // would not keep the value.
    return v < 1 ? 0 : int(qMin<qint64>(v, std::numeric_limits<int>::max()));
}

// Name list rule: objects give their "title", else "name", else ""; other
// elements their text form.
QStringList detailNameList(const QJsonObject &o, QStringView key)
{
    QStringList out;
    for (const QJsonValue &element : json::list(o, key)) {
        if (element.isObject()) {
            const QJsonObject item = element.toObject();
            auto name = json::optText(item, u"title");
            if (!name)
                name = json::optText(item, u"name");
            // An object with neither name still adds an empty string, so the output has one entry
            // per element of the list.
            out << name.value_or(QString());
        } else {
            out << jsonTextForm(element);
        }
    }
    return out;
}

CreditedPerson detailPerson(const QJsonObject &o)
{
    CreditedPerson p;
    p.personId = json::optInt(o, u"person_id");
    p.name = json::text(o, u"name");
    p.role = firstCharacterUpper(json::text(o, u"role"));
    p.photo = json::optText(o, u"photo");
    return p;
}

QString detailCdnPath(QStringView folder, const QString &key)
{
    return detailCdnOrigin() + u'/' + folder.toString() + u'/' + key + QStringLiteral(".jpeg");
}

// Percent-decoding of a URI component; a "%" not followed by two hex digits
// is an error.
QString decodeUriComponentStrict(const QString &text)
{
    // Works on UTF-8 bytes because one character may span several escapes: %C3%A9 is two bytes
    // that make a single letter only once fromUtf8() sees them together. A plus sign stays a plus
    // sign.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Two more bytes must follow the percent sign. In "a%4" the sign is at 1 and the size is
        // 3, so 1 + 2 >= 3 throws; in "%41" it is at 0 and passes.
        if (i + 2 >= bytes.size())
            throw std::invalid_argument("malformed percent escape");
        const QByteArray hex = bytes.mid(i + 1, 2);
        bool ok = false;
        const int value = hex.toInt(&ok, 16);
        // toInt() alone is too lenient, as it also accepts a sign, for example "+4"; testing both
        // characters leaves only real hex digits.
        if (!ok || !std::isxdigit(uchar(hex.at(0))) || !std::isxdigit(uchar(hex.at(1))))
            throw std::invalid_argument("malformed percent escape");
        out.append(char(value));
        i += 2;
    }
    return QString::fromUtf8(out);
}

} // namespace

QString CreditedPerson::initial() const { return initialOf(name); }

QString Studio::initial() const { return initialOf(title); }

QString detailRatingText(const QJsonObject &object, QStringView key)
{
    const auto v = json::optNumber(object, key);
    if (!v)
        return {};
    // Whole numbers lose their decimals, so 8.0 gives "8" while 7.5 falls through and gives "7.5".
    // The finite test and the 1e15 bound keep the cast to qint64 within its range and exact.
    if (std::isfinite(*v) && *v == std::trunc(*v) && std::abs(*v) < 1e15)
        return QString::number(qint64(*v));
    return QString::number(*v, 'g', QLocale::FloatingPointShortest);
}

int detailYear(const QJsonObject &object, QStringView key)
{
    const auto date = json::optText(object, key);
    if (!date)
        return 0;
    // Takes what stands before the first dash: "2019-05-01" and "2019" both give 2019. Text that
    // is no number gives 0, the same value as a missing date, so 0 means no year.
    const qsizetype dash = date->indexOf(u'-');
    const QString head = dash < 0 ? *date : date->left(dash);
    bool ok = false;
    const int year = head.toInt(&ok, 10);
    return ok ? year : 0;
}

QString detailCdnOrigin()
{
    QString origin = qEnvironmentVariable("QUORVANE_CDN");
    if (origin.isEmpty())
        origin = QStringLiteral(QV_CDN_ORIGIN);
    origin = origin.trimmed();
    if (!origin.contains(QLatin1String("://")))
        origin.prepend(QStringLiteral("https://"));
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

std::optional<QString> ContentDetail::youTubeId() const
{
    if (!trailerUrl || trailerUrl->isEmpty())
        return std::nullopt;
    // Each alternative has its own group, and the first allows other parameters ahead of v, as in
    // "watch?t=5&v=". Being static, the pattern is built once.
    static const QRegularExpression shapes(QStringLiteral(
        "youtube\\.com/watch\\?(?:[^#&]*&)*v=([A-Za-z0-9_-]{11})"
        "|youtube\\.com/embed/([A-Za-z0-9_-]{11})"
        "|youtu\\.be/([A-Za-z0-9_-]{11})"));
    const QRegularExpressionMatch m = shapes.match(*trailerUrl);
    if (!m.hasMatch())
        return std::nullopt;
    // Only the group of the alternative that matched has a length; the other two report 0, so the
    // loop finds the id whichever shape the link had.
    for (int group = 1; group <= 3; ++group) {
        if (m.capturedLength(group) == 11)
            return m.captured(group);
    }
    return std::nullopt;
}

QString ContentDetail::backdropUrl() const
{
    return backdrop ? *backdrop : detailCdnPath(u"backdrop", imageKey);
}

// backdropUrl() returns a string in every case, even for an empty key, so this is the test for
// whether a picture can be expected behind it.
bool ContentDetail::hasBackdropPicture() const { return backdrop.has_value() || !imageKey.isEmpty(); }

ContentDetail ContentDetail::fromJson(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"title");
    ContentDetail d;
    d.contentId = json::integer(o, u"content_id");
    d.title = json::text(o, u"title");
    const auto type = json::optText(o, u"content_type");
    // The anime flag is tested first and wins over the type: an anime series gets the label
    // "Anime" while contentType below still says "SERIES". Without the flag, only "SERIES" sets a
    // label.
    if (json::flag(o, u"is_anime"))
        d.typeLabel = QStringLiteral("Anime");
    else if (type && *type == QLatin1String("SERIES"))
        d.typeLabel = QStringLiteral("TV Show");
    d.contentType = type.value_or(QStringLiteral("MOVIE"));
    d.year = detailYear(o, u"release_date");
    d.ratingText = detailRatingText(o, u"mean_rating");
    d.runtimeMinutes = json::integer(o, u"runtime_minutes");
    d.genres = detailNameList(o, u"genres");
    d.plotSummary = json::text(o, u"plot_summary");
    d.backdrop = json::optText(o, u"backdrop");
    d.trailerUrl = json::optText(o, u"trailer_url");
    d.parentalRating = json::optText(o, u"parental_rating");
    d.audience = detailNameList(o, u"audience");
    d.origins = detailNameList(o, u"origins");
    d.tags = detailNameList(o, u"tags");
    for (const QJsonValue &element : json::list(o, u"cast")) {
        const QJsonObject credit = json::object(element, u"cast entry");
        // The lower-case copy serves only the matching; detailPerson() reads the role again for
        // display. The two tests are independent, so "Actor, Director" puts the person in both
        // lists, and a role that matches neither test leaves the person out of both.
        const QString role = json::text(credit, u"role").toLower();
        const bool director = role.contains(QLatin1String("director"));
        const bool actor = role.contains(QLatin1String("actor")) || role.contains(QLatin1String("cast"));
        const CreditedPerson person = detailPerson(credit);
        if (director)
            d.directors << person;
        if (actor)
            d.cast << person;
    }
    for (const QJsonValue &element : json::list(o, u"studios")) {
        const QJsonObject s = json::object(element, u"studio");
        d.studios << Studio{json::optInt(s, u"id"), json::text(s, u"title"), json::optText(s, u"photo")};
    }
    // A score of 0 is dropped, but the vote counts are read without that rule, so a title can have
    // votes and no score. Readers of a pair should test each value on its own.
    d.imdbRating = detailScore(o, u"imdb_rating");
    d.imdbVotes = json::optInt(o, u"imdb_votes");
    d.tmdbRating = detailScore(o, u"tmdb_rating");
    d.tmdbVotes = json::optInt(o, u"tmdb_votes");
    d.letterboxdRating = detailScore(o, u"letterboxd_rating");
    d.letterboxdVotes = json::optInt(o, u"letterboxd_votes");
    d.rottenTomatoesRating = detailWholeScore(o, u"rotten_tomatoes_rating");
    d.rottenTomatoesVotes = json::optInt(o, u"rotten_tomatoes_votes");
    d.metacriticRating = detailWholeScore(o, u"metacritic_rating");
    d.metacriticVotes = json::optInt(o, u"metacritic_votes");
    d.malRating = detailScore(o, u"mal_rating");
    d.malVotes = json::optInt(o, u"mal_votes");
    d.mdlRating = detailScore(o, u"mdl_rating");
    d.mdlVotes = json::optInt(o, u"mdl_votes");
    d.seasonNumber = detailPositiveCount(o, u"season_number");
    d.episodeCount = detailPositiveCount(o, u"episode_count");
    return d;
}

QString SimilarItem::posterUrl() const { return poster ? *poster : detailCdnPath(u"poster", imageKey); }

SimilarItem SimilarItem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value, u"similar title");
    SimilarItem s;
    // The id stays optional here, so an entry without one is still listed and code that opens it
    // has to test for the id first.
    s.contentId = json::optInt(o, u"content_id");
    s.contentType = json::optText(o, u"content_type");
    s.title = json::text(o, u"title");
    s.ratingText = detailRatingText(o, u"mean_rating");
    s.year = detailYear(o, u"release_date");
    s.poster = json::optText(o, u"poster");
    return s;
}

// Returns nothing when the link has no start parameter or an empty one, but lets
// std::invalid_argument out when the value holds a malformed percent escape, so callers must
// expect both.
std::optional<QString> SeasonButton::token() const
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = url.indexOf(QLatin1String("start="), from);
        if (at < 0)
            return std::nullopt;
        // Accepts the name only at the start of a parameter: in "?restart=1&start=abc" the hit
        // inside "restart" follows an "e" and is passed over, and the next one yields "abc". The
        // at > 0 test keeps at - 1 inside the string.
        if (at > 0 && (url.at(at - 1) == u'?' || url.at(at - 1) == u'&')) {
            const qsizetype begin = at + 6;
            qsizetype end = begin;
            while (end < url.size() && url.at(end) != u'&' && url.at(end) != u'#')
                ++end;
            if (end == begin)
                return std::nullopt;
            return decodeUriComponentStrict(url.mid(begin, end - begin));
        }
        from = at + 1;
    }
}

QString mirrorLinkHost() { return QStringLiteral(QV_TG_MIRROR_HOST); }

// Swaps only the scheme and host; path and query are kept, so SeasonButton::token() still finds
// its parameter. Links to other hosts come back unchanged.
QString toMirrorLink(const QString &link)
{
    static const QString mirror = QStringLiteral("https://") + QStringLiteral(QV_TG_MIRROR_HOST) + u'/';
    static const QRegularExpression shortHost(QStringLiteral("^https?://(?:www\\.)?t\\.me/"));
    static const QRegularExpression longHost(QStringLiteral("^https?://(?:www\\.)?telegram\\.me/"));
    QString out = link;
    for (const QRegularExpression *host : {&shortHost, &longHost}) {
        const QRegularExpressionMatch m = host->match(out);
        if (m.hasMatch())
            out = mirror + out.mid(m.capturedLength());
    }
    return out;
}

// Accepts a bare list or an object that wraps it. A missing or null list gives no buttons, while a
// value of another type throws JsonTypeError, so a changed answer format is not mistaken for a
// title without seasons.
QList<SeasonButton> readSeasonButtons(const QJsonValue &answer)
{
    QJsonValue taken = answer;
    if (answer.isObject()) {
        const QJsonObject o = answer.toObject();
        taken = o.value(u"buttons");
        // "items" is read only when "buttons" is missing or null; an empty "buttons" list is an
        // answer and wins.
        if (taken.isUndefined() || taken.isNull())
            taken = o.value(u"items");
    }
    if (taken.isUndefined() || taken.isNull())
        return {};
    if (!taken.isArray())
        throw JsonTypeError(QStringLiteral("buttons: expected a list, got %1").arg(jsonTypeName(taken)));
    QList<QJsonObject> candidates;
    for (const QJsonValue &element : taken.toArray()) {
        if (element.isObject()) {
            candidates << element.toObject();
        } else if (element.isArray()) {
            // Buttons may come in rows, so one level of nesting is flattened in order; deeper
            // lists and elements that are not objects are ignored.
            for (const QJsonValue &inner : element.toArray())
                if (inner.isObject())
                    candidates << inner.toObject();
        }
    }
    QList<SeasonButton> out;
    for (const QJsonObject &candidate : candidates) {
        std::optional<QString> label;
        // The first key that gives a value ends the search, blank or not. A label of only spaces
        // is therefore not replaced by a later key; the trimmed test below drops that button.
        for (QStringView key : {QStringView(u"text"), QStringView(u"label"), QStringView(u"name")}) {
            label = json::optText(candidate, key);
            if (label)
                break;
        }
        const QString trimmed = label.value_or(QString()).trimmed();
        if (trimmed.isEmpty())
            continue;
        out << SeasonButton{trimmed, toMirrorLink(json::text(candidate, u"url"))};
    }
    return out;
}

QList<SimilarItem> readSimilar(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"similar titles");
    QList<SimilarItem> out;
    for (const QJsonValue &element : json::list(o, u"similar"))
        out << SimilarItem::fromJson(element);
    return out;
}

QSet<qint64> readListIds(const QJsonValue &answer)
{
    QSet<qint64> ids;
    // An answer that is no object means no lists, but a "listIds" that is present and no list
    // throws.
    if (!answer.isObject())
        return ids;
    const QJsonValue listIds = answer.toObject().value(u"listIds");
    if (listIds.isUndefined() || listIds.isNull())
        return ids;
    if (!listIds.isArray())
        throw JsonTypeError(QStringLiteral("listIds: expected a list, got %1").arg(jsonTypeName(listIds)));
    for (const QJsonValue &element : listIds.toArray()) {
        // Ids may come as numbers or as decimal strings; 7 and "7" end up as one entry in the set.
        // Strings that do not parse, and elements of other types, are skipped without an error.
        if (element.isDouble()) {
            ids.insert(jsonNumberToInt64(element));
        } else if (element.isString()) {
            bool ok = false;
            const qint64 id = element.toString().toLongLong(&ok, 10);
            if (ok)
                ids.insert(id);
        }
    }
    return ids;
}

QCoro::Task<ContentDetail> fetchDetail(qint64 contentId)
{
    // The call is a named local, so it lives in the coroutine frame until the answer is there. An
    // exception from the request or from fromJson() reaches whoever awaits the task.
    auto call = api().getJson(QStringLiteral("/api/content/") + apiPathSegment(contentId));
    const QJsonValue answer = co_await call;
    co_return ContentDetail::fromJson(answer);
}

QCoro::Task<QList<SimilarItem>> fetchSimilar(qint64 contentId)
{
    auto call = api().getJson(QStringLiteral("/api/content/") + apiPathSegment(contentId) + QStringLiteral("/similar"),
                              {{QStringLiteral("limit"), QStringLiteral("12")}});
    const QJsonValue answer = co_await call;
    co_return readSimilar(answer);
}

QCoro::Task<QList<SeasonButton>> fetchSeasonButtons(qint64 contentId)
{
    auto call = api().getJson(QStringLiteral("/api/content/") + apiPathSegment(contentId) + QStringLiteral("/buttons"));
    const QJsonValue answer = co_await call;
    co_return readSeasonButtons(answer);
}

QCoro::Task<QSet<qint64>> fetchListsContaining(qint64 contentId)
{
    auto call = api().getJson(QStringLiteral("/api/lists/content/") + apiPathSegment(contentId));
    const QJsonValue answer = co_await call;
    co_return readListIds(answer);
}

} // namespace qv
