/*
 * Flies copies of tagged pictures between two pages of a navigator, on a push and again on the
 * matching pop. pushWithFlights gathers the calling page's spots, pushes under the route's
 * transition, then pairs those spots by tag with the new page's and starts a copy for each pair.
 * It marks the page with its tag prefix, and FlightPopWatch reads that mark to know that a pop has
 * to fly pictures back. The watch is a child of the route object, itself a child of the navigator,
 * so both go with it. Both directions end in startCardFlight, which hides the two boxes until the
 * copy hides or is destroyed.
 */
#include "card_flight.h"

#include "app_motion.h"
#include "log.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

// Searches depth first and answers the first match, or null. The name of `root` itself is not
// tested, only those of its descendants.
QQuickItem *flightChildNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *deeper = flightChildNamed(child, name))
            return deeper;
    }
    return nullptr;
}

// A card whose poster holds no picture still gives a box, but with an empty source: it can be a
// landing place, not a start.
FlightSpot flightSpotOf(QQuickItem *tagged)
{
    FlightSpot spot;
    if (QQuickItem *poster = flightChildNamed(tagged, QStringLiteral("cardPoster"))) {
        spot.box = poster;
        QQuickItem *picture = flightChildNamed(poster, QStringLiteral("cardPicture"));
        if (picture) {
            spot.source = picture->property("source").toUrl();
            spot.decodeWidth = picture->property("decodeWidth").toInt();
            spot.radius = picture->property("radius").toDouble();
        }
        return spot;
    }
    spot.box = tagged;
    spot.source = tagged->property("flightSource").toUrl();
    spot.decodeWidth = tagged->property("flightDecodeWidth").toInt();
    spot.radius = tagged->property("flightRadius").toDouble();
    return spot;
}

// With the prefix "a/" the tag "a/7" matches; with "a" only the tag "a" does. An empty prefix
// matches nothing, since untagged items are skipped. If two items share a tag, the one visited
// later replaces the earlier.
void collectFlightSpots(QQuickItem *item, const QString &prefix, bool onScreen, QHash<QString, FlightSpot> &out)
{
    const QString tag = item->property("flightTag").toString();
    const bool matches = prefix.endsWith(QLatin1Char('/')) ? tag.startsWith(prefix) : tag == prefix;
    if (!tag.isEmpty() && matches) {
        FlightSpot spot = flightSpotOf(item);
        bool shown = true;
        if (onScreen) {
            const QQuickWindow *window = item->window();
            // isVisible() already accounts for hidden parents, while opacity() is the box's own
            // value. A box without width or height intersects nothing, so it counts as not shown.
            shown = window && spot.box && spot.box->isVisible() && spot.box->opacity() > 0
                    && spot.sceneRect().intersects(QRectF(QPointF(0, 0), QSizeF(window->size())));
        }
        // A picture leaving needs something to show; a landing place does not.
        if (shown && (!onScreen || !spot.source.isEmpty()))
            out.insert(tag, spot);
        // The walk stops at a matching item even when it was not taken, so tags nested inside it
        // are not collected.
        return;
    }
    for (QQuickItem *child : item->childItems())
        collectFlightSpots(child, prefix, onScreen, out);
}

// A page pushed with flights carries the tag prefix of its pictures under
// this name; its pop fades it out while they fly back.
constexpr const char *kFlightBackProperty = "qvFlightBack";
// The way in takes as long as the page's fade-in, the way back as its fade-out.
constexpr int kFlightInMs = 450;
constexpr int kFlightBackMs = 300;

QString flightBackPrefixOf(const QQuickItem *page)
{
    return page ? page->property(kFlightBackProperty).toString() : QString();
}

void startCardFlight(const QString &tag, const FlightSpot &from, const FlightSpot &to, const FlightSpot &shown,
                     int duration);

// The page leaves: its pictures that are on screen fly back onto the pictures
// with the same tags still on screen in the page under it. A page that
// declares `flightLeaving` learns first (its cards drop to their size on the
// calling page before they fly).
void startFlightsBack(QQuickItem *leaving, QQuickItem *under, const QString &prefix)
{
    // setProperty() on an undeclared name would merely add a dynamic property, hence the look at
    // the meta object first.
    if (leaving->metaObject()->indexOfProperty("flightLeaving") >= 0)
        leaving->setProperty("flightLeaving", true);
    // Collected after `flightLeaving` is set, so the on-screen test sees the layout the page has
    // changed to.
    const QHash<QString, FlightSpot> sources = flightSpots(leaving, prefix, true);
    const QHash<QString, FlightSpot> targets = flightSpots(under, prefix, true);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        // Only tags found on both sides fly: with sources a/1 and a/2 and targets a/2 and a/3,
        // just a/2 does.
        const auto target = targets.constFind(it.key());
        if (target != targets.cend())
            startCardFlight(it.key(), it.value(), target.value(), target.value(), kFlightBackMs);
    }
}

