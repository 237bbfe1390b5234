#include "star_rating.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

namespace stars {

const QPainterPath &shape()
{
    static const QPainterPath path = [] {
        static const QPointF points[] = {{12, 2.5},   {14.9, 8.6}, {21.5, 9.4}, {16.6, 14}, {17.9, 20.6},
                                         {12, 18.9},  {6.1, 21.2}, {7.4, 14.6}, {2.5, 9.9}, {9.1, 9.1}};
        QPainterPath p;
        p.moveTo(points[0]);
        for (const QPointF &point : points)
            p.lineTo(point);
        p.closeSubpath();
        return p;
    }();
    return path;
}

double drawnFill(double shown, int index)
{
    const double fill = std::clamp(shown - index, 0.0, 1.0);
    if (fill >= 1)
        return 1;
    return fill > 0 ? 0.5 : 0;
}

int zoneAt(double x, double width)
{
    if (width <= 0)
        return 1;
    return std::clamp(int(std::floor(x / (width / 10.0))) + 1, 1, 10);
}

double boxWidth(double size) { return 5 * size + 32; }
double boxHeight(double size) { return size + 14; }

} // namespace stars

StarGlyph::StarGlyph(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void StarGlyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void StarGlyph::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const double scale = width() / 24.0;
    painter->scale(scale, scale);
    painter->fillPath(stars::shape(), m_color);
}

} // namespace qv
