// The Telegram card and its connect sheet in the client's window against the
// service's link state machine, and the run-wide availability.
#include "../me_view_support.h"

#include "settings_api.h"

using namespace qv;
using namespace qvtest;

namespace {

// Takes the Telegram card through linking, waiting for the bot, linked and unlinked, then covers
// TelegramConnect, which keeps the run-wide availability and opens the connect sheet. The test
// service plays the other side: setTelegramBotStarted decides whether a claim completes,
// setTelegramAvailable whether linking is offered at all. Tests wait on TelegramCardState before
// they look at the screen, because each press starts a request that finishes later. The URL opener
// is replaced by a recorder, so the links passed on can be compared.
class TelegramCardTest : public MeViewFixture {
protected:
    // The named item is a wrapper; its "input" property holds the item that takes the typing and
    // owns the text. Call it only while the field is on screen.
    QQuickItem *handleInput(ShellWindow &w)
    {
        return w.visibleItem(QStringLiteral("telegramHandle"))->property("input").value<QQuickItem *>();
    }
};

} // namespace

TEST_F(TelegramCardTest, LinkPendingLinkedAndUnlinked)
{
    signInDemo();
    // Must be set before the handle is bound, so that the link stays pending instead of
    // completing.
    setTelegramBotStarted(service, false);
    QStringList opened;
    setUrlOpener([&](const QUrl &url) { opened << url.toString(); return true; });
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    TelegramCardState *tg = telegramState(w);
    ASSERT_TRUE(w.waitFor([&] { return tg->shown(); }));
    reveal(w, w.find(QStringLiteral("telegramCard")));
    EXPECT_TRUE(shows(w, "telegramContinue"));
    EXPECT_FALSE(shows(w, "telegramClaimNote"));
    w.screenshot(QStringLiteral("me_telegram_not_linked"));

    // A handle of spaces does nothing.
    typeInto(w, handleInput(w), QStringLiteral("   "));
    w.key(Qt::Key_Return);
    // Spaces trim to an empty handle, and an empty handle sends no bind.
    EXPECT_EQ(service.requestCount("POST", "/svc/api/me/telegram/bind"), 0);

    // Return twice while the bind runs: one bind, sent trimmed.
    handleInput(w)->setProperty("text", QString());
    // Keeps the first bind running while the second Return arrives.
    setAccountDelay(service, "/me/telegram/bind", 500);
    typeInto(w, handleInput(w), QStringLiteral(" @ada "));
    w.key(Qt::Key_Return);
    // Busy is set as soon as Return is handled, and that is what makes the second Return a no-op.
    EXPECT_TRUE(tg->busy());
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor([&] { return tg->awaitingBot() && !tg->busy(); }));
    EXPECT_EQ(service.requestCount("POST", "/svc/api/me/telegram/bind"), 1);
    // " @ada " is sent as "@ada": the outer spaces go, the @ stays.
    EXPECT_EQ(service.requests("POST", "/svc/api/me/telegram/bind").last().json().toObject(), (QJsonObject{{"handle", "@ada"}}));
    EXPECT_EQ(textOf(w, "settingsNoteText"), QStringLiteral("Claimed as @ada. Open Telegram and start the bot, then check again."));
    EXPECT_FALSE(shows(w, "telegramContinue"));
    reveal(w, w.find(QStringLiteral("telegramCard")));
    w.screenshot(QStringLiteral("me_telegram_pending"));

    ASSERT_TRUE(press(w, "telegramOpen"));
    // The link that came with the pending status is opened unchanged, including its start
    // parameter.
    EXPECT_EQ(opened, QStringList{"https://t.me/quorvane_bot?start=link-1"});

    // Not started yet: the claim keeps it pending.
    ASSERT_TRUE(press(w, "telegramRecheck"));
    // The card was already awaiting the bot before this press, so that flag can't show that the
    // check is over; the end of busy does.
    ASSERT_TRUE(w.waitFor([&] { return !tg->busy(); }));
    EXPECT_TRUE(tg->awaitingBot());
    setTelegramBotStarted(service, true);
    ASSERT_TRUE(press(w, "telegramRecheck"));
    ASSERT_TRUE(w.waitFor([&] { return tg->linked(); }));
    // With the bot started, the same recheck now completes the link and the card shows the claimed
    // name.
    EXPECT_EQ(textOf(w, "telegramLinkedName"), QStringLiteral("@ada"));
    reveal(w, w.find(QStringLiteral("telegramCard")));
    w.screenshot(QStringLiteral("me_telegram_linked"));

    ASSERT_TRUE(press(w, "telegramUnlink"));
    ASSERT_TRUE(w.waitFor([&] { return !tg->linked() && !tg->busy(); }));
    EXPECT_TRUE(shows(w, "telegramContinue"));
    // Unlinking clears the handle in the state and in the field, so the old name is not offered
    // for the next link.
    EXPECT_EQ(tg->handle(), QString());
    EXPECT_EQ(handleInput(w)->property("text").toString(), QString());
    EXPECT_FALSE(anyLineHolds({QStringLiteral("start=link-1")}));
}

