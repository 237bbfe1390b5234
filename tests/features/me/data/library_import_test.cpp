// Library import records and calls: the source table, the options' JSON, the
// job read leniently with its panel texts, the step markup, the upload
// against the test service (parts as the files are on disk), and the size
// check that reads nothing of a file over the limit.
#include "../me_test_support.h"

#include "import_routes.h"
#include "library_import.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

class LibraryImportTest : public MeFixture {};

// A file that cannot be opened gives empty bytes instead of an error, so a test that relies on the
// content has to check it, as the upload test does for its first file.
QByteArray importFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QV_TEST_DATA_DIR has to be a string literal, because it is joined to the folder name at compile
// time.
QString importSample(const char *rel)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/imports/") + QString::fromLatin1(rel);
}

// Peak resident memory of this process, in KiB.
qint64 importPeakRssKiB()
{
    // This file exists on Linux only; elsewhere the result is -1, which the size test rejects
    // before it trusts its measurement.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is six characters long, hence mid(6). A line such as "VmHWM:   51200 kB" is
        // trimmed to "51200 kB", and its first word gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

TEST(LibraryImportRecords, TheSourceTable)
{
    struct Row {
        ImportSource source;
        const char *name, *label;
        QRgb colour, onColour;
        const char *ext;
        int most, steps;
        const char *attach;
        bool likes, reviews;
    } rows[] = {
        {ImportSource::letterboxd, "letterboxd", "Letterboxd", 0xFF00E054, 0xFF14181C, "zip", 1, 2, "Attach Letterboxd ZIP", true, true},
        {ImportSource::imdb, "imdb", "IMDb", 0xFFF5C518, 0xFF000000, "csv", 2, 4, "Attach IMDb CSV", false, false},
        {ImportSource::trakt, "trakt", "Trakt", 0xFF9F42C6, 0xFFFFFFFF, "zip", 1, 3, "Attach Trakt ZIP", true, false},
    };
    // Stops here on another size, because the loop below indexes the table directly.
    ASSERT_EQ(importSources().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Row &r = rows[i];
        const ImportSourceConfig &c = importConfig(r.source);
        // Compares addresses, not contents: the lookup must return the entry of the table itself,
        // and the table must keep the order of the rows above.
        EXPECT_EQ(&c, &importSources()[i]);
        EXPECT_EQ(importSourceName(r.source), QLatin1String(r.name));
        EXPECT_EQ(importSourceFromName(QLatin1String(r.name)), r.source);
        EXPECT_EQ(c.label, QLatin1String(r.label));
        EXPECT_EQ(c.colour.rgba(), r.colour) << r.name;
        EXPECT_EQ(c.onColour.rgba(), r.onColour) << r.name;
        EXPECT_EQ(c.extensions, QStringList{QLatin1String(r.ext)});
        EXPECT_EQ(c.mostFiles, r.most);
        EXPECT_EQ(c.steps.size(), r.steps);
        EXPECT_EQ(c.attachLabel, QLatin1String(r.attach));
        EXPECT_EQ(c.likesNote.has_value(), r.likes) << r.name;
        EXPECT_EQ(c.reviewsNote.has_value(), r.reviews) << r.name;
        // The step parser also accepts http links, so the rule that the built-in steps link only
        // to https pages is kept here. Text that does not parse as a link becomes a plain run and
        // is not checked.
        for (const QString &step : c.steps)
            for (const StepRun &run : stepRuns(step))
                if (run.kind == StepRun::link)
                    EXPECT_TRUE(run.url.startsWith(u"https://")) << run.url.toStdString();
    }
    EXPECT_EQ(importConfig(ImportSource::imdb).wrongFileDetail,
              QStringLiteral("IMDb exports .csv files — attach ratings.csv and/or WATCHLIST.csv."));
    // An unknown name gives no source; it does not fall back to one of the three.
    EXPECT_FALSE(importSourceFromName(QStringLiteral("netflix")));
}

TEST(LibraryImportRecords, OptionsCopyAndTheirJsonInOrder)
{
    const ImportOptions d;
    EXPECT_TRUE(d.watched && d.watchlist && d.liked && d.ratings && !d.reviews);
    // The JSON is compared as bytes, so the order of the keys counts. A QJsonObject would sort
    // them and put "liked" first.
    EXPECT_EQ(d.toJson(), QByteArray(R"({"watched":true,"watchlist":true,"liked":true,"ratings":true,"reviews":false})"));
    // The arguments follow the order of the keys, and nullopt keeps the current value: here only
    // watched and reviews change.
    const ImportOptions c = d.copyWith(false, std::nullopt, std::nullopt, std::nullopt, true);
    EXPECT_EQ(c.toJson(), QByteArray(R"({"watched":false,"watchlist":true,"liked":true,"ratings":true,"reviews":true})"));
    EXPECT_EQ(d.copyWith(), d);
    EXPECT_FALSE((ImportOptions{false, false, false, false, false}.any()));
    // Reviews alone is enough for any(), although it is the one option that is off by default.
    EXPECT_TRUE((ImportOptions{false, false, false, false, true}.any()));
}

TEST(LibraryImportRecords, JobsReadLenientlyWithTheirPanel)
{
    // Wrong types never fail the read. A number id becomes text (42 gives "42"), a count written
    // as text is parsed ("240" gives 240), and an unusable count becomes 0. State 7 falls back to
    // "queued", and error 5 to the general failure text. The detail leaves out a zero count of
    // added or unmatched titles, and does not mention pendingMatch while the job runs.
    struct Case {
        const char *json;
        const char *id, *state;
        bool running;
        const char *title, *detail;
        // The share processed, held between 0.04 and 1: 12 of 240 gives 0.05, 1 of 100 would be
        // 0.01 and is raised to 0.04, and 25 of 10 is cut to 1. A total of zero or below gives
        // 0.04, which is also why the finished and failed jobs here show it, having no totals.
        double bar;
    } cases[] = {
        {R"({})", "", "queued", true, "Importing…", "0 of 0", 0.04},
        {R"({"id":42,"state":"processing","totalItems":"240","processedItems":12,"addedNow":8,"pendingMatch":3})", "42",
         "processing", true, "Importing…", "12 of 240 · 8 added so far", 0.05},
        {R"({"id":"a","state":"processing","totalItems":240,"processedItems":240})", "a", "processing", true,
         "Finishing up…", "240 of 240", 1.0},
        {R"({"state":"queued","totalItems":100,"processedItems":1})", "", "queued", true, "Importing…", "1 of 100", 0.04},
        {R"({"state":"processing","totalItems":10,"processedItems":25})", "", "processing", true, "Finishing up…",
         "25 of 10", 1.0},
        {R"({"state":"processing","totalItems":-3,"processedItems":2})", "", "processing", true, "Finishing up…",
         "2 of -3", 0.04},
        {R"({"state":"completed","importedItems":42,"unmatchedCount":3})", "", "completed", false, "Import finished",
         "42 added · 3 unmatched", 0.04},
        {R"({"state":"completed","importedItems":"7","unmatchedCount":0})", "", "completed", false, "Import finished",
         "7 added", 0.04},
        {R"({"state":"failed","error":"ratings.csv is not an IMDb export."})", "", "failed", false, "Import failed",
         "ratings.csv is not an IMDb export.", 0.04},
        {R"({"state":"failed","error":5})", "", "failed", false, "Import failed",
         "Something went wrong. Try the export again.", 0.04},
        {R"({"state":7,"totalItems":"x","processedItems":true})", "", "queued", true, "Importing…", "0 of 0", 0.04},
    };
    for (const Case &c : cases) {
        const ImportJob job = ImportJob::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(job.id, QString::fromUtf8(c.id)) << c.json;
        EXPECT_EQ(job.state, QString::fromUtf8(c.state)) << c.json;
        EXPECT_EQ(job.running(), c.running) << c.json;
        EXPECT_EQ(job.panelTitle(), QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(job.panelDetail(), QString::fromUtf8(c.detail)) << c.json;
        EXPECT_DOUBLE_EQ(job.barFraction(), c.bar) << c.json;
    }
    // A "job" that is not an object gives no job, while an empty object gives one with every
    // default, as in the first case above.
    EXPECT_FALSE(ImportJob::fromAnswer(QJsonObject{{QStringLiteral("job"), 3}}));
    EXPECT_FALSE(ImportJob::fromAnswer(QJsonArray{}));
    EXPECT_TRUE(ImportJob::fromAnswer(QJsonObject{{QStringLiteral("job"), QJsonObject{}}}));
}

TEST(LibraryImportRecords, StepMarkup)
{
    using R = StepRun;
    struct Case {
        const char *step;
        // A link needs an http or https address without a space in it. Anything else keeps its
        // brackets and stays within the surrounding plain run, so the ftp example comes back as
        // one run, not three. Unclosed stars are kept as text too, and an empty step has no runs
        // at all.
        QList<StepRun> runs;
    } cases[] = {
        {"Open [trakt.tv/settings/data](https://trakt.tv/settings/data) and request an **export**.",
         {{R::plain, "Open ", {}}, {R::link, "trakt.tv/settings/data", "https://trakt.tv/settings/data"},
          {R::plain, " and request an ", {}}, {R::bold, "export", {}}, {R::plain, ".", {}}}},
        {"See [old](http://example.com/a) now", {{R::plain, "See ", {}}, {R::link, "old", "http://example.com/a"},
                                                  {R::plain, " now", {}}}},
        {"An [ftp](ftp://example.com/x) link stays plain", {{R::plain, "An [ftp](ftp://example.com/x) link stays plain", {}}}},
        {"[spaced](https://a.example/ b)", {{R::plain, "[spaced](https://a.example/ b)", {}}}},
        {"**a** and **b**", {{R::bold, "a", {}}, {R::plain, " and ", {}}, {R::bold, "b", {}}}},
        {"**unclosed", {{R::plain, "**unclosed", {}}}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stepRuns(QString::fromUtf8(c.step)), c.runs) << c.step;
}

TEST_F(LibraryImportTest, TwoFilesUploadAsTheyAreWithTheirTypesAndTheOptions)
{
    signInDemo();
    // The UTF-16 sample shows that the bytes go up without being re-encoded, and the upper-case
    // extension that the content type is chosen without regard to case.
    const QList<ImportFile> files = {{importFileBytes(importSample("imdb/ratings-utf16.csv")), QStringLiteral("ratings.CSV")},
                                     {importFileBytes(importSample("imdb/WATCHLIST.csv")), QStringLiteral("WATCHLIST.csv")}};
    ASSERT_FALSE(files[0].bytes.isEmpty());
    const auto job = run(LibraryImport::start(files, ImportOptions{}, ImportSource::imdb));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, QStringLiteral("queued"));
    EXPECT_FALSE(job->id.isEmpty());
    // An IMDb import is posted to the letterboxd path as well; the service learns the real origin
    // from the "source" field.
    const QList<RecordedRequest> posts = service.requests("POST", "/svc/api/imports/letterboxd/");
    ASSERT_EQ(posts.size(), 1);
    const QByteArray body = posts[0].body;
    EXPECT_TRUE(body.contains("name=\"file\"; filename=\"ratings.CSV\"\r\nContent-Type: text/csv\r\n"));
    // The second file travels in its own field, "file2", so the two do not share a name.
    EXPECT_TRUE(body.contains("name=\"file2\"; filename=\"WATCHLIST.csv\"\r\nContent-Type: text/csv\r\n"));
    // The two text fields come before the files in the body: options, then source, then the first
    // file.
    EXPECT_LT(body.indexOf("name=\"options\""), body.indexOf("name=\"source\""));
    EXPECT_LT(body.indexOf("name=\"source\""), body.indexOf("name=\"file\""));
    const QList<ImportRecord> records = importRecords(service);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].source, QStringLiteral("imdb"));
    // IMDb sends "liked" too, though it offers no Likes row.
    EXPECT_EQ(records[0].optionsText,
              QStringLiteral(R"({"watched":true,"watchlist":true,"liked":true,"ratings":true,"reviews":false})"));
    ASSERT_EQ(records[0].fileBytes.size(), 2);
    // Compares what the service received with what was read from disk, byte for byte.
    EXPECT_EQ(records[0].fileBytes[0], files[0].bytes);
    EXPECT_EQ(records[0].fileBytes[1], files[1].bytes);

    // A ZIP goes as application/zip.
    service.clearRequests();
    ASSERT_TRUE(run(LibraryImport::start({{importFileBytes(importSample("letterboxd/letterboxd-export.zip")), QStringLiteral("export.ZIP")}},
                                         ImportOptions{}, ImportSource::letterboxd)));
    // The log was cleared above, so entry 0 is this upload. With no request at all, value(0) gives
    // an empty record and the check fails instead of reading out of range.
    EXPECT_TRUE(service.requests().value(0).body.contains(
        "name=\"file\"; filename=\"export.ZIP\"\r\nContent-Type: application/zip\r\n"));
}

