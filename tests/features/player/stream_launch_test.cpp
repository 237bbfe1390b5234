// The stream launch against the test service: what it hands to the player,
// the link budget, the series choices, the start-over question and every
// failure's snack bar. The player route itself is replaced by a recorder
// here (the screen is shown by the player screen tests); everything else is
// real.
#include "launch_test_support.h"
#include "../../core/widgets/widget_test_support.h"

#include "player_route.h"
#include "premium_stream_api.h"
#include "release_ranking.h"
#include "stream_launch_rules.h"
#include "stream_launcher.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "poster_actions_state.h"

#include <QtTest/QTest>

#include <QtCore/QElapsedTimer>
#include <QtQuick/QQuickItem>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace StreamLaunchTest {

using namespace qv;
using namespace qvtest;

namespace {

// Swaps the player route for a recorder: a launch runs against the test service as usual, and the
// arguments it would give the player land in opened, which the tests read afterwards.
class StreamLaunchTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        // No estimate unless a test measures the link.
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"),
                       ScriptedResponse::error(404).withTimes(-1));
        // The opener is a coroutine lambda, so the captured this is read through the closure
        // object even after a suspension. The arguments are taken by value and live in the
        // coroutine frame, which keeps first valid across the co_await below.
        setPlayerOpenerForTest([this](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
            opened.append(args);
            // Plays the part of a player that claims its first file. A series is opened with an
            // empty options list, so the check keeps first() from running on an empty list.
            if (claimOnOpen && !args.options.isEmpty()) {
                const StreamOption &first = args.options.first();
                // A failed claim must not end the launch with an error. Tests judge the claim by
                // the requests the service received.
                try {
                    auto claiming = StreamApi::claim(first.channelId, args.contentId, first.messageId,
                                                     first.sizeBytes, args.title);
                    co_await claiming;
                } catch (...) {
                }
            }
        });
    }
    void TearDown() override
    {
        // The recorder holds a pointer to this fixture, so it is taken out before the rest is torn
        // down.
        setPlayerOpenerForTest({});
        LaunchFixture::TearDown();
    }

    // The settled field counts the calls of the launch's end callback, and tests expect exactly
    // one, also when no player opens. The done field stays false if the launch has not ended
    // within 15 seconds.
    struct Launched {
        int settled = 0;
        bool done = false;
    };
    // Runs one launch from a view to its end.
    Launched launch(qint64 contentId, std::optional<QString> seasonKey = std::nullopt,
                    std::optional<int> episodeIndex = std::nullopt)
    {
        Launched out;
        // Declared before the run, so it is destroyed after it and the launch has a living view to
        // the end.
        QQuickItem view;
        TaskRun run(startStream(&view, contentId, QStringLiteral("img"), QStringLiteral("Title"), seasonKey,
                                episodeIndex, [&out] { ++out.settled; }));
        out.done = run.wait(15000);
        EXPECT_FALSE(run.error());
        return out;
    }
    // Gives the file keys of one recorded opening in playing order, each as channel and message
    // id, such as 9001:42. An index past the end gives an empty list, so a missing opening shows
    // up as a failed comparison.
    QStringList openedKeys(int at = 0) const
    {
        QStringList keys;
        if (at < opened.size())
            for (const StreamOption &o : opened[at].options)
                keys << o.fileKey();
        return keys;
    }
    // Joins message and detail with a bar so that one comparison checks both. The result is empty
    // when no snack bar is showing.
    QString snack() const
    {
        AppSnackMessenger *m = AppSnackMessenger::instance();
        return m->active() ? m->message() + QStringLiteral(" | ") + m->detail() : QString();
    }
    // Scripts both sources a film launch can draw on. The file list wins when one of its files has
    // ids; the candidates count when none has, which is why some tests pass a file with
    // std::nullopt as its message id.
    void scriptFilm(qint64 id, const QList<QJsonObject> &files, const QJsonArray &candidates)
    {
        scriptJson(QStringLiteral("GET"), QStringLiteral("/api/content/%1/files").arg(id), filesAnswer(files));
        scriptJson(QStringLiteral("GET"), QStringLiteral("/api/premium/stream/%1").arg(id),
                   QJsonObject{{QStringLiteral("candidates"), candidates}});
    }

    QList<PlayerOpenArgs> opened;
    bool claimOnOpen = false;
};

