/*
 * Awaits player calls and turns a disposed player's exception into the answer false; runSafely
 * rethrows other failures, and letRun swallows whatever reaches it.
 */
#include "player_lifetime.h"

namespace qv {

bool isDisposedPlayerError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const PlayerException &e) {
        return e.isDisposed();
    } catch (...) {
    }
    return false;
}

QCoro::Task<bool> PlayerLifetime::runSafely(QCoro::Task<> action)
{
    std::exception_ptr failure;
    try {
        co_await action;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isDisposedPlayerError(failure))
        co_return false;
    std::rethrow_exception(failure);
}

QCoro::Task<bool> PlayerLifetime::seekSafely(QPointer<PlayerBackend> player, double seconds)
{
    if (!player || player->isDisposed())
        co_return false;
    // The player can still be disposed after the check above, while the seek runs; runSafely
    // covers that case.
    auto seeking = runSafely(player->seek(seconds));
    const bool done = co_await seeking;
    co_return done;
}

void PlayerLifetime::letRun(QCoro::Task<bool> call)
{
    // Passed as a parameter, the task moves into the coroutine's own frame and outlives this
    // function; a lambda capture would not.
    [](QCoro::Task<bool> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
    }(std::move(call));
}

} // namespace qv
