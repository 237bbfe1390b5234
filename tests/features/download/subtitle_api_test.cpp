// The subtitle catalogue of the download sheet against the test service:
// listings, extra rows, file answers, grouping and texts, and subtitles saved
// as files beside the downloads.
#include "api_client.h"
#include "app_storage.h"
#include "download_location.h"
#include "download_manager.h"
#include "subtitle_download_api.h"
#include "subtitle_routes.h"
#include "test_service.h"
#include "test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes the task by reference and moves it out, so callers keep it in a named local, since a
// temporary would not bind, and must not use that local again afterwards. QCoro::waitFor spins an
// event loop until the coroutine finishes, which lets network replies arrive while a plain test
// body waits.
template <typename T>
T subApiWait(QCoro::Task<T> &task)
{
    return QCoro::waitFor(std::move(task));
}

// A file that cannot be opened reads as empty bytes, so comparing a missing file with non-empty
// expected text fails the check instead of stopping the test.
QByteArray subApiRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// googletest builds a new fixture object per test, so the home, the service and the temporary
// folder are not shared between tests. What would carry over is process-wide: the client, location
// and manager singletons and the environment variable, which SetUp and TearDown reset.
class SubtitleApiTest : public ::testing::Test {
protected:
    qvtest::PrivateHome home;
    qvtest::TestService service;
    QTemporaryDir dir;
    // Lies two levels below the temporary folder and is not created here, so the first save in a
    // test has to make the folders itself.
    QString root;

    void SetUp() override
    {
        // The origin is known once the service runs, so starting comes first. A failure here ends
        // SetUp and skips the test body, while TearDown still runs.
        ASSERT_TRUE(service.start());
        // Set before the client is reset, so that a client built afterwards finds the test origin
        // and not one left from earlier.
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        qv::ApiClient::resetInstance();
        qv::DownloadLocation::resetForTest();
        qv::DownloadManager::resetForTest();
        root = dir.path() + QStringLiteral("/Downloads/Quorvane");
        // The download root is given through the stored preference, which keeps saved files inside
        // the temporary folder, where they vanish with the fixture.
        qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey), root);
    }
    void TearDown() override
    {
        qv::DownloadManager::resetForTest();
        qv::DownloadLocation::resetForTest();
        qv::ApiClient::resetInstance();
        // The variable belongs to the whole process; left set, it would point later tests at a
        // service that is gone.
        qunsetenv("QUORVANE_SITE");
    }
    std::optional<qv::SubtitleListing> list(qint64 id)
    {
        auto t = qv::SubtitleDownloadApi::list(id);
        return subApiWait(t);
    }
    // Leaving out lang sends no lang parameter at all, which the request checks in
    // FileAnswersTellTheirOutcome rely on.
    qv::SubtitleFetch fetch(qint64 id, const QString &path, std::optional<QString> lang = {})
    {
        auto t = qv::SubtitleDownloadApi::fetchVtt(id, path, lang);
        return subApiWait(t);
    }
    // The two language arguments play different parts: lang is the optional value handed to the
    // save call, while language goes on the track and shows up in the file name. With no lang and
    // language "eng", the film below still becomes Film.eng.vtt. A label marks an episode, and its
    // presence also supplies the boolean argument.
    qv::SubtitleSaveResult save(qint64 id, std::optional<QString> label, std::optional<QString> lang, const QString &title,
                                const QString &key, const QString &language)
    {
        qv::CatalogueSubTrack track;
        track.key = key;
        track.language = language;
        track.label = language;
        auto t = qv::saveCatalogueSubtitle(id, label, lang, label.has_value(), title, track);
        return subApiWait(t);
    }
};

// Flattens each track to key|language|label, so one comparison covers content and order together
// and a failure prints readable text.
QStringList subApiLabels(const QList<qv::CatalogueSubTrack> &tracks)
{
    QStringList out;
    for (const auto &t : tracks)
        out << t.key + u'|' + t.language + u'|' + t.label;
    return out;
}

