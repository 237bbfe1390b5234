#pragma once
// The signed-in user's statistics and milestones: MeStats (totals, rating
// summary and breakdowns, aggregated by the service), Milestone (a canon of
// titles with the user's watched progress) and their calls.
//
// Numbers are read leniently (apiInt, apiDouble); present keys of the wrong
// JSON type fail the whole read with JsonTypeError: a "totals" or "ratings"
// that is no object, a breakdown that is no list, a "memberSince", a
// person's "name" or "photo", a milestone's "key", "title" or "subtitle"
// that is no text, and an "avgStars" text that is no number.
#include "api_client.h"
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// One (label, count) entry of a breakdown, in the service's order.
struct QV_APP_EXPORT StatPair {
    QString label;
    qint64 count = 0;
    bool operator==(const StatPair &) const = default;
};

// One person of the actor and director rankings.
struct QV_APP_EXPORT StatPerson {
    qint64 id = 0;
    QString name;
    std::optional<QString> photo;
    qint64 count = 0;
    bool operator==(const StatPerson &) const = default;
};

struct QV_APP_EXPORT MeStats {
    qint64 watched = 0;
    qint64 watchedThisYear = 0;
    qint64 watchlist = 0;
    qint64 liked = 0;
    qint64 lists = 0;
    qint64 savedLists = 0;
    qint64 savedFranchises = 0;
    qint64 ratingsAndReviews = 0;
    std::optional<QString> memberSince;
    QList<StatPair> topGenres;
    QList<StatPair> byType;
    std::optional<double> avgStars;
    qint64 ratingCount = 0;
    // The counts of the scores 1 to 10; empty in the empty record.
    QList<qint64> distribution;
    QList<StatPair> overTime;
    QList<StatPair> topCountries;
    QList<StatPair> topLanguages;
    QList<StatPerson> topActors;
    QList<StatPerson> topDirectors;
    QList<StatPair> topTags;
    QList<StatPair> tasteTags;
    QList<StatPair> byDecade;
    QList<StatPair> byWeekday;
    QList<StatPair> watchlistGrowth;

    // A stats answer object. Throws JsonTypeError.
    static MeStats fromJson(const QJsonObject &object);
    bool operator==(const MeStats &) const = default;
};

struct QV_APP_EXPORT Milestone {
    QString key;
    QString title;
    std::optional<QString> subtitle;
    qint64 total = 0;
    qint64 watched = 0;
    qint64 pct = 0;

    // Throws JsonTypeError.
    static Milestone fromJson(const QJsonObject &object);
    bool operator==(const Milestone &) const = default;
};

// A stats answer: an object is read into MeStats, anything else is the empty record.
QV_APP_EXPORT MeStats readMeStatsAnswer(const QJsonValue &answer);
// The list under "milestones" of an object, else the answer itself; non-objects skipped.
QV_APP_EXPORT QList<Milestone> readMilestonesAnswer(const QJsonValue &answer);

// GET "/api/me/stats" (`read.fresh` on a refresh the user asked for).
QV_APP_EXPORT QCoro::Task<MeStats> fetchMeStats(ApiRead read = {});
// GET "/api/me/milestones".
QV_APP_EXPORT QCoro::Task<QList<Milestone>> fetchMilestones();
// GET "/api/me/milestones/<key>" (the key as one encoded path segment): the
// canon's titles, rows without a title passed over.
QV_APP_EXPORT QCoro::Task<ApiPage> fetchMilestoneItems(QString key);

} // namespace qv
