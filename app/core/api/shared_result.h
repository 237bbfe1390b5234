#pragma once
// A pending result that any number of coroutines can await: the first caller's
// outcome (value or exception) is every caller's outcome. Copies share one state.
#include <QtCore/QtGlobal>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

template <typename T>
class SharedResult {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    // Whether both are copies of one result.
    bool sameAs(const SharedResult &other) const { return m_state == other.m_state; }

    void resolve(T value)
    {
        Q_ASSERT(!m_state->done);
        m_state->value = std::move(value);
        finish();
    }
    void reject(std::exception_ptr error)
    {
        Q_ASSERT(!m_state->done);
        m_state->error = std::move(error);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void finish()
    {
        auto state = m_state; // keeps the state alive while waiters run
        state->done = true;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace qv
