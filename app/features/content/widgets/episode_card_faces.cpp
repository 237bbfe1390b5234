/*
 * Paints the round play disc of an episode card as a cached texture instead of live shapes. A
 * change of size, window, pixel ratio or icon schedules an update, and the next paint asks for a
 * texture under a key made of the values the picture depends on, drawing the image through the
 * callback.
 */
#include "episode_card_faces.h"

#include "app_icon.h"
#include "poster_actions_face.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGTexture>

namespace qv {

EpisodePlayDisc::EpisodePlayDisc(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

void EpisodePlayDisc::setShowsIcon(bool on)
{
    if (m_showsIcon == on)
        return;
    m_showsIcon = on;
    update();
    emit showsIconChanged();
}

void EpisodePlayDisc::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move keeps the same picture, so only a new size asks for a repaint.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void EpisodePlayDisc::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
}

QImage EpisodePlayDisc::picture(qreal diameter, bool icon, qreal dpr)
{
    // Rounded up so the edge is not cut: diameter 33 at ratio 1.5 gives 49.5, so 50 pixels. The
    // minimum of 1 avoids a null image.
    const int pixels = qMax(1, qCeil(diameter * dpr));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 px white rim inside the disc and the translucent fill inside the
    // rim, as a round Rectangle with a border draws them.
    const QRectF box(0, 0, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.3));
    p.drawEllipse(box.adjusted(2, 2, -2, -2));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on an ellipse inset by 1, so it covers 0 to 2 from the edge and
    // meets the fill, which starts at 2.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (icon) {
        const qreal side = 16;
        QImage play = icons::render(icons::named(QStringLiteral("play")), int(side), Qt::white, std::nullopt, dpr);
        play.setDevicePixelRatio(dpr);
        p.drawImage(QRectF((diameter - side) / 2, (diameter - side) / 2, side, side), play);
    }
    p.end();
    return image;
}

QSGNode *EpisodePlayDisc::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *w = window();
    if (!w || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    const qreal dpr = w->effectiveDevicePixelRatio();
    const qreal diameter = qMin(width(), height());
    const bool icon = m_showsIcon;
    QSGTexture *texture =
        posterFaceTexture(w, QStringLiteral("episode-play-disc:%1:%2:%3").arg(diameter).arg(dpr).arg(icon),
                          [diameter, icon, dpr] { return picture(diameter, icon, dpr); });
    const QSize pixels = texture->textureSize();
    return posterFaceNodes(w, old, texture,
                           {{QRectF((width() - diameter) / 2, (height() - diameter) / 2, pixels.width() / dpr,
                                    pixels.height() / dpr),
                             QRectF(QPointF(0, 0), pixels)}});
}

} // namespace qv
