/*
 * Opens a rail's see-all page on the nearest navigator and hands it its inputs. pushRailExpand()
 * first asks onTopPage() whether the tap may push at all, then pushes either plainly or through
 * pushWithFlights(), depending on whether a hero scope is left.
 */
#include "rail_expand.h"

#include "app_motion.h"
#include "card_flight.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

// Scope "top" and id 42 give "expand/top/42". pushRailExpand() passes the part before the id as
// the prefix of the flights, so the two formats must change together.
QString expandHeroTag(const QString &scope, qint64 contentId)
{
    return QStringLiteral("expand/%1/%2").arg(scope).arg(contentId);
}

bool onTopPage(QQuickItem *navigator, QQuickItem *item)
{
    if (!navigator)
        return false;
    if (navigator->property("busy").toBool())
        return false;
    auto *top = navigator->property("currentItem").value<QQuickItem *>();
    if (!top)
        return true;
    // Walks up the parents: meeting the top page first means the item is on it, meeting the
    // navigator first means it lies on a covered page.
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (i == top)
            return true;
        if (i == navigator)
            return false;
    }
    // Not inside the navigator at all (a layer over it): counts as on top.
    return true;
}

QQuickItem *pushRailExpand(QQuickItem *context, RailExpandScreenState::Inputs inputs)
{
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator || !onTopPage(navigator, context))
        return nullptr;
    // An empty scope makes the page start with flying false, takes the plain push below and keeps
    // start() from waiting for a flight.
    if (AppMotion::instance()->reducedMotion())
        inputs.heroScope.clear();
    const QString scope = inputs.heroScope;
    auto pushPage = [navigator, &inputs]() -> QQuickItem * {
        QQuickItem *page = nav::pushUrl(
            navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/RailExpandScreen.qml")),
            {{QStringLiteral("flying"), !inputs.heroScope.isEmpty()}});
        if (!page)
            return nullptr;
        if (auto *state = page->property("expandState").value<RailExpandScreenState *>())
            state->start(std::move(inputs));
        return page;
    };
    if (scope.isEmpty())
        return pushPage();
    // The rail's cards on screen fly into their cells.
    return pushWithFlights(context, navigator, QStringLiteral("expand/%1/").arg(scope), pushPage);
}

} // namespace qv
