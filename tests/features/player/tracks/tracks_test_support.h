#pragma once
// Helpers of the track tests: the test service with the client pointed at
// it, a private home for the preferences, and running tasks to their end.
#include "api_client.h"
#include "app_storage.h"
#include "catalogue_cache.h"
#include "cookie_jar.h"
#include "stream_option.h"
#include "test_service.h"
#include "test_support.h"
#include "tracks_routes.h"
#include "../player_test_support.h"

#include <QtCore/QVariant>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trackstest {

// Runs a task to its end while the event loop spins.
template<typename T>
std::optional<T> finish(QCoro::Task<T> task, int capMs = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            *out = co_await t;
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), result, done);
    qvtest::spinUntil([&] { return *done; }, capMs);
    return *result;
}

inline bool finishVoid(QCoro::Task<> task, int capMs = 20000)
{
    return playertest::run(std::move(task), capMs).done;
}

// A playable file of channel 1 with English audio unless told otherwise.
inline qv::StreamOption streamOption(qint64 id, const char *name, qint64 size, qint64 kbps = 0,
                                     const QStringList &languages = {QStringLiteral("eng")})
{
    qv::StreamOption o;
    o.channelId = 1;
    o.messageId = id;
    o.name = QString::fromLatin1(name);
    o.sizeBytes = size;
    if (kbps > 0)
        o.bitrateKbps = kbps;
    o.audioLanguages = languages;
    return o;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        qv::AppStorage::forgetPreferencesObject();
        qv::ApiClient::resetInstance();
        qv::CatalogueCache::resetInstance();
        qv::CookieJar::resetInstance();
    }
    void TearDown() override
    {
        qv::ApiClient::resetInstance();
        qunsetenv("QUORVANE_SITE");
    }
    int count(const QString &method, const QString &apiPath) const
    {
        return service.requestCount(method, QStringLiteral("/svc") + apiPath);
    }
    static QVariant pref(const QString &key) { return qv::AppStorage::prefs()->value(key); }
    static void setPref(const QString &key, const QVariant &value)
    {
        auto prefs = qv::AppStorage::prefs();
        prefs->setValue(key, value);
        prefs->sync();
    }

    qvtest::PrivateHome home;
    qvtest::TestService service;
};

} // namespace trackstest
