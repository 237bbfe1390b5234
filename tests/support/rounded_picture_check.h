#pragma once
// Checks, from the window's pixels, that what a rounded box holds keeps to its
// rounded corners: a flat-coloured picture filling the box (its corners show
// something else, the middle of its top edge the picture), or any content
// (just inside each corner the colour the box sits on shows).
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QStringList>

#include <cstdlib>

namespace qvtest {

// The flat picture's check. Empty when the corners are cut; else which points
// showed what.
inline QString roundedCornerFaults(QQuickWindow &window, QQuickItem *box)
{
    const QImage shot = window.grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](qreal x, qreal y) {
        const QPoint p = (box->mapToScene(QPointF(x, y)) * dpr).toPoint();
        return QColor(shot.pixel(p)).name();
    };
    const qreal w = box->width(), h = box->height();
    const QString inside = at(w / 2, h / 2);
    QStringList faults;
    for (const QPointF corner : {QPointF(1, 1), QPointF(w - 2, 1), QPointF(1, h - 2), QPointF(w - 2, h - 2)}) {
        if (at(corner.x(), corner.y()) == inside)
            faults << QStringLiteral("corner %1,%2 shows the picture").arg(corner.x()).arg(corner.y());
    }
    if (at(w / 2, 2) != inside)
        faults << QStringLiteral("the top edge's middle shows %1, not the picture's %2").arg(at(w / 2, 2), inside);
    return faults.join(QStringLiteral("; "));
}

// Empty when, just inside each of the named corners of the rounded `box`
// ("tl", "tr", "bl", "br"), the window shows `behind` (what the box sits on);
// else which corners showed what.
inline QString cornerFaults(QQuickWindow &window, QQuickItem *box, const QColor &behind,
                            const QStringList &corners = {QStringLiteral("tl"), QStringLiteral("tr"), QStringLiteral("bl"),
                                                          QStringLiteral("br")})
{
    const QImage shot = window.grabWindow();
    const qreal w = box->width(), h = box->height();
    QStringList faults;
    for (const QString &corner : corners) {
        const QPointF at(corner.endsWith(u'l') ? 1 : w - 2, corner.startsWith(u't') ? 1 : h - 2);
        const QPoint p = (box->mapToScene(at) * shot.devicePixelRatio()).toPoint();
        const QColor seen(shot.pixel(p));
        // Within 2 a channel: a colour blended by the renderer may round
        // differently from the same blend worked out by hand.
        const bool same = std::abs(seen.red() - behind.red()) <= 2 && std::abs(seen.green() - behind.green()) <= 2
                          && std::abs(seen.blue() - behind.blue()) <= 2;
        if (!same)
            faults << QStringLiteral("%1 shows %2, not %3").arg(corner, seen.name(), behind.name());
    }
    return faults.join(QStringLiteral("; "));
}

} // namespace qvtest
