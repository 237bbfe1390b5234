#pragma once
// The records of the search overlay: one search result, the rule that builds
// it from a catalogue title, and the terms everyone is searching.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// One result row of the overlay.
class QV_APP_EXPORT SearchResult {
    Q_GADGET
    QML_VALUE_TYPE(searchResult)
    Q_PROPERTY(QString franchiseSlug READ getFranchiseSlug CONSTANT)
    Q_PROPERTY(bool isFranchise READ isFranchise CONSTANT)
    Q_PROPERTY(QString title READ getTitle CONSTANT)
    Q_PROPERTY(QString typeLabel READ getTypeLabel CONSTANT)
    Q_PROPERTY(int year READ getYear CONSTANT)
    Q_PROPERTY(QString rating READ getRating CONSTANT)
    Q_PROPERTY(QString summary READ getSummary CONSTANT)
    Q_PROPERTY(QString posterUrl READ getPosterUrl CONSTANT)
    Q_PROPERTY(qint64 contentId READ getContentId CONSTANT)
    Q_PROPERTY(QVariant runtimeMinutes READ getRuntimeMinutes CONSTANT)
    Q_PROPERTY(QString contentType READ getContentType CONSTANT)

public:
    std::optional<QString> franchiseSlug;
    QString title;
    QString typeLabel;
    int year = 0;
    QString rating;
    QString summary;
    QString posterUrl;
    qint64 contentId = 0;
    std::optional<qint64> runtimeMinutes;
    // The catalogue's content type (none counts as "MOVIE"): decides whether
    // Download asks for a series.
    std::optional<QString> contentType;

    // A franchise entry (content type "FRANCHISE" or a franchise slug) gets the
    // label "Franchise"; only one with a slug opens as a franchise.
    static SearchResult fromContent(const ApiContent &content);

    bool isFranchise() const { return franchiseSlug.has_value(); }
    // True for every content type but "MOVIE".
    bool isSeries() const;
    bool operator==(const SearchResult &other) const = default;

private:
    QString getFranchiseSlug() const { return franchiseSlug.value_or(QString()); }
    QString getTitle() const { return title; }
    QString getTypeLabel() const { return typeLabel; }
    int getYear() const { return year; }
    QString getRating() const { return rating; }
    QString getSummary() const { return summary; }
    QString getPosterUrl() const { return posterUrl; }
    qint64 getContentId() const { return contentId; }
    QVariant getRuntimeMinutes() const;
    QString getContentType() const { return contentType.value_or(QStringLiteral("MOVIE")); }
};

// GET "/api/search/popular" with "limit" 8: the terms, in the service's order,
// empty ones dropped. Fails with the request, and with JsonTypeError when the
// list member is not a list or an object entry's term is not a text.
QV_APP_EXPORT QCoro::Task<QStringList> fetchPopularSearches();
QV_APP_EXPORT QStringList readPopularSearches(const QJsonValue &answer);

} // namespace qv
