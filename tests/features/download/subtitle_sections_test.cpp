// The subtitle sections of the download sheet: what each sheet state lists,
// season chips, language groups, and a row's save with its wait while the
// service extracts the subtitle and its report; drawn in a real window.
#include "../auth/auth_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_snack_bar.h"
#include "app_storage.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_subtitles_state.h"
#include "virtual_clock.h"

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>

namespace {

// Loads film and series subtitle listings from a test service into DownloadSubtitlesState and
// checks the rows, groups and chips it offers. Listings arrive asynchronously, so a test spins the
// event loop until the state reports its rows before reading them. The save tests then script the
// file endpoint, call save, and compare the row's state, the snack bars recorded meanwhile and the
// number of file requests. The extraction tests run on a virtual clock, so minutes of waiting pass
// at once. The last test puts the same states behind QML and clicks the drawn rows.
QStringList subSectionTitles(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QStringLiteral("title")).toString();
    return out;
}

// Every snack bar shown, in order.
struct SubSectionSnacks {
    // One entry per bar as kind|message|detail, for example "success|Subtitles
    // saved|subtitles.ara.vtt".
    QStringList shown;
    // The context object of this connection is the messenger, not the recorder, so Qt does not
    // drop it when the recorder dies.
    QMetaObject::Connection connection;
    SubSectionSnacks()
    {
        qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
        connection = QObject::connect(m, &qv::AppSnackMessenger::currentChanged, m, [this, m] {
            // A change signalled while no bar is active, or while one is leaving, adds no entry.
            if (m->active() && !m->leaving())
                shown << m->kindName() + u'|' + m->message() + u'|' + m->detail();
        });
    }
    ~SubSectionSnacks()
    {
        // Disconnecting comes first so that the hide below cannot reach the lambda. A connection
        // left open would later write through a dangling this.
        QObject::disconnect(connection);
        qv::AppSnackMessenger::instance()->hideCurrent();
    }
};

class SubtitleSectionsTest : public qvtest::ServiceFixture {
protected:
    // Deletes itself and the saved files when the fixture is destroyed.
    QTemporaryDir dir;
    QString root;

    void SetUp() override
    {
        qvtest::ServiceFixture::SetUp();
        root = dir.path() + QStringLiteral("/Quorvane");
        // Saves land under this root, which is how the tests find Film.ara.vtt and remove
        // subtitles.ara.vtt.
        qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey), root);
    }
    void resetAll() override
    {
        qvtest::ServiceFixture::resetAll();
        qv::DownloadLocation::resetForTest();
        qv::DownloadManager::resetForTest();
    }
    // Counts file requests since the last clearRequests; requests for the listing itself have
    // another path and are not included.
    int fileRequests(qint64 id) const
    {
        return service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/%1/file").arg(id));
    }
};

