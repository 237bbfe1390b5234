// The preference cards of the Settings tab in the client's window against
// the test service: privacy, trailer, subtitles, rendering, download folder,
// clear history and the app card, with the tab's order and gaps.
#include "../me_view_support.h"
#include "../../content/fake_trailer_player.h"

#include "account_pref_card_states.h"
#include "app_card_state.h"
#include "app_storage.h"
#include "clear_history_card_state.h"
#include "continue_watching.h"
#include "desktop_download_engine.h"
#include "download_guards.h"
#include "error_box.h"
#include "download_location.h"
#include "download_location_card_state.h"
#include "file_pick.h"
#include "hero_state.h"
#include "interaction_events.h"
#include "interactions_store.h"
#include "me_routes.h"
#include "player_render_prefs.h"
#include "playback_pref_card_states.h"
#include "subtitle_prefs.h"
#include "track_choice.h"
#include "update_check.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtQml/QQmlError>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

// Privacy and trailer saves both POST here. The tests count, route and inspect requests by this
// exact path, so a spelling that drifted from the client's would make the check for zero requests
// pass for the wrong reason.
const QString kUpdateUser = QStringLiteral("/svc/api/auth/update-user");

// A folder panel that answers what the test scripted (no panel can open here).
class ScriptedFolderPicker : public FilePicker {
public:
    // Unset stands for a cancelled panel and is the starting state, so a test that writes nothing
    // here plays a user who backs out. Set it before pressing the menu entry, since pickFolder
    // reads it at the moment of the call.
    std::optional<QString> answer;
    // Lets a test tell a cancelled pick that really reached the picker from a menu press that
    // never got that far; on screen both look the same.
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString) override
    {
        ++asked;
        std::optional<QString> a = answer;
        co_return a;
    }
};

class PreferenceCardsTest : public MeViewFixture {
protected:
    // The base reset runs first, then the process-wide objects these cards read and write. Without
    // them a chosen folder, loaded marks or a skipped build from one test would decide the outcome
    // of the next.
    void resetAll() override
    {
        MeViewFixture::resetAll();
        PlayerRenderPrefs::resetInstance();
        DownloadLocation::resetForTest();
        DownloadPrefs::resetForTest();
        DesktopDownloadEngine::resetForTest();
        InteractionsStore::resetInstance();
        UpdateCheck::resetForTest();
        FilePick::resetForTest();
        ErrorBox::resetForTest();
    }
    // A tap on the barrier beside the open menu dismisses it.
    static bool dismissMenu(ShellWindow &w)
    {
        // The click lands 6 pixels inside the bottom right corner, which is (1194, 1594) in the
        // 1200 by 1600 windows used here. It works only while the open menu does not reach that
        // corner.
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(w.window.width() - 6, w.window.height() - 6));
        return w.waitFor([&] { return !menuPanel(w); });
    }
    // Reaches the C++ state behind a card through its cardState property. The result is null when
    // no such card is found and also when the property holds another type, because QVariant then
    // yields a null pointer. Callers use the pointer only while the window is open.
    template <typename T>
    T *stateOf(ShellWindow &w, const char *card)
    {
        QQuickItem *item = w.find(QString::fromLatin1(card));
        return item ? item->property("cardState").value<T *>() : nullptr;
    }
    // Null doubles as "no menu is open", and that is how the wait conditions use it. They search
    // again on each turn instead of keeping the pointer, because the panel comes and goes with the
    // menu.
    static QQuickItem *menuPanel(ShellWindow &w)
    {
        const QList<QQuickItem *> panels = w.findAll(QStringLiteral("menuPanel"));
        return panels.isEmpty() ? nullptr : panels.first();
    }
    static QStringList menuLabels(ShellWindow &w)
    {
        QStringList out;
        for (QQuickItem *l : w.findAll(QStringLiteral("menuItemLabel")))
            out << l->property("text").toString();
        return out;
    }
    // Opens the select pill named and picks the entry with that label (none: dismiss).
    static bool pick(ShellWindow &w, QQuickItem *pill, const std::optional<QString> &label)
    {
        if (!pill)
            return false;
        reveal(w, pill);
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint());
        // Existence alone is not enough: while the panel is still scaling, an entry's mapped
        // position moves, and a click computed from it could land on a neighbour. Full opacity and
        // scale mean the opening has ended.
        if (!w.waitFor([&] { return menuPanel(w) && menuPanel(w)->opacity() == 1.0 && menuPanel(w)->scale() == 1.0; }, 3000))
            return false;
        if (!label) {
            return dismissMenu(w);
        } else {
            QQuickItem *hit = nullptr;
            // The label is only the text; the clickable entry is two parents above it, so a change
            // in the entry's nesting must be followed here. There is no break, so of two equal
            // labels the last one found is clicked.
            for (QQuickItem *l : w.findAll(QStringLiteral("menuItemLabel")))
                if (l->property("text").toString() == *label)
                    hit = l->parentItem()->parentItem();
            // Returning here leaves the menu open, so callers assert on the result and do not go
            // on to another pick.
            if (!hit)
                return false;
            QTest::mouseClick(&w.window, Qt::LeftButton, {}, hit->mapToScene(QPointF(hit->width() / 2, hit->height() / 2)).toPoint());
        }
        return w.waitFor([&] { return !menuPanel(w); });
    }
    static QQuickItem *pillOf(ShellWindow &w, const char *row)
    {
        QQuickItem *r = w.find(QString::fromLatin1(row));
        return r ? r->findChild<QQuickItem *>(QStringLiteral("settingsSelectPill")) : nullptr;
    }
    // The marker for an absent pill differs from an empty string, so a pill that was not found
    // cannot be mistaken for one that shows no text.
    static QString shownOf(QQuickItem *pill)
    {
        QQuickItem *t = pill ? pill->findChild<QQuickItem *>(QStringLiteral("settingsSelectText")) : nullptr;
        return t ? t->property("text").toString() : QStringLiteral("<none>");
    }
    // Reads the record held by the test service, not the client's copy, so it shows what was
    // really saved. Without a signed-in "u-1" it returns an empty object, whose fields read as
    // empty strings or as the default the caller passes.
    QJsonObject serviceUser()
    {
        for (const auto &[cookie, user] : service.signedInSessions())
            if (user.value(u"id").toString() == u"u-1")
                return user;
        return {};
    }
    // A finished download "film.mkv" of the engine, its file in `folder`.
    static bool finishedFilmIn(const QString &folder)
    {
        // The download is planted through the stored preferences and a real file, so the engine
        // meets it as one left by an earlier run. Tests call this before they open the window.
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/film.mkv"));
        // "the film" is 8 bytes, so any other count means a short or failed write. The same text
        // is read back after a move to show that the contents travelled and not just the name.
        if (!f.open(QIODevice::WriteOnly) || f.write("the film") != 8)
            return false;
        // The record and the file must agree: "dir" is the folder written to above and "name" the
        // file in it. Later checks find the task by "dt_1_0" and expect its folder to follow each
        // move.
        const QJsonArray tasks = {QJsonObject{{"id", "dt_1_0"}, {"url", "u"}, {"dir", folder}, {"name", "film.mkv"},
                                              {"status", 3}, {"progress", 100}, {"t", 1}}};
        AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                      QString::fromUtf8(QJsonDocument(tasks).toJson()));
        return true;
    }
    // Button 1 confirms and button 0 cancels, matching the dialog's order of Cancel, then Clear.
    // The pause after the dialog becomes active lets it come to rest before the click. False means
    // that no dialog appeared or the button could not be clicked.
    bool answerDialog(ShellWindow &w, bool confirm)
    {
        if (!w.waitFor([] { return AppDialogs::instance()->active(); }))
            return false;
        w.settle(200);
        return w.click(confirm ? QStringLiteral("dialogButton1") : QStringLiteral("dialogButton0"));
    }
};

} // namespace

