#pragma once
// Search as the test service answers it: "/svc/api/search" over a small
// catalogue (the text matched in any case within titles, "content_type"
// applied, "limit" honoured) and "/svc/api/search/popular" (a plain list of
// terms). Tests script other shapes, delays and failures per path.
#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

namespace qvtest {

class TestService;

// The catalogue searched: every kind of title and a franchise entry.
QJsonArray searchCatalogue();
// The popular terms answered by default.
QStringList searchPopularTerms();

// Installs the routes above on the service (GET only).
void installSearchRoutes(TestService &service);

} // namespace qvtest
