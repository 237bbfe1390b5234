// The next-episode prompt's answers on the real session: an episode of
// series 201 played to its end over the test service with real libmpv (null
// outputs) raises the prompt; Play now moves on, or with a sleep timer set to
// the end of the item ends in the timer's pause; Cancel only lowers it.
#include "../session_test_support.h"

#include "app_snack_bar.h"
#include "premium_stream_api.h"

namespace {

using qv::PlayerScreenState;

class PromptAnswersTest : public qvtest::SessionFixture {
protected:
    PlayerScreenState *openFirstEpisode()
    {
        auto readingCatalogue = qv::PremiumStreamApi::catalogue(201);
        const qv::StreamCatalogue c = QCoro::waitFor(std::move(readingCatalogue));
        auto readingEpisodes = qv::PremiumStreamApi::episodes(201, QStringLiteral("s1"));
        const QList<qv::StreamEpisode> episodes = QCoro::waitFor(std::move(readingEpisodes));
        qv::PlayerOpenArgs args;
        args.contentId = 201;
        args.title = QStringLiteral("The Quiet Orchard");
        args.series = qv::SeriesPlayback{*c.series(), QStringLiteral("s1"), episodes, 0};
        return open(args);
    }
    static QString promptSnack()
    {
        qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
        return m->active() ? m->message() + QStringLiteral(" | ") + m->detail() : QString();
    }
};

} // namespace

TEST_F(PromptAnswersTest, PlayNowMovesOnOrEndsInTheSleepPauseAndCancelOnlyLowersThePrompt)
{
    enum class Answer { play, cancel };
    const struct {
        const char *name;
        bool sleepAtEnd;
        Answer answer;
        int episodeAfter;
        const char *snack;
    } rows[] = {
        {"play now", false, Answer::play, 1, ""},
        {"play now, sleep at the end", true, Answer::play, 0, "Sleep timer | The episode finished."},
        {"cancel", false, Answer::cancel, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qv::AppSnackMessenger::instance()->hideCurrent();
        PlayerScreenState *s = openFirstEpisode();
        ASSERT_TRUE(playing(s));
        s->seekSafely(s->player()->duration() - 1);
        ASSERT_TRUE(playertest::spinUntil([s] { return s->nextPromptShown(); }, 30000));
        // The timer is armed while the prompt is up (armed before the end it
        // would have ended playback there instead).
        if (row.sleepAtEnd)
            s->armSleep(qv::SleepTimerChoice::endOfItem);
        if (row.answer == Answer::play)
            s->promptPlay();
        else
            s->promptCancel();
        EXPECT_FALSE(s->nextPromptShown());
        if (row.episodeAfter != 0)
            EXPECT_TRUE(playertest::spinUntil([s, &row] { return s->episodeIndex() == row.episodeAfter; }));
        EXPECT_EQ(s->episodeIndex(), row.episodeAfter);
        EXPECT_EQ(promptSnack(), QString::fromLatin1(row.snack));
        EXPECT_EQ(s->sleepChoice(), -1);
        // A second answer does nothing.
        s->promptPlay();
        EXPECT_EQ(s->episodeIndex(), row.episodeAfter);
        s->dispose();
    }
}