// Titles 9101 and 9102 use the listings the fixture's service already answers with; 9104 to 9106
// are scripted here, so their rows can be changed in this test alone.
TEST_F(SubtitleSectionsTest, FilmSeriesAndFolderListings)
{
    qv::DownloadSubtitlesState film;
    film.loadFilm(9101);
    ASSERT_TRUE(qvtest::spinUntil([&] { return film.hasMoreSubs(); }));
    EXPECT_EQ(subSectionTitles(film.movieEntries()), (QStringList{"English · subtitles", "Arabic · subtitles"}));
    // The summary counts languages, not options: the groups below hold 3 + 1 + 1 + 1 = 6 options
    // in 4 languages.
    EXPECT_EQ(film.moreSummary(), QStringLiteral("4 languages from OpenSubtitles and our releases"));
    QStringList groups;
    for (const QVariant &g : film.moreGroups()) {
        const QVariantMap m = g.toMap();
        // A bool variant turns into "true" or "false", so one string comparison covers order,
        // option count, header key and the closed start of each group.
        groups << m.value("name").toString() + u'|' + m.value("options").toString() + u'|'
                      + m.value("headerKey").toString() + u'|' + m.value("expanded").toString();
    }
    EXPECT_EQ(groups, (QStringList{"English|3 options|more-subs-eng|false", "Arabic|1 option|more-subs-ara|false",
                                   "French|1 option|more-subs-fre|false", "Unknown language|1 option|more-subs-und|false"}));
    // Takes the language code, not the header key. The groups are read again afterwards because
    // the variant maps are copies.
    film.toggleLanguage(QStringLiteral("eng"));
    EXPECT_TRUE(film.moreGroups().first().toMap().value("expanded").toBool());
    EXPECT_EQ(film.moreGroups().first().toMap().value("accessibleName").toString(), QStringLiteral("English, 3 options"));

    qv::DownloadSubtitlesState series;
    series.loadSeries(9102);
    ASSERT_TRUE(qvtest::spinUntil([&] { return series.hasSeriesSubs(); }));
    QStringList chips;
    for (const QVariant &c : series.seasonChips()) {
        const QVariantMap m = c.toMap();
        chips << QStringLiteral("%1 (%2)%3").arg(m.value("label").toString()).arg(m.value("count").toInt())
                     .arg(m.value("selected").toBool() ? "*" : "");
    }
    // A chip counts episodes, not rows: season 1 shows 2 although it lists three rows, since
    // S01E02 has both English and German. The first season is selected without any call.
    EXPECT_EQ(chips, (QStringList{"Season 1 (2)*", "Season 2 (1)"}));
    EXPECT_EQ(subSectionTitles(series.seriesEntries()),
              (QStringList{"English · S01E01", "English · S01E02", "German · S01E02"}));
    // The argument is the season's number, not its position among the chips.
    series.selectSeason(2);
    EXPECT_EQ(subSectionTitles(series.seriesEntries()), (QStringList{"English · S02E01"}));

    // An open folder: its episodes' rows, by label; the listing is not asked again.
    const int listings = count(QStringLiteral("GET"), QStringLiteral("/api/subtitles/9102"));
    // The labels are out of order on purpose, and S09E09 matches nothing. The unmatched label is
    // dropped, the rows come back in episode order, and both seasons appear although only season 2
    // is selected.
    series.loadBrowsed(9102, {QStringLiteral("S02E01"), QStringLiteral("S09E09"), QStringLiteral("S01E01")});
    ASSERT_TRUE(qvtest::spinUntil([&] { return series.hasBrowsedSubs(); }));
    EXPECT_EQ(subSectionTitles(series.browsedEntries()), (QStringList{"English · S01E01", "English · S02E01"}));
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/subtitles/9102")), listings);
    series.clearBrowsed();
    EXPECT_FALSE(series.hasBrowsedSubs());

    // One season: no chips. A listing that cannot be had: no section.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9104"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"episodes":[{"season":3,"episode":1,"tracks":[{"key":"a","language":"eng"}]}]})")));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9105"), qvtest::ScriptedResponse::error(404));
    qv::DownloadSubtitlesState single;
    single.loadSeries(9104);
    qv::DownloadSubtitlesState failed;
    failed.loadFilm(9105);
    ASSERT_TRUE(qvtest::spinUntil([&] { return single.hasSeriesSubs(); }));
    EXPECT_TRUE(single.seasonChips().isEmpty());
    EXPECT_EQ(subSectionTitles(single.seriesEntries()), (QStringList{"English · S03E01"}));
    ASSERT_TRUE(qvtest::spinUntil([&] { return count("GET", "/api/subtitles/9105") > 0; }));
    // The request count rises before the answer is handled, so it is not enough to wait for. A
    // value in moreSubs marks the load as finished even after a failure; without this wait the
    // check below would pass too early.
    ASSERT_TRUE(qvtest::spinUntil([&] { return failed.moreSubs().has_value(); }));
    EXPECT_FALSE(failed.hasMovieSubs());

    // A sheet closed before the answer keeps nothing.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9106"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"movie":[{"key":"a"}]})")).withDelay(300));
    qv::DownloadSubtitlesState closing;
    closing.loadFilm(9106);
    closing.close();
    ASSERT_TRUE(qvtest::spinUntil([&] { return count("GET", "/api/subtitles/9106") > 0; }));
    // A condition that is never true makes this a plain pause. Its 500 ms outlast the 300 ms
    // delay, so the late answer has had time to arrive.
    qvtest::spinUntil([] { return false; }, 500);
    EXPECT_FALSE(closing.hasMovieSubs());
}