// ---------------------------------------------------------------- the tab

TEST_F(PreferenceCardsTest, TheTabStacksEveryCardInOrderWithItsGaps)
{
    // Looking cards up by name says nothing about their order. The order is proved by the gaps:
    // each is measured from one card's bottom edge to the next one's top edge, so a swapped pair
    // gives a negative number instead of 20 or 0.
    signInDemo();
    ShellWindow w(1200, 1600);
    QQuickItem *tab = openMe(w);
    ASSERT_TRUE(tab);
    const QStringList order = {"trailerAutoplayCard", "subtitlesCard", "softwareRenderCard", "downloadLocationCard",
                               "privacyCard", "importSection", "clearHistoryCard", "sessionsCard", "appCard"};
    QList<QQuickItem *> cards;
    for (const QString &name : order) {
        cards << w.find(name);
        ASSERT_TRUE(cards.last()) << name.toStdString();
    }
    // Both edges are mapped into the tab's coordinates because the cards may sit in different
    // parents. With nine cards the last valid index is 7, as the lambda reads cards[i + 1].
    const auto gapAfter = [&](int i) {
        return cards[i + 1]->mapToItem(tab, QPointF()).y() - cards[i]->mapToItem(tab, QPointF(0, cards[i]->height())).y();
    };
    // Rendering and the import section carry their own gaps (inside their
    // items); the network card draws nothing.
    EXPECT_DOUBLE_EQ(gapAfter(0), 20);
    EXPECT_DOUBLE_EQ(gapAfter(1), 20);
    EXPECT_DOUBLE_EQ(gapAfter(2), 0);
    EXPECT_DOUBLE_EQ(cards[2]->height() - cards[2]->childItems().first()->height(), 20);
    EXPECT_DOUBLE_EQ(gapAfter(3), 20);
    EXPECT_DOUBLE_EQ(gapAfter(4), 20);
    EXPECT_DOUBLE_EQ(gapAfter(5), 0);
    EXPECT_DOUBLE_EQ(cards[5]->height() - w.find(QStringLiteral("importCard"))->height(), 20);
    EXPECT_DOUBLE_EQ(gapAfter(6), 20);
    EXPECT_DOUBLE_EQ(gapAfter(7), 20);
    // This card is not in the list above, so its height is checked separately; any height here
    // would push the cards around it apart.
    EXPECT_DOUBLE_EQ(w.find(QStringLiteral("downloadNetworkCard"))->height(), 0);
    EXPECT_DOUBLE_EQ(tab->height(), cards.last()->mapToItem(tab, QPointF(0, cards.last()->height())).y())
        << "no gap after the app card";
    // Only the pictures below depend on this wait, which keeps them from catching the subtitles
    // card half loaded. The measurements are already done, so the result is not asserted.
    w.waitFor([&] { return stateOf<SubtitlesCardState>(w, "subtitlesCard")->loaded(); });
    for (const char *shot : {"trailerAutoplayCard", "downloadLocationCard", "clearHistoryCard"}) {
        reveal(w, w.find(QString::fromLatin1(shot)));
        w.screenshot(QStringLiteral("me_settings_tab_") + QString::fromLatin1(shot));
    }
}

// ---------------------------------------------------------------- privacy

TEST_F(PreferenceCardsTest, PrivacyChangesOneFieldThatTheServiceKeeps)
{
    // The sample account starts with "Everyone" for watched and "Friends only" for the watchlist.
    // The test then picks the current value, picks a new one while the reply is held back, and
    // finally reads the saved value from the service and from a fresh client.
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    QQuickItem *watchlist = w.find(QStringLiteral("privacySelect_privacyWatchlist"));
    EXPECT_EQ(shownOf(w.find(QStringLiteral("privacySelect_privacyWatched"))), QStringLiteral("Everyone"));
    EXPECT_EQ(shownOf(watchlist), QStringLiteral("Friends only"));

    // The value shown sends nothing.
    ASSERT_TRUE(pick(w, watchlist, QStringLiteral("Friends only")));
    // That no request was sent cannot be waited for, so a stray one gets 200 ms to arrive before
    // the count is read.
    w.settle(200);
    EXPECT_EQ(service.requestCount("POST", kUpdateUser), 0);

    // Held back a moment: the new audience shows at once and the row is busy.
    setAccountDelay(service, QStringLiteral("/auth/update-user"), 400);
    // The delay keeps the save open long enough to observe it. The checks on the busy row,
    // including the 150 ms pause after the refused click, have to fit into these 400 ms.
    reveal(w, watchlist);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, watchlist->mapToScene(QPointF(10, 10)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return menuPanel(w) && menuPanel(w)->opacity() == 1.0; }));
    EXPECT_EQ(menuLabels(w), (QStringList{"Everyone", "Friends only", "Only me"}));
    w.screenshot(QStringLiteral("me_privacy_menu_open"));
    ASSERT_TRUE(dismissMenu(w));
    ASSERT_TRUE(pick(w, watchlist, QStringLiteral("Only me")));
    EXPECT_EQ(shownOf(watchlist), QStringLiteral("Only me"));
    // The client's own account record changes together with the pill, before the service has
    // answered. Other readers of the user therefore see the new audience at once, and a failed
    // save has to undo it there too.
    EXPECT_EQ(AuthService::instance().user()->privacyWatchlist, QStringLiteral("only_me"));
    EXPECT_TRUE(watchlist->property("busy").toBool());
    // A busy select does not open; the others do.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, watchlist->mapToScene(QPointF(10, 10)).toPoint());
    w.settle(150);
    EXPECT_FALSE(menuPanel(w));
    // Opening and dismissing another row's menu shows that only the saving row is blocked. Nothing
    // is chosen, so it adds no request and the count below stays at 1.
    ASSERT_TRUE(pick(w, w.find(QStringLiteral("privacySelect_privacyLikes")), std::nullopt));
    ASSERT_TRUE(w.waitFor([&] { return !watchlist->property("busy").toBool(); }));
    ASSERT_EQ(service.requestCount("POST", kUpdateUser), 1);
    // The body carries the changed field alone. Sending all audiences would let one save overwrite
    // a different field that is being saved at the same time.
    EXPECT_EQ(service.requests("POST", kUpdateUser).first().json().toObject(),
              (QJsonObject{{"privacyWatchlist", "only_me"}}));
    EXPECT_EQ(snack(), QString());

    // The service keeps it: a fresh start of the client reads it back.
    EXPECT_EQ(serviceUser().value(u"privacyWatchlist").toString(), QStringLiteral("only_me"));
    // Dropping the client's account object removes the value it set itself, so what refresh brings
    // back can only come from the service.
    AuthService::resetInstance();
    finish(AuthService::instance().refresh(true));
    ASSERT_TRUE(AuthService::instance().user());
    EXPECT_EQ(AuthService::instance().user()->privacyWatchlist, QStringLiteral("only_me"));
}

