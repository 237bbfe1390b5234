/*
 * Turns answers of the catalogue and search service into what the search overlay shows. One part
 * flattens a catalogue title into a result row, settling its franchise label and its missing
 * fields; the other requests the popular terms and reduces the JSON to plain texts. An absent list
 * gives no terms, while a list or term of the wrong kind throws.
 */
#include "search_data.h"

#include "api_client.h"
#include "content_api.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace qv {

SearchResult SearchResult::fromContent(const ApiContent &content)
{
    // A slug is enough whatever the type says. A "FRANCHISE" title without a slug still gets the
    // label, but isFranchise() stays false because that tests the slug.
    const bool franchise = content.contentType == u"FRANCHISE" || content.franchiseSlug.has_value();
    SearchResult r;
    r.franchiseSlug = franchise ? content.franchiseSlug : std::nullopt;
    r.title = content.title;
    r.typeLabel = franchise ? QStringLiteral("Franchise") : content.typeLabel();
    r.year = content.year();
    r.rating = content.rating();
    r.summary = content.plotSummary.value_or(QString());
    r.posterUrl = content.posterUrl;
    r.contentId = content.contentId;
    r.runtimeMinutes = content.runtimeMinutes;
    // An empty type stays unset so that readers fall back to "MOVIE"; stored as an empty text it
    // would make isSeries() true.
    if (!content.contentType.isEmpty())
        r.contentType = content.contentType;
    return r;
}

bool SearchResult::isSeries() const
{
    return contentType.value_or(QStringLiteral("MOVIE")) != u"MOVIE";
}

QVariant SearchResult::getRuntimeMinutes() const
{
    // An unknown runtime becomes an invalid QVariant, which QML sees as undefined and can tell
    // from 0.
    return runtimeMinutes ? QVariant::fromValue(*runtimeMinutes) : QVariant();
}

QStringList readPopularSearches(const QJsonValue &answer)
{
    QJsonValue list = answer;
    if (answer.isObject()) {
        list = firstPresentValue(answer.toObject(), {u"terms", u"items", u"popular", u"results"});
        if (list.isUndefined() || list.isNull())
            return {};
        if (!list.isArray())
            throw JsonTypeError(QStringLiteral("popular searches: the list is %1").arg(jsonTypeName(list)));
    }
    if (!list.isArray())
        return {};
    QStringList terms;
    // Entries may be texts or objects, mixed: ["Dune", {"q": "Alien"}, 7, ""] gives "Dune" and
    // "Alien", as the number is skipped and the empty text dropped.
    for (const QJsonValue &entry : list.toArray()) {
        QString term;
        if (entry.isString()) {
            term = entry.toString();
        } else if (entry.isObject()) {
            const QJsonValue chosen = firstPresentValue(entry.toObject(), {u"term", u"query", u"q", u"title"});
            if (chosen.isUndefined() || chosen.isNull())
                continue;
            if (!chosen.isString())
                throw JsonTypeError(QStringLiteral("popular searches: a term is %1").arg(jsonTypeName(chosen)));
            term = chosen.toString();
        } else {
            continue;
        }
        if (!term.isEmpty())
            terms.append(term);
    }
    return terms;
}

namespace {

ApiQuery popularSearchesQuery() { return {{QStringLiteral("limit"), QStringLiteral("8")}}; }

} // namespace

QCoro::Task<QStringList> fetchPopularSearches()
{
    const ApiQuery query = popularSearchesQuery();
    auto request = api().getJson(QStringLiteral("/api/search/popular"), query);
    const QJsonValue answer = co_await request;
    co_return readPopularSearches(answer);
}

} // namespace qv