TEST_F(SubtitleSectionsTest, EveryOutcomeReports)
{
    struct Case {
        qvtest::ScriptedResponse response;
        QString snack;
        // An empty string also matches a key that is absent from rowStates, so it stands for a row
        // with no state left.
        QString rowState;
    };
    // The two 429 answers differ only in their error text, so the report must be chosen by that
    // text and not by the status alone.
    const QList<Case> cases = {
        {qvtest::ScriptedResponse::text(200, "WEBVTT\n\n"), "success|Subtitles saved|subtitles.ara.vtt", "saved"},
        {qvtest::ScriptedResponse::error(429, "daily"),
         "info|Daily subtitle limit reached|You can download 50 subtitles a day. More after midnight.", ""},
        {qvtest::ScriptedResponse::error(429, "extract_limit"),
         "info|Daily extraction limit reached|Saved and OpenSubtitles subtitles still work today.", ""},
        {qvtest::ScriptedResponse::error(401),
         "error|Sign in to download subtitles|Your session has ended. Sign in again and retry.", ""},
        {qvtest::ScriptedResponse::error(404), "error|Could not save subtitles|Try again in a moment.", ""},
    };
    for (const Case &c : cases) {
        // A bar from the previous case must be gone before the recorder is created, or its changes
        // could be counted for this case.
        qv::AppSnackMessenger::instance()->hideCurrent();
        qvtest::spinUntil([] { return !qv::AppSnackMessenger::instance()->active(); }, 2000);
        SubSectionSnacks snacks;
        qv::DownloadSubtitlesState state;
        state.loadFilm(9101);
        ASSERT_TRUE(qvtest::spinUntil([&] { return state.hasMovieSubs(); }));
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/file"), c.response);
        const QString key = qv::subtitleSaveKey(QStringLiteral("film/ara.srt"), std::nullopt);
        state.save(nullptr, key);
        // Checked before the event loop runs again, so save must mark the row busy within the call
        // itself. The second save relies on that.
        EXPECT_EQ(state.rowStates().value(key).toString(), QStringLiteral("busy"));
        state.save(nullptr, key); // a busy row ignores taps
        ASSERT_TRUE(qvtest::spinUntil([&] { return !snacks.shown.isEmpty(); })) << c.snack.toStdString();
        EXPECT_EQ(snacks.shown, QStringList{c.snack});
        EXPECT_EQ(state.rowStates().value(key).toString(), c.rowState);
        EXPECT_EQ(fileRequests(9101), 1);
        // Starts the count afresh, so each case expects exactly one file request.
        service.clearRequests();
        QFile::remove(root + QStringLiteral("/subtitles.ara.vtt")); // no scope: no title
    }
}

TEST_F(SubtitleSectionsTest, ExtractionIsAskedThirtySevenTimes)
{
    // Declared before the state, so the virtual clock is still in place when the state is
    // destroyed.
    qv::ScopedVirtualClock clock;
    SubSectionSnacks snacks;
    qv::DownloadSubtitlesState state;
    state.loadFilm(9101);
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.hasMovieSubs(); }));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/file"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"state":"extracting"})")).withTimes(-1));
    state.save(nullptr, qv::subtitleSaveKey(QStringLiteral("film/eng.srt"), std::nullopt));
    int waits = 0;
    // The loop leaves at request 37 before advancing the clock, so 37 requests have 36 pauses
    // between them: 36 × 5 s = 180 s of virtual time.
    for (int asked = 1; asked <= 37; ++asked) {
        ASSERT_TRUE(qvtest::spinUntil([&] { return fileRequests(9101) == asked; })) << asked;
        if (asked == 37)
            break;
        // The answer reaches the row, which starts its pause; a moment short
        // of 5 s asks nothing, the full pause asks again.
        qvtest::spinUntil([] { return false; }, 150);
        EXPECT_TRUE(snacks.shown.isEmpty());
        clock->advance(qv::DownloadSubtitlesState::kExtractionWaitMs - 1);
        // Real time, not virtual: a request sent too early gets a chance to reach the service and
        // be counted.
        qvtest::spinUntil([] { return false; }, 20);
        ASSERT_EQ(fileRequests(9101), asked);
        clock->advance(1);
        ++waits;
    }
    // The clock is not advanced after the last request, so the report must follow the 37th answer
    // without another pause.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !snacks.shown.isEmpty(); }));
    EXPECT_EQ(waits, 36);
    EXPECT_EQ(fileRequests(9101), 37);
    EXPECT_EQ(snacks.shown.first(),
              QStringLiteral("info|Still extracting that subtitle|It is being pulled out of the release. Try again shortly."));
}

