/*
 * ServiceFixture starts the test service, puts its origin into QUORVANE_SITE and then drops the
 * process-wide instances, so that those made afterwards find the new address in place. Tests
 * script answers, pass tasks to finish(), which runs them in a TaskRun, and then inspect the
 * instances, the memory store or the captured log lines.
 */
#pragma once
// Shared set-up of the sign-in, progress and interaction tests: the test
// service on loopback with the client pointed at it, fresh process-wide
// stores, and a helper that runs a task to its end on the event loop.
#include "../../core/api/api_test_support.h"

#include "api_client.h"
#include "auth_service.h"
#include "catalogue_cache.h"
#include "catalogue_updates.h"
#include "continue_watching.h"
#include "cookie_jar.h"
#include "log.h"
#include "test_service.h"

#include <QtCore/QJsonObject>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qvtest {

// Runs a task without blocking; remembers when it ended and what it threw.
class TaskRun {
public:
    // A QCoro task starts at once and keeps running when its Task object is dropped, so the result
    // of go() can be ignored. The shared state outlives this object if the coroutine is still
    // suspended.
    explicit TaskRun(QCoro::Task<> task) : m_state(std::make_shared<State>()) { go(std::move(task), m_state); }
    bool done() const { return m_state->done; }
    bool wait(int capMs = 10000) const
    {
        auto s = m_state;
        return spinUntil([s] { return s->done; }, capMs);
    }
    // Also null while the task is still running, so it only tells success from failure once done()
    // is true.
    std::exception_ptr error() const { return m_state->error; }

private:
    struct State {
        bool done = false;
        std::exception_ptr error;
    };
    // Static and with parameters by value, so the coroutine frame owns what it needs and does not
    // point back to the TaskRun. The error is set before done, and done is set after a throw too,
    // so a waiter always wakes to a final result.
    static QCoro::Task<> go(QCoro::Task<> task, std::shared_ptr<State> state)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

inline QJsonObject userJson(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("email"), name + QStringLiteral("@example.com")}};
}

// Wraps the user in a "user" member, the shape that AuthService::userFrom() unwraps.
inline ScriptedResponse sessionOf(const QString &id, const QString &name)
{
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), userJson(id, name)}});
}

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        resetAll();
        memory = std::make_shared<MemorySecureStore>();
        // Has to follow resetAll(), which discards the jar that a store was given to before.
        qv::CookieJar::instance().setSecureStore(memory);
        // The sink captures this fixture, so TearDown() must remove it before the fixture is
        // destroyed.
        qv::setLogSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        qv::setLogSink(nullptr);
        resetAll();
        qunsetenv("QUORVANE_SITE");
    }
    // Virtual so that a derived fixture can reset more. SetUp() runs after construction, so an
    // override already takes effect there.
    virtual void resetAll()
    {
        qv::AuthService::resetInstance();
        qv::ContinueWatching::resetInstance();
        qv::ApiClient::resetInstance();
        qv::CatalogueCache::resetInstance();
        qv::CatalogueUpdates::resetInstance();
        qv::CookieJar::resetInstance();
    }
    bool logged(const QString &needle) const
    {
        for (const QString &l : lines)
            if (l.contains(needle))
                return true;
        return false;
    }
    int count(const QString &method, const QString &apiPath) const
    {
        return service.requestCount(method, QStringLiteral("/svc") + apiPath);
    }
    // A failed ASSERT only leaves this function; the calling test goes on after it.
    static void finish(QCoro::Task<> task)
    {
        TaskRun run(std::move(task));
        ASSERT_TRUE(run.wait());
        ASSERT_FALSE(run.error());
    }
    // Signs in through the service as the given account.
    void signInAs(const QString &id, const QString &name)
    {
        // Each sign-in costs one recorded GET on this path, which tests that count requests must
        // include.
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"), sessionOf(id, name));
        finish(qv::AuthService::instance().refresh());
        ASSERT_EQ(qv::AuthService::instance().userId(), id);
    }

    // Declared first and so destroyed last, after the service and the stores.
    PrivateHome home;
    TestService service;
    // Held here as well as by the jar, so the contents can be inspected and survive a reset of the
    // jar.
    std::shared_ptr<MemorySecureStore> memory;
    QStringList lines;
};

} // namespace qvtest
