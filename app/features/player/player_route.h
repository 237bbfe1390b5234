#pragma once
// The full-screen player route: pushed on the root navigator with a 160 ms
// fade, in full screen for its whole life, reopened while it finishes with a
// relaunch.
#include "app_export.h"
#include "series_playback.h"

#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace qv {

// Shows the player until it is left for good. When the window is not in full
// screen it enters full screen first and leaves it again at the end. Each
// time the route finishes with a relaunch, a fresh route opens at its start
// position (and with its series context, else the given one) with start-over
// off. Errors of the route reach the caller.
QV_APP_EXPORT QCoro::Task<> openPlayer(QQuickItem *context, PlayerOpenArgs args);

// The values a relaunched route opens with: the first route's title, options
// and local inputs, the relaunch's start position, series context (else the
// first one), playing file (moved to the front of the options) and
// downloaded episode, and start-over off.
QV_APP_EXPORT PlayerOpenArgs relaunchedArgs(const PlayerOpenArgs &opened, const PlayerRelaunch &relaunch);

// The root view's navigator the player route is pushed on, for an item of
// its window (or of a root view placed into a window by hand).
QV_APP_EXPORT QQuickItem *playerNavigatorOf(QQuickItem *context);

// Tests of the launch: what openPlayer does instead of showing the route.
using PlayerOpener = std::function<QCoro::Task<>(QQuickItem *context, PlayerOpenArgs args)>;
QV_APP_EXPORT void setPlayerOpenerForTest(PlayerOpener opener);

} // namespace qv
