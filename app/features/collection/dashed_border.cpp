/*
 * Paints an outline as separate strokes: dashPolylines() cuts the item's rectangle into lines and
 * paint() draws each one. A setter that changes its value emits changed, which the constructor
 * ties to update(), so a repaint follows.
 */
#include "dashed_border.h"

#include "lists_logic.h"

#include <QtGui/QPainter>

namespace qv {

DashedBorder::DashedBorder(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &DashedBorder::changed, this, [this] { update(); });
}

void DashedBorder::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void DashedBorder::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT changed();
}

void DashedBorder::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The pen is solid because the gaps already lie between the polylines.
    painter->setPen(QPen(m_color, 1, Qt::SolidLine, Qt::FlatCap));
    for (const QList<QPointF> &line : dashPolylines(QRectF(0, 0, width(), height()), m_radius))
        painter->drawPolyline(line.constData(), int(line.size()));
}

} // namespace qv
