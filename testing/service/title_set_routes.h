#pragma once
// A generated set of titles on a path of its own, for title-list pages and
// their benchmark: GET "/svc/api/test/titles?count=N" answers {"items", "total"}
// with N rows (60 when not given, at most 20000) of every type, some without
// a release date or a rating, ratings in tenths (many tie), accented and
// punctuated titles and some repeated content ids. "malformed=1" adds rows
// that are not objects or carry a wrong kind of field.
#include <QtCore/QJsonArray>

namespace qvtest {

class TestService;

// The generated rows (deterministic for a count); posters under `origin`.
QJsonArray titleSetRows(int count, bool malformed = false, const QString &origin = {});

void installTitleSetRoutes(TestService &service);

} // namespace qvtest
