// The title page in the real shell under Xvfb: what each state shows, with
// screenshots, and the hero with a fake trailer player.
#include "../auth/auth_test_support.h"
#include "../shell/shell_test_support.h"
#include "fake_trailer_player.h"

#include "app_snack_bar.h"
#include "content_detail.h"
#include "content_detail_screen_state.h"
#include "desktop_shell.h"
#include "url_opener.h"

using namespace qv;
using namespace qvtest;

namespace {

class DetailScreenTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        setUrlOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        ContentDetailScreenState::setStreamStarter(
            [this](QQuickItem *, qint64 id, QString, QString, std::optional<QString>, std::optional<int>,
                   std::function<void()>) -> QCoro::Task<> {
                launches.append(id);
                co_return;
            });
        // A guest with a known session.
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                       ScriptedResponse::json(200, QByteArray("null")).withTimes(-1));
        finish(AuthService::instance().refresh());
    }
    void TearDown() override
    {
        ContentDetailScreenState::setStreamStarter(nullptr);
        setUrlOpener(nullptr);
        qunsetenv("QUORVANE_CDN");
        ServiceFixture::TearDown();
    }
    QQuickItem *open(ShellWindow &w, qint64 id, const QString &title = {})
    {
        QQuickItem *page = openContentDetail(w.rootNavigator(), id, title);
        w.idle();
        return page;
    }
    static ContentDetailScreenState *stateOf(QQuickItem *page)
    {
        return page->property("detailState").value<ContentDetailScreenState *>();
    }
    // Waits until the record, its images and every section have arrived.
    static bool loaded(ShellWindow &w, QQuickItem *page)
    {
        auto *s = stateOf(page);
        return w.waitFor([&] {
            if (!s->loaded() || !s->similarLoaded() || !s->reviewsLoaded())
                return false;
            // The sections below the fold are made between frames.
            QQuickItem *sections = w.visibleItem(QStringLiteral("detailSections"));
            if (!sections || sections->property("status").toInt() != 1)
                return false;
            for (QQuickItem *image : w.findAll(QStringLiteral("backdropImage")))
                if (image->isVisible() && image->property("status").toInt() == 2)
                    return false;
            return true;
        });
    }
    static QQuickItem *visible(ShellWindow &w, const char *name) { return w.visibleItem(QString::fromLatin1(name)); }

    FakePlayers players;
    QStringList opened;
    QList<qint64> launches;
};

} // namespace

TEST_F(DetailScreenTest, WideWithTrailerAndWithPlayTrailer)
{
    ShellWindow w(1280, 900);
    QQuickItem *page = open(w, 101);
    ASSERT_TRUE(loaded(w, page));
    ASSERT_TRUE(w.waitFor([&] { return players.last != nullptr; }));
    players.last->report(1);
    ASSERT_TRUE(visible(w, "muteDisc"));
    QQuickItem *stage = visible(w, "heroStage");
    ASSERT_TRUE(stage);
    EXPECT_GE(stage->height(), 420 + 32);
    w.screenshot(QStringLiteral("title-wide-trailer"));

    players.last->report(1, 150);
    ASSERT_TRUE(w.waitFor([&] { return visible(w, "playTrailer") != nullptr; }));
    EXPECT_FALSE(visible(w, "muteDisc"));
    w.screenshot(QStringLiteral("title-wide-play-trailer"));

    // The stage follows the window height between its clamps.
    w.resize(1280, 2000);
    EXPECT_EQ(visible(w, "heroStage")->height(), 1080 + 32);
}

TEST_F(DetailScreenTest, CompactHeroIsSixteenByNine)
{
    ShellWindow w(700, 900);
    QQuickItem *page = open(w, 201);
    ASSERT_TRUE(loaded(w, page));
    QQuickItem *hero = visible(w, "compactHero");
    ASSERT_TRUE(hero);
    EXPECT_NEAR(hero->height(), hero->width() * 9 / 16, 1);
    EXPECT_FALSE(visible(w, "heroStage"));
    w.screenshot(QStringLiteral("title-compact"));
}

TEST_F(DetailScreenTest, SkeletonsWhileLoading)
{
    // The answer comes long after the test has looked (a loaded machine can
    // take seconds to open the page); the service drops it when the test ends.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/105"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(120000));
    ShellWindow w(1280, 900);
    open(w, 105, QStringLiteral("Northern Lights II"));
    // The title the opener passed shows at once, before any record.
    QQuickItem *title = visible(w, "detailTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Northern Lights II"));
    ASSERT_TRUE(visible(w, "heroSkeleton"));
    // The placeholder body below the stage follows between frames.
    ASSERT_TRUE(w.waitFor([&] { return visible(w, "detailSkeleton") != nullptr; }));
    w.screenshot(QStringLiteral("title-skeletons"));
}

