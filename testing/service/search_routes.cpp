/*
 * Answers search, browse, people and studio requests with generated titles. installSearchRoutes
 * registers handlers that keep no state of their own: the catalogue and the browse titles are
 * rebuilt per request from homeTitle and then filtered in code. Search and browse filter
 * differently: search goes through searchRouteTypeMatches, while browse compares "content_type"
 * directly. The handlers for people and studios hold a pointer to the service, since their picture
 * addresses use its origin at the time of the request.
 */
#include "search_routes.h"

#include "home_routes.h"
#include "test_service.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <algorithm>

namespace qvtest {

namespace {

// The two flags outrank the stored type: a title with is_anime and content_type "SERIES" is found
// under "ANIME" but not under "SERIES". An empty type lets everything through, and a type no title
// has matches nothing.
bool searchRouteTypeMatches(const QJsonObject &title, const QString &type)
{
    if (type.isEmpty())
        return true;
    const bool anime = title.value(u"is_anime").toBool();
    const bool asian = title.value(u"is_asian").toBool();
    if (type == u"ANIME")
        return anime;
    if (type == u"ASIAN")
        return asian;
    return !anime && !asian && title.value(u"content_type").toString() == type;
}

QJsonArray searchRouteGenres()
{
    QJsonArray out;
    const QStringList names = {QStringLiteral("Drama"), QStringLiteral("Comedy"), QStringLiteral("Thriller"),
                               QStringLiteral("Romance"), QStringLiteral("Sci-Fi")};
    // Ids run from 10 for Drama to 14 for Sci-Fi.
    for (int i = 0; i < names.size(); ++i)
        out.append(QJsonObject{{QStringLiteral("id"), 10 + i}, {QStringLiteral("title"), names[i]}});
    return out;
}

// A browse title: genres by id, ratings and votes spread out.
QJsonObject searchRouteBrowseTitle(int i)
{
    // Of the 40 browse titles, those at 0, 3 and so on up to 39 are series: 14 series and 26
    // films.
    const QString type = i % 3 == 0 ? QStringLiteral("SERIES") : QStringLiteral("MOVIE");
    QJsonObject t = homeTitle(7000 + i, type);
    const QJsonArray names = searchRouteGenres();
    // The two genres sit two positions apart in a list of five, so a title never gets the same one
    // twice: title 4 gets Sci-Fi and, from 6 % 5 = 1, Comedy.
    t.insert(QStringLiteral("genres"), QJsonArray{names[i % names.size()].toObject().value(u"title"),
                                                  names[(i + 2) % names.size()].toObject().value(u"title")});
    t.insert(QStringLiteral("total_number_of_votes"), 20000 + i * 3000);
    return t;
}

} // namespace

QJsonArray searchCatalogue()
{
    QJsonArray out;
    out.append(homeTitle(5001, QStringLiteral("MOVIE"), QStringLiteral("Dune")));
    out.append(homeTitle(5003, QStringLiteral("MOVIE"), QStringLiteral("Dune: Part Two")));
    out.append(homeTitle(5005, QStringLiteral("SERIES"), QStringLiteral("Dune: Prophecy")));
    out.append(homeTitle(5006, QStringLiteral("ANIME"), QStringLiteral("Dune Blossom")));
    out.append(homeTitle(5007, QStringLiteral("ASIAN"), QStringLiteral("Dunes of Seoul")));
    out.append(homeTitle(5009, QStringLiteral("MOVIE"), QStringLiteral("Dunkirk")));
    out.append(homeTitle(5011, QStringLiteral("MOVIE"), QStringLiteral("C++ Stories")));
    out.append(homeTitle(5013, QStringLiteral("SERIES"), QStringLiteral("Harbour Lights")));
    // Built as a film and then given its own type, so a search limited to "MOVIE" does not return
    // it.
    QJsonObject franchise = homeTitle(5015, QStringLiteral("MOVIE"), QStringLiteral("Dune Saga"));
    franchise.insert(QStringLiteral("content_type"), QStringLiteral("FRANCHISE"));
    franchise.insert(QStringLiteral("franchise_slug"), QStringLiteral("dune-saga"));
    franchise.remove(QStringLiteral("plot_summary"));
    out.append(franchise);
    // Filler with ids 5100 to 5123, films at even and series at odd ones, brings the catalogue to
    // 33 titles, more than the default limit of 20.
    for (int i = 0; i < 24; ++i)
        out.append(homeTitle(5100 + i, i % 2 ? QStringLiteral("SERIES") : QStringLiteral("MOVIE")));
    return out;
}

QStringList searchPopularTerms()
{
    return {QStringLiteral("Dune"), QStringLiteral("Harbour Lights"), QStringLiteral("Anime films"),
            QStringLiteral("Korean drama"), QStringLiteral("Space"), QStringLiteral("Comedy 2024")};
}

void installSearchRoutes(TestService &service)
{
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/search"), [](const RecordedRequest &r) {
        // Full decoding matters for text such as "C%2B%2B", which must become "C++" to find "C++
        // Stories". Empty text is contained in any title, so it lists the catalogue up to the
        // limit.
        const QString text = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        const QString type = r.query.queryItemValue(QStringLiteral("content_type"), QUrl::FullyDecoded);
        bool ok = false;
        int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        // A missing, unreadable, zero or negative limit becomes 20.
        if (!ok || limit <= 0)
            limit = 20;
        QJsonArray results;
        for (const QJsonValue &v : searchCatalogue()) {
            const QJsonObject title = v.toObject();
            if (results.size() >= limit)
                break;
            if (!title.value(u"title").toString().contains(text, Qt::CaseInsensitive))
                continue;
            if (!searchRouteTypeMatches(title, type))
                continue;
            results.append(title);
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("results"), results}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home/genres"), [](const RecordedRequest &) {
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("genres"), searchRouteGenres()}});
    });
    // Browse: 40 titles filtered by type, rating and votes, sorted as asked.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/content/browse"), [](const RecordedRequest &r) {
        const QString type = r.query.queryItemValue(QStringLiteral("content_type"));
        // A missing or unreadable bound reads as 0. With min_votes 50000, titles 10 to 39 pass the
        // vote test: title 10 has 20000 + 10 * 3000 = 50000, and a value equal to the bound is
        // kept.
        const double minRating = r.query.queryItemValue(QStringLiteral("min_rating")).toDouble();
        const double minVotes = r.query.queryItemValue(QStringLiteral("min_votes")).toDouble();
        QList<QJsonObject> kept;
        for (int i = 0; i < 40; ++i) {
            const QJsonObject t = searchRouteBrowseTitle(i);
            if (!type.isEmpty() && t.value(u"content_type").toString() != type)
                continue;
            if (t.value(u"mean_rating").toDouble() < minRating || t.value(u"total_number_of_votes").toDouble() < minVotes)
                continue;
            kept.append(t);
        }
        // Other sort keys leave the order of creation. For "year", whole dates are compared as
        // text, which follows time when they start with the year; anything but "asc" sorts newest
        // first, and equal dates keep their order.
        if (r.query.queryItemValue(QStringLiteral("sort_by")) == u"year") {
            const bool asc = r.query.queryItemValue(QStringLiteral("sort_order")) == u"asc";
            std::stable_sort(kept.begin(), kept.end(), [asc](const QJsonObject &a, const QJsonObject &b) {
                const QString ya = a.value(u"release_date").toString();
                const QString yb = b.value(u"release_date").toString();
                return asc ? ya < yb : ya > yb;
            });
        }
        QJsonArray items;
        for (const QJsonObject &t : kept)
            items.append(t);
        // No paging is applied, so the total is the length of the list sent.
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), items},
                                                       {QStringLiteral("total"), items.size()},
                                                       {QStringLiteral("capped"), false}});
    });
    // People: 1 a full person, 2 members of the wrong kind, 3 a non-object answer.
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc/api/people/"), [self = &service](const RecordedRequest &r) {
        // The last path segment is the id; ids other than 2 and 3 get the full person.
        const QString id = r.path.section(QLatin1Char('/'), -1);
        if (id == u"2")
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("person"), QJsonObject{{QStringLiteral("name"), 4}}}});
        if (id == u"3")
            return ScriptedResponse::json(200, QJsonArray{1, 2});
        QJsonArray known = homeTitles(8100, 6, QStringLiteral("MOVIE"));
        // One string among the objects makes a reader of the list deal with an item of the wrong
        // kind.
        known.append(QStringLiteral("not a title"));
        return ScriptedResponse::json(200, QJsonObject{
            {QStringLiteral("person"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Mara de Vries")},
                                                   {QStringLiteral("image"), self->origin() + QStringLiteral("/d/400/people/mara.jpg")},
                                                   {QStringLiteral("dob"), QStringLiteral("1980-06-15")},
                                                   {QStringLiteral("biography"), QStringLiteral("  Mara de Vries is a Dutch actor and director known for quiet, patient dramas. "
                                                                                                "She began on stage in Utrecht before moving to film, and has since worked "
                                                                                                "with directors across Europe and Asia. Her performances are noted for their "
                                                                                                "restraint; critics often mention her long silences and her ear for small talk. ")}}},
            {QStringLiteral("knownFor"), known}});
    });
    // Studios: 1 with a logo, 2 without, 3 whose logo is missing.
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc/api/studios/"), [self = &service](const RecordedRequest &r) {
        const QString id = r.path.section(QLatin1Char('/'), -1);
        // Ids other than 1 share the second name; 2 and unknown ids come without a "photo" member.
        QJsonObject studio{{QStringLiteral("title"), id == u"1" ? QStringLiteral("Harbour Pictures") : QStringLiteral("A/B Films")},
                           {QStringLiteral("biography"), QStringLiteral("An independent studio making small films about big places.")}};
        if (id == u"1")
            studio.insert(QStringLiteral("photo"), self->origin() + QStringLiteral("/d/640/logo/harbour.png"));
        if (id == u"3") {
            // Named through another host than the image CDN's, so the client
            // asks for it as it is and the service has nothing there.
            QUrl missing(self->origin() + QStringLiteral("/missing/logo.png"));
            // Changing the host keeps the scheme, port and path, so the address still leads to the
            // same port on this machine.
            missing.setHost(QStringLiteral("localhost"));
            studio.insert(QStringLiteral("photo"), missing.toString());
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("studio"), studio},
                                                       {QStringLiteral("titles"), homeTitles(8200, 7, QStringLiteral("SERIES"))}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/search/popular"), [](const RecordedRequest &) {
        // A bare array of strings, where search wraps its results in an object.
        return ScriptedResponse::json(200, QJsonArray::fromStringList(searchPopularTerms()));
    });
}

} // namespace qvtest