// Two saves overlap. The watchlist goes from "Friends only" to "Everyone" and fails after 500 ms;
// meanwhile likes goes to "Only me" and succeeds. The rollback may restore the watchlist field
// only: putting back a copy of the whole user taken before the first save would undo the likes as
// well.
TEST_F(PreferenceCardsTest, AFailedPrivacySaveRollsBackOnlyItsOwnRow)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    QQuickItem *watchlist = w.find(QStringLiteral("privacySelect_privacyWatchlist"));
    QQuickItem *likes = w.find(QStringLiteral("privacySelect_privacyLikes"));
    // The watchlist save fails late; the likes save meanwhile succeeds.
    service.route("POST", kUpdateUser, [](const RecordedRequest &r) {
        // The two saves share one path, so the handler tells them apart by the field in the body.
        if (r.json().toObject().contains(u"privacyWatchlist"))
            return ScriptedResponse::error(500, "down").withDelay(500);
        return ScriptedResponse::json(200, QJsonObject{{"ok", true}});
    });
    ASSERT_TRUE(pick(w, watchlist, QStringLiteral("Everyone")));
    ASSERT_TRUE(pick(w, likes, QStringLiteral("Only me")));
    // The expected string reads kind, title and detail, separated by bars; nothing after the last
    // bar means a snack bar without detail text.
    EXPECT_TRUE(waitSnack(w, "error|Could not save that|"));
    ASSERT_TRUE(w.waitFor([&] { return !watchlist->property("busy").toBool(); }));
    EXPECT_EQ(shownOf(watchlist), QStringLiteral("Friends only"));
    EXPECT_EQ(shownOf(likes), QStringLiteral("Only me")) << "a change made meanwhile stands";
    EXPECT_EQ(AuthService::instance().user()->privacyLikes, QStringLiteral("only_me"));
}

// The sequence is "friends", then "only_me" which succeeds at once, then the failure of "friends"
// after 500 ms. That late failure must not write back the value from before its own save, or the
// client would show an audience the service no longer holds. A rollback therefore has to take
// account of later saves of the same field.
TEST_F(PreferenceCardsTest, OfTwoSavesOfOneFieldTheLaterSuccessStands)
{
    signInDemo();
    // The first save of the field fails after the second succeeded.
    service.route("POST", kUpdateUser, [](const RecordedRequest &r) {
        // Both bodies carry the same field here, so the value decides which one fails.
        if (r.json().toObject().value(u"privacyWatched").toString() == u"friends")
            return ScriptedResponse::error(500, "down").withDelay(500);
        return ScriptedResponse::json(200, QJsonObject{{"ok", true}});
    });
    // Both saves are started before either is waited for, in the order the user would make them.
    // They call the save function directly because the select does not open while it is busy and
    // could not produce this overlap.
    Probe<bool> first(saveAccountField(QStringLiteral("privacyWatched"), QStringLiteral("friends")));
    Probe<bool> second(saveAccountField(QStringLiteral("privacyWatched"), QStringLiteral("only_me")));
    ASSERT_TRUE(second.waitDone());
    EXPECT_TRUE(second.value());
    ASSERT_TRUE(first.waitDone());
    // The first call still reports its failure; only the stored value ignores it.
    EXPECT_FALSE(first.value());
    EXPECT_EQ(AuthService::instance().user()->privacyWatched, QStringLiteral("only_me"));
}

TEST_F(PreferenceCardsTest, AnUnknownAudienceShowsRawAsPlainText)
{
    signInDemo();
    // The odd value is put on the service and refreshed into the client before the window opens,
    // so the row is built with it and not switched to it later.
    service.updateSignedInUser(QStringLiteral("u-1"), QJsonObject{{"privacyReviews", "<b>circle</b>"}});
    finish(AuthService::instance().refresh(true));
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    QQuickItem *reviews = w.find(QStringLiteral("privacySelect_privacyReviews"));
    EXPECT_EQ(shownOf(reviews), QStringLiteral("<b>circle</b>"));
    // The text property returns the same characters whether or not markup is interpreted, so the
    // comparison above cannot tell the two apart. The format has to be checked as well: only plain
    // text shows the tags as characters.
    EXPECT_EQ(reviews->findChild<QQuickItem *>(QStringLiteral("settingsSelectText"))->property("textFormat").toInt(),
              int(Qt::PlainText));
    ASSERT_TRUE(pick(w, reviews, QStringLiteral("Only me")));
    ASSERT_TRUE(w.waitFor([&] { return serviceUser().value(u"privacyReviews").toString() == u"only_me"; }));
    EXPECT_EQ(shownOf(reviews), QStringLiteral("Only me"));
}

// ---------------------------------------------------------------- trailer

TEST_F(PreferenceCardsTest, TrailerSwitchSavesAndFlipsBackOnFailure)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    auto *trailer = stateOf<TrailerAutoplayCardState>(w, "trailerAutoplayCard");
    ASSERT_TRUE(trailer->on());
    ASSERT_TRUE(press(w, "trailerAutoplaySwitch"));
    EXPECT_FALSE(trailer->on());
    ASSERT_TRUE(w.waitFor([&] { return !trailer->busy(); }));
    EXPECT_EQ(service.requests("POST", kUpdateUser).last().json().toObject(), (QJsonObject{{"trailerAutoplay", false}}));
    // The default of true makes an absent field fail this check, so the service must really have
    // stored false.
    EXPECT_FALSE(serviceUser().value(u"trailerAutoplay").toBool(true));

    // Failing: the switch flips, then back with the snack bar; a privacy
    // save made meanwhile keeps its audience.
    service.route("POST", kUpdateUser, [](const RecordedRequest &r) {
        // The route is installed only after the first save has gone through the service's own
        // handler. The account is now off, so the failing press goes from off to on and must
        // return to off, which differs from the value the test began with.
        if (r.json().toObject().contains(u"trailerAutoplay"))
            return ScriptedResponse::error(500, "down").withDelay(400);
        return ScriptedResponse::json(200, QJsonObject{{"ok", true}});
    });
    ASSERT_TRUE(press(w, "trailerAutoplaySwitch"));
    EXPECT_TRUE(trailer->on());
    EXPECT_TRUE(trailer->busy());
    EXPECT_TRUE(w.find(QStringLiteral("trailerAutoplaySwitch"))->property("busy").toBool());
    // This pick is made while the trailer save is still waiting for its failure. Both live in the
    // same user record, so the rollback of the switch must leave this field alone.
    ASSERT_TRUE(pick(w, w.find(QStringLiteral("privacySelect_privacyWatched")), QStringLiteral("Friends only")));
    EXPECT_TRUE(waitSnack(w, "error|Could not save that|"));
    ASSERT_TRUE(w.waitFor([&] { return !trailer->busy(); }));
    EXPECT_FALSE(trailer->on());
    EXPECT_EQ(AuthService::instance().user()->privacyWatched, QStringLiteral("friends"));
    EXPECT_FALSE(AuthService::instance().user()->trailerAutoplay);
}