TEST_F(SubtitleApiTest, ListingEdgesRead)
{
    struct Case {
        const char *name;
        QByteArray json;
        // False means the whole listing is expected to be absent; the two fields after it are then
        // not looked at.
        bool present;
        QList<int> seasons;
        QStringList firstTracks; // of the first episode, else of the film
    };
    // Two degrees of bad input are told apart. An entry with an empty or missing key, or one that
    // is no object, is dropped alone: of the five film entries k1 and k2 remain, and k2, having
    // neither language nor label, reads "k2|und|und". A label or language of the wrong type makes
    // the whole listing absent. Season 1.0 counts as 1, but the text "1" does not.
    const QList<Case> cases = {
        {"reals count, text season skipped",
         R"({"episodes":[{"season":1.0,"episode":2.0,"tracks":[{"key":"a","language":"eng"}]},
                          {"season":"1","episode":3,"tracks":[{"key":"b"}]}]})",
         true, {1}, {"a|eng|eng"}},
        {"label falls back to language, then und",
         R"({"movie":[{"key":"k1","language":"fre"},{"key":"k2"},{"key":""},{"language":"eng"},7]})", true, {},
         {"k1|fre|fre", "k2|und|und"}},
        {"an episode without keyed tracks is dropped",
         R"({"episodes":[{"season":2,"episode":1,"tracks":[{"language":"eng"}]},
                          {"season":3,"episode":1,"tracks":[{"key":"c","language":"eng","label":"English"}]}]})",
         true, {3}, {"c|eng|English"}},
        {"a label of the wrong type fails the listing", R"({"movie":[{"key":"a","label":5}]})", false, {}, {}},
        {"a language of the wrong type fails the listing",
         R"({"episodes":[{"season":1,"episode":1,"tracks":[{"key":"a","language":["x"]}]}]})", false, {}, {}},
        {"not an object", R"([1,2])", false, {}, {}},
    };
    for (const Case &c : cases) {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/555"),
                       qvtest::ScriptedResponse::json(200, c.json));
        qv::ApiClient::resetInstance(); // no reuse of the previous answer
        const auto listing = list(555);
        ASSERT_EQ(listing.has_value(), c.present) << c.name;
        // Reached without a listing just when the case expects none, since the assertion above
        // ends the test on a mismatch. Skipping here keeps the dereferences below valid.
        if (!listing)
            continue;
        EXPECT_EQ(listing->seasons(), c.seasons) << c.name;
        const auto tracks = listing->episodes.isEmpty() ? listing->movie : listing->episodes.first().tracks;
        EXPECT_EQ(subApiLabels(tracks), c.firstTracks) << c.name;
    }
}

TEST_F(SubtitleApiTest, ServiceListingsOfFilmAndSeries)
{
    // Nothing is scripted for 9101 and 9102, so these answers come from the test service's own
    // subtitle routes.
    const auto film = list(9101);
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(subApiLabels(film->movie), (QStringList{"film/eng.srt|eng|English", "film/ara.srt|ara|ara"}));
    EXPECT_TRUE(film->episodes.isEmpty());

    const auto series = list(9102);
    ASSERT_TRUE(series.has_value());
    EXPECT_EQ(series->seasons(), (QList<int>{1, 2}));
    const auto byLabel = series->byEpisodeLabel();
    // Labels pad season and episode to two digits, so season 1 episode 2 is looked up as "S01E02".
    EXPECT_EQ(byLabel.keys(), (QStringList{"S01E01", "S01E02", "S02E01"}));
    EXPECT_EQ(subApiLabels(byLabel.value("S01E02")), (QStringList{"s1e2/eng.srt|eng|eng", "s1e2/ger.srt|ger|ger"}));

    // An error answer gives no listing at all, which differs from a listing with no tracks. The id
    // has not been asked for before in this test, so no earlier answer can stand in.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9103"), qvtest::ScriptedResponse::error(404));
    EXPECT_FALSE(list(9103).has_value());
}

