/*
 * Tests method calls between the two ends of an in-process messenger link, host and app. A call is
 * encoded, delivered through the event loop to the handler set on the other end, and answered the
 * same way, so the tests must spin the loop before they read a result. Besides plain calls they
 * cover order, late, repeated and dropped replies, broken messages and a vanished peer. In all
 * these cases the caller is expected to get one answer instead of waiting for ever.
 */
#include "binary_messenger.h"
#include "method_channel.h"
#include "standard_method_codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QPoint>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "test_support.h"

#include <optional>
#include <vector>

using qv::BinaryMessenger;
using qv::MessengerLink;
using qv::MethodCall;
using qv::MethodChannel;
using qv::MethodResponse;

using qvtest::spinUntil;

namespace {

const QString kWindow = QStringLiteral("quorvane/window");

// Makes an asynchronous call look like a plain one: it sends, then spins the event loop until the
// callback has filled the answer. If none comes in time, the test is marked as failed and an error
// with the code "no answer" is returned, so callers have a response to inspect.
MethodResponse call(const MethodChannel &channel, const QString &method, const QVariant &args = {})
{
    std::optional<MethodResponse> answer;
    channel.invokeMethod(method, args, [&](const MethodResponse &r) { answer = r; });
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    return answer.value_or(MethodResponse::error(QStringLiteral("no answer")));
}

} // namespace

TEST(MethodChannel, CallsTravelBothWaysOverTheWindowChannel)
{
    // Declared before the channels and therefore destroyed after them, since they work on its two
    // ends.
    MessengerLink link;
    MethodChannel host(kWindow, link.host());
    MethodChannel app(kWindow, link.app());

    host.setMethodCallHandler([](const MethodCall &c, const MethodChannel::Result &reply) {
        if (c.method == QLatin1String("isFullscreen"))
            reply(MethodResponse::success(true));
        else
            reply(MethodResponse::notImplemented());
    });
    std::vector<MethodCall> appSaw;
    app.setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Result &reply) {
        appSaw.push_back(c);
        reply(MethodResponse::success());
    });

    const MethodResponse toHost = call(app, QStringLiteral("isFullscreen"));
    EXPECT_TRUE(toHost.isSuccess());
    EXPECT_EQ(toHost.result, QVariant(true));

    const MethodResponse toApp = call(host, QStringLiteral("fullscreen"), true);
    EXPECT_TRUE(toApp.isSuccess());
    // success() without a value arrives as an invalid QVariant, not as false or an empty string.
    EXPECT_FALSE(toApp.result.isValid());
    ASSERT_EQ(appSaw.size(), 1u);
    EXPECT_EQ(appSaw[0].method, QStringLiteral("fullscreen"));
    EXPECT_EQ(appSaw[0].arguments, QVariant(true));

    const MethodResponse unknown = call(app, QStringLiteral("noSuchMethod"));
    EXPECT_TRUE(unknown.isNotImplemented());
}

TEST(MethodChannel, ErrorAnswersCarryCodeMessageAndDetails)
{
    MessengerLink link;
    // The channel object is a temporary that is gone after this statement, yet its handler still
    // answers the call below: the handler stays registered with the messenger under the channel's
    // name.
    MethodChannel(kWindow, link.host()).setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) {
        reply(MethodResponse::error(QStringLiteral("already_active"), QStringLiteral("a panel is open"),
                                    QVariantMap{{"since", qlonglong(5)}}));
    });
    const MethodResponse r = call(MethodChannel(kWindow, link.app()), QStringLiteral("pick"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.errorCode, QStringLiteral("already_active"));
    EXPECT_EQ(r.errorMessage, QStringLiteral("a panel is open"));
    EXPECT_EQ(r.errorDetails, QVariant(QVariantMap{{"since", qlonglong(5)}}));
}

