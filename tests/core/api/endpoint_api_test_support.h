#pragma once
// Fixture of the endpoint tests: the test service on loopback, the client
// pointed at it with fresh single instances, and helpers to run a call to its
// end and to read what the service received.
#include "api_client.h"
#include "api_test_support.h"
#include "catalogue_cache.h"
#include "catalogue_updates.h"
#include "cookie_jar.h"
#include "log.h"
#include "virtual_clock.h"

#include "test_service.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace qvtest {

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        qv::ApiClient::resetInstance();
        qv::CatalogueCache::resetInstance();
        qv::CatalogueUpdates::resetInstance();
        qv::CookieJar::resetInstance();
        qv::CookieJar::instance().setSecureStore(std::make_shared<MemorySecureStore>());
        previousSink = qv::setLogSink([this](const QString &line) {
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        });
    }
    void TearDown() override
    {
        qv::setLogSink(previousSink);
        qv::ApiClient::resetInstance();
        qv::CatalogueCache::resetInstance();
        qv::CookieJar::resetInstance();
        qunsetenv("QUORVANE_SITE");
    }

    // Runs a call to its end; its exception is rethrown here.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        Probe<T> probe(std::move(task));
        if (!probe.waitDone())
            throw std::runtime_error("the call did not finish");
        if (probe.error())
            std::rethrow_exception(probe.error());
        return probe.value();
    }
    void runVoid(QCoro::Task<> task) { run(done(std::move(task))); }
    static QCoro::Task<bool> done(QCoro::Task<> task)
    {
        co_await std::move(task);
        co_return true;
    }

    // Answers one request to an API path ("/api/...") with this JSON.
    void answer(const QString &method, const QString &apiPath, const QJsonValue &value, int status = 200)
    {
        service.script(method, svc(apiPath), ScriptedResponse::json(status, value));
    }
    void answerRaw(const QString &method, const QString &apiPath, const QByteArray &body, int status = 200)
    {
        service.script(method, svc(apiPath), ScriptedResponse::json(status, body));
    }
    static QString svc(const QString &apiPath) { return QStringLiteral("/svc") + apiPath; }
    QList<RecordedRequest> received(const QString &method, const QString &apiPath) const
    {
        return service.requests(method, svc(apiPath));
    }
    // The one request to this path; fails the test when there is not exactly one.
    RecordedRequest only(const QString &method, const QString &apiPath) const
    {
        const auto list = received(method, apiPath);
        EXPECT_EQ(list.size(), 1) << method.toStdString() << " " << apiPath.toStdString();
        return list.isEmpty() ? RecordedRequest{} : list.first();
    }
    QStringList logged()
    {
        QMutexLocker lock(&logMutex);
        return logLines;
    }

    PrivateHome home;
    qv::ScopedVirtualClock time; // time.clock.advance(ms) moves it
    TestService service;
    qv::LogSink previousSink;
    QMutex logMutex;
    QStringList logLines;
};

} // namespace qvtest
