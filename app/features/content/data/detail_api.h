#pragma once
// The title page's records and calls: one title (ContentDetail with its
// credited people and studios), its similar titles, the season links of a
// series, the user's lists that hold it, and the first pages of its reviews.
//
// Parsing is strict about types and lenient about absence: a member of the
// wrong JSON type fails the whole read with JsonTypeError, while a missing or
// null member takes its default.
#include "api_client.h"
#include "app_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// One credited director or actor.
struct QV_APP_EXPORT CreditedPerson {
    std::optional<qint64> personId;
    QString name;
    QString role; // first character upper-cased
    std::optional<QString> photo;

    // The first character of the name, "?" when it is empty.
    QString initial() const;
    bool operator==(const CreditedPerson &) const = default;
};

// One studio credited on the title.
struct QV_APP_EXPORT Studio {
    std::optional<qint64> id;
    QString title;
    std::optional<QString> photo;

    QString initial() const;
    bool operator==(const Studio &) const = default;
};

struct QV_APP_EXPORT ContentDetail {
    qint64 contentId = 0;
    QString title;
    QString typeLabel = QStringLiteral("Movie");
    QString contentType = QStringLiteral("MOVIE");
    int year = 0;
    QString ratingText;
    qint64 runtimeMinutes = 0;
    QStringList genres;
    QString plotSummary;
    QString imageKey; // no member of the answer feeds it
    std::optional<QString> backdrop;
    std::optional<QString> trailerUrl;
    std::optional<QString> parentalRating;
    QStringList audience;
    QStringList origins;
    QStringList tags;
    QList<CreditedPerson> directors;
    QList<CreditedPerson> cast;
    QList<Studio> studios;
    std::optional<double> imdbRating;
    std::optional<qint64> imdbVotes;
    std::optional<double> tmdbRating;
    std::optional<qint64> tmdbVotes;
    std::optional<double> letterboxdRating;
    std::optional<qint64> letterboxdVotes;
    std::optional<qint64> rottenTomatoesRating;
    std::optional<qint64> rottenTomatoesVotes;
    std::optional<qint64> metacriticRating;
    std::optional<qint64> metacriticVotes;
    std::optional<double> malRating;
    std::optional<qint64> malVotes;
    std::optional<double> mdlRating;
    std::optional<qint64> mdlVotes;
    int seasonNumber = 0;
    int episodeCount = 0;

    // The 11-character id of a YouTube watch, embed or short link inside
    // trailerUrl; none for any other link.
    std::optional<QString> youTubeId() const;
    // The backdrop, else the CDN's "/backdrop/<imageKey>.jpeg".
    QString backdropUrl() const;
    // Whether backdropUrl names a real picture (a fallback with an empty key does not).
    bool hasBackdropPicture() const;
    bool isSeries() const { return contentType != QLatin1String("MOVIE"); }

    // Throws JsonTypeError for a value of the wrong type.
    static ContentDetail fromJson(const QJsonValue &answer);
    bool operator==(const ContentDetail &) const = default;
};

struct QV_APP_EXPORT SimilarItem {
    std::optional<QString> contentType;
    QString title;
    QString ratingText;
    int year = 0;
    QString imageKey;
    std::optional<QString> poster;
    std::optional<qint64> contentId;

    QString posterUrl() const;
    static SimilarItem fromJson(const QJsonValue &value);
    bool operator==(const SimilarItem &) const = default;
};

// A season link of a series, its url already rewritten by toMirrorLink.
struct QV_APP_EXPORT SeasonButton {
    QString label;
    QString url;

    // The decoded value of the first "start" query parameter; none without a
    // non-empty one. Throws std::invalid_argument for a malformed escape.
    std::optional<QString> token() const;
    bool operator==(const SeasonButton &) const = default;
};

// Shared value rules, public for the similar titles and the tests.
// mean_rating as text: whole numbers without decimals, others in their shortest form.
QV_APP_EXPORT QString detailRatingText(const QJsonObject &object, QStringView key);
// The year before the first "-" of a date text; 0 when there is none.
QV_APP_EXPORT int detailYear(const QJsonObject &object, QStringView key);
// The CDN origin the fallback picture paths are built on.
QV_APP_EXPORT QString detailCdnOrigin();

// Rewrites a link on one of the messaging service's hosts onto its mirror host
// (a build setting); anything else comes back unchanged.
QV_APP_EXPORT QString toMirrorLink(const QString &link);
// The mirror host of this build.
QV_APP_EXPORT QString mirrorLinkHost();

QV_APP_EXPORT QList<SeasonButton> readSeasonButtons(const QJsonValue &answer);
QV_APP_EXPORT QList<SimilarItem> readSimilar(const QJsonValue &answer);
QV_APP_EXPORT QSet<qint64> readListIds(const QJsonValue &answer);

// GET "/api/content/<id>".
QV_APP_EXPORT QCoro::Task<ContentDetail> fetchDetail(qint64 contentId);
// GET "/api/content/<id>/similar?limit=12".
QV_APP_EXPORT QCoro::Task<QList<SimilarItem>> fetchSimilar(qint64 contentId);
// GET "/api/content/<id>/buttons".
QV_APP_EXPORT QCoro::Task<QList<SeasonButton>> fetchSeasonButtons(qint64 contentId);
// GET "/api/lists/content/<id>": the ids of the user's lists holding the title.
QV_APP_EXPORT QCoro::Task<QSet<qint64>> fetchListsContaining(qint64 contentId);

} // namespace qv