TEST(MethodChannel, ChannelWithoutHandlerAnswersNotImplemented)
{
    MessengerLink link;
    MethodChannel app(kWindow, link.app());
    // A handler on the same end does not answer calls sent from that end.
    app.setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) {
        reply(MethodResponse::success(1));
    });
    EXPECT_TRUE(call(app, QStringLiteral("isFullscreen")).isNotImplemented());
    // A name on which neither end has set a handler gets the same answer.
    EXPECT_TRUE(call(MethodChannel(QStringLiteral("quorvane/links"), link.app()), QStringLiteral("initial"))
                    .isNotImplemented());

    // Installed then removed: not implemented again.
    MethodChannel host(kWindow, link.host());
    host.setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) {
        reply(MethodResponse::success(1));
    });
    // This success shows that the handler was in place, so the later "not implemented" really
    // comes from its removal.
    EXPECT_TRUE(call(app, QStringLiteral("isFullscreen")).isSuccess());
    host.setMethodCallHandler(nullptr);
    // Removing the handler also clears the messenger's own entry for the name, so nothing is left
    // behind to take messages.
    EXPECT_FALSE(link.host()->hasMessageHandler(kWindow));
    EXPECT_TRUE(call(app, QStringLiteral("isFullscreen")).isNotImplemented());
}

TEST(MethodChannel, MalformedMessageAnswersAnErrorWithoutReachingTheHandler)
{
    MessengerLink link;
    int handled = 0;
    MethodChannel(kWindow, link.host()).setMethodCallHandler([&](const MethodCall &, const MethodChannel::Result &reply) {
        ++handled;
        reply(MethodResponse::success());
    });
    // Raw bytes go straight to the messenger, because a channel would only send well-formed calls.
    // The empty message counts as malformed as well.
    for (const QByteArray &bad : {QByteArray::fromHex("ff"), QByteArray::fromHex("07ffffffff7f"), QByteArray(),
                                  QByteArray::fromHex("0703616263")}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        std::optional<QByteArray> reply;
        link.app()->send(kWindow, bad, [&](const QByteArray &bytes) { reply = bytes; });
        ASSERT_TRUE(spinUntil([&] { return reply.has_value(); }));
        // A raw send also gets raw bytes back, so the answer is decoded by hand here.
        const MethodResponse r = qv::StandardMethodCodec::decodeResponse(*reply);
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.errorCode, QStringLiteral("malformed_call"));
        EXPECT_FALSE(r.errorMessage.isEmpty());
    }
    EXPECT_EQ(handled, 0);
}

TEST(MethodChannel, DeliveryIsAsynchronousAndInOrder)
{
    MessengerLink link;
    QStringList seen;
    MethodChannel(kWindow, link.host()).setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Result &reply) {
        seen << c.method;
        reply(MethodResponse::success(c.arguments));
    });
    MethodChannel app(kWindow, link.app());
    QVariantList answers;
    // Each call carries its index and the handler sends it back, so the two lists show the order
    // of delivery and of the answers separately.
    for (int i = 0; i < 5; ++i) {
        app.invokeMethod(QStringLiteral("m%1").arg(i), i,
                         [&](const MethodResponse &r) { answers << r.result; });
    }
    // Nothing ran inside invokeMethod.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 5; }));
    EXPECT_EQ(seen, QStringList({"m0", "m1", "m2", "m3", "m4"}));
    EXPECT_EQ(answers, QVariantList({0, 1, 2, 3, 4}));

    // A handler that answers at once still answers asynchronously.
    bool answered = false;
    app.invokeMethod(QStringLiteral("now"), {}, [&](const MethodResponse &) { answered = true; });
    QCoreApplication::sendPostedEvents(nullptr, 0); // delivers the call and posts its reply
    EXPECT_FALSE(answered);
    ASSERT_TRUE(spinUntil([&] { return answered; }));
}