// Candidates in ranked order 12,000, 4,000 and 3,000 kbps.
QJsonArray budgetCandidates()
{
    // The best-ranked file also needs the highest bitrate, so a budget it does not fit changes the
    // order visibly. The ids 31 to 33 come back as the keys 9001:31 to 9001:33.
    return QJsonArray{candidateJson(31, QStringLiteral("Film.2020.720p.x264.mkv"), QStringLiteral("720p"), 12000),
                      candidateJson(32, QStringLiteral("Film.2020.1080p.x264.mkv"), QStringLiteral("1080p"), 4000),
                      candidateJson(33, QStringLiteral("Film.2020.480p.x264.mkv"), QStringLiteral("480p"), 3000)};
}

} // namespace

// The 1080p file comes first in download order, yet the launch moves the 720p file, message 42,
// ahead of it. The 1080p file stays behind as the second option.
TEST_F(StreamLaunchTest, FilmPlaysItsFileListInDownloadOrderWithTheSevenTwentyMove)
{
    scriptFilm(120,
               {fileJson(1, QStringLiteral("Film.2020.1080p.BluRay.x264.mkv"), QStringLiteral("1080p"), 41, 0),
                fileJson(2, QStringLiteral("Film.2020.720p.BluRay.x264.mkv"), QStringLiteral("720p"), 42, 1),
                fileJson(3, QStringLiteral("Film.2020.480p.WEB.x264.mkv"), QStringLiteral("480p"), std::nullopt, 2)},
               budgetCandidates());
    const Launched l = launch(120);
    ASSERT_TRUE(l.done);
    EXPECT_EQ(l.settled, 1);
    ASSERT_EQ(opened.size(), 1);
    // The catalogue's candidates are not looked at; the file without ids is left out.
    EXPECT_EQ(openedKeys(), (QStringList{QStringLiteral("9001:42"), QStringLiteral("9001:41")}));
    EXPECT_FALSE(opened[0].series);
    EXPECT_FALSE(opened[0].startOver);
    EXPECT_EQ(opened[0].contentId, 120);
    EXPECT_EQ(opened[0].imageUrl, QStringLiteral("img"));
}