// The route transitions of flights, one object per navigator.
QObject *flightRouteOf(QQuickItem *navigator)
{
    // The object name doubles as the lookup key, so a second push on the same navigator finds the
    // route made by the first.
    const QString name = QStringLiteral("qvFlightRoute");
    if (auto *existing = navigator->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    QQmlEngine *engine = qmlEngine(navigator);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/core/widgets/FlightRoute.qml")));
    QObject *made = component.create();
    if (!made) {
        log(u"flight", QStringLiteral("route cannot load: ") + component.errorString());
        return nullptr;
    }
    made->setObjectName(name);
    made->setParent(navigator);
    // Keeps the QML engine's garbage collector away from the route; its parent, the navigator,
    // deletes it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    // Owned by the route as its parent; pushWithFlights finds it there with findChild().
    new FlightPopWatch(navigator, made);
    return made;
}

// `shown` supplies the picture the copy displays. A push passes the start and a pop the landing
// place, so both ways it is the calling page's picture.
void startCardFlight(const QString &tag, const FlightSpot &from, const FlightSpot &to, const FlightSpot &shown,
                     int duration)
{
    QQuickWindow *window = from.box ? from.box->window() : nullptr;
    QQmlEngine *engine = to.box ? qmlEngine(to.box) : nullptr;
    if (!window || !engine)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/core/widgets/CardFlight.qml")));
    // Creation is split in two so that the properties below are in place before completeCreate()
    // finishes the component.
    auto *copy = qobject_cast<QQuickItem *>(component.beginCreate(engine->rootContext()));
    if (!copy) {
        log(u"flight", QStringLiteral("copy cannot load: ") + component.errorString());
        return;
    }
    copy->setProperty("flightTag", tag);
    copy->setProperty("source", shown.source);
    copy->setProperty("decodeWidth", shown.decodeWidth);
    copy->setProperty("duration", duration);
    // The rects are in scene coordinates and read once here; boxes that move later do not change
    // them.
    copy->setProperty("from", from.sceneRect());
    copy->setProperty("to", to.sceneRect());
    copy->setProperty("fromRadius", from.radius);
    copy->setProperty("toRadius", to.radius);
    copy->setProperty("toItem", QVariant::fromValue(to.box.data()));
    copy->setParentItem(window->contentItem());
    copy->setParent(window->contentItem());
    component.completeCreate();
    QQmlEngine::setObjectOwnership(copy, QQmlEngine::CppOwnership);

    // Guarded pointers, because either page may be destroyed before the copy is.
    const QPointer<QQuickItem> fromBox = from.box;
    const QPointer<QQuickItem> toBox = to.box;
    const qreal fromOpacity = fromBox->opacity();
    const qreal toOpacity = toBox->opacity();
    fromBox->setOpacity(0);
    toBox->setOpacity(0);
    // May run twice, when the copy hides and again when it is destroyed. That does no harm, as it
    // sets the same saved values.
    const auto restore = [fromBox, toBox, fromOpacity, toOpacity] {
        if (fromBox)
            fromBox->setOpacity(fromOpacity);
        if (toBox)
            toBox->setOpacity(toOpacity);
    };
    // The copy shows while it flies; once it hides the pictures show again.
    QObject::connect(copy, &QQuickItem::visibleChanged, copy, [copy, restore] {
        if (!copy->isVisible()) {
            restore();
            copy->deleteLater();
        }
    });
    // Connected by name because `landed` is not a member of QQuickItem. The deletion that follows
    // shows the pictures again through `destroyed`.
    QObject::connect(copy, SIGNAL(landed()), copy, SLOT(deleteLater()));
    QObject::connect(copy, &QObject::destroyed, restore);
    // Started last, so that a copy that lands at once still finds its handlers connected.
    QMetaObject::invokeMethod(copy, "fly");
}

} // namespace

QRectF FlightSpot::sceneRect() const
{
    if (!box)
        return {};
    return box->mapRectToScene(QRectF(QPointF(0, 0), box->size()));
}

