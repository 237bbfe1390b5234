#pragma once
// The download feature's entry point. ensureReady() starts the feature once per
// process; every caller awaits the same start.
#include "app_export.h"
#include "shared_result.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT DownloadManager {
public:
    // Starts the download feature on the first call and answers that same
    // pending start to every caller. Fails only when something unexpected
    // escapes the start.
    static QCoro::Task<> ensureReady();

    // Downloads that are queued, running or paused.
    static int unfinishedCount();

    static void resetForTest();

private:
    static QCoro::Task<> start(SharedResult<bool> done);
    static std::optional<SharedResult<bool>> &pending();
};

} // namespace qv
