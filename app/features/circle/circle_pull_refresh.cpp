/*
 * Runs one load at a time, dropping calls made meanwhile, and passes a failure on to ErrorBox
 * after the running flag is cleared.
 */
#include "circle_pull_refresh.h"

#include "error_box.h"

#include <QtCore/QPointer>

#include <exception>

namespace qv {

void CirclePullRefresh::run(std::function<QCoro::Task<>()> load)
{
    if (m_running)
        return;
    ErrorBox::guard(runTask(std::move(load)));
}

// Taking load by value keeps its captures alive in the coroutine frame across the wait.
QCoro::Task<> CirclePullRefresh::runTask(std::function<QCoro::Task<>()> load)
{
    // Turns null if this object is destroyed during the wait.
    QPointer<CirclePullRefresh> self(this);
    setRunning(true);
    std::exception_ptr failure;
    try {
        auto loading = load();
        co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setRunning(false);
    if (failure)
        std::rethrow_exception(failure);
}

void CirclePullRefresh::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

} // namespace qv
