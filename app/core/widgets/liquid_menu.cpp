/*
 * Shows a popover menu over a window, places it beside its anchor and hands the picked value to
 * the awaiting caller. showLiquidMenu gives a LiquidMenuRoute to a QML panel and suspends until
 * that route emits finished. A pick and a dismissal both end in finish, which keeps the first
 * result. The placement is worked out again when the overlay size changes, and the badge texts
 * each time the item rows are read. Once the panel exists it owns the route, so the two are
 * destroyed together.
 */
#include "liquid_menu.h"

#include "clock.h"
#include "log.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qv {

namespace {

constexpr double kGap = 8;
constexpr double kWideAnchor = 190;
constexpr double kRoomBelow = 200;
constexpr double kMinHeight = 120;

// Keeps v within [lo, hi]; when the range is empty (a tiny window) the lower
// bound wins instead of failing.
double keepWithin(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// Picks the side and the alignment first, then derives the edges and limits from them. For a 40 x
// 40 anchor at (100, 500) in a 400 x 800 overlay without padding, 252 is free below and 292 to the
// right, so the panel opens below, left-aligned at 100, with a maxHeight of 244.
LiquidMenuPlacement placeLiquidMenu(const QRectF &anchor, const QSizeF &overlay, double topPadding,
                                    double bottomPadding)
{
    const double W = overlay.width();
    const double H = overlay.height();
    LiquidMenuPlacement p;

    const double spaceBelow = H - anchor.bottom() - bottomPadding - kGap;
    const double spaceAbove = anchor.top() - topPadding - kGap;
    // Below is preferred as long as 200 is free there, even if there is more room above; otherwise
    // the larger side wins, and a tie goes below.
    p.below = spaceBelow >= kRoomBelow || spaceBelow >= spaceAbove;
    p.rightAligned = W - anchor.left() - kGap < kWideAnchor;

    double edge;
    if (p.rightAligned) {
        // The upper bound W - 9 leaves a maxWidth of at least 1 once the edge and the far gap are
        // taken off, in an overlay at least 17 wide.
        p.rightInset = keepWithin(W - anchor.right(), kGap, W - 9);
        edge = p.rightInset;
    } else {
        p.left = keepWithin(anchor.left(), kGap, W - 9);
        edge = p.left;
    }
    p.top = anchor.bottom() + kGap;
    p.bottomEdge = anchor.top() - kGap;

    // A wide anchor sets the least width, so the panel is never narrower than it; a smaller anchor
    // sets no minimum.
    p.minWidth = anchor.width() >= kWideAnchor ? anchor.width() : 0;
    p.maxWidth = std::max(p.minWidth, W - edge - kGap);
    const double space = p.below ? spaceBelow : spaceAbove;
    // The gap beside the anchor is already off `space`; this second one keeps the panel away from
    // the overlay's edge. The minimum beats the 70 % cap: an overlay 150 high gives 120, not 105.
    p.maxHeight = keepWithin(space - kGap, kMinHeight, 0.7 * H);

    p.originX = p.rightAligned ? 1 : 0;
    p.originY = p.below ? 0 : 1;
    return p;
}

QRectF LiquidMenuPlacement::panelRect(double width, double height, double overlayWidth) const
{
    // std::clamp is undefined when its upper bound is below the lower one, so the inner max keeps
    // the range valid for any field values.
    const double w = std::clamp(width, minWidth, std::max(minWidth, maxWidth));
    const double h = std::min(height, maxHeight);
    const double x = rightAligned ? overlayWidth - rightInset - w : left;
    // Above the anchor the bottom edge is fixed, so y must use the limited height h; a taller
    // panel grows upwards.
    const double y = below ? top : bottomEdge - h;
    return QRectF(x, y, w, h);
}

QString liquidMenuBadgeText(int count)
{
    if (count <= 0)
        return QString();
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

LiquidMenuRoute::LiquidMenuRoute(const QRectF &anchor, QList<LiquidMenuItem> items, QString selected,
                                 LiquidMenuOptions options, QObject *parent)
    : QObject(parent)
    , m_anchor(anchor)
    , m_items(std::move(items))
    , m_selected(std::move(selected))
    , m_options(std::move(options))
{
    // The signal is known only as a string at run time, hence the string-based connect. Both the
    // object and the signal must be given, or the badges are not refreshed.
    if (m_options.badgeListenable && m_options.badgeSignal)
        connect(m_options.badgeListenable, m_options.badgeSignal, this, SLOT(refreshBadges()));
}

// Builds the rows afresh on every read and calls the badge functions while doing so, which is why
// refreshBadges only has to emit itemsChanged.
QVariantList LiquidMenuRoute::items() const
{
    QVariantList out;
    for (const LiquidMenuItem &item : m_items) {
        QVariantMap row;
        row.insert(QStringLiteral("value"), item.value);
        row.insert(QStringLiteral("label"), item.label);
        const auto icon = m_options.icons.constFind(item.value);
        row.insert(QStringLiteral("icon"), icon != m_options.icons.constEnd() ? *icon : QVariant());
        row.insert(QStringLiteral("hasIcon"), icon != m_options.icons.constEnd());
        row.insert(QStringLiteral("selected"), item.value == m_selected);
        const auto badge = m_options.badges.constFind(item.value);
        // An empty std::function throws when called, so it counts as no badge. A count of 0 still
        // has hasBadge true, with an empty text.
        const bool hasBadge = badge != m_options.badges.constEnd() && bool(*badge);
        row.insert(QStringLiteral("hasBadge"), hasBadge);
        row.insert(QStringLiteral("badge"), hasBadge ? liquidMenuBadgeText((*badge)()) : QString());
        out << row;
    }
    return out;
}

void LiquidMenuRoute::setOverlaySize(const QSizeF &size)
{
    // A default QSizeF is invalid (-1 x -1), so the first real size passes this test. Until then
    // the placement holds its default values.
    if (size == m_overlay)
        return;
    m_overlay = size;
    m_placement = placeLiquidMenu(m_anchor, m_overlay);
    Q_EMIT placementChanged();
}

void LiquidMenuRoute::refreshBadges()
{
    Q_EMIT itemsChanged();
}

void LiquidMenuRoute::pick(const QString &value)
{
    finish(value);
}

void LiquidMenuRoute::dismiss()
{
    finish(std::nullopt);
}

// The first call decides. Later ones, such as the dismissal sent when an already picked panel is
// destroyed, change nothing and emit nothing.
void LiquidMenuRoute::finish(std::optional<QString> result)
{
    if (m_finished)
        return;
    m_finished = true;
    // Stored before the signal goes out, because the waiting coroutine reads the result after
    // finished.
    m_result = std::move(result);
    Q_EMIT finished();
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// suspends. `context` is used only before the wait, so it may disappear while the menu is open.
QCoro::Task<std::optional<QString>> showLiquidMenu(QQuickItem *context, QRectF anchor,
                                                   QList<LiquidMenuItem> items, QString selected,
                                                   LiquidMenuOptions options)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!window || !engine) {
        log(u"ui", QStringLiteral("menu not opened: its anchor is not shown in a window"));
        co_return std::nullopt;
    }
    QQuickItem *overlay = window->contentItem();

    // The blur reads what lies under the menu: the top-level item that holds the anchor.
    QQuickItem *backdrop = context;
    while (backdrop->parentItem() && backdrop->parentItem() != overlay)
        backdrop = backdrop->parentItem();

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/core/widgets/LiquidMenu.qml")));
    // The route has no parent until the panel exists, so the failure path below has to delete it
    // by hand.
    auto *route = new LiquidMenuRoute(anchor, std::move(items), std::move(selected), std::move(options));
    QObject *created = component.createWithInitialProperties(
        {{QStringLiteral("route"), QVariant::fromValue(route)},
         {QStringLiteral("backdrop"), QVariant::fromValue(backdrop)}},
        qmlContext(context));
    auto *panel = qobject_cast<QQuickItem *>(created);
    if (!panel) {
        log(u"ui", QStringLiteral("menu not opened: %1").arg(component.errorString()));
        delete created;
        delete route;
        co_return std::nullopt;
    }
    // From here the panel owns the route. QObject emits destroyed before it deletes its children,
    // so the route can still receive the dismissal connected next.
    route->setParent(panel);
    // A panel that goes away unpicked (its window closed) counts as a dismissal.
    QObject::connect(panel, &QObject::destroyed, route, &LiquidMenuRoute::dismiss);
    panel->setParent(overlay); // goes with the window when nothing else ends it
    panel->setParentItem(overlay);
    panel->forceActiveFocus(); // Escape dismisses
    QPointer<QQuickItem> guard(panel);

    // A route that finished while the panel was being created has already emitted its signal;
    // waiting for it now would never end.
    if (!route->isFinished())
        co_await qCoro(route, &LiquidMenuRoute::finished);
    const std::optional<QString> result = route->result();
    // The panel fades out with the route's transition, then goes.
    if (guard)
        singleShot(route->transitionMs(), guard, [guard] { if (guard) guard->deleteLater(); });
    // The caller gets the answer at once, while the panel stays for the 140 ms of its transition.
    co_return result;
}

} // namespace qv