TEST_F(LibraryImportTest, AnAnswerWithoutAJobFailsAndPollsAndLatestReadFresh)
{
    signInDemo();
    // The call succeeds with status 200, but its answer has no "job". This script has to serve one
    // request only, because the later start on the same path expects a real job.
    service.script("POST", "/svc/api/imports/letterboxd/", ScriptedResponse::json(200, QJsonObject{{"id", 3}}));
    std::exception_ptr error;
    EXPECT_FALSE(run(LibraryImport::start({{"x", "a.zip"}}, ImportOptions{}, ImportSource::trakt), &error));
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, QStringLiteral("The server did not return the import job."));
        // The request itself went through, so the exception carries neither an HTTP status nor a
        // failure kind, only the message.
        EXPECT_FALSE(e.status);
        EXPECT_EQ(e.failure, ApiFailure::none);
    } catch (...) {
        ADD_FAILURE() << "not an ApiException";
    }

    // Three reads of the same job and of the latest each reach the service.
    const auto job = run(LibraryImport::start({{importFileBytes(importSample("imdb/ratings.csv")), "ratings.csv"}}, ImportOptions{},
                                              ImportSource::imdb));
    ASSERT_TRUE(job);
    QStringList states;
    for (int i = 0; i < 3; ++i) {
        const auto read = run(LibraryImport::get(job->id));
        // The outer optional says that the call finished without an exception, the inner one that
        // the answer held a job; both are needed before reading it.
        ASSERT_TRUE(read && *read);
        states << (*read)->state + u':' + QString::number((*read)->processedItems);
        const auto latest = run(LibraryImport::latest());
        ASSERT_TRUE(latest && *latest);
        EXPECT_EQ((*latest)->id, job->id);
    }
    // An answer served from a cache would leave these counts below three.
    EXPECT_EQ(count("GET", "/api/imports/letterboxd/" + job->id), 3);
    EXPECT_EQ(count("GET", "/api/imports/letterboxd/latest"), 3);
    // Each read of the job moves the test service on by two items, while the reads of the latest
    // in between do not: hence 2, 4, 6 and not 2, 6, 10.
    EXPECT_EQ(states, (QStringList{"processing:2", "processing:4", "processing:6"}));

    // A job id goes into the path as one segment; a dot-dot one is refused unsent.
    std::exception_ptr missing;
    EXPECT_FALSE(run(LibraryImport::get(QStringLiteral("a b?c#d")), &missing));
    EXPECT_EQ(statusOf(missing), 404);
    // Left as they are, the question mark would start a query and the hash a fragment, and the
    // service would see a shorter id.
    EXPECT_EQ(service.requests().last().target, QByteArray("/svc/api/imports/letterboxd/a%20b%3Fc%23d"));
    const int before = service.requestCount();
    EXPECT_FALSE(run(LibraryImport::get(QStringLiteral("a/../b"))));
    // The unchanged count proves that the refusal happens in the client, before a request is made.
    EXPECT_EQ(service.requestCount(), before);
}

