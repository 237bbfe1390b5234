#pragma once
// The hook through which the download feature brings the Downloads screen to
// the front when the user follows a download notice and no Downloads screen is
// live. The application shell points it at itself while it exists.
#include "app_export.h"

#include <functional>

class QObject;

namespace qv {

class QV_APP_EXPORT DownloadsTabOpener {
public:
    using Opener = std::function<void()>;

    // `owner` lets the setter clear only its own opener later.
    static void set(const QObject *owner, Opener opener);
    // Clears the opener when `owner` still holds it.
    static void clear(const QObject *owner);
    static const QObject *owner();
    static bool isSet();
    // Calls the opener; false when none is set.
    static bool open();
};

} // namespace qv