TEST_F(TelegramCardTest, TheOpenerGetsOnlyHttpsOrTgLinksAndFailuresSayWhat)
{
    QStringList opened;
    setUrlOpener([&](const QUrl &url) { opened << url.toString(); return true; });
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    TelegramCardState *tg = telegramState(w);
    ASSERT_TRUE(w.waitFor([&] { return tg->shown(); }));
    struct Case {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://t.me/quorvane_bot?start=a", true},
        {"tg://resolve?domain=quorvane_bot", true},
        {"http://t.me/quorvane_bot", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the comparison sees only what this link caused.
        opened.clear();
        ApiClient::resetInstance();
        service.script("POST", "/svc/api/me/telegram/claim", ScriptedResponse::json(200, QJsonObject{
            {"available", true}, {"pending", true}, {"claimedUsername", "@ada"}, {"deepLink", c.link}}));
        finish(tg->recheckNow());
        w.settle();
        // The button is shown for refused links too; the scheme is checked when it is pressed.
        ASSERT_TRUE(shows(w, "telegramOpen")) << c.link;
        ASSERT_TRUE(press(w, "telegramOpen"));
        // The scheme decides, not the host: the https link to t.me opens, while the http link to
        // the same host leaves the list empty.
        EXPECT_EQ(opened, c.opens ? QStringList{QString::fromLatin1(c.link)} : QStringList{}) << c.link;
    }
    // A pending status without a link offers "Continue" again.
    service.script("POST", "/svc/api/me/telegram/claim", ScriptedResponse::json(200, QJsonObject{{"available", true}, {"pending", true}}));
    finish(tg->recheckNow());
    w.settle();
    EXPECT_TRUE(shows(w, "telegramContinue"));

    // Failures: no detail for the service's refusals, the text for a malformed answer.
    service.script("POST", "/svc/api/me/telegram/claim", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    // An error from the service gives the title alone, so the text ends at the last bar.
    tg->recheck();
    EXPECT_TRUE(waitSnack(w, "error|Couldn't check yet|"));
    // "available" is a string where a boolean is expected, which makes the answer malformed even
    // though its status is 200.
    service.script("POST", "/svc/api/me/telegram/claim", ScriptedResponse::json(200, QJsonObject{{"available", "yes"}}));
    tg->recheck();
    // "error|Couldn't check yet|" is 25 characters long, so a longer text must carry a detail. The
    // length also tells this snack from the earlier one with the same title.
    ASSERT_TRUE(w.waitFor([&] { return snack().startsWith("error|Couldn't check yet|") && snack().size() > 25; }));
    // Cleared so that the next wait isn't held up by the snack still showing.
    AppSnackMessenger::instance()->hideCurrent();
    service.script("DELETE", "/svc/api/me/telegram", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    tg->unlink();
    EXPECT_TRUE(waitSnack(w, "error|Couldn't unlink|"));
    service.script("POST", "/svc/api/me/telegram/bind", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    // A handle is needed first, because bind sends nothing for an empty one.
    tg->setHandle("@bob");
    tg->bind();
    EXPECT_TRUE(waitSnack(w, "error|Couldn't start linking|"));
}

TEST_F(TelegramCardTest, PrimeJoinsOneRequestOncePerRun)
{
    signInDemo();
    // Holds the first request open, so the second prime starts while it is still running.
    setAccountDelay(service, "/me/telegram", 300);
    const QString path = QStringLiteral("/svc/api/me/telegram");
    TaskRun first(TelegramConnect::instance().prime());
    TaskRun second(TelegramConnect::instance().prime());
    EXPECT_FALSE(first.done());
    ASSERT_TRUE(first.wait() && second.wait());
    // Both callers finished on the strength of a single GET.
    EXPECT_EQ(service.requestCount("GET", path), 1);
    EXPECT_EQ(TelegramConnect::instance().available(), std::optional<bool>(true));
    // A prime after the answer is known returns without asking again.
    finish(TelegramConnect::instance().prime());
    EXPECT_EQ(service.requestCount("GET", path), 1);
}

TEST_F(TelegramCardTest, AFailedPrimeStaysFalseForTheRun)
{
    service.script("GET", "/svc/api/me/telegram", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    finish(TelegramConnect::instance().prime());
    EXPECT_EQ(TelegramConnect::instance().available(), std::optional<bool>(false));
    const int asked = service.requestCount("GET", "/svc/api/me/telegram");
    // The number of attempts is left open; what matters is that the next prime adds none.
    EXPECT_GE(asked, 1);
    finish(TelegramConnect::instance().prime());
    EXPECT_EQ(service.requestCount("GET", "/svc/api/me/telegram"), asked);
    // The failure is remembered as a definite false, not as unknown, so nothing in this run asks
    // again.
    EXPECT_EQ(TelegramConnect::instance().available(), std::optional<bool>(false));
}

TEST_F(TelegramCardTest, TheConnectSheetOpensOnceAtATime)
{
    signInDemo();
    ShellWindow w(1200, 900);
    QQuickItem *context = w.root.get();
    TaskRun first(TelegramConnect::instance().open(context));
    TaskRun second(TelegramConnect::instance().open(context));
    // The second call ends at once without a sheet of its own, while the first stays pending as
    // long as its sheet is open.
    ASSERT_TRUE(second.wait());
    EXPECT_FALSE(first.done());
    ASSERT_TRUE(w.waitFor([&] { return w.findAll(QStringLiteral("telegramConnectBody")).size() == 1; }));
    EXPECT_EQ(w.findAll(QStringLiteral("telegramConnectBody")).size(), 1);
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem *card = w.visibleItem(QStringLiteral("telegramContinue"));
        return card != nullptr;
    }));
    w.screenshot(QStringLiteral("me_telegram_sheet"));
    ASSERT_TRUE(w.click(QStringLiteral("telegramSheetClose")));
    // Closing the sheet is what completes the task returned by open().
    ASSERT_TRUE(first.wait());
    EXPECT_FALSE(TelegramConnect::instance().sheetOpen());
    TaskRun again(TelegramConnect::instance().open(context));
    ASSERT_TRUE(w.waitFor([&] { return TelegramConnect::instance().sheetOpen() && w.visibleItem(QStringLiteral("telegramConnectBody")); }));
    // A tap outside closes the sheet just as its button does, and also completes the task.
    tapOutside(w);
    ASSERT_TRUE(again.wait());

    // Linking not offered: the sheet holds only its title and close control.
    setTelegramAvailable(service, false);
    ApiClient::resetInstance();
    TaskRun bare(TelegramConnect::instance().open(context));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("telegramConnectBody")) != nullptr; }));
    QQuickItem *card = w.visibleItem(QStringLiteral("telegramCard"));
    ASSERT_TRUE(card);
    auto *state = card->property("cardState").value<TelegramCardState *>();
    // The height means something only once loading is over and the state knows that linking is
    // unavailable.
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    // The card is still in the sheet but takes no room.
    EXPECT_DOUBLE_EQ(card->height(), 0);
    tapOutside(w);
    ASSERT_TRUE(bare.wait());
}
