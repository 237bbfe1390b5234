#pragma once
// The card of one title in the continue-watching rail.
#include "app_export.h"
#include "continue_watching.h"

#include <QtCore/QString>

namespace qv {

struct QV_APP_EXPORT ContinueItem {
    // "<title>  ·  <episode label>", or the title alone.
    QString titleLine;
    double progress = 0;
    QString remainingLabel;
    // The backdrop, else the poster, else empty.
    QString imageUrl;

    static ContinueItem from(const ContinueEntry &entry);

    bool operator==(const ContinueItem &other) const = default;
};

} // namespace qv