TEST_F(DetailScreenTest, AKnownRecordStillShowsOnlyTheStageInTheFirstFrame)
{
    ShellWindow w(1280, 900);
    QQuickItem *first = open(w, 101, QStringLiteral("The Lighthouse Keeper"));
    ASSERT_TRUE(loaded(w, first));
    // The same title again: its record is known at once.
    QQuickItem *again = openContentDetail(w.rootNavigator(), 101, QStringLiteral("The Lighthouse Keeper"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(stateOf(again)->loaded());
    auto inPage = [&](const char *name) {
        for (QQuickItem *item : w.findAll(QString::fromLatin1(name)))
            for (QQuickItem *up = item; up; up = up->parentItem())
                if (up == again)
                    return item;
        return static_cast<QQuickItem *>(nullptr);
    };
    // Made with the page: the stage with the opener's title; the loaded
    // lede, the body and the hero follow in later frames.
    QQuickItem *title = inPage("detailTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("The Lighthouse Keeper"));
    EXPECT_FALSE(inPage("detailPlot"));
    EXPECT_FALSE(inPage("streamPill"));
    EXPECT_FALSE(inPage("trailerHero"));
    // Nor the top bar's buttons or the placeholder body below the stage.
    EXPECT_FALSE(inPage("detailBack"));
    EXPECT_FALSE(inPage("detailSkeleton"));
    EXPECT_TRUE(w.waitFor([&] {
        return inPage("detailPlot") && inPage("streamPill") && inPage("trailerHero") && inPage("detailBack");
    }));
}

TEST_F(DetailScreenTest, FailedFirstLoadShowsErrorAndRetryRecovers)
{
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/106"), ScriptedResponse::error(404));
    ShellWindow w(1280, 900);
    QQuickItem *page = open(w, 106);
    ASSERT_TRUE(w.waitFor([&] { return visible(w, "detailError") != nullptr; }));
    // A failed first load uses the compact hero even on a wide window.
    EXPECT_TRUE(visible(w, "compactHero"));
    w.screenshot(QStringLiteral("title-error"));
    ASSERT_TRUE(w.click(QStringLiteral("detailRetry")));
    ASSERT_TRUE(loaded(w, page));
    EXPECT_TRUE(visible(w, "heroStage"));
}

TEST_F(DetailScreenTest, SectionsActionsAndHostileTexts)
{
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/107"),
                   ScriptedResponse::json(200, QByteArray(R"json({"content_id":107,"title":"<b>x</b>",
                       "plot_summary":"<i>plain</i>","trailer_url":"javascript:alert(1)",
                       "imdb_rating":8.0,"imdb_votes":300,"rotten_tomatoes_rating":91,"rotten_tomatoes_votes":200,
                       "cast":[{"person_id":1,"name":"Ada Marsh","role":"director"}]})json")));
    ShellWindow w(1280, 1500);
    QQuickItem *page = open(w, 107);
    ASSERT_TRUE(loaded(w, page));
    QQuickItem *title = visible(w, "detailTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(title->property("textFormat").toInt(), 0); // PlainText
    EXPECT_EQ(visible(w, "ratingsSummary")->property("text").toString(),
              QStringLiteral("Mean rating 8.4/10 · Aggregated from 500 voters across the web."));

    // A "javascript:" trailer shows the pill and opens nothing.
    ASSERT_TRUE(w.click(QStringLiteral("trailerPill")));
    EXPECT_TRUE(opened.isEmpty());
    // Stream twice quickly: one launch.
    ASSERT_TRUE(w.click(QStringLiteral("streamPill")));
    EXPECT_EQ(launches, QList<qint64>{107});
    // Signed out, the toggles ask to sign in.
    ASSERT_TRUE(w.click(QStringLiteral("likeTile")));
    EXPECT_EQ(AppSnackMessenger::instance()->message(), QStringLiteral("Sign in first"));
    // A director opens the person page.
    ASSERT_TRUE(w.click(QStringLiteral("personCard")));
    ASSERT_TRUE(w.waitFor([&] { return visible(w, "personScreen") != nullptr; }));
}

TEST_F(DetailScreenTest, TrailerPillOpensHttpsLinksOnly)
{
    ShellWindow w(1280, 900);
    QQuickItem *page = open(w, 101);
    ASSERT_TRUE(loaded(w, page));
    ASSERT_TRUE(w.click(QStringLiteral("trailerPill")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.youtube.com/watch?v=qvplay00101")});
    // Credits with studios beside them, the strip and the tiles further down.
    auto *flick = visible(w, "detailScroll");
    flick->setProperty("contentY", 760);
    w.screenshot(QStringLiteral("title-credits-ratings"));
}