TEST_F(PreferenceCardsTest, WithTheTrailerSwitchOffATitlePagePlaysNoTrailer)
{
    signInDemo();
    FakePlayers players;
    // Runs a fresh title page once and returns whether a player was started and whether the play
    // button is offered. Autoplay on gives (true, false) and off gives (false, true), so exactly
    // one way to the trailer exists in either case.
    const auto heroPlays = [&] {
        // Entries of the previous call would otherwise count as a start in this one.
        players.log.clear();
        HeroState hero;
        hero.setWide(true);
        hero.setYouTubeId(QStringLiteral("qvplay00101"));
        hero.start();
        QTest::qWait(0);
        // With autoplay off the condition never comes true, so this waits the full 300 ms; a start
        // counts as absent only within that time.
        const bool started = spinUntil([&] { return !players.log.isEmpty(); }, 300);
        return std::make_pair(started, hero.showPlayTrailer());
    };
    ASSERT_EQ(heroPlays(), std::make_pair(true, false)) << "autoplay on: the trailer starts";
    {
        ShellWindow w(1200, 1600);
        ASSERT_TRUE(openMe(w));
        ASSERT_TRUE(press(w, "trailerAutoplaySwitch"));
        auto *trailer = stateOf<TrailerAutoplayCardState>(w, "trailerAutoplayCard");
        // The next run reads the switch from the service, so the save has to end before the window
        // closes at the end of this block.
        ASSERT_TRUE(w.waitFor([&] { return !trailer->busy(); }));
    }
    // Next run: the service's record says off.
    AuthService::resetInstance();
    finish(AuthService::instance().refresh(true));
    ASSERT_FALSE(AuthService::instance().user()->trailerAutoplay);
    EXPECT_EQ(heroPlays(), std::make_pair(false, true)) << "only the play button is offered";
}

// ---------------------------------------------------------------- subtitles

TEST_F(PreferenceCardsTest, SubtitleLanguagesAndEncodingLeadThePlayer)
{
    signInDemo();
    // The device language is pinned so that no language default depends on the machine running the
    // test. It is a static setting, so the last line of the test clears it again.
    SubtitleLanguagePrefs::setDeviceLanguageForTest(QStringLiteral("en"));
    finish(SubtitleLanguagePrefs::save({QStringLiteral("eng")}, false));
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    auto *subs = stateOf<SubtitlesCardState>(w, "subtitlesCard");
    ASSERT_TRUE(w.waitFor([&] { return subs->loaded(); }));
    // The list is shown as three slots, with an empty string for a slot without a choice.
    EXPECT_EQ(subs->slotCodes(), (QStringList{"eng", "", ""}));
    reveal(w, w.find(QStringLiteral("subtitlesCard")));
    w.screenshot(QStringLiteral("me_subtitles_loaded"));

    // "None" only in rows two and three.
    EXPECT_NE(SubtitlesCardState::languageOptions().first().toMap().value("label"), QVariant("None"));
    EXPECT_EQ(SubtitlesCardState::fallbackOptions().first().toMap().value("label"), QVariant("None"));
    QQuickItem *first = pillOf(w, "subtitleFirst");
    reveal(w, first);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, first->mapToScene(QPointF(10, 10)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return menuPanel(w) && menuPanel(w)->opacity() == 1.0; }));
    EXPECT_FALSE(menuLabels(w).contains(QStringLiteral("None")));
    ASSERT_TRUE(dismissMenu(w));

    // Looks up the menu label for a code in the same table that offers the languages, so the test
    // does not depend on how a name is spelled. An unknown code gives an empty name, and the pick
    // then fails.
    const auto nameOf = [](const QString &code) {
        for (const auto &[c, name] : subtitleLanguageOptions())
            if (c == code)
                return name;
        return QString();
    };
    // ["eng"]: "afr" as the third choice moves up to the second.
    const int pushes = service.requestCount("PUT");
    // Slot three of a list with one entry lies past its end, so the language is appended: ["eng"]
    // becomes ["eng", "afr"], and the rows show eng, afr and None. A gap between choices cannot
    // exist, because the list has no way to hold one.
    ASSERT_TRUE(pick(w, pillOf(w, "subtitleThird"), nameOf(QStringLiteral("afr"))));
    EXPECT_EQ(subs->slotCodes(), (QStringList{"eng", "afr", ""}));
    EXPECT_EQ(shownOf(pillOf(w, "subtitleSecond")), nameOf(QStringLiteral("afr")));
    EXPECT_EQ(shownOf(pillOf(w, "subtitleThird")), QStringLiteral("None"));
    ASSERT_TRUE(pick(w, pillOf(w, "subtitleThird"), nameOf(QStringLiteral("alb"))));
    // None as the second choice closes the gap.
    ASSERT_TRUE(pick(w, pillOf(w, "subtitleSecond"), QStringLiteral("None")));
    EXPECT_EQ(subs->slotCodes(), (QStringList{"eng", "alb", ""}));
    // The preferred language already second: it alone stays.
    ASSERT_TRUE(pick(w, pillOf(w, "subtitleFirst"), nameOf(QStringLiteral("alb"))));
    EXPECT_EQ(subs->slotCodes(), (QStringList{"alb", "", ""}));
    // The list is sent in the background after each change, so the test waits until a new PUT has
    // been counted and nothing is still being sent. Idle alone could be true before the first send
    // had begun.
    ASSERT_TRUE(w.waitFor([&] { return SubtitleLanguagePrefs::pushIdle() && service.requestCount("PUT") > pushes; }));
    ASSERT_TRUE(w.waitFor([] { return SubtitleLanguagePrefs::pushIdle(); }));
    // Several edits can produce several PUT requests, and earlier ones hold earlier lists. The
    // loop keeps the last body, which is the one that decides what the service ends up with.
    const QList<RecordedRequest> puts = service.requests();
    QString lastList;
    for (const RecordedRequest &r : puts)
        if (r.method == u"PUT")
            lastList = QString::fromUtf8(r.body);
    EXPECT_TRUE(lastList.contains(u"alb")) << lastList.toStdString();

    // The player's choice follows the stored list.
    auto reading = SubtitleLanguagePrefs::load();
    const QStringList stored = run(std::move(reading)).value_or(QStringList());
    EXPECT_EQ(stored, QStringList{"alb"});
    QList<TrackEntry> tracks;
    // The "eng" track comes first on purpose. A choice by track order would return it, so getting
    // "alb" shows that the stored list decides.
    for (const char *lang : {"eng", "alb"}) {
        TrackEntry t = TrackEntry::withId(QString::number(tracks.size() + 1));
        t.language = QString::fromLatin1(lang);
        t.codec = QStringLiteral("subrip");
        tracks << t;
    }
    const std::optional<TrackEntry> chosen = preferredSubtitle(tracks, stored);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->language, QStringLiteral("alb"));

    // The encoding row writes the code page the player reads.
    ASSERT_TRUE(pick(w, pillOf(w, "subtitleEncoding"), QStringLiteral("Cyrillic (Windows-1251)")));
    EXPECT_EQ(SubtitleCodepagePrefs::loadNow(), QStringLiteral("cp1251"));
    EXPECT_EQ(shownOf(pillOf(w, "subtitleEncoding")), QStringLiteral("Cyrillic (Windows-1251)"));
    SubtitleLanguagePrefs::setDeviceLanguageForTest({});
}

