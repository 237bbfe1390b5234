#pragma once
// The sample catalogue as one whole: the answers that list titles by a
// query are drawn from the titles of the sample data, so that every title the
// service lists anywhere has its record, credits, pictures, trailer, streams
// and files. What `scripts/run` serves:
//   GET "/svc/api/search?q&content_type&limit": the titles whose name holds q;
//   GET "/svc/api/content/browse": filtered by "content_type", "year_from",
//     "year_to", "min_rating", "min_votes", "max_votes" and "genres" (names or
//     ids), sorted by "sort_by" (year, rating, votes, title) and "sort_order";
//   GET "/svc/api/people/<id>": a person of the titles' credits, known for
//     the titles that credit them;
//   GET "/svc/api/studios/<id>": a studio of the titles' records and its titles.
// The home feed, rails, lists and the rest come from the data folder itself.
#include <QtCore/QJsonArray>
#include <QtCore/QString>

namespace qvtest {

class TestService;

void installSampleCatalogueRoutes(TestService &service);

// Every title of the sample catalogue, as the lists carry it.
QJsonArray sampleCatalogueTitles(const QString &dataDir);

} // namespace qvtest