QHash<QString, FlightSpot> flightSpots(QQuickItem *root, const QString &prefix, bool onScreen)
{
    QHash<QString, FlightSpot> out;
    if (root)
        collectFlightSpots(root, prefix, onScreen, out);
    return out;
}

// Returns null when `push` does. Without a navigator or a route the page is still pushed and its
// pictures fly in, but no watch is told of it.
QQuickItem *pushWithFlights(QQuickItem *from, QQuickItem *navigator, const QString &prefix,
                            const std::function<QQuickItem *()> &push)
{
    // Taken before the push, while the calling page is still on screen.
    const QHash<QString, FlightSpot> sources = flightSpots(from, prefix, true);
    QObject *route = navigator ? flightRouteOf(navigator) : nullptr;
    const QVariant navigatorValue = QVariant::fromValue(static_cast<QObject *>(navigator));
    if (route)
        QMetaObject::invokeMethod(route, "use", Q_ARG(QVariant, navigatorValue));
    QQuickItem *page = push();
    // Undone right after the push, before the null check, so a push that fails does not leave the
    // route's transition in place.
    if (route)
        QMetaObject::invokeMethod(route, "restore", Q_ARG(QVariant, navigatorValue));
    if (!page)
        return nullptr;
    const QHash<QString, FlightSpot> targets = flightSpots(page, prefix, false);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        const auto target = targets.constFind(it.key());
        if (target != targets.cend())
            startCardFlight(it.key(), it.value(), target.value(), it.value(), kFlightInMs);
    }
    // A topChanged() that runs during the push finds no mark on the page yet. So the mark is set
    // here and the watch called again to choose the way back; the top is then unchanged, so
    // nothing flies.
    page->setProperty(kFlightBackProperty, prefix);
    if (QObject *watch = route ? route->findChild<FlightPopWatch *>() : nullptr)
        QMetaObject::invokeMethod(watch, "topChanged");
    return page;
}

// Looks only at direct children of the window's content item, which is where startCardFlight puts
// its copies.
QList<QQuickItem *> flyingCopies(QQuickItem *item)
{
    QList<QQuickItem *> out;
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return out;
    for (QQuickItem *child : window->contentItem()->childItems())
        if (child->objectName() == u"cardFlight" && child->property("flying").toBool())
            out.append(child);
    return out;
}

FlightPopWatch::FlightPopWatch(QQuickItem *navigator, QObject *route)
    : QObject(route), m_navigator(navigator), m_route(route)
{
    // The starting page and depth give the first topChanged() something to compare with.
    m_top = currentPage();
    m_depth = navigator->property("depth").toInt();
    // Connected by name: the navigator is a StackView, whose class is not public.
    connect(navigator, SIGNAL(currentItemChanged()), this, SLOT(topChanged()));
    connect(AppMotion::instance(), &AppMotion::reducedMotionChanged, this, &FlightPopWatch::chooseTransitions);
}

QQuickItem *FlightPopWatch::currentPage() const
{
    return m_navigator ? m_navigator->property("currentItem").value<QQuickItem *>() : nullptr;
}

// A smaller depth tells a pop from a push or a replacement: 3 to 2 flies back, 2 to 3 and 3 to 3
// do not. A top page already destroyed reads as null and has no prefix, so it does not fly either.
void FlightPopWatch::topChanged()
{
    QQuickItem *now = currentPage();
    const int depth = m_navigator ? m_navigator->property("depth").toInt() : 0;
    // The pop has taken its transitions and shown the page under by the time
    // the top page changes; a page covered by a push stays where it is.
    const QString prefix = flightBackPrefixOf(m_top);
    if (m_top && now != m_top && depth < m_depth && !prefix.isEmpty() && now
        && !AppMotion::instance()->reducedMotion())
        startFlightsBack(m_top, now, prefix);
    m_top = now;
    m_depth = depth;
    chooseTransitions();
}

// Runs ahead of the pop, since the navigator must already hold the right transitions when the pop
// begins. Thus it is repeated at each change of the top page or of reduced motion.
void FlightPopWatch::chooseTransitions()
{
    if (!m_navigator || !m_route)
        return;
    const bool back = !flightBackPrefixOf(currentPage()).isEmpty() && !AppMotion::instance()->reducedMotion();
    QMetaObject::invokeMethod(m_route, back ? "useBack" : "restoreBack",
                              Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(m_navigator.data()))));
}

} // namespace qv