TEST(MethodChannel, HandlerMayAnswerLaterAndOnlyOnce)
{
    MessengerLink link;
    MethodChannel::Result kept;
    MethodChannel(kWindow, link.host()).setMethodCallHandler([&](const MethodCall &, const MethodChannel::Result &reply) {
        // Keeps a copy of the reply and returns without using it, which leaves the call open.
        kept = reply;
    });
    int answers = 0;
    MethodResponse last;
    MethodChannel(kWindow, link.app()).invokeMethod(QStringLiteral("later"), {}, [&](const MethodResponse &r) {
        ++answers;
        last = r;
    });
    ASSERT_TRUE(spinUntil([&] { return bool(kept); }));
    // Gives a wrong early answer the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    kept(MethodResponse::success(QStringLiteral("first")));
    // The first use settles the call; this one must have no effect.
    kept(MethodResponse::success(QStringLiteral("second")));
    ASSERT_TRUE(spinUntil([&] { return answers > 0; }));
    // One more round of events, so a second answer would be counted if it had been sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last.result, QVariant(QStringLiteral("first")));
}

TEST(MethodChannel, DroppedReplyAnswersNotImplemented)
{
    MessengerLink link;
    // The handler neither calls nor keeps the reply. Letting go of it is what produces the answer,
    // so the caller does not wait in vain.
    MethodChannel(kWindow, link.host()).setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &) {});
    EXPECT_TRUE(call(MethodChannel(kWindow, link.app()), QStringLiteral("ignored")).isNotImplemented());
}

TEST(MethodChannel, FailuresOnTheCallingSideAnswerErrors)
{
    MessengerLink link;
    // The codec has no form for a QPoint, so the call fails before anything is sent, but the error
    // still reaches the caller through the usual callback.
    const MethodResponse unencodable = call(MethodChannel(kWindow, link.app()), QStringLiteral("x"), QPoint(1, 1));
    ASSERT_TRUE(unencodable.isError());
    EXPECT_EQ(unencodable.errorCode, QStringLiteral("unencodable_arguments"));

    // A channel without a messenger is allowed; its calls answer with an error of their own.
    const MethodResponse noMessenger = call(MethodChannel(kWindow, nullptr), QStringLiteral("x"));
    ASSERT_TRUE(noMessenger.isError());
    EXPECT_EQ(noMessenger.errorCode, QStringLiteral("no_messenger"));
}

TEST(MethodChannel, InvokeAwaitsTheAnswer)
{
    MessengerLink link;
    MethodChannel(kWindow, link.host()).setMethodCallHandler([](const MethodCall &c, const MethodChannel::Result &reply) {
        reply(MethodResponse::success(QVariantMap{{"echo", c.arguments}}));
    });
    // The lambda object is gone once this statement ends, while the task may still be waiting. Its
    // captures may therefore be used only up to the co_await; after it the code touches nothing
    // but r, which lives in the coroutine itself.
    auto task = [&]() -> QCoro::Task<QVariant> {
        // The channel object is a temporary: the task keeps what it needs.
        const MethodResponse r = co_await MethodChannel(kWindow, link.app()).invoke(QStringLiteral("echo"), 42);
        co_return r.result;
    }();
    // Runs the event loop until the task is done; without that the call would never be delivered.
    const QVariant result = QCoro::waitFor(std::move(task));
    EXPECT_EQ(result, QVariant(QVariantMap{{"echo", 42}}));
}

TEST(MethodChannel, PeerGoneAnswersNotImplemented)
{
    auto link = std::make_unique<MessengerLink>();
    BinaryMessenger *app = link->app();
    MethodChannel(kWindow, link->host()).setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) {
        reply(MethodResponse::success(true));
    });
    std::optional<MethodResponse> answer;
    // The call is only queued here, as nothing spins the loop yet, which leaves room to remove the
    // host first.
    MethodChannel(kWindow, app).invokeMethod(QStringLiteral("isFullscreen"), {}, [&](const MethodResponse &r) {
        answer = r;
    });
    // The host end goes away before the call is delivered; the app end stays.
    delete link->host();
    // The app end notices the loss at once, and the call already on its way must still be
    // answered.
    EXPECT_EQ(app->peer(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isNotImplemented());
}
