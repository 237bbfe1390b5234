#pragma once
// Records of streaming: the stream catalogue of a title (a film's candidate
// files, or a series' season variants and episodes) and a stream session.
#include "app_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <optional>
#include <variant>

namespace qv {

// "<channelId>:<messageId>", the name of a playable file.
QV_APP_EXPORT QString streamFileKey(qint64 channelId, qint64 messageId);

// A time-limited playback link.
struct QV_APP_EXPORT StreamSession {
    QString url;
    QString sessionToken;
    QDateTime expiresAt;

    // When to renew: a minute before expiry, or in 20 seconds when that moment
    // has already passed.
    std::chrono::milliseconds renewIn(const QDateTime &now) const;
    std::chrono::milliseconds renewIn() const;

    // Reads a claim answer (must be an object). An absent or unreadable
    // "expiresAt" means `now` plus 300 seconds. Throws JsonTypeError.
    static StreamSession fromClaimJson(const QJsonValue &answer, const QDateTime &now);
    // Reads a renew answer: the token stays the one that was renewed.
    static StreamSession fromRenewJson(const QJsonValue &answer, const QString &sessionToken,
                                       const QDateTime &now);

    bool operator==(const StreamSession &other) const = default;
};

// One candidate file of a film's stream catalogue.
struct QV_APP_EXPORT StreamCandidate {
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString name;
    qint64 sizeBytes = 0;
    std::optional<QString> resolution;
    std::optional<qint64> videoBitrateKbps;
    // None when the service sends less than 1.
    std::optional<qint64> durationSeconds;
    QStringList languages;
    bool hasSubtitles = false;
    bool isHdr = false;

    static StreamCandidate fromJson(const QJsonObject &object);
    QString fileKey() const { return streamFileKey(channelId, messageId); }

    bool operator==(const StreamCandidate &other) const = default;
};

struct QV_APP_EXPORT MovieCatalogue {
    QList<StreamCandidate> candidates;
    // Whether the service has a file warm, by file key.
    QMap<QString, bool> warmth;
    std::optional<double> warmCheckedAt;

    // No candidates: nothing to stream.
    bool isEmpty() const { return candidates.isEmpty(); }

    bool operator==(const MovieCatalogue &other) const = default;
};

// One release of one season (several variants can share a season number).
struct QV_APP_EXPORT SeasonVariant {
    QString key;
    QString label;
    std::optional<qint64> season;
    std::optional<qint64> episodeCount;

    static SeasonVariant fromJson(const QJsonObject &object);

    bool operator==(const SeasonVariant &other) const = default;
};

struct QV_APP_EXPORT SeriesCatalogue {
    QList<SeasonVariant> seasons;
    std::optional<QString> defaultSeasonKey;
    std::optional<QString> lastSeasonKey;

    // The first variant with this key.
    std::optional<SeasonVariant> variant(const QString &key) const;
    // One variant per season number, and one per arc name for variants without
    // a number; variants with neither are all kept. Catalogue order.
    QList<SeasonVariant> distinctSeasons() const;
    // The variants of the same season (or arc) as the variant with this key.
    QList<SeasonVariant> siblingsOf(const QString &key) const;
    // The arc name of a label "<arc> / <part>", trimmed; none without one.
    static std::optional<QString> arcNameOf(const QString &label);

    bool operator==(const SeriesCatalogue &other) const = default;
};

// A title's stream catalogue: a film or a series.
struct QV_APP_EXPORT StreamCatalogue {
    std::variant<MovieCatalogue, SeriesCatalogue> value;

    bool isSeries() const { return std::holds_alternative<SeriesCatalogue>(value); }
    const MovieCatalogue *movie() const { return std::get_if<MovieCatalogue>(&value); }
    const SeriesCatalogue *series() const { return std::get_if<SeriesCatalogue>(&value); }

    // Reads the catalogue answer. A non-object answer is the empty film
    // catalogue; "kind" "episodic" makes a series. Non-object seasons and
    // candidates are passed over; a malformed one throws JsonTypeError.
    static StreamCatalogue fromJson(const QJsonValue &answer);

    bool operator==(const StreamCatalogue &other) const = default;
};

// One episode of a season variant; its index is its place in the list.
struct QV_APP_EXPORT StreamEpisode {
    qint64 channelId = 0;
    qint64 messageId = 0;
    qint64 sizeBytes = 0;
    QString name;
    QString label;
    bool isLastEpisode = false;

    static StreamEpisode fromJson(const QJsonObject &object);
    QString fileKey() const { return streamFileKey(channelId, messageId); }

    bool operator==(const StreamEpisode &other) const = default;
};

// Reads a season's episodes answer: a non-object answer is no episodes;
// non-object elements are passed over; a malformed episode throws.
QV_APP_EXPORT QList<StreamEpisode> readEpisodesAnswer(const QJsonValue &answer);

} // namespace qv