TEST_F(PreferenceCardsTest, TheSubtitlesCardShowsBothReadsAtOnce)
{
    // Uses the state object without a window, so the number of change signals comes from loading
    // alone. Before the load it already answers with three empty slots, so a view can bind to it
    // at any time.
    SubtitlesCardState state;
    QSignalSpy changes(&state, &SubtitlesCardState::changed);
    EXPECT_FALSE(state.loaded());
    EXPECT_EQ(state.slotCodes(), (QStringList{"", "", ""}));
    finish(state.load());
    EXPECT_TRUE(state.loaded());
    // The languages and the code page are separate reads. Signalling after each would let the card
    // appear briefly with one real value and one placeholder.
    EXPECT_EQ(changes.size(), 1) << "one rebuild for both reads";
    EXPECT_EQ(state.codepage(), QStringLiteral("auto"));
    EXPECT_EQ(SubtitlesCardState::codepageOptions().size(), 9);
}

// The cases cover the rules of an edit: an index past the end appends, an empty code removes its
// entry and closes the gap, a language moved to the front loses its second place, and an empty
// code at index 0 changes nothing, because the first row offers no "None".
TEST(SubtitleSlots, TheSlotsOfAList)
{
    struct Case {
        QStringList list;
        int index;
        QString code;
        QStringList expected;
    };
    const QList<Case> cases = {
        {{"eng"}, 2, "spa", {"eng", "spa"}},
        {{"eng", "fre", "ger"}, 1, "", {"eng", "ger"}},
        {{"eng", "fre"}, 0, "fre", {"fre"}},
        {{"eng", "fre"}, 0, "", {"eng", "fre"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(subtitleLanguagesWith(c.list, c.index, c.code), c.expected) << c.list.join(',').toStdString();
    // A slot beyond the end of the list is an empty string and not an error, so the card can ask
    // for all three slots whatever the list's length.
    EXPECT_EQ(SubtitlesCardState::slotOf({"eng"}, 1), QString());
    EXPECT_EQ(SubtitlesCardState::slotOf({"eng"}, 0), QStringLiteral("eng"));
}

// ---------------------------------------------------------------- rendering

TEST_F(PreferenceCardsTest, TheRenderingSwitchMovesAtOnceAndHoldsNextRun)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    // The switch shows a stored value, so its starting position means something only once the
    // preferences are loaded.
    ASSERT_TRUE(w.waitFor([] { return PlayerRenderPrefs::instance().isLoaded(); }));
    QQuickItem *sw = w.find(QStringLiteral("softwareRenderSwitch"));
    EXPECT_FALSE(sw->property("value").toBool());
    ASSERT_TRUE(press(w, "softwareRenderSwitch"));
    EXPECT_TRUE(PlayerRenderPrefs::instance().softwareRender());
    EXPECT_TRUE(sw->property("value").toBool());
    // A new instance that loads again knows nothing of the press, so a true value must have come
    // from storage.
    PlayerRenderPrefs::resetInstance();
    finish(PlayerRenderPrefs::instance().load());
    EXPECT_TRUE(PlayerRenderPrefs::instance().softwareRender());
}

// ---------------------------------------------------------------- download location

TEST(DownloadLocationTail, TailPaths)
{
    // The label holds the last two parts of the path, and the ellipsis stands for what was cut in
    // front of them. "/srv/films" has only the root before its label, so nothing is hidden and it
    // is shown whole; a Windows path keeps its own separator after the ellipsis.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"/Users/ann/Downloads/Quorvane", "Downloads/Quorvane", "…/Downloads/Quorvane"},
        {"/Movies", "Movies", "/Movies"},
        {"/srv/films", "srv/films", "/srv/films"},
        {"C:\\Media\\Films\\New", "Films\\New", "…\\Films\\New"},
    };
    for (const auto &[root, label, tail] : cases)
        EXPECT_EQ(DownloadLocationCardState::tailPathOf(root, label), tail) << root.toStdString();
}

TEST_F(PreferenceCardsTest, LocationCardMenuPicksAndMovesFinishedDownloads)
{
    signInDemo();
    // Ownership of the picker moves to FilePick, and the raw pointer is kept only to script
    // answers and read the count. It is valid until FilePick is reset or given another picker.
    auto owned = std::make_unique<ScriptedFolderPicker>();
    ScriptedFolderPicker *picker = owned.get();
    FilePick::setPicker(std::move(owned));
    // A finished download in the default folder.
    const QString oldRoot = DownloadLocation::defaultRootSync();
    ASSERT_TRUE(finishedFilmIn(oldRoot));

    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    auto *location = stateOf<DownloadLocationCardState>(w, "downloadLocationCard");
    QQuickItem *pill = w.find(QStringLiteral("downloadLocationPill"));
    EXPECT_EQ(location->tailPath(), QStringLiteral("…/") + DownloadLocation::shortLabel(oldRoot));
    EXPECT_EQ(shownOf(pill), DownloadLocation::shortLabel(oldRoot));
    EXPECT_EQ(location->fullPath(), oldRoot);
    // The two entries are the default folder and "Choose folder…". Once another folder is chosen
    // it gets an entry of its own, which makes three further down.
    EXPECT_EQ(location->menu().size(), 2);

    // The tooltip shows the full path after a rest on the card.
    QQuickItem *card = w.find(QStringLiteral("downloadLocationCard"));
    reveal(w, card);
    QTest::mouseMove(&w.window, card->mapToScene(QPointF(card->width() - 40, card->height() / 2)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return shows(w, "downloadLocationTipText"); }));
    EXPECT_EQ(textOf(w, "downloadLocationTipText"), oldRoot);
    w.screenshot(QStringLiteral("me_location_tooltip"));

    // The menu opens at the card; a cancelled pick says nothing.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, pill->mapToScene(QPointF(10, 10)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return menuPanel(w) && menuPanel(w)->opacity() == 1.0; }));
    EXPECT_EQ(menuLabels(w), (QStringList{DownloadLocation::shortLabel(oldRoot), QStringLiteral("Choose folder…")}));
    w.screenshot(QStringLiteral("me_location_menu"));
    ASSERT_TRUE(dismissMenu(w));
    ASSERT_TRUE(pick(w, pill, QStringLiteral("Choose folder…")));
    // The answer is still unset, so this is the cancelled pick. Waiting on busy alone could
    // succeed before the flow had even started; the count shows that the picker was really asked.
    ASSERT_TRUE(w.waitFor([&] { return picker->asked == 1 && !location->busy(); }));
    w.settle(100);
    EXPECT_EQ(snack(), QString());

    // An unusable pick.
    picker->answer = QStringLiteral("smb://host/share");
    ASSERT_TRUE(pick(w, pill, QStringLiteral("Choose folder…")));
    EXPECT_TRUE(waitSnack(w, "error|Could not use that folder|Pick a folder inside your own storage that opens as a normal path."));

    // A usable one: the finished file moves there.
    QTemporaryDir chosen;
    picker->answer = chosen.path();
    ASSERT_TRUE(pick(w, pill, QStringLiteral("Choose folder…")));
    // Both conditions matter: the new root shows that the choice was accepted, and the end of busy
    // shows that the file move behind it has finished. Only then can the file and the engine's
    // record be checked.
    ASSERT_TRUE(w.waitFor([&] { return !location->busy() && DownloadLocation::instance().chosenRoot() == chosen.path(); }));
    { QFile moved(chosen.path() + QStringLiteral("/film.mkv")); ASSERT_TRUE(moved.open(QIODevice::ReadOnly)); EXPECT_EQ(moved.readAll(), QByteArray("the film")); }
    // Together with the contents read above this shows a move and not a copy: the old folder must
    // not keep a second film.
    EXPECT_FALSE(QFile::exists(oldRoot + QStringLiteral("/film.mkv")));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, chosen.path());
    EXPECT_EQ(location->menu().size(), 3);
    EXPECT_EQ(location->current(), chosen.path());

    // Back to the default: the file follows.
    ASSERT_TRUE(pick(w, pill, DownloadLocation::shortLabel(oldRoot)));
    // An empty chosenRoot means the default folder is in use. Choosing the default therefore
    // clears the choice and does not store the default's path.
    ASSERT_TRUE(w.waitFor([&] { return !location->busy() && !DownloadLocation::instance().chosenRoot(); }));
    EXPECT_TRUE(QFile::exists(oldRoot + QStringLiteral("/film.mkv")));
    // The default in use again: nothing stored, nothing moves.
    ASSERT_TRUE(pick(w, pill, DownloadLocation::shortLabel(oldRoot)));
    ASSERT_TRUE(w.waitFor([&] { return !location->busy(); }));
    // Keeping the key absent lets the default remain a default: a stored copy of its path would
    // count as a user's choice.
    EXPECT_FALSE(AppStorage::prefs()->contains(QString::fromLatin1(DownloadLocation::kRootKey)));
    EXPECT_TRUE(QFile::exists(oldRoot + QStringLiteral("/film.mkv")));
}