TEST_F(SubtitleApiTest, FileAnswersTellTheirOutcome)
{
    using F = qv::SubtitleFetchFailure;
    struct Case {
        const char *name;
        qvtest::ScriptedResponse response;
        // Empty means success: the loop then expects text and no failure.
        std::optional<F> failure;
    };
    // Status 200 alone does not make a success; the body decides. JSON with a state member means
    // the text is still being extracted, while other JSON or a body without the WEBVTT header is
    // unavailable. For 429 the message decides: "extract_limit reached" matches although more text
    // follows the code, and a different or missing message counts as the daily limit.
    const QList<Case> cases = {
        {"blank line then WEBVTT", qvtest::ScriptedResponse::text(200, "\nWEBVTT\n\n1\n"), std::nullopt},
        {"a state member", qvtest::ScriptedResponse::json(200, QByteArray(R"({"state":"queued","eta":3})")), F::extracting},
        {"only a status member", qvtest::ScriptedResponse::json(200, QByteArray(R"({"status":"ok"})")), F::unavailable},
        {"an SRT body", qvtest::ScriptedResponse::text(200, "1\n00:00:01,000 --> 00:00:02,000\nHi\n"), F::unavailable},
        {"429 extract_limit", qvtest::ScriptedResponse::error(429, "extract_limit reached"), F::extractLimit},
        {"429 other message", qvtest::ScriptedResponse::error(429, "daily_limit"), F::dailyLimit},
        {"429 without a message", qvtest::ScriptedResponse::error(429), F::dailyLimit},
        {"401", qvtest::ScriptedResponse::error(401, "no session"), F::signedOut},
        {"404", qvtest::ScriptedResponse::error(404, "Not found"), F::unavailable},
    };
    // All cases ask for the same address without resetting the client in between, so the loop also
    // depends on file answers not being reused, unlike the listing loop above.
    for (const Case &c : cases) {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/77/file"), c.response);
        const qv::SubtitleFetch got = fetch(77, QStringLiteral("a/b.srt"), QStringLiteral("eng"));
        EXPECT_EQ(got.failure, c.failure) << c.name;
        // Exactly one of text and failure may be set.
        EXPECT_EQ(got.vtt.has_value(), !c.failure.has_value()) << c.name;
    }
    // The text comes back as received, blank line kept; the query in order.
    service.clearRequests();
    const qv::SubtitleFetch plain = fetch(9101, QStringLiteral("film/eng.srt"));
    EXPECT_EQ(plain.vtt, QString::fromUtf8(qvtest::subtitleRouteVtt(QStringLiteral("film/eng.srt"))));
    const auto requests = service.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The slash inside the path is percent-encoded, so it stays part of the query value.
    EXPECT_EQ(requests.last().target, QByteArray("/svc/api/subtitles/9101/file?path=film%2Feng.srt&format=vtt"));
    fetch(9101, QStringLiteral("x"), QStringLiteral("fre"));
    EXPECT_TRUE(service.requests().last().target.endsWith("?path=x&format=vtt&lang=fre"));
}

TEST_F(SubtitleApiTest, ExtraRowsReleasesFirstAndGroupedByLanguage)
{
    auto t = qv::SubtitleDownloadApi::more(9101);
    const QList<qv::CatalogSubtitle> rows = subApiWait(t);
    QStringList keys;
    for (const auto &r : rows)
        keys << r.key;
    // The release rows lead even though their first one is French, so language plays no part in
    // this order; sorting by language is left to the grouping below.
    EXPECT_EQ(keys, (QStringList{"rel-fre", "rel-eng", "os-eng-1", "os-eng-2", "os-und", "os-ara"}));

    const auto groups = qv::groupMoreSubtitles(rows);
    QStringList names;
    for (const auto &g : groups)
        names << QStringLiteral("%1:%2").arg(g.name).arg(g.rows.size());
    // Groups do not follow the order of the rows: French came first there but stands third here.
    // English leads with rel-eng, os-eng-1 and os-eng-2, and the row without a known language
    // closes the list.
    EXPECT_EQ(names, (QStringList{"English:3", "Arabic:1", "French:1", "Unknown language:1"}));

    // A failing half counts as no rows; a malformed row is left out.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/releases"),
                   qvtest::ScriptedResponse::error(404));
    // Of the three rows just "b" survives: "a" names a source that is not accepted, and the last
    // has an empty key. The 404 for the other half must not take "b" away.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/opensubtitles"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"rows":[{"key":"a","language":"eng","source":"web"},
                       {"key":"b","language":"eng","source":"opensubtitles"},{"key":"","language":"eng","source":"release"}]})")));
    // The same id was asked for above, so without a new client the earlier answers could be reused
    // and the scripted ones missed.
    qv::ApiClient::resetInstance();
    auto again = qv::SubtitleDownloadApi::more(9101);
    const auto fewer = subApiWait(again);
    ASSERT_EQ(fewer.size(), 1);
    EXPECT_EQ(fewer.first().key, QStringLiteral("b"));
}

