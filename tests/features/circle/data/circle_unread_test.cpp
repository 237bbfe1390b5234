#include "../../auth/auth_test_support.h"

#include "app_storage.h"
#include "circle_api.h"
#include "circle_cache.h"
#include "circle_unread.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

using namespace qv;
using namespace qvtest;

namespace {
const QString kUnreadPath = QStringLiteral("/svc/api/social/unread");

class CircleUnreadTest : public ServiceFixture {};
} // namespace

TEST(CircleApi, UnreadIsTheTruncatedNumberOrZero)
{
    const struct {
        QJsonValue reply;
        int expected;
    } cases[] = {
        {QJsonObject{{QStringLiteral("unread"), 3.0}}, 3},
        {QJsonObject{{QStringLiteral("unread"), 7.9}}, 7},
        {QJsonObject{{QStringLiteral("unread"), QStringLiteral("12")}}, 12},
        {QJsonObject{{QStringLiteral("unread"), QJsonValue::Null}}, 0},
        {QJsonObject{}, 0},
        {QJsonArray{4}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CircleApi::unreadFrom(c.reply), c.expected) << QJsonDocument(QJsonArray{c.reply}).toJson().constData();
}

TEST_F(CircleUnreadTest, SignedOutRefreshIsZeroWithoutARequest)
{
    finish(CircleUnread::instance().refresh());
    EXPECT_EQ(CircleUnread::instance().count(), 0);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kUnreadPath), 0);
}

TEST_F(CircleUnreadTest, RefreshesShareOneRequestAndNotifyOnlyOnChange)
{
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    service.script(QStringLiteral("GET"), kUnreadPath,
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("unread"), 5}}));
    QSignalSpy changed(&CircleUnread::instance(), &CircleUnread::countChanged);

    TaskRun first(CircleUnread::instance().refresh());
    TaskRun second(CircleUnread::instance().refresh());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(CircleUnread::instance().count(), 5);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kUnreadPath), 1);
    EXPECT_EQ(changed.count(), 1);

    // A failing request keeps the count.
    ApiClient::instance().clearCache();
    service.script(QStringLiteral("GET"), kUnreadPath, ScriptedResponse::json(404, QJsonObject{}));
    finish(CircleUnread::instance().refresh());
    EXPECT_EQ(CircleUnread::instance().count(), 5);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CircleUnreadTest, SignOutClearsTheCountAndTheCacheOnlyWithoutASession)
{
    CircleUnread::instance().followSignIn();
    service.script(QStringLiteral("GET"), kUnreadPath,
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("unread"), 2}}));
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    ASSERT_TRUE(spinUntil([] { return CircleUnread::instance().count() == 2; }));

    AppStorage::prefs()->setValue(QString::fromLatin1(CircleCache::kKey), QStringLiteral("{}"));
    CookieJar::instance().store({*qv::Cookie::fromSetCookie("sid=s1")});
    CircleUnread::instance().clear();
    EXPECT_EQ(CircleUnread::instance().count(), 0);
    EXPECT_TRUE(AppStorage::prefs()->contains(QString::fromLatin1(CircleCache::kKey)));

    // Signing out drops the cookies; the listener clears count and cache.
    finish(AuthService::instance().signOut());
    EXPECT_EQ(CircleUnread::instance().count(), 0);
    EXPECT_FALSE(AppStorage::prefs()->contains(QString::fromLatin1(CircleCache::kKey)));
}
