/*
 * Checks which support links are handed to the system's opener and how a failed opening is passed
 * on. Link and opener are static settings, so each test installs its own before calling open.
 */
#include "support_channel.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace qv;

TEST(SupportChannel, OpensOnlyLaunchableLinks)
{
    EXPECT_TRUE(SupportChannel::offeredHere());
    EXPECT_TRUE(SupportChannel::link().startsWith(QLatin1String("https://")));

    // The system's opener is replaced: tests must not start a browser.
    QList<QUrl> opened;
    SupportChannel::setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    // Only https and tg pass, in either case. A refused link, even an empty one, completes without
    // an error and without reaching the opener.
    const struct {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://t.me/quorvane_support", true},
        {"tg://resolve?domain=quorvane_support", true},
        {"HTTPS://Example.com/help", true},
        {"http://t.me/quorvane_support", false},
        {"file:///etc/passwd", false},
        {"t.me/quorvane_support", false},
        {"", false},
    };
    for (const auto &c : cases) {
        opened.clear();
        SupportChannel::setLink(QString::fromLatin1(c.link));
        QCoro::waitFor(SupportChannel::open());
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
        if (c.opens && !opened.isEmpty()) {
            EXPECT_EQ(opened.first(), QUrl(QString::fromLatin1(c.link))) << c.link;
        }
    }
}

TEST(SupportChannel, AFailingSystemCallReachesTheCaller)
{
    SupportChannel::setLink(QStringLiteral("tg://resolve?domain=quorvane_support"));
    SupportChannel::setUrlOpener([](const QUrl &) { return false; });
    bool threw = false;
    // The coroutine reaches threw through the lambda's capture, so the lambda is kept in a
    // variable that outlives the wait.
    auto attempt = [&threw]() -> QCoro::Task<> {
        try {
            co_await SupportChannel::open();
        } catch (const std::runtime_error &) {
            threw = true;
        }
    };
    QCoro::waitFor(attempt());
    EXPECT_TRUE(threw);
}