TEST_F(PreferenceCardsTest, AFolderChoiceThatCannotBeStoredEndsInTheSnackBarWithEveryFileIntact)
{
    signInDemo();
    ErrorBox::init();
    QTemporaryDir chosen;
    // A finished download in the chosen folder.
    const QString oldRoot = chosen.path();
    ASSERT_TRUE(finishedFilmIn(oldRoot));
    // The choice is written straight to the preferences and synced, so it is on disk before the
    // window reads it. The folder in use is thus a chosen one, and going back to the default
    // requires a change in storage.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), chosen.path());
    AppStorage::prefs()->sync();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    auto *location = stateOf<DownloadLocationCardState>(w, "downloadLocationCard");
    ASSERT_TRUE(w.waitFor([&] { return DownloadLocation::instance().chosenRoot() == chosen.path(); }));
    ASSERT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, oldRoot);

    // The preferences file turns into a folder: nothing can be stored.
    const QString prefsFile = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                        QCoreApplication::applicationName()).fileName();
    // The order counts: the settings object is dropped first because QSettings may write its file
    // when it is destroyed. Then the file is removed and a folder takes its path, so that no
    // settings file can be opened there, which the null prefs() below confirms.
    AppStorage::forgetPreferencesObject();
    QFile::remove(prefsFile);
    ASSERT_TRUE(QDir().mkpath(prefsFile));
    ASSERT_FALSE(AppStorage::prefs());
    ASSERT_TRUE(pick(w, w.find(QStringLiteral("downloadLocationPill")), DownloadLocation::instance().defaultLabel()));
    EXPECT_TRUE(waitSnack(w, "error|Could not use that folder|the download folder could not be stored"));
    ASSERT_TRUE(w.waitFor([&] { return !location->busy(); }));
    // After a failed store everything agrees on the old folder: the choice in memory, the file and
    // the engine's record. Moving the film without a stored choice would separate it from the
    // folder the next run reads.
    EXPECT_EQ(DownloadLocation::instance().chosenRoot(), chosen.path());
    EXPECT_TRUE(QFile::exists(oldRoot + QStringLiteral("/film.mkv")));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, oldRoot);
    // Clears the folder from the preferences path and drops the cached object once more, so that
    // later tests can open a normal file there again.
    QDir(prefsFile).removeRecursively();
    AppStorage::forgetPreferencesObject();
}

