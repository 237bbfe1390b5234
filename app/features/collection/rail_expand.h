#pragma once
// Pushing a rail's see-all listing: its cards fly from the rail into the
// grid unless the desktop asks for reduced motion.
#include "app_export.h"
#include "rail_expand_screen_state.h"

class QQuickItem;

namespace qv {

// Pushes the listing onto the navigator nearest to `context`. Nothing happens
// when the page holding `context` is not the navigator's top page (a second
// tap during the transition). Reduced motion drops the flight scope.
// Returns the page.
QV_APP_EXPORT QQuickItem *pushRailExpand(QQuickItem *context, RailExpandScreenState::Inputs inputs);

// "expand/<scope>/<content id>".
QV_APP_EXPORT QString expandHeroTag(const QString &scope, qint64 contentId);

// Whether `item` lies on the top page of `navigator`.
QV_APP_EXPORT bool onTopPage(QQuickItem *navigator, QQuickItem *item);

} // namespace qv