TEST_F(SubtitleSectionsTest, ClosingMidWaitShowsNothing)
{
    qv::ScopedVirtualClock clock;
    SubSectionSnacks snacks;
    qv::DownloadSubtitlesState state;
    state.loadFilm(9101);
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.hasMovieSubs(); }));
    // The state is a number here and a word in the test above; neither answer may be taken for a
    // finished subtitle.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/subtitles/9101/file"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"state":1})")).withTimes(-1));
    state.save(nullptr, qv::subtitleSaveKey(QStringLiteral("film/eng.srt"), std::nullopt));
    ASSERT_TRUE(qvtest::spinUntil([&] { return fileRequests(9101) == 1; }));
    // Lets the answer arrive first, so that close falls within the pause and not within the
    // request.
    qvtest::spinUntil([] { return false; }, 150);
    state.close();
    // Three full pauses, 15 s, would be enough to set off another request if the wait had survived
    // close.
    clock->advance(qv::DownloadSubtitlesState::kExtractionWaitMs * 3);
    qvtest::spinUntil([] { return false; }, 300);
    EXPECT_EQ(fileRequests(9101), 1);
    EXPECT_TRUE(snacks.shown.isEmpty());
}

TEST_F(SubtitleSectionsTest, SectionsDrawn)
{
    qvtest::ShellWindow w(720, 900);
    QQmlComponent component(&w.engine);
    // The aliases let the test reach both states from C++, and the DownloadScope supplies the
    // title used in the saved file's name.
    component.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    property alias film: film
    property alias series: series
    DownloadScope { title: "Film" }
    DownloadSubtitlesState { id: film }
    DownloadSubtitlesState { id: series }
    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 40
        Column {
            id: column
            x: 24; y: 20; width: parent.width - 48; spacing: 28
            DownloadSubtitleSections { objectName: "filmSections"; width: parent.width; subtitles: film }
            DownloadSubtitleSections { objectName: "seriesSections"; width: parent.width; subtitles: series }
        }
    }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/SubtitleSectionsTest.qml")));
    // Declared after the window, so the page is destroyed before the engine that made it. A failed
    // creation gives null, which the next line reports with the component's error.
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create(w.engine.rootContext())));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    page->setParentItem(w.window.contentItem());
    page->setSize(w.window.size());
    // Raises the page above the shell's own content, so that clicks land on its rows.
    page->setZ(100);
    auto *film = page->property("film").value<qv::DownloadSubtitlesState *>();
    auto *series = page->property("series").value<qv::DownloadSubtitlesState *>();
    film->loadFilm(9101);
    series->loadSeries(9102);
    ASSERT_TRUE(w.waitFor([&] { return film->hasMoreSubs() && series->hasSeriesSubs(); }));
    w.settle(100);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("more-row-os-eng-1")));
    ASSERT_TRUE(w.click(QStringLiteral("more-subs-eng")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("subtitleRow-sub-save-title-os-eng-1")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("seasonChip-2")));
    // A tap on a row's save button saves it beside the downloads, named after the scope's title.
    ASSERT_TRUE(w.click(QStringLiteral("sub-save-title-film/ara.srt")));
    ASSERT_TRUE(w.waitFor([&] {
        return film->rowStates().value(QStringLiteral("sub-save-title-film/ara.srt")).toString() == u"saved";
    }));
    // The name is built from title, language and vtt, although the track's key ends in .srt. With
    // a null scope, as in EveryOutcomeReports, the first part is "subtitles".
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Film.ara.vtt")));
    w.screenshot(QStringLiteral("download-subtitles-group-open"));
    ASSERT_TRUE(w.click(QStringLiteral("seasonChip-2")));
    // Reads the state rather than the drawing, which shows that the clicked chip reached
    // selectSeason's result.
    EXPECT_EQ(subSectionTitles(series->seriesEntries()), (QStringList{"English · S02E01"}));
}

} // namespace
