#pragma once
// The outside ratings of a title as the title page shows them: which sources
// stand on the strip, in which order and colours, and the vote-weighted mean.
#include "app_export.h"
#include "detail_api.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <optional>

namespace qv {

enum class RatingLogo { imdb, tmdb, mal, mdl, letterboxd, rt, metacritic };
// "RatingLogo.imdb", ...
QV_APP_EXPORT QString ratingLogoText(RatingLogo logo);

struct QV_APP_EXPORT RatingSource {
    QString label;
    RatingLogo logo = RatingLogo::imdb;
    QString value;
    QString scale;
    std::optional<QString> note;
    QColor color;
    std::optional<qint64> votes;

    // For the strip: label, logo ("imdb", ...), value, scale, note ("" when
    // none), color, votes (-1 when none) and votesText.
    QVariantMap toVariant() const;
    bool operator==(const RatingSource &) const = default;
};

struct QV_APP_EXPORT DetailRating {
    RatingSource source;
    double score = 0;
};

// The number with exactly one decimal when the text is a number; the text otherwise.
QV_APP_EXPORT QString oneDecimalRating(const QString &text);
QV_APP_EXPORT QList<DetailRating> buildRatingSources(const ContentDetail &record);
QV_APP_EXPORT std::optional<double> meanFromSources(const QList<DetailRating> &list);
QV_APP_EXPORT std::optional<qint64> votesFromSources(const QList<DetailRating> &list);
// The strip's summary line: "Mean rating 8.4/10 · Aggregated from 1.2k voters
// across the web."; parts only as they apply, empty for neither.
QV_APP_EXPORT QString ratingsSummaryLine(const std::optional<QString> &meanText, std::optional<qint64> votes);

} // namespace qv
