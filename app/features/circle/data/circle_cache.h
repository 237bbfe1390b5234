#pragma once
// The signed-in user's last inbox and chats, kept in one preference value so
// that circle screens can show what the device saw last.
#include "app_export.h"

namespace qv {

class QV_APP_EXPORT CircleCache {
public:
    static constexpr const char *kKey = "qv:circles:v1";

    static CircleCache &instance();

    // Empties the memory and removes the stored value; a failure to remove it
    // is ignored.
    void clear();

private:
    CircleCache() = default;
};

} // namespace qv
