/*
 * Paints stars from one shared path and turns numbers into star fills and pointer steps. The path
 * lies on a 24-unit grid, which each painter scales to its own size. StarMeter rounds down to
 * halves with placeFill(), while drawnFill() shows a half for any part of a star.
 */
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

// The clamp isolates this star's share: for shown 3.2, index 2 gives 1, index 3 gives 0.2 and so
// draws 0.5, and index 4 gives 0.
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
    // For width 200 a zone is 20 wide, so x 45 gives 2.25, floored to 2, and step 3. The clamp
    // covers x left of the item, and x equal to the width, which would give 11.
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

StarMeter::StarMeter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    resize();
}

void StarMeter::resize()
{
    // Five stars but four gaps: the defaults 14 and 1 give 74 by 14.
    setImplicitSize(5 * m_starSize + 4 * m_spacing, m_starSize);
    update();
}

void StarMeter::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged();
}

void StarMeter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void StarMeter::setStarSize(double size)
{
    if (size == m_starSize)
        return;
    m_starSize = size;
    resize();
    Q_EMIT starSizeChanged();
}

void StarMeter::setSpacing(double spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    resize();
    Q_EMIT spacingChanged();
}

// 3.7 at index 3 fills half, since it reaches 3.5 but not 4; 3.2 leaves that place empty.
double StarMeter::placeFill(double value, int index)
{
    return value >= index + 1 ? 1 : (value >= index + 0.5 ? 0.5 : 0);
}

void StarMeter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const double scale = m_starSize / 24.0;
    for (int i = 0; i < 5; ++i) {
        const double fill = placeFill(m_value, i);
        const double left = i * (m_starSize + m_spacing);
        QColor faint = m_color;
        faint.setAlphaF(fill > 0 ? 0.3 : 0.25);
        painter->save();
        painter->translate(left, 0);
        painter->scale(scale, scale);
        painter->fillPath(stars::shape(), faint);
        painter->restore();
        if (fill <= 0)
            continue;
        painter->save();
        // The clip is set before translate and scale, so its rectangle is in item coordinates: a
        // half fill at size 14 shows the left 7 units.
        painter->setClipRect(QRectF(left, 0, m_starSize * fill, m_starSize));
        painter->translate(left, 0);
        painter->scale(scale, scale);
        painter->fillPath(stars::shape(), m_color);
        painter->restore();
    }
}

} // namespace qv
