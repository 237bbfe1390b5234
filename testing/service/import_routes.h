#pragma once
// Library import jobs, kept per account (the account of the session cookie,
// as the me routes know it) for the life of the service:
//   POST "/svc/api/imports/letterboxd/": a multipart form with "options" (JSON
//        text), "source" ("letterboxd", "imdb", "trakt") and the files
//        "file", "file2", ...; answers {"job"} in state "queued". The files
//        are read when the job is made: IMDb CSVs (libcsv), Letterboxd ZIPs of
//        CSVs and Trakt ZIPs of JSON (libzip). Text must be UTF-8 (with or
//        without a BOM) or UTF-16 with a BOM; anything else, a file that is
//        not the archive or table its source exports, or one without a
//        known part makes a job that fails at its first step with the
//        reason. Rows are matched by IMDb id, else by title and year (case
//        ignored); a malformed row is unmatched; cells are kept verbatim.
//        A file over 50 MiB is refused with 413.
//   GET  "/svc/api/imports/letterboxd/<id>": moves the job one step on and
//        answers {"job"}: "queued" -> "processing" in quarters of the rows
//        (pendingMatch: the rows still waiting) -> "processing" with nothing
//        pending -> "completed", when the matched titles are added to the
//        account's watched, watchlist and liked sets as the options ask
//        (IMDb ratings count as watched), and matched review texts (when
//        "reviews" is asked) become the account's profile reviews
//        (importedReviews), spoiler-marked. importedItems + unmatchedCount =
//        totalItems. 404 for a job the account does not have.
//   GET  "/svc/api/imports/letterboxd/latest": {"job": the account's newest}
//        or {} when it has none (see ImportLatest for other answers).
#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

enum class ImportFault {
    none,
    startFailure,  // POST answers 500 and makes no job
    tooLarge,      // POST answers 413 "File too large" and makes no job
    answerLost,    // POST makes the job, then drops the connection unanswered
    outOfOrder,    // after completion a job's GETs answer a stale "processing"
    failMidway,    // the job fails at its second step
};

enum class ImportLatest {
    real,        // the account's newest job
    queued,      // a made-up job in each state, id "9001"
    processing,
    completed,
    failed,
    withoutJob,  // {"message": "none"}
    serverError, // 500
};

std::optional<ScriptedResponse> importRoute(TestService &service, const RecordedRequest &request,
                                            const QString &dataDir);

void setImportFault(TestService &service, ImportFault fault);
void setImportLatest(TestService &service, ImportLatest latest);
// Every GET of a job (not "latest") waits this long first.
void setImportPollDelay(TestService &service, int ms);

// What the service kept of the jobs it made, newest last (tests).
struct ImportRecord {
    QString id;
    QString source;
    QString optionsText;
    QStringList fileNames;
    QList<QByteArray> fileBytes;
    QStringList unmatchedCells; // the first cell of each unmatched row, verbatim
    QStringList reviews;        // imported review texts, verbatim
};
QList<ImportRecord> importRecords(const TestService &service);

// The reviews imports added to an account's profile (by user id), newest
// first, as "/svc/api/reviews/user/<handle>" gives them.
QJsonArray importedReviews(const TestService &service, const QString &account);

} // namespace qvtest