// The card's first read of the folder is made inside its subtitle's binding:
// the folder store tells the view of what it loaded after that read, not
// while the binding reads (that was a binding loop on "subtitle"), and the
// subtitle still shows the chosen folder's tail.
TEST_F(PreferenceCardsTest, TheLocationCardReadsTheFolderWithoutABindingLoop)
{
    signInDemo();
    QTemporaryDir base;
    // Two levels below the temporary folder give the tail "…/films/new", a text the test can name
    // although the temporary path differs on each run.
    const QString chosen = base.path() + QStringLiteral("/films/new");
    ASSERT_TRUE(QDir().mkpath(chosen));
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), chosen);
    ShellWindow w(1200, 1600);
    // As at a launch where nothing has read the folder before the tab opens:
    // the card's binding is the first reader.
    DownloadLocation::resetForTest();
    QStringList warnings;
    // Connected before the tab opens, because a binding loop is reported while the bindings are
    // evaluated and would be gone by the time the card can be found.
    QObject::connect(&w.engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
        for (const QQmlError &e : errors)
            warnings << e.toString();
    });
    ASSERT_TRUE(openMe(w));
    QQuickItem *card = w.find(QStringLiteral("downloadLocationCard"));
    ASSERT_TRUE(card);
    QQuickItem *subtitle = nullptr;
    // Subtitles of different cards share this object name, so the one that lies inside the
    // location card is picked out.
    for (QQuickItem *item : w.findAll(QStringLiteral("settingsCardSubtitle")))
        if (card->isAncestorOf(item))
            subtitle = item;
    ASSERT_TRUE(subtitle);
    EXPECT_TRUE(w.waitFor([&] { return subtitle->property("text").toString() == QStringLiteral("…/films/new"); }))
        << subtitle->property("text").toString().toStdString();
    EXPECT_EQ(DownloadLocation::instance().chosenRoot(), chosen);
    // Only binding loop messages count here; other warnings of the engine do not fail this test.
    EXPECT_TRUE(warnings.filter(QStringLiteral("Binding loop")).isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(PreferenceCardsTest, APathWithMarkupIsShownAsItsCharacters)
{
    signInDemo();
    QTemporaryDir base;
    // The slash inside "</i>" is a path separator, so mkpath creates two nested folders,
    // "<i>films<" and "i> & <b>more". A label of the last two parts then still contains the tags,
    // the ampersand and the unclosed bold tag.
    const QString odd = base.path() + QStringLiteral("/<i>films</i> & <b>more");
    ASSERT_TRUE(QDir().mkpath(odd));
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), odd);
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    QQuickItem *card = w.find(QStringLiteral("downloadLocationCard"));
    ASSERT_TRUE(w.waitFor([&] { return DownloadLocation::instance().chosenRoot() == odd; }));
    reveal(w, card);
    QTest::mouseMove(&w.window, card->mapToScene(QPointF(card->width() - 40, card->height() / 2)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return shows(w, "downloadLocationTipText"); }));
    QQuickItem *tip = w.visibleItem(QStringLiteral("downloadLocationTipText"));
    EXPECT_EQ(tip->property("text").toString(), odd);
    // Equal text alone proves little, since the property holds the raw characters in either
    // format; plain text is what keeps the tooltip from interpreting the tags.
    EXPECT_EQ(tip->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(shownOf(w.find(QStringLiteral("downloadLocationPill"))), DownloadLocation::shortLabel(odd));
    w.screenshot(QStringLiteral("me_location_markup_tooltip"));
}

// ---------------------------------------------------------------- clear history

TEST(ClearHistoryTexts, SuccessDetails)
{
    // An empty optional means a snack bar without a detail line. Likes and watchlist use it when
    // nothing was removed, while watched has a detail even at 0, because the Continue watching
    // list on the device is emptied as well. A count of 1 takes the singular.
    const QList<std::tuple<Interaction, qint64, std::optional<QString>>> cases = {
        {Interaction::watchlist, 0, std::nullopt},
        {Interaction::watchlist, 1, QStringLiteral("1 title removed from your account.")},
        {Interaction::watchlist, 4, QStringLiteral("4 titles removed from your account.")},
        {Interaction::liked, 0, std::nullopt},
        {Interaction::liked, 1, QStringLiteral("1 like removed from your account.")},
        {Interaction::liked, 2, QStringLiteral("2 likes removed from your account.")},
        {Interaction::watched, 0, QStringLiteral("Continue watching is empty on this device.")},
        {Interaction::watched, 1,
         QStringLiteral("1 watched mark removed from your account, and this device's Continue watching is empty.")},
        {Interaction::watched, 3,
         QStringLiteral("3 watched marks removed from your account, and this device's Continue watching is empty.")},
    };
    for (const auto &[kind, n, detail] : cases)
        EXPECT_EQ(ClearHistoryCardState::successDetail(kind, n), detail) << interactionPathWord(kind).toStdString() << n;
}

class ClearHistoryTest : public PreferenceCardsTest {
protected:
    // Signs in with the sample marks loaded and an entry in Continue watching.
    void prepare()
    {
        // Signing in comes first because the marks belong to the account. Title 101 is then in
        // both places, as a watched mark and in Continue watching, so a clear that empties only
        // one of them is noticed.
        signInDemo();
        finish(InteractionsStore::instance().load());
        finish(ContinueWatching::instance().record(101, QStringLiteral("Harbour"), std::nullopt, 120, 3600, std::nullopt,
                                                   std::nullopt, std::nullopt, std::nullopt, false));
    }
    static bool marked(Interaction kind, qint64 id) { return InteractionsStore::instance().has(kind, id); }
    static QString deletePath(const char *kind) { return QStringLiteral("/svc/api/interactions/") + QString::fromLatin1(kind); }
    static bool pressClear(ShellWindow &w, const char *kind)
    {
        // The buttons use the same words as the service's paths, so one word such as "watched"
        // selects the button here and the request in deletePath.
        return press(w, (QByteArray("clear_") + kind).constData());
    }
};

TEST_F(ClearHistoryTest, CancelSendsNothingAndWatchedEmptiesMarksAndContinueWatching)
{
    prepare();
    // Checks the starting point: if the mark or the entry were not there, the later checks that
    // they are gone would pass without anything being cleared.
    ASSERT_TRUE(marked(Interaction::watched, 101));
    ASSERT_FALSE(ContinueWatching::instance().entries().isEmpty());
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));

    ASSERT_TRUE(pressClear(w, "watched"));
    ASSERT_TRUE(w.waitFor([] { return AppDialogs::instance()->active(); }));
    EXPECT_EQ(AppDialogs::instance()->title(), QStringLiteral("Clear watched history?"));
    EXPECT_EQ(AppDialogs::instance()->buttons(), (QStringList{"Cancel", "Clear"}));
    ASSERT_TRUE(answerDialog(w, false));
    w.settle(200);
    EXPECT_EQ(service.requestCount("DELETE", deletePath("watched")), 0);
    EXPECT_TRUE(marked(Interaction::watched, 101));

    // Held back: every button inert, the row's spinning.
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 600);
    ASSERT_TRUE(pressClear(w, "watched"));
    ASSERT_TRUE(answerDialog(w, true));
    auto *card = stateOf<ClearHistoryCardState>(w, "clearHistoryCard");
    // The flow continues after the dialog's answer, so the row's word may appear a moment after
    // the click. The same field blocks the other two rows, since one clear runs at a time.
    ASSERT_TRUE(w.waitFor([&] { return card->clearing() == u"watched"; }));
    EXPECT_TRUE(w.find(QStringLiteral("clear_watched"))->property("busy").toBool());
    EXPECT_FALSE(w.find(QStringLiteral("clear_liked"))->property("usable").toBool());
    EXPECT_FALSE(w.find(QStringLiteral("clear_watchlist"))->property("usable").toBool());
    reveal(w, w.find(QStringLiteral("clearHistoryCard")));
    w.screenshot(QStringLiteral("me_clear_history_busy"));
    EXPECT_TRUE(waitSnack(w, "success|Watched history cleared|1 watched mark removed from your account, and this "
                             "device's Continue watching is empty."));
    EXPECT_EQ(card->clearing(), QString());
    EXPECT_FALSE(marked(Interaction::watched, 101));
    EXPECT_TRUE(ContinueWatching::instance().entries().isEmpty());
    EXPECT_TRUE(marked(Interaction::watchlist, 201)) << "the watchlist stays";
    // The service's set is empty too.
    InteractionsStore::resetInstance();
    finish(InteractionsStore::instance().load());
    EXPECT_FALSE(marked(Interaction::watched, 101));
    EXPECT_TRUE(marked(Interaction::watchlist, 201));
}

