/*
 * Draws a pill-shaped chip as three textured quads cut from one small painted picture. The setters
 * and size changes only request a repaint; updatePaintNode then converts the item's size to device
 * pixels, builds a key from the look and hands picture() over as the painter for that key. The
 * chip's width enters the key only through the corner diameter, so chips of different widths but
 * equal height and look can share a picture, the middle quad being stretched.
 */
#include "chip_face.h"

#include "poster_actions_face.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGTexture>

namespace qv {

ChipFace::ChipFace(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    connect(this, &ChipFace::lookChanged, this, &QQuickItem::update);
}

void ChipFace::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit lookChanged();
}

void ChipFace::setBorderColor(const QColor &color)
{
    if (m_borderColor == color)
        return;
    m_borderColor = color;
    emit lookChanged();
}

void ChipFace::setCornerColor(const QColor &color)
{
    if (m_cornerColor == color)
        return;
    m_cornerColor = color;
    emit lookChanged();
}

void ChipFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A chip that only moves keeps its nodes; just a new size changes the quads.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// For a diameter of 25 the cap is 13 and the image 2 * 13 + 2 = 28 pixels wide; for 24 they are 12
// and 26.
QImage ChipFace::picture(int pixels, int diameter, qreal dpr, const QColor &fill, const QColor &rim,
                         const QColor &corner)
{
    const int cap = (diameter + 1) / 2;
    const bool opaque = corner.alpha() == 255;
    QImage image(2 * cap + 2, pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? corner : QColor(Qt::transparent));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, image.width(), pixels);
    const qreal radius = diameter / 2.0;
    QPainterPath outer;
    outer.addRoundedRect(box, radius, radius);
    if (rim.alpha() == 0) {
        p.fillPath(outer, fill);
    } else {
        // The rim lies inside the box, one logical pixel wide, as a
        // Rectangle's border does: the fill is laid over it.
        const qreal rimWidth = std::min(dpr, radius);
        QPainterPath inner;
        // The radius shrinks by the rim's width, so both outlines share their corner centres and
        // the rim stays evenly thick.
        inner.addRoundedRect(box.adjusted(rimWidth, rimWidth, -rimWidth, -rimWidth), radius - rimWidth,
                             radius - rimWidth);
        p.fillPath(outer, rim);
        // Source mode replaces the rim's colour inside the clip instead of blending with it, so a
        // translucent fill is not tinted by the rim.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setClipPath(inner);
        p.fillRect(box, fill);
    }
    p.end();
    return image;
}

QSGNode *ChipFace::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *w = window();
    const qreal width = this->width(), height = this->height();
    if (!w || width <= 0 || height <= 0 || (m_color.alpha() == 0 && m_borderColor.alpha() == 0)) {
        delete old;
        return nullptr;
    }
    // Example: a 40 x 20 chip at a ratio of 1.5 gives 30 pixels, diameter 30 and cap 15. Each cap
    // is then 15 / 1.5 = 10 wide and the middle 20.
    const qreal dpr = w->effectiveDevicePixelRatio();
    const int pixels = std::max(1, qRound(height * dpr));
    // The corners' radius is half the shorter side, as a Rectangle clamps it.
    const int diameter = std::min(pixels, std::max(1, qRound(width * dpr)));
    const QColor fill = m_color, rim = m_borderColor;
    // Painted corners only where what they cover is opaque too.
    const QColor corner = m_cornerColor.alpha() == 255 && fill.alpha() == 255 && rim.alpha() == 255
                              ? m_cornerColor : QColor(Qt::transparent);
    // The key must hold every argument of picture(); one left out would let chips that differ in
    // it share a picture.
    QSGTexture *texture = posterFaceTexture(
        w,
        QStringLiteral("chip:%1:%2:%3:%4:%5:%6")
            .arg(pixels).arg(diameter).arg(dpr).arg(fill.rgba()).arg(rim.rgba()).arg(corner.rgba()),
        [=] { return picture(pixels, diameter, dpr, fill, rim, corner); }, corner.alpha() < 255);
    // Must match the cap computed in picture(), as the source rects below rely on it.
    const int cap = (diameter + 1) / 2;
    // A chip no wider than its two caps (an odd number of pixels, its width
    // the shorter side) shows each cap squeezed into half of it.
    const qreal capWidth = std::min(cap / dpr, width / 2);
    return posterFaceNodes(w, old, texture,
                           {{QRectF(0, 0, capWidth, height), QRectF(0, 0, cap, pixels)},
                            {QRectF(capWidth, 0, width - 2 * capWidth, height), QRectF(cap, 0, 2, pixels)},
                            {QRectF(width - capWidth, 0, capWidth, height), QRectF(cap + 2, 0, cap, pixels)}});
}

} // namespace qv
