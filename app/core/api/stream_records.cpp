/*
 * Turns the service's stream answers into records and works out what follows from them, such as
 * when to renew a session and which season variants belong together. Record fields are read
 * through the json helpers, so a wrong type there throws JsonTypeError out of the whole read,
 * while list elements that should be records but are not objects are skipped.
 * StreamCatalogue::fromJson chooses between film and series. The series methods group variants by
 * season number or, without one, by the arc name cut from the label.
 */
#include "stream_records.h"

#include "clock.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>

namespace qv {

// The colon keeps pairs apart that would otherwise run together: 1 and 23 give "1:23", 12 and 3
// give "12:3".
QString streamFileKey(qint64 channelId, qint64 messageId)
{
    return QString::number(channelId) + QLatin1Char(':') + QString::number(messageId);
}

// ---------------------------------------------------------------- session

std::chrono::milliseconds StreamSession::renewIn(const QDateTime &now) const
{
    // Aims one minute before expiry. With 300 s left the wait is 240,000 ms; with 30 s left the
    // difference is -30,000, so the wait becomes 20,000 ms instead of a negative time.
    const qint64 ms = now.msecsTo(expiresAt) - 60'000;
    return std::chrono::milliseconds(ms < 0 ? 20'000 : ms);
}

std::chrono::milliseconds StreamSession::renewIn() const
{
    return renewIn(Clock::instance().now());
}

namespace {

// Absent, null or unreadable text gives an expiry five minutes after now, so a session does not
// end up with an invalid date. A value that is not text still throws.
QDateTime expiryOf(const QJsonObject &o, const QDateTime &now)
{
    const std::optional<QString> text = json::optText(o, u"expiresAt");
    if (text) {
        QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed.toUTC();
    }
    return now.addSecs(300);
}

} // namespace

StreamSession StreamSession::fromClaimJson(const QJsonValue &answer, const QDateTime &now)
{
    const QJsonObject o = json::object(answer, u"the claim answer");
    StreamSession s;
    s.url = json::text(o, u"url");
    s.sessionToken = json::text(o, u"sessionToken");
    s.expiresAt = expiryOf(o, now);
    return s;
}

StreamSession StreamSession::fromRenewJson(const QJsonValue &answer, const QString &sessionToken,
                                           const QDateTime &now)
{
    const QJsonObject o = json::object(answer, u"the renew answer");
    StreamSession s;
    s.url = json::text(o, u"url");
    // The token is the caller's own; one in the answer would not be read.
    s.sessionToken = sessionToken;
    s.expiresAt = expiryOf(o, now);
    return s;
}

// ---------------------------------------------------------------- films

StreamCandidate StreamCandidate::fromJson(const QJsonObject &o)
{
    StreamCandidate c;
    c.channelId = json::integer(o, u"channelId");
    c.messageId = json::integer(o, u"messageId");
    c.name = json::text(o, u"name");
    c.sizeBytes = json::integer(o, u"sizeBytes");
    c.resolution = json::optText(o, u"resolution");
    c.videoBitrateKbps = json::optInt(o, u"videoBitrateKbps");
    c.durationSeconds = json::optInt(o, u"durationSeconds");
    // A duration of zero or less counts as unknown, so a present value is at least 1.
    if (c.durationSeconds && *c.durationSeconds < 1)
        c.durationSeconds.reset();
    // Elements may be of mixed types, as each is taken in its text form: the number 7 becomes "7"
    // and does not fail the read.
    for (const QJsonValue &language : json::list(o, u"languages"))
        c.languages.append(jsonTextForm(language));
    c.hasSubtitles = json::flag(o, u"hasSubtitles");
    c.isHdr = json::flag(o, u"isHdr");
    // Checked for their type, not kept.
    json::optText(o, u"container");
    json::optText(o, u"videoCodec");
    json::flag(o, u"forTv");
    return c;
}

// ---------------------------------------------------------------- series

SeasonVariant SeasonVariant::fromJson(const QJsonObject &o)
{
    SeasonVariant v;
    v.key = json::text(o, u"key");
    v.label = json::text(o, u"label");
    v.season = json::optInt(o, u"season");
    v.episodeCount = json::optInt(o, u"episodeCount");
    return v;
}

std::optional<SeasonVariant> SeriesCatalogue::variant(const QString &key) const
{
    // The first match wins if a key occurs twice, and the caller gets a copy.
    for (const SeasonVariant &v : seasons)
        if (v.key == key)
            return v;
    return std::nullopt;
}

std::optional<QString> SeriesCatalogue::arcNameOf(const QString &label)
{
    // Cuts at the last separator, so "Sea / North / Part 2" gives "Sea / North". A label that
    // starts with the separator, or has only blanks before it, has no arc name.
    const qsizetype at = label.lastIndexOf(QLatin1String(" / "));
    if (at <= 0)
        return std::nullopt;
    const QString name = label.left(at).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Keeps the first variant of each season number or arc, in the service's order: numbers 1, 1, 2
// give the first 1 and the 2.
QList<SeasonVariant> SeriesCatalogue::distinctSeasons() const
{
    QList<SeasonVariant> out;
    QSet<qint64> numbers;
    QSet<QString> arcs;
    for (const SeasonVariant &v : seasons) {
        if (v.season) {
            if (numbers.contains(*v.season))
                continue;
            numbers.insert(*v.season);
            out.append(v);
            continue;
        }
        const std::optional<QString> arc = arcNameOf(v.label);
        if (!arc) {
            // With neither a number nor an arc there is nothing to compare by, so the variant is
            // kept as a season of its own.
            out.append(v);
            continue;
        }
        if (arcs.contains(*arc))
            continue;
        arcs.insert(*arc);
        out.append(v);
    }
    return out;
}

// The result includes the variant itself, and is empty only when the key is unknown.
QList<SeasonVariant> SeriesCatalogue::siblingsOf(const QString &key) const
{
    const std::optional<SeasonVariant> self = variant(key);
    if (!self)
        return {};
    QList<SeasonVariant> out;
    if (self->season) {
        for (const SeasonVariant &v : seasons)
            if (v.season == self->season)
                out.append(v);
        return out;
    }
    const std::optional<QString> arc = arcNameOf(self->label);
    if (!arc)
        return {*self};
    // Numbered variants are left out even if their label has the same arc, in line with
    // distinctSeasons, where the number takes precedence.
    for (const SeasonVariant &v : seasons)
        if (!v.season && arcNameOf(v.label) == arc)
            out.append(v);
    return out;
}

// ---------------------------------------------------------------- catalogue

StreamCatalogue StreamCatalogue::fromJson(const QJsonValue &answer)
{
    // An answer that is not an object reads as a film without candidates instead of failing.
    if (!answer.isObject())
        return {MovieCatalogue{}};
    const QJsonObject o = answer.toObject();
    // Only the exact text "episodic" selects a series; a missing or different kind, even one of
    // another type, is read as a film.
    if (o.value(u"kind") == QJsonValue(QStringLiteral("episodic"))) {
        SeriesCatalogue series;
        for (const QJsonValue &element : json::list(o, u"seasons"))
            if (element.isObject())
                series.seasons.append(SeasonVariant::fromJson(element.toObject()));
        series.defaultSeasonKey = json::optText(o, u"defaultSeasonKey");
        series.lastSeasonKey = json::optText(o, u"lastSeasonKey");
        return {std::move(series)};
    }
    MovieCatalogue movie;
    for (const QJsonValue &element : json::list(o, u"candidates"))
        if (element.isObject())
            movie.candidates.append(StreamCandidate::fromJson(element.toObject()));
    // Read leniently, unlike the candidates: a value that is not an object is ignored, and entries
    // that are not true or false are dropped one by one.
    const QJsonValue warmth = o.value(u"warmth");
    if (warmth.isObject()) {
        const QJsonObject map = warmth.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().isBool())
                movie.warmth.insert(it.key(), it.value().toBool());
    }
    const QJsonValue checked = o.value(u"warmCheckedAt");
    // Anything but a number leaves the field at its default, where the strict reader would have
    // thrown.
    if (checked.isDouble())
        movie.warmCheckedAt = checked.toDouble();
    json::flag(o, u"streamable"); // checked for its type, not kept
    return {std::move(movie)};
}

StreamEpisode StreamEpisode::fromJson(const QJsonObject &o)
{
    StreamEpisode e;
    e.channelId = json::integer(o, u"channelId");
    e.messageId = json::integer(o, u"messageId");
    e.sizeBytes = json::integer(o, u"sizeBytes");
    e.name = json::text(o, u"name");
    e.label = json::text(o, u"label");
    e.isLastEpisode = json::flag(o, u"isLastEpisode");
    return e;
}

QList<StreamEpisode> readEpisodesAnswer(const QJsonValue &answer)
{
    // An answer that is not an object gives no episodes, but an "episodes" value that is present,
    // not null and not a list throws.
    if (!answer.isObject())
        return {};
    QList<StreamEpisode> out;
    for (const QJsonValue &element : json::list(answer.toObject(), u"episodes"))
        if (element.isObject())
            out.append(StreamEpisode::fromJson(element.toObject()));
    return out;
}

} // namespace qv
