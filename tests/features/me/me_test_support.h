#pragma once
// Shared set-up of the Settings tab tests: the test service with its account
// routes, signed in as the sample account through the real sign-in (so the
// session is a cookie the service can list and end), and a runner for
// account calls that keeps their value or error.
#include "../auth/auth_test_support.h"

#include "account_routes.h"
#include "settings_api.h"

namespace qvtest {

class MeFixture : public ServiceFixture {
protected:
    // Signs in as demo@quorvane.test through the service's sign-in call.
    void signInDemo()
    {
        finish(qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"),
                                                  QStringLiteral("demo-password")));
        ASSERT_EQ(qv::AuthService::instance().userId(), QStringLiteral("u-1"));
    }
    template <typename T>
    static std::optional<T> run(QCoro::Task<T> task, std::exception_ptr *error = nullptr)
    {
        Probe<T> probe(std::move(task));
        EXPECT_TRUE(probe.waitDone());
        if (probe.error()) {
            if (error)
                *error = probe.error();
            return std::nullopt;
        }
        return probe.value();
    }
    // Whether any captured log line holds one of these texts.
    bool anyLineHolds(const QStringList &secrets) const
    {
        for (const QString &l : lines)
            for (const QString &s : secrets)
                if (!s.isEmpty() && l.contains(s))
                    return true;
        return false;
    }
};

} // namespace qvtest

namespace qvtest {

// Runs a task that answers nothing; the error it ended with, if any.
inline std::exception_ptr failureOf(QCoro::Task<> task)
{
    TaskRun run(std::move(task));
    EXPECT_TRUE(run.wait());
    return run.error();
}

inline std::optional<int> statusOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const qv::ApiException &e) {
        return e.status;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace qvtest
