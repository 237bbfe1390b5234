/*
 * Checks the site addresses built into the client and the rule by which QUORVANE_SITE may replace
 * them. The variable is process-wide, so each test sets or clears it before asking.
 */
#include "site.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Site, BuiltValues)
{
    qunsetenv("QUORVANE_SITE");
    const QString host = QString::fromLatin1(site::kBuiltSiteHost);
    EXPECT_EQ(site::origin(), QStringLiteral("https://") + host);
    EXPECT_EQ(site::serviceBase(), QStringLiteral("https://") + host + QStringLiteral("/svc"));
    EXPECT_EQ(site::siteHost(), host);
    EXPECT_EQ(site::appHeaderValue(), QStringLiteral("linux/1.9.9+2555"));
}

TEST(Site, EnvironmentOriginReplacesTheHostOnlyWhenItIsAnOrigin)
{
    const QString host = QString::fromLatin1(site::kBuiltSiteHost);
    // Only http or https with a host, an optional port and at most a bare slash is accepted, and
    // comes back lower-cased without the slash. A path, query, user name or other scheme falls
    // back to the built host.
    const struct {
        const char *env;
        QString origin;
    } cases[] = {
        {"http://127.0.0.1:8787", QStringLiteral("http://127.0.0.1:8787")},
        {"http://127.0.0.1:8787/", QStringLiteral("http://127.0.0.1:8787")},
        {"HTTPS://Example.test", QStringLiteral("https://example.test")},
        {"ftp://127.0.0.1:21", QStringLiteral("https://") + host},
        {"http://127.0.0.1:8787/svc", QStringLiteral("https://") + host},
        {"http://127.0.0.1:8787/?x=1", QStringLiteral("https://") + host},
        {"http://user:pw@127.0.0.1:8787", QStringLiteral("https://") + host},
        {"not a url", QStringLiteral("https://") + host},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env);
        qputenv("QUORVANE_SITE", c.env);
        EXPECT_EQ(site::origin(), c.origin);
        EXPECT_EQ(site::serviceBase(), c.origin + QStringLiteral("/svc"));
    }
    // Later tests in this process expect the built host.
    qunsetenv("QUORVANE_SITE");
}
