#pragma once
// Catalogue records: ApiContent (one catalogue item as the service lists it)
// and ApiPage (a page of items), with the shared reader of catalogue rows.
#include "app_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

class QV_APP_EXPORT ApiContent {
    Q_GADGET
    QML_VALUE_TYPE(apiContent)
    Q_PROPERTY(qint64 contentId READ getContentId CONSTANT)
    Q_PROPERTY(QString contentType READ getContentType CONSTANT)
    Q_PROPERTY(QString title READ getTitle CONSTANT)
    Q_PROPERTY(QString posterUrl READ getPosterUrl CONSTANT)
    Q_PROPERTY(QString backdropUrl READ getBackdropUrl CONSTANT)
    Q_PROPERTY(QString releaseDate READ getReleaseDate CONSTANT)
    Q_PROPERTY(QVariant meanRating READ getMeanRating CONSTANT)
    Q_PROPERTY(bool isAnime READ getIsAnime CONSTANT)
    Q_PROPERTY(bool isAsian READ getIsAsian CONSTANT)
    Q_PROPERTY(QString updateNote READ getUpdateNote CONSTANT)
    Q_PROPERTY(QString plotSummary READ getPlotSummary CONSTANT)
    Q_PROPERTY(QStringList genres READ getGenres CONSTANT)
    Q_PROPERTY(QVariant votes READ getVotes CONSTANT)
    Q_PROPERTY(QVariant runtimeMinutes READ getRuntimeMinutes CONSTANT)
    Q_PROPERTY(QString franchiseSlug READ getFranchiseSlug CONSTANT)
    Q_PROPERTY(QVariant entryCount READ getEntryCount CONSTANT)
    Q_PROPERTY(QString typeLabel READ typeLabel CONSTANT)
    Q_PROPERTY(int year READ year CONSTANT)
    Q_PROPERTY(QString rating READ rating CONSTANT)

public:
    qint64 contentId = 0;
    QString contentType = QStringLiteral("MOVIE");
    QString title;
    QString posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<QString> releaseDate;
    std::optional<double> meanRating;
    bool isAnime = false;
    bool isAsian = false;
    std::optional<QString> updateNote;
    std::optional<QString> plotSummary;
    QStringList genres;
    std::optional<qint64> votes;
    std::optional<qint64> runtimeMinutes;
    std::optional<QString> franchiseSlug;
    std::optional<qint64> entryCount;

    // Reads one catalogue row; throws JsonTypeError when a text, flag or list
    // key holds the wrong JSON type. Numbers never fail the read.
    static ApiContent fromJson(const QJsonObject &object);

    // "Movie", "TV Show", "Anime", "Asian" or the type as sent.
    QString typeLabel() const;
    // Year of the release date; 0 when unknown.
    int year() const;
    // Mean rating as shown: "8", "7.25"; empty when unrated.
    QString rating() const;
    // Whether the item belongs to a type slice ("anime", "asian", "movie",
    // "series"); any other slice name takes every item.
    Q_INVOKABLE bool matchesSlice(const QString &slice) const;

    bool operator==(const ApiContent &other) const = default;

private:
    qint64 getContentId() const { return contentId; }
    QString getContentType() const { return contentType; }
    QString getTitle() const { return title; }
    QString getPosterUrl() const { return posterUrl; }
    QString getBackdropUrl() const { return backdropUrl.value_or(QString()); }
    QString getReleaseDate() const { return releaseDate.value_or(QString()); }
    QVariant getMeanRating() const;
    bool getIsAnime() const { return isAnime; }
    bool getIsAsian() const { return isAsian; }
    QString getUpdateNote() const { return updateNote.value_or(QString()); }
    QString getPlotSummary() const { return plotSummary.value_or(QString()); }
    QStringList getGenres() const { return genres; }
    QVariant getVotes() const;
    QVariant getRuntimeMinutes() const;
    QString getFranchiseSlug() const { return franchiseSlug.value_or(QString()); }
    QVariant getEntryCount() const;
};

struct QV_APP_EXPORT ApiPage {
    QList<ApiContent> items;
    // The service's count of matching items (a lower bound when capped).
    qint64 total = 0;
    bool capped = false;

    // Reads a page answer (must be an object): rows under `itemsKey` read
    // leniently, "total" a strict number (the number of rows kept when
    // absent), "capped" a flag. Throws JsonTypeError.
    static ApiPage fromJson(const QJsonValue &answer, QStringView itemsKey = u"items");
};

// Reads a JSON list of catalogue rows. Absent or null reads as empty; any other
// non-list fails with JsonTypeError. Non-object elements are passed over; a
// malformed row is skipped with an "[api]" log line. Service order is kept.
QV_APP_EXPORT QList<ApiContent> contentList(const QJsonValue &value);

// Keeps the first item of each non-zero id and every item without an id.
QV_APP_EXPORT QList<ApiContent> uniqueById(const QList<ApiContent> &items);

} // namespace qv