TEST_F(StreamLaunchTest, CandidatesFitTheMeasuredLink)
{
    // Checks the ranking by itself first, so that a changed ranking fails here and is not mistaken
    // for a wrong link budget below.
    const QList<StreamCandidate> ranked = rankedCandidates(
        StreamCatalogue::fromJson(QJsonObject{{QStringLiteral("candidates"), budgetCandidates()}}).movie()->candidates);
    ASSERT_EQ(ranked.size(), 3);
    ASSERT_EQ(ranked[0].messageId, 31); // ranked 12,000, 4,000, 3,000

    // A rate of 1,800,000 bytes a second is 14,400 kbps, and three quarters of that is 10,800:
    // 4,000 and 3,000 fit and keep their ranked order, 12,000 goes last. At 375,000 bytes a
    // second, or 3,000 kbps, nothing fits, so the least demanding file leads and the others follow
    // as ranked.
    const struct {
        const char *name;
        qint64 probeBytesPerSecond; // 0: a probe of 20,000 bytes
        QStringList order;
    } rows[] = {
        {"about 14,000 kbps (or less under load): budget up to 10,800", 1800000, {"9001:32", "9001:33", "9001:31"}},
        {"3,000 kbps: none fits, least first", 375000, {"9001:33", "9001:31", "9001:32"}},
        {"20,000 bytes: no estimate", 0, {"9001:31", "9001:32", "9001:33"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        // Also removes the 404 that SetUp scripted for the probe, so the throttled rows measure a
        // real download. The film's answers are lost with it and are scripted again for each row.
        service.clearScripts();
        scriptFilm(121, {fileJson(5, QStringLiteral("Film.2020.720p.x264.mkv"), QStringLiteral("720p"), std::nullopt, 0)},
                   budgetCandidates());
        if (row.probeBytesPerSecond > 0) {
            service.setThrottle(QStringLiteral("/app/probe.bin"), row.probeBytesPerSecond);
        } else {
            service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"),
                           ScriptedResponse::text(200, QByteArray(20000, 'x'), "application/octet-stream"));
        }
        const Launched l = launch(121);
        ASSERT_TRUE(l.done);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(openedKeys(), row.order);
    }
}

TEST_F(StreamLaunchTest, LinkBudgetOrder)
{
    const QList<StreamCandidate> ranked = StreamCatalogue::fromJson(
        QJsonObject{{QStringLiteral("candidates"), budgetCandidates()}}).movie()->candidates;
    auto kbpsOf = [](const QList<StreamCandidate> &list) {
        QList<qint64> out;
        for (const StreamCandidate &c : list)
            out << c.videoBitrateKbps.value_or(0);
        return out;
    };
    // On a 6,000 kbps link the files of 4,000 and 3,000 fit and keep their ranked order, and the
    // one of 12,000 moves behind them. Without an estimate, as in the last of these checks, the
    // ranking is left as it is.
    EXPECT_EQ(kbpsOf(budgetedCandidates(ranked, 6000)), (QList<qint64>{4000, 3000, 12000}));
    EXPECT_EQ(kbpsOf(budgetedCandidates(ranked, 3000)), (QList<qint64>{3000, 12000, 4000}));
    EXPECT_EQ(kbpsOf(budgetedCandidates(ranked, std::nullopt)), (QList<qint64>{12000, 4000, 3000}));
    // No bitrate: the demand comes from size and duration; none at all counts as 2^30.
    StreamCandidate sized;
    // 750,000,000 bytes are 6,000,000,000 bits; over 1,500 seconds that makes 4,000,000 bits a
    // second, or 4,000 kbps.
    sized.sizeBytes = 750000000;
    sized.durationSeconds = 1500;
    EXPECT_EQ(candidateDemandKbps(sized), 4000);
    StreamCandidate unknown;
    EXPECT_EQ(candidateDemandKbps(unknown), std::nullopt);
    const QList<StreamCandidate> withUnknown{unknown, ranked[0]};
    // Nothing fits 1,000 kbps, so the least demand goes first. The unknown candidate is listed
    // first but counts as 2^30, so the one of 12,000 kbps overtakes it.
    EXPECT_EQ(budgetedCandidates(withUnknown, 1000).first().videoBitrateKbps, 12000);
}

TEST_F(StreamLaunchTest, LinkEstimateFromTheProbe)
{
    // Bits per millisecond equal kbps: 8,000,000 bits in 2,000 ms give 4,000. A read of 20,000
    // bytes is too small to judge a link by, and an elapsed time of zero gives no rate at all.
    EXPECT_EQ(linkKbpsFrom(1000000, 2000), 4000);
    EXPECT_EQ(linkKbpsFrom(20000, 2000), std::nullopt);
    EXPECT_EQ(linkKbpsFrom(1000000, 0), std::nullopt);

    // An error page still measures the link: a large 404.
    service.clearScripts();
    // The size of the body decides, not the status: 600,000 bytes are enough for an estimate.
    service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"),
                   ScriptedResponse::text(404, QByteArray(600000, 'x')).withHeader("x-test", "1"));
    Probe<std::optional<qint64>> measured(estimateLinkKbps());
    ASSERT_TRUE(measured.waitDone());
    ASSERT_TRUE(measured.value().has_value());
    EXPECT_GT(*measured.value(), 0);

    // Throttled: the read stops at 2.5 s and the bytes so far count.
    service.clearScripts();
    // 400,000 bytes a second are 3,200 kbps, so about 1,000,000 bytes have arrived when the read
    // stops.
    service.setThrottle(QStringLiteral("/app/probe.bin"), 400000);
    QElapsedTimer took;
    took.start();
    Probe<std::optional<qint64>> slow(estimateLinkKbps());
    ASSERT_TRUE(slow.waitDone(6000));
    // 4 MiB at 400,000 bytes a second would take ten seconds.
    EXPECT_LT(took.elapsed(), 4000);
    ASSERT_TRUE(slow.value().has_value());
    EXPECT_GT(*slow.value(), 0);
    // The bound is the throttled 3,200 kbps plus 20 percent for uneven delivery and timing.
    EXPECT_LE(*slow.value(), 3840);

    // No service: no estimate.
    service.stop();
    // A failed connection must come back as an empty estimate, since a launch goes on without one.
    Probe<std::optional<qint64>> none(estimateLinkKbps());
    ASSERT_TRUE(none.waitDone(6000));
    EXPECT_FALSE(none.value().has_value());
}