TEST_F(LibraryImportTest, LatestWithoutAJobOrFailingGivesNone)
{
    signInDemo();
    const auto none = run(LibraryImport::latest());
    ASSERT_TRUE(none);
    // The call succeeded but found nothing: the outer optional is set and the inner one is empty.
    // An answer that lacks the job must read the same way, as the next step checks.
    EXPECT_FALSE(*none);
    setImportLatest(service, ImportLatest::withoutJob);
    const auto without = run(LibraryImport::latest());
    ASSERT_TRUE(without);
    EXPECT_FALSE(*without);
    setImportLatest(service, ImportLatest::serverError);
    std::exception_ptr error;
    // A server error is not turned into "no job": the call throws, so the outer optional itself is
    // empty and the exception is kept in error.
    EXPECT_FALSE(run(LibraryImport::latest(), &error));
    EXPECT_TRUE(error);
}

TEST(ImportFileRead, SizesAreCheckedBeforeAnythingIsRead)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("huge.csv"));
    {
        // A 2 GB sparse file: nothing of it is on disk.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(2LL * 1024 * 1024 * 1024));
    }
    const QString good = dir.filePath(QStringLiteral("ratings.csv"));
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    const QString gone = dir.filePath(QStringLiteral("gone.csv"));
    const QString limit = dir.filePath(QStringLiteral("limit.csv"));
    for (const auto &[path, bytes] : {std::pair{good, QByteArray("Const\r\ntt1\r\n")}, std::pair{empty, QByteArray()}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    {
        QFile f(limit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Exactly the allowed size, to show that the limit itself is still accepted.
        ASSERT_TRUE(f.resize(LibraryImport::kMaxFileBytes));
    }
    // A folder with a .csv name: the extension alone must not make it pass as a file.
    ASSERT_TRUE(QDir().mkpath(folder));

    // Taken after the files are made, so that only the reads below can raise the peak.
    const qint64 before = importPeakRssKiB();
    struct Case {
        QStringList paths;
        ImportFileCheck::Outcome outcome;
        // The name of the file that caused the refusal, without its folder; empty when all were
        // accepted.
        const char *name;
        // One refused file drops the whole choice: with a good file first and the huge one second,
        // no files come back.
        int files;
    } cases[] = {
        {{good}, ImportFileCheck::ok, "", 1},
        {{big}, ImportFileCheck::tooLarge, "huge.csv", 0},
        {{good, big}, ImportFileCheck::tooLarge, "huge.csv", 0},
        {{empty}, ImportFileCheck::unreadable, "empty.csv", 0},
        {{good, folder}, ImportFileCheck::unreadable, "folder.csv", 0},
        {{gone}, ImportFileCheck::unreadable, "gone.csv", 0},
        {{limit, good}, ImportFileCheck::ok, "", 2},
    };
    for (const Case &c : cases) {
        Probe<ImportFileCheck> p(readImportFiles(c.paths));
        ASSERT_TRUE(p.waitDone());
        // Stops on an exception, since there would then be no value to look at below.
        ASSERT_FALSE(p.error());
        EXPECT_EQ(p.value().outcome, c.outcome) << c.paths.join(u',').toStdString();
        EXPECT_EQ(p.value().name, QLatin1String(c.name));
        EXPECT_EQ(p.value().files.size(), c.files);
    }
    // The 2 GB file was refused unread: memory stayed within the one file at the limit.
    const qint64 after = importPeakRssKiB();
    // Rejects the -1 that stands for an unreadable peak, which would make the difference
    // meaningless.
    ASSERT_GT(before, 0);
    // The peak never falls, so even a buffer that was freed again would show up here. The bound is
    // 200 MiB in KiB, against the 2,097,152 KiB that reading the huge file would take.
    EXPECT_LT(after - before, 200 * 1024) << before << " -> " << after;
}
