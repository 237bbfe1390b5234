#include "search_routes.h"

#include "home_routes.h"
#include "test_service.h"

#include <QtCore/QJsonObject>

namespace qvtest {

namespace {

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
    QJsonObject franchise = homeTitle(5015, QStringLiteral("MOVIE"), QStringLiteral("Dune Saga"));
    franchise.insert(QStringLiteral("content_type"), QStringLiteral("FRANCHISE"));
    franchise.insert(QStringLiteral("franchise_slug"), QStringLiteral("dune-saga"));
    franchise.remove(QStringLiteral("plot_summary"));
    out.append(franchise);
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
        const QString text = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        const QString type = r.query.queryItemValue(QStringLiteral("content_type"), QUrl::FullyDecoded);
        bool ok = false;
        int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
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
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/search/popular"), [](const RecordedRequest &) {
        return ScriptedResponse::json(200, QJsonArray::fromStringList(searchPopularTerms()));
    });
}

} // namespace qvtest
