#pragma once
// Player calls that tolerate a player disposed while they ran: they answer
// false instead of failing; every other failure reaches the caller.
#include "app_export.h"
#include "player_backend.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <exception>

namespace qv {

// A failure that a disposed player raises.
QV_APP_EXPORT bool isDisposedPlayerError(const std::exception_ptr &error);

class QV_APP_EXPORT PlayerLifetime {
public:
    // Runs the action; true when it completed, false when the player had been
    // disposed.
    static QCoro::Task<bool> runSafely(QCoro::Task<> action);
    // runSafely of a seek; a player already gone counts as disposed.
    static QCoro::Task<bool> seekSafely(QPointer<PlayerBackend> player, double seconds);
    // Lets a call started from an event run to its end; its answer and any
    // failure stay with it, nothing reaches the event loop.
    static void letRun(QCoro::Task<bool> call);
};

} // namespace qv