TEST_F(StreamLaunchTest, SavedFileGoesFirstOrStopsTheLaunch)
{
    // The saved file moves to the front, and the film's other file stays behind it as a further
    // option.
    saveProgress(101, 600, 6720, QStringLiteral("9001:1012"));
    ASSERT_TRUE(launch(101).done);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(openedKeys(), (QStringList{QStringLiteral("9001:1012"), QStringLiteral("9001:1011")}));

    // No file of this title has the key 9001:7777. The launch stops and says so, rather than
    // carrying the saved position over to a different file.
    saveProgress(102, 600, 6720, QStringLiteral("9001:7777"));
    const Launched l = launch(102);
    ASSERT_TRUE(l.done);
    EXPECT_EQ(l.settled, 1);
    // The list still holds the opening of film 101, so a size of one means that this second launch
    // opened nothing.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snack(), QStringLiteral("Saved file unavailable | Choose another file from this title’s file list to continue."));
}

TEST_F(StreamLaunchTest, SeriesChoosesSeasonAndEpisode)
{
    // Series 201: s1 with 3 episodes, s2 with 2 (9001:2011.. and 9001:2021..).
    Probe<QList<StreamEpisode>> s2(PremiumStreamApi::episodes(201, QStringLiteral("s2")));
    ASSERT_TRUE(s2.waitDone());
    ASSERT_EQ(s2.value().size(), 2);
    // The key of the first episode, index 0. Rows that save it together with index 1 show that the
    // file decides and not the index.
    const QString s2first = s2.value()[0].fileKey();

    // A requested season that exists beats the saved one. If it is missing, the saved season plays
    // at its saved index, and the requested index is dropped with its season. If both are missing
    // the launch stops. A requested index of 12 in a season of 3 episodes falls back to 0.
    const struct {
        const char *name;
        std::optional<QString> savedSeason;
        std::optional<qint64> savedIndex;
        std::optional<QString> savedFile;
        std::optional<QString> requestedSeason;
        std::optional<int> requestedIndex;
        QString season; // empty: no player
        int index;
        QString snack;
    } rows[] = {
        {"saved file wins over its index", QStringLiteral("s2"), 1, s2first, {}, {}, "s2", 0, {}},
        {"saved file gone", QStringLiteral("s2"), 1, QStringLiteral("1:2"), {}, {}, {}, 0,
         "Saved file unavailable | Choose an episode from the season list to continue."},
        {"requested season honoured", QStringLiteral("s2"), 1, s2first, QStringLiteral("s1"), 2, "s1", 2, {}},
        {"requested season missing, saved one plays", QStringLiteral("s2"), 1, {}, QStringLiteral("s9"), 0, "s2", 1,
         {}},
        {"requested and saved seasons missing", QStringLiteral("s7"), 1, {}, QStringLiteral("s9"), 0, {}, 0,
         "Saved season unavailable | Choose a season and episode to continue."},
        {"requested index out of range", {}, {}, {}, QStringLiteral("s1"), 12, "s1", 0, {}},
        {"nothing saved: the default season", {}, {}, {}, {}, {}, "s1", 0, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the place saved by the row before; the last row depends on nothing being saved.
        ContinueWatching::resetInstance();
        AppSnackMessenger::instance()->hideCurrent();
        // Waits until the old bar is gone, because snack() would otherwise read the previous row's
        // text.
        spinUntil([] { return !AppSnackMessenger::instance()->active(); });
        opened.clear();
        if (row.savedSeason)
            saveProgress(201, 600, 2400, row.savedFile, row.savedSeason, row.savedIndex);
        const Launched l = launch(201, row.requestedSeason, row.requestedIndex);
        ASSERT_TRUE(l.done);
        EXPECT_EQ(l.settled, 1);
        if (row.season.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(snack(), row.snack);
            continue;
        }
        ASSERT_EQ(opened.size(), 1);
        ASSERT_TRUE(opened[0].series);
        EXPECT_EQ(opened[0].series->seasonKey, row.season);
        EXPECT_EQ(opened[0].series->episodeIndex, row.index);
        // A series hands over the season and the episode index, and no files.
        EXPECT_TRUE(opened[0].options.isEmpty());
    }
}

TEST_F(StreamLaunchTest, BestVariantOfASeason)
{
    // Keys are numbered in the order of the labels, so an expected v2 means the third label.
    auto catalogue = [](QList<QString> labels) {
        SeriesCatalogue c;
        int i = 0;
        for (const QString &l : labels)
            c.seasons.append(SeasonVariant{QStringLiteral("v%1").arg(i++), l, 1, {}});
        return c;
    };
    const SeriesCatalogue all = catalogue({QStringLiteral("S1 1080p x265"), QStringLiteral("S1 720p x264"),
                                           QStringLiteral("S1 Dual 1080p x264")});
    // The dual-audio label wins over the 720p one. Without it, 720p x264 beats 1080p x265 although
    // it comes second in the list.
    EXPECT_EQ(bestVariantKey(all), QStringLiteral("v2"));
    const SeriesCatalogue noDual = catalogue({QStringLiteral("S1 1080p x265"), QStringLiteral("S1 720p x264")});
    EXPECT_EQ(bestVariantKey(noDual), QStringLiteral("v1"));
    EXPECT_EQ(bestVariantKey(SeriesCatalogue{}), std::nullopt);
    SeriesCatalogue single = catalogue({QStringLiteral("S1 1080p x265")});
    single.defaultSeasonKey = QStringLiteral("v0");
    EXPECT_EQ(bestVariantKey(single), QStringLiteral("v0"));

    // An index of 12 does not exist among 10 episodes, so the first one plays. The saved index 4
    // counts only when both season keys are the same; with s2 against s1 the launch starts at 0.
    EXPECT_EQ(seriesLaunchIndex(10, 12, std::nullopt, std::nullopt, QStringLiteral("s1")), 0);
    EXPECT_EQ(seriesLaunchIndex(10, std::nullopt, 4, QStringLiteral("s1"), QStringLiteral("s1")), 4);
    EXPECT_EQ(seriesLaunchIndex(10, std::nullopt, 4, QStringLiteral("s2"), QStringLiteral("s1")), 0);
}

TEST_F(StreamLaunchTest, SeriesFailures)
{
    const struct {
        const char *name;
        // A function, because the answers have to be scripted after the loop has cleared those of
        // the previous row.
        std::function<void()> script;
        QString snack;
    } rows[] = {
        {"no season", [&] { scriptJson(QStringLiteral("GET"), QStringLiteral("/api/premium/stream/201"),
                                       QJsonObject{{QStringLiteral("kind"), QStringLiteral("episodic")}}); },
         "Nothing to stream | This series isn't available yet."},
        {"season unreadable", [&] { service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/201/season/s1"),
                                                   ScriptedResponse::error(500, QStringLiteral("down")).withTimes(-1)); },
         "Could not load this season | Try again in a moment. Tap to contact support."},
        {"season empty", [&] { scriptJson(QStringLiteral("GET"), QStringLiteral("/api/premium/stream/201/season/s1"),
                                          QJsonObject{{QStringLiteral("episodes"), QJsonArray{}}}); },
         "Nothing to stream | This season has no episodes yet."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        service.clearScripts();
        // Clearing the scripts removed the probe answer of SetUp too, so it is set again to keep
        // the link out of these launches.
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
        // Starts each row with a new client, so nothing the old one held from the previous row
        // plays a part.
        ApiClient::resetInstance();
        row.script();
        const Launched l = launch(201);
        ASSERT_TRUE(l.done);
        EXPECT_EQ(l.settled, 1);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(snack(), row.snack);
        AppSnackMessenger::instance()->hideCurrent();
        spinUntil([] { return !AppSnackMessenger::instance()->active(); });
    }
}

TEST_F(StreamLaunchTest, FilmFailures)
{
    // A file without ids and no candidates means the title can be downloaded but not streamed.
    // Film 123 below has no files either and gets the other message.
    scriptFilm(122, {fileJson(7, QStringLiteral("Film.720p.mkv"), QStringLiteral("720p"), std::nullopt, 0)}, QJsonArray{});
    ASSERT_TRUE(launch(122).done);
    EXPECT_EQ(snack(), QStringLiteral("Not available to stream | This title can only be downloaded. Try Download instead."));
    AppSnackMessenger::instance()->hideCurrent();
    spinUntil([] { return !AppSnackMessenger::instance()->active(); });

    scriptFilm(123, {}, QJsonArray{});
    const Launched l = launch(123);
    ASSERT_TRUE(l.done);
    EXPECT_EQ(l.settled, 1);
    EXPECT_EQ(snack(), QStringLiteral("Nothing to stream | No streamable file for this title."));
    // The list is not cleared in between, so this covers both launches.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(StreamLaunchTest, StartOverIsAskedNearTheEnd)
{
    // 5,760 of 6,000 seconds is 96 percent with 240 seconds left, hence 4 minutes. Ten seconds
    // left read as less than a minute, and sixty use the singular. At 5,600, about 93 percent,
    // there is no text and so no question.
    EXPECT_EQ(startOverText(5760, 6000, QStringLiteral("Film")),
              QStringLiteral("About 4 minutes of Film is left. Carry on from there, or start it again from the beginning?"));
    EXPECT_EQ(startOverText(5990, 6000, QStringLiteral("Film")),
              QStringLiteral("Less than a minute of Film is left. Carry on from there, or start it again from the beginning?"));
    EXPECT_EQ(startOverText(5940, 6000, QStringLiteral("Film")).value_or(QString()).left(20),
              QStringLiteral("About 1 minute of Fi"));
    EXPECT_EQ(startOverText(5600, 6000, QStringLiteral("Film")), std::nullopt);

    const struct {
        const char *name;
        qint64 position;
        // The numbers follow the order of the buttons: 0 is Start over, 1 is Resume.
        std::optional<int> answer; // the button pressed; none: dismissed
        bool asked;
        bool startOver;
    } rows[] = {
        {"96 %: start over", 5760, 0, true, true},
        {"98.3 %: resume", 5900, 1, true, false},
        {"dismissed", 5760, std::nullopt, true, false},
        {"93 %: not asked", 5600, 0, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ContinueWatching::resetInstance();
        opened.clear();
        saveProgress(101, row.position, 6000, QStringLiteral("9001:1011"));
        QQuickItem view;
        int asked = 0;
        QString text;
        // The signal also fires when the dialog closes, so inactive states are skipped and the
        // count covers questions shown, not changes.
        auto conn = QObject::connect(AppDialogs::instance(), &AppDialogs::currentChanged, [&] {
            AppDialogs *d = AppDialogs::instance();
            if (!d->active())
                return;
            ++asked;
            text = d->text();
            EXPECT_EQ(d->title(), QStringLiteral("You're near the end"));
            EXPECT_EQ(d->buttons(), (QStringList{QStringLiteral("Start over"), QStringLiteral("Resume")}));
            // The answer is queued so that the dialog is not closed from inside its own change
            // signal. The row's answer is copied into the closure because the call runs later.
            QMetaObject::invokeMethod(d, [d, answer = row.answer] {
                if (answer)
                    d->choose(*answer);
                else
                    d->dismiss();
            }, Qt::QueuedConnection);
        });
        TaskRun run(startStream(&view, 101, {}, QStringLiteral("Film"), std::nullopt, std::nullopt, {}));
        ASSERT_TRUE(run.wait(15000));
        // The handler refers to variables of this loop pass, so it must be gone before they are.
        QObject::disconnect(conn);
        EXPECT_EQ(asked, row.asked ? 1 : 0);
        // The 100 seconds left at position 5,900 are worded as 2 minutes.
        if (row.asked) {
            EXPECT_TRUE(text.startsWith(row.position == 5760 ? QStringLiteral("About 4 minutes of Film")
                                                              : QStringLiteral("About 2 minutes of Film")));
        }
        // The player opens in every row: dismissing the question resumes the film and does not
        // cancel the launch.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].startOver, row.startOver);
    }
}

TEST_F(StreamLaunchTest, StartOverFromARailCardBuiltOnHoverOpensThePlayerWhateverThePointerDoes)
{
    loadAppFonts();
    installAppTheme();
    saveProgress(101, 5760, 6000, QStringLiteral("9001:1011"));
    // A rail's card: its live buttons are built only while the pointer is
    // over the poster.
    Scene scene;
    ASSERT_TRUE(scene.load("import QtQuick\nimport Quorvane\nItem { ContentCard { objectName: 'railCard'; x: 20; "
                           "y: 20; width: 153.6; liveActionsOnHover: true; title: 'Film'; contentId: 101 } }",
                           QSize(600, 420)));
    QQuickItem *card = findVisual(scene.root, QStringLiteral("railCard")).value(0);
    ASSERT_TRUE(card);
    // Sixty pixels below the card's top edge lies on the poster, the area whose hover builds the
    // live buttons.
    const QPoint overPoster = card->mapToScene(QPointF(card->width() / 2, 60)).toPoint();
    QTest::mouseMove(scene.window.get(), overPoster);
    QQuickItem *play = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        play = findVisual(scene.root, QStringLiteral("posterPlay")).value(0);
        return play && play->isVisible();
    }));
    bool asked = false;
    // Once set, the flag stays set, so a later change of the dialog cannot hide that the question
    // was shown.
    auto conn = QObject::connect(AppDialogs::instance(), &AppDialogs::currentChanged, [&] {
        asked = asked || AppDialogs::instance()->active();
    });
    // The launch starts from a button that exists because of the hover, so the item it was started
    // from is at risk as soon as the pointer leaves.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, play->mapToScene(QPointF(play->width() / 2, play->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return asked; }, 15000));
    // The pointer goes to the question, off the card.
    QTest::mouseMove(scene.window.get(), QPoint(500, 380));
    QTest::mouseMove(scene.window.get(), QPoint(520, 400));
    // Gives the card time to react to the lost hover before the question is answered. Answering at
    // once could pass even if the launch died with its button.
    QDeadlineTimer wait(300);
    while (!wait.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    AppDialogs::instance()->choose(0);
    QObject::disconnect(conn);
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }, 15000)) << "the player never opened";
    EXPECT_TRUE(opened[0].startOver);
    EXPECT_EQ(opened[0].contentId, 101);
    // Once the launch is over, the card draws its still buttons again.
    ASSERT_TRUE(spinUntil([&] { return findVisual(scene.root, QStringLiteral("posterPlay")).isEmpty(); }, 15000));
}

