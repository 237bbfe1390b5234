/*
 * Covers the corners of a box with flat triangles that leave a rounded outline between them.
 * Setters and size changes mark what is stale and request a repaint, and updatePaintNode rebuilds
 * only that part of its single node. A colour change thus keeps the vertices, while a new radius
 * or size runs triangles() again.
 */
#include "corner_cuts.h"

#include <QtQuick/QSGFlatColorMaterial>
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

// Each corner is a fan from the box's corner point to short chords along the arc, so the triangles
// cover what lies outside the arc.
QList<QPointF> CornerCuts::triangles(qreal width, qreal height, qreal radius)
{
    // A radius beyond half the shorter side is cut down: 100 x 20 with radius 16 gives r = 10, so
    // 10 segments and 4 * 10 * 3 = 120 points.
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
    // With y pointing down, growing angles turn clockwise. The first arc starts at pi, the point
    // (0, r), and ends a quarter turn on at (r, 0).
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
    // The dirty flag stays set here, so the next call computes the triangles afresh.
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
        // With the two ownership flags, deleting the node also frees its geometry and material.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // `old` is still null for a node made just above, so a new node gets its vertices even when
    // the flag is clear.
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
    // Also gives a new node its colour, since a fresh material starts out white.
    if (material->color() != m_color) {
        material->setColor(m_color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    return node;
}

} // namespace qv
