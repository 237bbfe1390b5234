/*
 * Answers searches, filtered browsing, people and studios from one list, the items of browse.json,
 * so they agree on which titles exist. Search and browse filter that list directly; people and
 * studios walk it, open the full record of each title and keep the ones whose credits carry the
 * asked id. Results leave through catalogueAnswer, while a person or studio credited nowhere ends
 * as a 404. The code keeps no state between requests: the installed handlers hold just a pointer
 * to the service, which has to outlive them.
 */
#include "catalogue_routes.h"
#include "route_helpers.h"

#include "content_routes.h"
#include "sample_answers.h"
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <algorithm>

namespace qvtest {

namespace {

ScriptedResponse catalogueAnswer(const TestService &service, const QJsonValue &answer)
{
    // Sample data passes through servedSampleAnswer with the service's origin and folders; a
    // handler that built its JSON answer directly would skip that step.
    return ScriptedResponse::json(200, servedSampleAnswer(answer, service.origin(), service.dataDir(), service.mediaDir()));
}

// Anime and Asian titles form classes of their own, marked by content_type or by a flag. A title
// with content_type "MOVIE" and is_anime true matches "ANIME" but not "MOVIE"; an empty type
// matches every title.
bool catalogueTypeMatches(const QJsonObject &title, const QString &type)
{
    if (type.isEmpty())
        return true;
    const QString own = title.value(u"content_type").toString();
    if (type == u"ANIME")
        return own == type || title.value(u"is_anime").toBool();
    if (type == u"ASIAN")
        return own == type || title.value(u"is_asian").toBool();
    return own == type && !title.value(u"is_anime").toBool() && !title.value(u"is_asian").toBool();
}

// The asked genres must all be there: "drama,18" keeps a title only if it has a genre named Drama,
// in upper or lower case, and a genre with the id 18. Empty parts, as in "drama,,", are skipped.
bool catalogueGenresMatch(const QJsonObject &title, const QString &asked)
{
    if (asked.isEmpty())
        return true;
    const QJsonArray genres = title.value(u"genres").toArray();
    for (const QString &want : asked.split(u',', Qt::SkipEmptyParts)) {
        const bool found = std::any_of(genres.begin(), genres.end(), [&](const QJsonValue &g) {
            const QJsonObject o = g.toObject();
            return o.value(u"title").toString().compare(want, Qt::CaseInsensitive) == 0
                || QString::number(o.value(u"id").toInteger()) == want;
        });
        if (!found)
            return false;
    }
    return true;
}

double catalogueNumber(const RecordedRequest &r, const QString &key, double fallback)
{
    bool ok = false;
    const double value = r.query.queryItemValue(key).toDouble(&ok);
    // A missing or unreadable number gives the fallback, but an explicit 0 stays 0.
    return ok ? value : fallback;
}

ScriptedResponse catalogueSearch(const TestService &service, const RecordedRequest &r)
{
    const QString text = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    const QString type = r.query.queryItemValue(QStringLiteral("content_type"), QUrl::FullyDecoded);
    const int limit = int(catalogueNumber(r, QStringLiteral("limit"), 20));
    QJsonArray results;
    for (const QJsonValue &v : sampleCatalogueTitles(service.dataDir())) {
        const QJsonObject title = v.toObject();
        // Checked before adding, so the list stops at exactly the limit; a limit of 0 or less
        // still lets one title through.
        if (results.size() >= std::max(limit, 1))
            break;
        // Every name contains the empty string, so a search without q lists titles in catalogue
        // order up to the limit.
        if (title.value(u"title").toString().contains(text, Qt::CaseInsensitive) && catalogueTypeMatches(title, type))
            results.append(title);
    }
    return catalogueAnswer(service, QJsonObject{{QStringLiteral("results"), results}});
}

ScriptedResponse catalogueBrowse(const TestService &service, const RecordedRequest &r)
{
    const QString type = r.query.queryItemValue(QStringLiteral("content_type"));
    const double yearFrom = catalogueNumber(r, QStringLiteral("year_from"), 0);
    const double yearTo = catalogueNumber(r, QStringLiteral("year_to"), 9999);
    const double minRating = catalogueNumber(r, QStringLiteral("min_rating"), 0);
    const double minVotes = catalogueNumber(r, QStringLiteral("min_votes"), 0);
    const double maxVotes = catalogueNumber(r, QStringLiteral("max_votes"), 0);
    const QString genres = r.query.queryItemValue(QStringLiteral("genres"), QUrl::FullyDecoded);
    QList<QJsonObject> kept;
    for (const QJsonValue &v : sampleCatalogueTitles(service.dataDir())) {
        const QJsonObject t = v.toObject();
        // "2019-05-01" gives 2019. A title without a date gives 0, which passes the default bounds
        // but drops out once year_from is 1 or more.
        const int year = t.value(u"release_date").toString().left(4).toInt();
        const double votes = t.value(u"total_number_of_votes").toDouble();
        // A max_votes of 0, which is also its default, means no upper bound.
        if (!catalogueTypeMatches(t, type) || year < yearFrom || year > yearTo
            || t.value(u"mean_rating").toDouble() < minRating || votes < minVotes
            || (maxVotes > 0 && votes > maxVotes) || !catalogueGenresMatch(t, genres))
            continue;
        kept.append(t);
    }
    const QString sort = r.query.queryItemValue(QStringLiteral("sort_by"));
    const bool asc = r.query.queryItemValue(QStringLiteral("sort_order")) == u"asc";
    // Within one request all keys are text or all are numbers, so the comparison never mixes the
    // two. "year" compares the whole release date, which also orders titles inside a year, and an
    // unknown sort_by falls back to the title.
    const auto key = [&sort](const QJsonObject &t) -> QVariant {
        if (sort == u"year")
            return t.value(u"release_date").toString();
        if (sort == u"rating")
            return t.value(u"mean_rating").toDouble();
        if (sort == u"votes")
            return t.value(u"total_number_of_votes").toDouble();
        return t.value(u"title").toString();
    };
    if (!sort.isEmpty()) {
        std::stable_sort(kept.begin(), kept.end(), [&](const QJsonObject &a, const QJsonObject &b) {
            const auto c = QVariant::compare(key(a), key(b));
            // Descending unless "asc" is asked. Testing for Greater, instead of reversing an
            // ascending result, leaves titles with equal keys in catalogue order both ways.
            return asc ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
        });
    }
    QJsonArray items;
    for (const QJsonObject &t : kept)
        items.append(t);
    return catalogueAnswer(service, QJsonObject{{QStringLiteral("items"), items},
                                                {QStringLiteral("total"), items.size()},
                                                {QStringLiteral("capped"), false}});
}

// The titles whose records credit `matches`, and the credit itself.
template <typename Matches>
QJsonArray catalogueCredited(const QString &dataDir, const QString &member, Matches matches, QJsonObject *credit)
{
    QJsonArray titles;
    for (const QJsonValue &v : sampleCatalogueTitles(dataDir)) {
        const QJsonObject title = v.toObject();
        const std::optional<QJsonObject> record = contentTitleRecord(dataDir, title.value(u"content_id").toInteger());
        if (!record)
            continue;
        for (const QJsonValue &c : record->value(member).toArray()) {
            if (!matches(c.toObject()))
                continue;
            // Callers pass an empty object, so the first match over all titles fills it and later
            // ones leave it alone.
            if (credit->isEmpty())
                *credit = c.toObject();
            titles.append(title);
            // One match is enough: a person with two roles in a title would otherwise list it
            // twice.
            break;
        }
    }
    return titles;
}

ScriptedResponse cataloguePerson(const TestService &service, const RecordedRequest &r)
{
    const qint64 id = r.path.section(u'/', -1).toLongLong();
    QJsonObject credit;
    const QJsonArray known = catalogueCredited(service.dataDir(), QStringLiteral("cast"),
        [id](const QJsonObject &c) { return c.value(u"person_id").toInteger() == id; }, &credit);
    if (known.isEmpty())
        return ScriptedResponse::error(404, QStringLiteral("Not found"));
    const QString name = credit.value(u"name").toString();
    // The birth date is worked out from the id, so it is the same on each request: id 7 gives 67,
    // 8 and 7, hence "1967-08-17". For ids from 0 up, the month stays within 01 to 09 and the day
    // within 10 to 19.
    QJsonObject person{{QStringLiteral("name"), name},
                       {QStringLiteral("dob"), QStringLiteral("19%1-0%2-1%3").arg(60 + id % 35).arg(1 + id % 9).arg(id % 10)},
                       {QStringLiteral("biography"),
                        QStringLiteral("%1 has worked in film and television for many years, on stage first and then "
                                       "in front of and behind the camera. Known here for %2.")
                            .arg(name, known.first().toObject().value(u"title").toString())}};
    person.insert(QStringLiteral("image"), QStringLiteral("/person/%1.jpg").arg(id));
    return catalogueAnswer(service, QJsonObject{{QStringLiteral("person"), person}, {QStringLiteral("knownFor"), known}});
}

ScriptedResponse catalogueStudio(const TestService &service, const RecordedRequest &r)
{
    const qint64 id = r.path.section(u'/', -1).toLongLong();
    QJsonObject credit;
    const QJsonArray titles = catalogueCredited(service.dataDir(), QStringLiteral("studios"),
        [id](const QJsonObject &c) { return c.value(u"id").toInteger() == id; }, &credit);
    if (titles.isEmpty())
        return ScriptedResponse::error(404, QStringLiteral("Not found"));
    // A studio credit without a photo string gets a picture path made from its id.
    QJsonObject studio{{QStringLiteral("title"), credit.value(u"title")},
                       {QStringLiteral("biography"), QStringLiteral("An independent studio making small films about big places.")},
                       {QStringLiteral("photo"), credit.value(u"photo").toString(QStringLiteral("/studio/%1.png").arg(id))}};
    return catalogueAnswer(service, QJsonObject{{QStringLiteral("studio"), studio}, {QStringLiteral("titles"), titles}});
}

} // namespace

QJsonArray sampleCatalogueTitles(const QString &dataDir)
{
    return readJsonObject(dataDir + QStringLiteral("/svc/api/content/browse.json")).value(u"items").toArray();
}

void installSampleCatalogueRoutes(TestService &service)
{
    TestService *self = &service;
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/search"),
                  [self](const RecordedRequest &r) { return catalogueSearch(*self, r); });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/content/browse"),
                  [self](const RecordedRequest &r) { return catalogueBrowse(*self, r); });
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc/api/people/"),
                        [self](const RecordedRequest &r) { return cataloguePerson(*self, r); });
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc/api/studios/"),
                        [self](const RecordedRequest &r) { return catalogueStudio(*self, r); });
}

} // namespace qvtest
