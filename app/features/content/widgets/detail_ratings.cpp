/*
 * Turns the ratings in a title's record into a short display list, and that list into a mean, a
 * vote total and a summary line. Each source keeps its own scale for display next to a score out
 * of ten, so that sources can be averaged. Absent or non-positive ratings drop out before the list
 * is built, and the mean and the total see only the sources that were chosen.
 */
#include "detail_ratings.h"

#include "format.h"

#include <cmath>

namespace qv {

namespace {

QString ratingsOneDecimal(double value) { return QString::number(value, 'f', 1); }

struct RatingCandidate {
    bool present = false;
    DetailRating rating;
};

// `factor` brings the value to the ten-point score: Letterboxd's 3.9 out of 5 is shown as "3.9"
// but scores 7.8 with factor 2.
RatingCandidate ratingOfReal(std::optional<double> value, std::optional<qint64> votes, const QString &label,
                             RatingLogo logo, const QString &scale, const char *color, double factor)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negatives.
    if (!value || !(*value > 0))
        return {};
    RatingSource s{label, logo, ratingsOneDecimal(*value), scale, std::nullopt, QColor(QLatin1String(color)), votes};
    return {true, {s, *value * factor}};
}

// Whole ratings are out of 100, so 85 is shown as "85" and scores 8.5.
RatingCandidate ratingOfWhole(std::optional<qint64> value, std::optional<qint64> votes, const QString &label,
                              RatingLogo logo, const QString &scale, const char *color)
{
    if (!value || *value < 1)
        return {};
    RatingSource s{label, logo, QString::number(*value), scale, std::nullopt, QColor(QLatin1String(color)), votes};
    return {true, {s, double(*value) / 10.0}};
}

} // namespace

QString ratingLogoText(RatingLogo logo)
{
    // Indexed by the enum's numeric value, so the order here must follow the enum's declaration.
    static const char *const names[] = {"imdb", "tmdb", "mal", "mdl", "letterboxd", "rt", "metacritic"};
    return QStringLiteral("RatingLogo.") + QLatin1String(names[int(logo)]);
}

QVariantMap RatingSource::toVariant() const
{
    // The logo drops its 11-character "RatingLogo." prefix, leaving for example "imdb". Missing
    // votes become -1 with an empty text, which keeps them apart from a real count of 0.
    return {{QStringLiteral("label"), label},
            {QStringLiteral("logo"), ratingLogoText(logo).mid(11)},
            {QStringLiteral("value"), value},
            {QStringLiteral("scale"), scale},
            {QStringLiteral("note"), note.value_or(QString())},
            {QStringLiteral("color"), color},
            {QStringLiteral("votes"), votes ? *votes : qint64(-1)},
            {QStringLiteral("votesText"), votes ? formatThousands(*votes) + QStringLiteral(" votes") : QString()}};
}

QString oneDecimalRating(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return text;
    return ratingsOneDecimal(value);
}

QList<DetailRating> buildRatingSources(const ContentDetail &r)
{
    RatingCandidate letterboxd = ratingOfReal(r.letterboxdRating, r.letterboxdVotes, QStringLiteral("Letterboxd"),
                                              RatingLogo::letterboxd, QStringLiteral("/5"), "#9BAA82", 2.0);
    // The note restates the value out of ten: 3.9 gives "(7.8/10)". The optional may be read here
    // because `present` implies it has a value.
    if (letterboxd.present)
        letterboxd.rating.source.note = QStringLiteral("(") + ratingsOneDecimal(*r.letterboxdRating * 2) + QStringLiteral("/10)");
    const RatingCandidate imdb = ratingOfReal(r.imdbRating, r.imdbVotes, QStringLiteral("IMDb"), RatingLogo::imdb,
                                              QStringLiteral("/10"), "#E8A13A", 1.0);
    const RatingCandidate mal = ratingOfReal(r.malRating, r.malVotes, QStringLiteral("MyAnimeList"), RatingLogo::mal,
                                             QStringLiteral("/10"), "#9BAA82", 1.0);
    const RatingCandidate mdl = ratingOfReal(r.mdlRating, r.mdlVotes, QStringLiteral("MyDramaList"), RatingLogo::mdl,
                                             QStringLiteral("/10"), "#9BAA82", 1.0);
    const RatingCandidate rt = ratingOfWhole(r.rottenTomatoesRating, r.rottenTomatoesVotes,
                                             QStringLiteral("Rotten Tomatoes"), RatingLogo::rt, QStringLiteral("%"),
                                             "#D2714E");
    const RatingCandidate tmdb = ratingOfReal(r.tmdbRating, r.tmdbVotes, QStringLiteral("TMDB"), RatingLogo::tmdb,
                                              QStringLiteral("/10"), "#E4CFA6", 1.0);
    const RatingCandidate metacritic = ratingOfWhole(r.metacriticRating, r.metacriticVotes, QStringLiteral("Metacritic"),
                                                     RatingLogo::metacritic, QStringLiteral("/100"), "#B49CC9");
    // One place in the list depends on the content type. An anime with no MyAnimeList rating
    // leaves it empty, even if it has a Letterboxd one.
    const RatingCandidate &slot = r.contentType == QLatin1String("ANIME")   ? mal
                                  : r.contentType == QLatin1String("ASIAN") ? mdl
                                                                            : letterboxd;
    QList<DetailRating> out;
    const auto take = [&out](const RatingCandidate &c) {
        if (c.present)
            out << c.rating;
    };
    // TMDB and Metacritic are a fallback for when all three preferred sources are missing; a
    // single preferred one is enough to keep both out. The order of the calls is the order of the
    // list.
    if (!slot.present && !imdb.present && !rt.present) {
        take(tmdb);
        take(metacritic);
    } else {
        take(slot);
        take(imdb);
        take(rt);
    }
    return out;
}

// Weights each score by its votes: 8.0 from 100 voters and 6.0 from 300 give 2600 / 400 = 6.5. A
// source without votes is listed but has no influence here.
std::optional<double> meanFromSources(const QList<DetailRating> &list)
{
    double weighted = 0;
    double votes = 0;
    for (const DetailRating &r : list) {
        if (r.source.votes && *r.source.votes > 0) {
            weighted += r.score * double(*r.source.votes);
            votes += double(*r.source.votes);
        }
    }
    // Without voters there is no mean, which also avoids dividing by zero.
    if (votes <= 0)
        return std::nullopt;
    // Scaling by ten around the rounding keeps one decimal, so 7.46 becomes 7.5.
    return std::round(weighted / votes * 10.0) / 10.0;
}

std::optional<qint64> votesFromSources(const QList<DetailRating> &list)
{
    qint64 sum = 0;
    for (const DetailRating &r : list)
        sum += r.source.votes.value_or(0);
    // A total of zero is reported as none, so the summary leaves out its voters part.
    if (sum < 1)
        return std::nullopt;
    return sum;
}

QString ratingsSummaryLine(const std::optional<QString> &meanText, std::optional<qint64> votes)
{
    QStringList parts;
    if (meanText)
        parts << QStringLiteral("Mean rating ") + *meanText + QStringLiteral("/10");
    if (votes)
        parts << QStringLiteral("Aggregated from ") + formatCompact(*votes) + QStringLiteral(" voters across the web.");
    // The separator appears only when both parts exist; with neither, the line is empty.
    return parts.join(QStringLiteral(" · "));
}

} // namespace qv
