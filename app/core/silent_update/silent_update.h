#pragma once
// SilentUpdate: stages every newer build in the background and installs it,
// without reopening the client, when the main window closes.
#include "app_export.h"
#include "update_info.h"

#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT SilentUpdate {
public:
    SilentUpdate() = delete;

    // Downloads the build in the background unless it is staged or a
    // download runs, then installs it at window close.
    static QCoro::Task<> stage(UpdateInfo info);
    // The will-close listener: installs the staged build once per process.
    static void applyNow();
    // An install the user started: nothing is left to apply at close.
    static void markApplied();

    static bool armed();
    static void resetForTest();
};

} // namespace qv
