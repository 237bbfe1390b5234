#include "episode_card_faces.h"

#include "app_icon.h"
#include "poster_actions_face.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGFlatColorMaterial>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGGeometryNode>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

CornerCuts::CornerCuts(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CornerCuts::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    m_geometryDirty = true;
    update();
    emit radiusChanged();
}

void CornerCuts::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void CornerCuts::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_geometryDirty = true;
        update();
    }
}

QList<QPointF> CornerCuts::triangles(qreal width, qreal height, qreal radius)
{
    const qreal r = std::min({radius, width / 2, height / 2});
    QList<QPointF> out;
    if (r <= 0)
        return out;
    // Enough segments that the arc stays well within a pixel of the circle.
    const int segments = std::clamp(int(std::ceil(r)), 4, 32);
    out.reserve(4 * segments * 3);
    struct Corner {
        QPointF corner;
        QPointF centre;
        double from; // the arc's first angle, clockwise on screen
    };
    const Corner corners[] = {
        {{0, 0}, {r, r}, std::numbers::pi},
        {{width, 0}, {width - r, r}, 1.5 * std::numbers::pi},
        {{width, height}, {width - r, height - r}, 0},
        {{0, height}, {r, height - r}, 0.5 * std::numbers::pi},
    };
    for (const Corner &c : corners) {
        QPointF previous = c.centre + QPointF(r * std::cos(c.from), r * std::sin(c.from));
        for (int i = 1; i <= segments; ++i) {
            const double a = c.from + 0.5 * std::numbers::pi * i / segments;
            const QPointF next = c.centre + QPointF(r * std::cos(a), r * std::sin(a));
            out << c.corner << previous << next;
            previous = next;
        }
    }
    return out;
}

QSGNode *CornerCuts::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QList<QPointF> points = m_geometryDirty || !old ? triangles(width(), height(), m_radius) : QList<QPointF>();
    if (m_geometryDirty && points.isEmpty()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    if (m_geometryDirty || !old) {
        QSGGeometry *geometry = node->geometry();
        geometry->allocate(int(points.size()));
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        for (const QPointF &p : points)
            (v++)->set(float(p.x()), float(p.y()));
        node->markDirty(QSGNode::DirtyGeometry);
        m_geometryDirty = false;
    }
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != m_color) {
        material->setColor(m_color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    return node;
}

EpisodePlayDisc::EpisodePlayDisc(QQuickItem *parent) : QQuickItem(parent)
{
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
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = w->createImageNode();
        node->setOwnsTexture(false);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(texture);
    const QSize pixels = texture->textureSize();
    node->setRect(QRectF((width() - diameter) / 2, (height() - diameter) / 2, pixels.width() / dpr,
                         pixels.height() / dpr));
    node->setSourceRect(QRectF(QPointF(0, 0), pixels));
    return node;
}

} // namespace qv