TEST_F(SubtitleApiTest, ExtraRowTitlesAndDetails)
{
    struct Case {
        QByteArray json;
        QString title;
        QString detail;
    };
    // The flag "yes" is text, not a boolean, so it is ignored while the row itself is kept,
    // leaving just "forced" in the title. The release name is trimmed and loses a lower-case
    // ".mkv", whereas ".MKV" stays. A blank release name gives way to the resolution, here "720p".
    const QList<Case> cases = {
        {R"({"key":"k","language":"eng","source":"opensubtitles","hearingImpaired":true,"machineTranslated":true})",
         "OpenSubtitles · SDH, machine translated", ""},
        {R"({"key":"k","language":"eng","source":"release","forced":true,"hearingImpaired":"yes","release":" Movie.2019.1080p.WEB.mkv "})",
         "From our release · forced", "Movie.2019.1080p.WEB"},
        {R"({"key":"k","language":"eng","source":"release","release":"Movie.2019.1080p.WEB.MKV"})", "From our release",
         "Movie.2019.1080p.WEB.MKV"},
        {R"({"key":"k","language":"eng","source":"opensubtitles","release":"  ","resolution":"720p"})", "OpenSubtitles", "720p"},
    };
    for (const Case &c : cases) {
        const auto row = qv::CatalogSubtitle::fromJson(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(row.has_value()) << c.json.constData();
        EXPECT_EQ(qv::moreSubtitleTitle(*row), c.title);
        // An absent detail and an empty one compare alike here; the first case expects either.
        EXPECT_EQ(qv::moreSubtitleDetail(*row).value_or(QString()), c.detail);
    }
    // Without an episode label the word "title" takes its place in the key, so a film row and an
    // episode row with the same key stay distinct.
    EXPECT_EQ(qv::subtitleSaveKey(QStringLiteral("k"), std::nullopt), QStringLiteral("sub-save-title-k"));
    EXPECT_EQ(qv::subtitleSaveKey(QStringLiteral("k"), QStringLiteral("S01E02")), QStringLiteral("sub-save-S01E02-k"));
    EXPECT_EQ(qv::moreSubtitlesLanguageKey(QStringLiteral("eng")), QStringLiteral("more-subs-eng"));
}

TEST_F(SubtitleApiTest, SaveNames)
{
    struct Case {
        std::optional<QString> stem;
        QString title;
        std::optional<QString> label;
        QString language;
        QString name;
    };
    // A given stem is used whole, with neither title nor label added, so S01E02 is not doubled in
    // the second case. Without a stem the name is built from title, label and language, as in
    // Show.S01E02.ger.vtt. The question mark becomes an underscore, and a blank title is replaced
    // by "subtitles".
    const QList<Case> cases = {
        {QStringLiteral("Film.2019.1080p"), "Film", std::nullopt, "eng", "Film.2019.1080p.eng.vtt"},
        {QStringLiteral("Show.S01E02.1080p"), "Show", QStringLiteral("S01E02"), "eng", "Show.S01E02.1080p.eng.vtt"},
        {std::nullopt, "Show", QStringLiteral("S01E02"), "ger", "Show.S01E02.ger.vtt"},
        {std::nullopt, "What?", std::nullopt, "eng", "What_.eng.vtt"},
        {std::nullopt, "  ", std::nullopt, "eng", "subtitles.eng.vtt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv::subtitleFileName(c.stem, c.title, c.label, c.language), c.name);
}

TEST_F(SubtitleApiTest, SavedFilesLandBesideTheDownloads)
{
    // This save has to come first: it takes the plain name Film.eng.vtt, which is why the
    // numbering further down starts at 2.
    const auto film = save(9101, std::nullopt, std::nullopt, QStringLiteral("Film"), QStringLiteral("film/eng.srt"),
                           QStringLiteral("eng"));
    ASSERT_TRUE(film.path.has_value());
    EXPECT_EQ(*film.path, root + QStringLiteral("/Film.eng.vtt"));
    EXPECT_EQ(subApiRead(*film.path), qvtest::subtitleRouteVtt(QStringLiteral("film/eng.srt")));

    const auto episode = save(9102, QStringLiteral("S01E02"), std::nullopt, QStringLiteral("Show"),
                              QStringLiteral("s1e2/ger.srt"), QStringLiteral("ger"));
    ASSERT_TRUE(episode.path.has_value());
    // An episode goes into a folder named after the show, while the film above lies directly in
    // the root.
    EXPECT_EQ(*episode.path, root + QStringLiteral("/Show/Show.S01E02.ger.vtt"));

    // Two English rows from OpenSubtitles come out with the same name: the
    // second is numbered and the first keeps its bytes; the same row again
    // writes nothing new.
    const auto first = save(9101, std::nullopt, QStringLiteral("eng"), QStringLiteral("Film"), QStringLiteral("os-eng-1"),
                            QStringLiteral("eng"));
    const auto second = save(9101, std::nullopt, QStringLiteral("eng"), QStringLiteral("Film"),
                             QStringLiteral("os-eng-2"), QStringLiteral("eng"));
    const auto repeat = save(9101, std::nullopt, QStringLiteral("eng"), QStringLiteral("Film"),
                             QStringLiteral("os-eng-2"), QStringLiteral("eng"));
    // Checked together before the dereferences below, as an empty path must not be read.
    ASSERT_TRUE(first.path && second.path && repeat.path);
    EXPECT_EQ(*first.path, root + QStringLiteral("/Film.eng.2.vtt")); // Film.eng.vtt holds the library track
    EXPECT_EQ(*second.path, root + QStringLiteral("/Film.eng.3.vtt"));
    EXPECT_EQ(*repeat.path, *second.path);
    EXPECT_EQ(subApiRead(root + QStringLiteral("/Film.eng.vtt")), qvtest::subtitleRouteVtt(QStringLiteral("film/eng.srt")));
    EXPECT_EQ(subApiRead(*first.path), qvtest::subtitleRouteVtt(QStringLiteral("os-eng-1")));
    EXPECT_EQ(subApiRead(*second.path), qvtest::subtitleRouteVtt(QStringLiteral("os-eng-2")));
    // The listing does not descend into folders, so the episode under Show is not counted. The
    // three are Film.eng.vtt and its numbered 2 and 3; a fourth would mean the repeated save had
    // written another copy.
    EXPECT_EQ(QDir(root).entryList({QStringLiteral("*.vtt")}, QDir::Files).size(), 3);

    // A fetch failure writes nothing; a folder that cannot be made is unavailable.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/file"),
                   qvtest::ScriptedResponse::error(401));
    EXPECT_EQ(save(9101, std::nullopt, std::nullopt, "Film", "film/ara.srt", "ara").failure,
              qv::SubtitleFetchFailure::signedOut);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Film.ara.vtt")));
    // On Linux, folders cannot be created under /proc even with root rights, so making the folder
    // fails whoever runs the test.
    qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey),
                                      QStringLiteral("/proc/no-such/Quorvane"));
    // The earlier saves already used the old root, so the location is reset after the preference
    // changes to make the new value count.
    qv::DownloadLocation::resetForTest();
    EXPECT_EQ(save(9101, std::nullopt, std::nullopt, "Film", "film/ara.srt", "ara").failure,
              qv::SubtitleFetchFailure::unavailable);
}

} // namespace
