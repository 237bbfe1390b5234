#pragma once
// The search overlay: a modal layer over the whole window, opened from the
// shell's Search entries and Ctrl+F.
#include "app_export.h"

#include <QCoro/QCoroTask>

class QQuickItem;
class QQuickWindow;

namespace qv {

// Shows the overlay over the window of `context`; completes when it closes.
// Completes at once when `context` has no window or QML engine.
QV_APP_EXPORT QCoro::Task<> showSearchOverlay(QQuickItem *context);

// Closes the topmost search overlay of the window; false when none is open.
QV_APP_EXPORT bool closeTopSearchOverlay(QQuickWindow *window);

} // namespace qv
