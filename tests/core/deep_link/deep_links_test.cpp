/*
 * Turns links into the site into content ids and checks that those ids reach the app's handler.
 * The first test runs the pure parser over a table. The other two put the app end of a
 * MessengerLink into AppContext, and the last also plays the host side through a method channel.
 * Both install the handler before start(), so an id delivered during start-up isn't lost, and end
 * with stop() and then AppContext::reset(), since the messenger is set for the whole process.
 */
#include "app_context.h"
#include "binary_messenger.h"
#include "deep_links.h"
#include "method_channel.h"
#include "site.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace qv;

TEST(DeepLinks, ContentIdOf)
{
    const QString host = site::siteHost();
    const struct {
        QString link;
        std::optional<qint64> id;
    } cases[] = {
        {QStringLiteral("https://www.%1/content/42/").arg(host), 42},
        {QStringLiteral("https://%1/content/42").arg(host), 42},
        {QStringLiteral("http://%1//content//7").arg(host), 7},
        {QStringLiteral("HTTPS://WWW.%1/content/42?from=share#top").arg(host.toUpper()), 42},
        {QStringLiteral("https://%1/content/42/reviews").arg(host), std::nullopt},
        {QStringLiteral("https://%1/content/0").arg(host), std::nullopt},
        {QStringLiteral("https://%1/content/-3").arg(host), std::nullopt},
        {QStringLiteral("https://%1/content/abc").arg(host), std::nullopt},
        {QStringLiteral("https://%1/title/42").arg(host), std::nullopt},
        {QStringLiteral("https://evil.example/content/42"), std::nullopt},
        {QStringLiteral("https://%1.evil.example/content/42").arg(host), std::nullopt},
        {QStringLiteral("ftp://%1/content/42").arg(host), std::nullopt},
        {QStringLiteral("content/42"), std::nullopt},
        {QString(), std::nullopt},
    };
    // The path must be "content" and a positive number with nothing after it, so 0, -3 and
    // /42/reviews give no id. Empty segments are skipped: //content//7 gives 7.
    for (const auto &c : cases)
        EXPECT_EQ(DeepLinks::contentIdOf(c.link), c.id) << c.link.toStdString();
}

TEST(DeepLinks, StartWithoutAHostSideCompletesQuietly)
{
    MessengerLink link;
    AppContext::setMessenger(link.app());
    QList<qint64> delivered;
    QObject shell;
    DeepLinks::setLinkHandler(&shell, [&delivered](qint64 id) { delivered << id; });
    // Nobody answers on the host end here. start() has to finish all the same, or this wait would
    // not return.
    QCoro::waitFor(DeepLinks::start());
    // A few rounds of the event loop give a late delivery its chance before the list is checked.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
    DeepLinks::stop();
    // The shell object is still alive here, so the owner is gone because of stop(), not because
    // the object died.
    EXPECT_EQ(DeepLinks::linkHandlerOwner(), nullptr);
    AppContext::reset();
}

TEST(DeepLinks, DeliversTheInitialLinkAndLaterOnes)
{
    MessengerLink link;
    AppContext::setMessenger(link.app());
    MethodChannel host(DeepLinks::kChannel, link.host());
    const QString site = QStringLiteral("https://") + site::siteHost();
    host.setMethodCallHandler([&site](const MethodCall &call, const MethodChannel::Result &reply) {
        reply(call.method == QLatin1String("initial") ? MethodResponse::success(site + QStringLiteral("/content/42"))
                                                      : MethodResponse::notImplemented());
    });
    QList<qint64> delivered;
    QObject shell;
    DeepLinks::setLinkHandler(&shell, [&delivered](qint64 id) { delivered << id; });
    QCoro::waitFor(DeepLinks::start());
    // The initial id has arrived by the time start() completes, with no further turn of the event
    // loop.
    EXPECT_EQ(delivered, QList<qint64>{42});

    EXPECT_TRUE(QCoro::waitFor(host.invoke(QStringLiteral("link"), site + QStringLiteral("/content/7"))).isSuccess());
    // A foreign host and an argument that isn't text both deliver nothing, which the list below
    // shows.
    QCoro::waitFor(host.invoke(QStringLiteral("link"), QStringLiteral("https://elsewhere.example/content/8")));
    QCoro::waitFor(host.invoke(QStringLiteral("link"), 9));
    EXPECT_TRUE(QCoro::waitFor(host.invoke(QStringLiteral("other"))).isNotImplemented());
    EXPECT_EQ(delivered, (QList<qint64>{42, 7}));

    DeepLinks::stop();
    // After stop() even a good link is answered as not implemented.
    EXPECT_TRUE(QCoro::waitFor(host.invoke(QStringLiteral("link"), site + QStringLiteral("/content/5"))).isNotImplemented());
    EXPECT_EQ(delivered, (QList<qint64>{42, 7}));
    AppContext::reset();
}