TEST_F(StreamLaunchTest, ViewClosedDuringTheCatalogueReadEndsQuietly)
{
    // The delay keeps the catalogue read open for 400 ms, the time in which the view is deleted.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/101"),
                   ScriptedResponse::json(200, QJsonObject{}).withDelay(400));
    int settled = 0;
    // Allocated on the heap so that the test can destroy it while the launch is still waiting.
    auto *view = new QQuickItem;
    TaskRun run(startStream(view, 101, {}, QStringLiteral("Film"), std::nullopt, std::nullopt, [&] { ++settled; }));
    // Deleting the view before the request has arrived would test an earlier moment of the launch
    // than the one meant here.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/101")));
    delete view;
    ASSERT_TRUE(run.wait(15000));
    // The end callback still runs once without the view, so a caller that shows a busy state gets
    // its signal. No message appears and no session is claimed.
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(AppSnackMessenger::instance()->active()) << snack().toStdString();
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim")), 0);
}

TEST_F(StreamLaunchTest, ThePrewarmedClaimIsTakenOverOrClosedAsAbandoned)
{
    const QString claimPath = QStringLiteral("/svc/api/premium/stream/claim");
    claimOnOpen = true;
    ASSERT_TRUE(launch(101).done);
    ASSERT_EQ(opened.size(), 1);
    // The launch claims ahead of the player, and the recorder then claims the same file. One
    // request in total shows that the player's claim took over the warm one.
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claimPath), 1);
    EXPECT_TRUE(closeReasons().isEmpty());

    // The player left before it claimed: the warm claim is closed.
    service.clearRequests();
    // The player now opens and ends without claiming, so nobody takes over the warm claim.
    claimOnOpen = false;
    ASSERT_TRUE(launch(101).done);
    // The close may reach the service after the launch has ended, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return !closeReasons().isEmpty(); }));
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claimPath), 1);
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("abandoned")});
}

} // namespace StreamLaunchTest