TEST_F(ClearHistoryTest, LikesAndWatchlistLeaveTheRestAndAFailureChangesNothing)
{
    prepare();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));

    // No likes to remove: no detail; the rest stays.
    ASSERT_TRUE(pressClear(w, "liked"));
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "success|Likes cleared|"));
    // The request is sent even though the client knows of no likes; only the detail text is left
    // out for a count of 0.
    EXPECT_EQ(service.requestCount("DELETE", deletePath("liked")), 1);
    EXPECT_TRUE(marked(Interaction::watched, 101));
    EXPECT_TRUE(marked(Interaction::watchlist, 201));
    EXPECT_FALSE(ContinueWatching::instance().entries().isEmpty());

    // Refused: the stores are untouched.
    service.script("DELETE", deletePath("watchlist"), ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    ASSERT_TRUE(pressClear(w, "watchlist"));
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "error|Couldn't clear your watchlist|The server refused. Nothing was changed — try again."));
    EXPECT_TRUE(marked(Interaction::watchlist, 201));
    EXPECT_TRUE(marked(Interaction::watchlist, 103));

    ASSERT_TRUE(pressClear(w, "watchlist"));
    ASSERT_TRUE(answerDialog(w, true));
    // The count of 2 is made up of titles 201 and 103, the marks that survived the refused
    // request.
    EXPECT_TRUE(waitSnack(w, "success|Watchlist cleared|2 titles removed from your account."));
    EXPECT_FALSE(marked(Interaction::watchlist, 201));
    EXPECT_TRUE(marked(Interaction::watched, 101));
    EXPECT_FALSE(ContinueWatching::instance().entries().isEmpty());
}

TEST_F(ClearHistoryTest, LeavingTheTabMidRequestStillEmptiesTheStores)
{
    prepare();
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 500);
    // The state object is created without a window so that the test alone decides when it dies.
    // The running task must therefore finish without using the card again.
    auto card = std::make_unique<ClearHistoryCardState>();
    TaskRun run(card->clearNow(Interaction::watched));
    ASSERT_TRUE(spinUntil([] { return AppDialogs::instance()->active(); }));
    AppDialogs::instance()->choose(1);
    // The card may go only after the request has arrived; destroying it earlier would test a clear
    // that was never sent.
    ASSERT_TRUE(service.waitForRequests(1, "DELETE", deletePath("watched")));
    card.reset();
    ASSERT_TRUE(run.wait());
    EXPECT_FALSE(run.error());
    // Emptying the stores belongs to the request and not to the card, so marks and entries do not
    // stay behind when the user leaves the tab.
    EXPECT_FALSE(marked(Interaction::watched, 101));
    EXPECT_TRUE(ContinueWatching::instance().entries().isEmpty());
    EXPECT_FALSE(AppSnackMessenger::instance()->active()) << "no card, no snack bar";
}

// ---------------------------------------------------------------- app card

TEST(AppCardTexts, PlatformNames)
{
    // An empty surface falls back to the Android text, and "tv" has its own name although it is
    // Android as well.
    const QList<std::pair<QString, QString>> cases = {{"macos", "Quorvane for macOS"}, {"windows", "Quorvane for Windows"},
                                                      {"linux", "Quorvane for Linux"}, {"tv", "Quorvane for Android TV"},
                                                      {"android", "Quorvane for Android"}, {"", "Quorvane for Android"}};
    for (const auto &[surface, text] : cases)
        EXPECT_EQ(AppCardState::subtitleFor(surface), text);
    // Without an argument the card reports the surface it runs on, so this line expects the tests
    // to run as a Linux client.
    EXPECT_EQ(AppCardState::subtitle(), QStringLiteral("Quorvane for Linux"));
    EXPECT_EQ(AppCardState::version(), QStringLiteral("1.9.9+2555"));
}

TEST_F(PreferenceCardsTest, CheckForUpdatesAnswersEveryFeed)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    EXPECT_EQ(textOf(w, "appVersion"), QStringLiteral("1.9.9+2555"));
    QQuickItem *card = w.find(QStringLiteral("appCard"));
    EXPECT_EQ(card->property("subtitle").toString(), QStringLiteral("Quorvane for Linux"));
    reveal(w, card);
    w.screenshot(QStringLiteral("me_app_card"));
    auto *state = stateOf<AppCardState>(w, "appCard");
    const QString feed = QStringLiteral("/app/version.json");
    // Builds a well-formed feed for any build number. The checksum is 64 characters because a
    // SHA-256 digest is 32 bytes, written as two hexadecimal digits each.
    const auto feedOf = [&](qint64 code) {
        const QJsonObject block{{"latestVersionCode", code}, {"latestVersionName", "2.0.0"},
                                {"url", service.origin() + "/app/updates/quorvane-" + QString::number(code) + ".AppImage"},
                                {"sha256", QString(64, u'a')}, {"notes", "<b>Faster</b> start"}};
        return ScriptedResponse::json(200, QJsonObject{{"linux", block}, {"macos", block}});
    };
    struct Case {
        ScriptedResponse answer;
        const char *snack;
    };
    // The first feed names "2.0.0" but carries build 2555, the one installed, so the build number
    // decides and no update is offered. A 404 counts as "no feed, nothing newer", while a server
    // error or a dropped connection is reported as a failed check.
    const QList<Case> cases = {
        {feedOf(2555), "success|You're up to date|"},
        {ScriptedResponse::error(404, "none"), "success|You're up to date|"},
        {ScriptedResponse::error(500, "down").withTimes(kEveryAttempt), "error|Couldn't check for updates|Try again in a moment."},
        {ScriptedResponse::dropped().withTimes(kEveryAttempt), "error|Couldn't check for updates|Try again in a moment."},
    };
    for (const Case &c : cases) {
        // Answers left over from the previous case would otherwise be served first and shift each
        // result by one.
        service.clearScripts();
        service.script("GET", feed, c.answer);
        ASSERT_TRUE(press(w, "checkForUpdates"));
        EXPECT_TRUE(waitSnack(w, QString::fromLatin1(c.snack)));
        EXPECT_FALSE(state->checking());
    }

    // The service's own feed offers build 2600: the update sheet at once,
    // the button usable again.
    service.clearScripts();
    // The build is marked as skipped beforehand to show that a check made by hand overrides the
    // mark. The later check expects the mark itself to be removed, not just passed over once.
    UpdateCheck::skip(2600);
    ASSERT_TRUE(press(w, "checkForUpdates"));
    ASSERT_TRUE(w.waitFor([&] { return shows(w, "updateSheetSurface"); }));
    EXPECT_FALSE(state->checking());
    EXPECT_TRUE(w.find(QStringLiteral("checkForUpdates"))->property("usable").toBool());
    EXPECT_FALSE(UpdateCheck::isSkipped(2600)) << "offered again even when skipped";
    ASSERT_TRUE(UpdateCheck::available());
    EXPECT_EQ(UpdateCheck::available()->latestVersionCode, 2600);
    w.screenshot(QStringLiteral("me_app_update_sheet"));
}
