#pragma once
// Helpers of the service-client tests: an in-memory secret store (no Secret
// Service runs in CI, so tests use this in place of the desktop keychain), a
// private home folder, and a probe that runs a task in the background and
// keeps its outcome.
#include "test_support.h"
#include "secure_store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qvtest {

class MemorySecureStore : public qv::SecureStore {
public:
    QHash<QString, QString> items;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    QCoro::Task<ReadResult> read(QString key) override
    {
        ReadResult r;
        if (failReads) {
            r.status = ReadResult::Failed;
            r.error = QStringLiteral("no keychain here");
        } else if (items.contains(key)) {
            r.status = ReadResult::Found;
            r.text = items.value(key);
        }
        co_return r;
    }
    QCoro::Task<std::optional<QString>> write(QString key, QString text) override
    {
        ++writes;
        if (failWrites)
            co_return QStringLiteral("no keychain here");
        items.insert(key, text);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> remove(QString key) override
    {
        items.remove(key);
        co_return std::nullopt;
    }
};

// Runs a task without blocking and keeps its value or its exception.
template <typename T>
class Probe {
public:
    explicit Probe(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        run(std::move(task), m_state);
    }
    bool done() const { return m_state->done; }
    bool waitDone(int capMs = 10000) const
    {
        auto s = m_state;
        return spinUntil([s] { return s->done; }, capMs);
    }
    const T &value() const { return *m_state->value; }
    std::exception_ptr error() const { return m_state->error; }
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!m_state->error)
            return std::nullopt;
        try {
            std::rethrow_exception(m_state->error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

} // namespace qvtest
