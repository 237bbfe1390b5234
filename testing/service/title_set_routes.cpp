/*
 * Computes a repeatable list of title rows and serves it at one GET path. The route handler reads
 * the query, settles the count and hands the service's origin to titleSetRows, which appends one
 * titleSetRow per index. A row depends on nothing but its index and the origin, and different
 * remainders of the index decide which fields it carries, so the gaps fall in varying
 * combinations.
 */
#include "title_set_routes.h"

#include "test_service.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace qvtest {

namespace {

const QStringList &titleSetWords()
{
    static const QStringList words = {"Amélie", "Straße", "Æon", "M*A*S*H", "Se7en", "The Matrix", "Œuvre", "Zorro",
                                      "alpha", "ÉCLAIR", "\"Airplane!\"", "Ñandú", "Wall·E", "Þór", "<b>x</b>",
                                      "Blade", "Runner", "Night", "Day", "Échos"};
    return words;
}

const QStringList &titleSetGenres()
{
    static const QStringList genres = {"Drama", "Comedy", "Thriller", "Sci-Fi", "Horror", "Romance", "Action",
                                       "Animation", "Crime", "War"};
    return genres;
}

// Row 1, for example, is a SERIES dated 1963-02-15, rated 4.7 with 7919 votes, 51 minutes long, in
// Comedy and Drama.
QJsonObject titleSetRow(int i, const QString &origin)
{
    const QStringList &words = titleSetWords();
    const QStringList &genres = titleSetGenres();
    // Every eleventh row repeats an earlier id.
    const int id = i % 11 == 10 ? 1 + (i / 2) : 1 + i;
    // Chained arg() calls fill the lowest marker left, so a word containing text like %2 would be
    // altered by the next call.
    QJsonObject o{{QStringLiteral("content_id"), id},
                  {QStringLiteral("title"), QStringLiteral("%1 %2 %3").arg(words[i % words.size()])
                                                .arg(words[(i * 7 + 3) % words.size()]).arg(i)},
                  {QStringLiteral("poster"), origin + QStringLiteral("/images/poster-%1.jpg").arg(i % 24)},
                  {QStringLiteral("plot_summary"), QStringLiteral("Generated title number %1.").arg(i)}};
    switch (i % 5) {
    case 0: o.insert(QStringLiteral("content_type"), QStringLiteral("MOVIE")); break;
    case 1: o.insert(QStringLiteral("content_type"), QStringLiteral("SERIES")); break;
    case 2:
        o.insert(QStringLiteral("content_type"), QStringLiteral("SERIES"));
        o.insert(QStringLiteral("is_anime"), true);
        break;
    case 3:
        o.insert(QStringLiteral("content_type"), QStringLiteral("MOVIE"));
        o.insert(QStringLiteral("is_asian"), true);
        break;
    default: o.insert(QStringLiteral("content_type"), QStringLiteral("MOVIE")); break;
    }
    if (i % 9 != 4)
        o.insert(QStringLiteral("release_date"), QStringLiteral("%1-%2-15").arg(1950 + (i * 13) % 77).arg(1 + i % 12, 2, 10, QLatin1Char('0')));
    if (i % 8 != 5) {
        // Tenths from 3.0 to 9.9 that repeat after 70 rows: rows 1 and 71 both get 4.7.
        o.insert(QStringLiteral("mean_rating"), double(30 + (i * 17) % 70) / 10.0);
        // The product fits an int up to i = 271181, far above the route's limit of 20000.
        o.insert(QStringLiteral("total_number_of_votes"), (i * 7919) % 250000);
    }
    if (i % 6 != 2)
        o.insert(QStringLiteral("runtime_minutes"), 20 + (i * 31) % 160);
    // Both picks can land on the same genre, as in row 0 (Drama twice) and row 14 (Horror twice).
    o.insert(QStringLiteral("genres"), QJsonArray{genres[i % genres.size()], genres[(i / 3) % genres.size()]});
    return o;
}

} // namespace

QJsonArray titleSetRows(int count, bool malformed, const QString &origin)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // The extra entries precede row i and come on top of count: ten rows become 12 entries,
        // while the route's "total" stays 10.
        if (malformed && i % 10 == 3) {
            rows.append(QStringLiteral("not a row"));
            rows.append(QJsonObject{{QStringLiteral("content_id"), 900000 + i}, {QStringLiteral("title"), QJsonArray{1, 2}}});
        }
        rows.append(titleSetRow(i, origin));
    }
    return rows;
}

void installTitleSetRoutes(TestService &service)
{
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/test/titles"), [](const RecordedRequest &r) {
        bool ok = false;
        int count = r.query.queryItemValue(QStringLiteral("count")).toInt(&ok);
        // A missing, non-numeric or negative count becomes 60; 0 is kept and gives an empty list.
        if (!ok || count < 0)
            count = 60;
        count = std::min(count, 20000);
        const bool malformed = r.query.queryItemValue(QStringLiteral("malformed")) == u"1";
        // Posters on the service's own host (the image CDN of the tests).
        const QString origin = QStringLiteral("http://") + QString::fromLatin1(r.header("host"));
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), titleSetRows(count, malformed, origin)},
                                                       {QStringLiteral("total"), count}});
    });
}

} // namespace qvtest
