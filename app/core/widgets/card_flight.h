#pragma once
// Card flights between two pages. An item with a non-empty `flightTag`
// property marks a picture that can fly: a card (its poster box, the child
// named "cardPoster", with the picture "cardPicture" in it) or an item that
// names its picture itself (`flightSource`, `flightDecodeWidth`,
// `flightRadius`). A push with flights fades the new page in and moves a copy
// of every marked picture of the calling page (same image source and decode
// size, so the decoded image is reused) onto the picture with the same tag in
// the new page, over a layer above the window. Both pictures stay hidden
// while their copy flies.
#include "app_export.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QQuickItem;

namespace qv {

struct QV_APP_EXPORT FlightSpot {
    QPointer<QQuickItem> box;   // the picture's box, hidden while a copy flies
    QUrl source;
    int decodeWidth = 0;
    double radius = 0;
    QRectF sceneRect() const;
};

// The marked pictures under `root` whose tag matches `prefix` (a prefix ending
// in "/" matches every tag that starts with it, any other only itself), by tag.
// With `onScreen` (pictures about to leave), only those shown, at least partly
// inside the window and with an image source.
QV_APP_EXPORT QHash<QString, FlightSpot> flightSpots(QQuickItem *root, const QString &prefix, bool onScreen);

// Pushes a page (`push` pushes it onto `navigator` and returns it) as a
// flight: the page fades in over 450 ms and the pictures under `from` whose
// tags match `prefix` fly onto their places in it. When the page is popped
// it fades out over 300 ms while its pictures on screen fly back onto those
// still on screen in the page under it (with reduced motion it pops with the
// navigator's own transition). Returns the page.
QV_APP_EXPORT QQuickItem *pushWithFlights(QQuickItem *from, QQuickItem *navigator, const QString &prefix,
                                          const std::function<QQuickItem *()> &push);

// The copies flying at present in the window of `item` (tests and benches).
QV_APP_EXPORT QList<QQuickItem *> flyingCopies(QQuickItem *item);

// Follows a navigator's top page: while it is a page pushed with flights,
// pops fade it out and fly its pictures back; other pages keep the
// navigator's own transitions. Made with the navigator's flight route.
class QV_APP_EXPORT FlightPopWatch : public QObject {
    Q_OBJECT

public:
    FlightPopWatch(QQuickItem *navigator, QObject *route);

public Q_SLOTS:
    void topChanged();

private:
    QQuickItem *currentPage() const;
    void chooseTransitions();

    QPointer<QQuickItem> m_navigator;
    QPointer<QObject> m_route;
    QPointer<QQuickItem> m_top;
    int m_depth = 0;
};

} // namespace qv
