/*
 * Draws a navigation mark, chosen by name, as a stroked outline that scales with its item. The
 * setters store the look and announce changes; those for mark, stroke and colour also request a
 * repaint. When painting, the item centres the largest square that fits, and paintMark scales the
 * 24-unit grid to it and strokes the path from navMarkPath. The mark's name and its enum value are
 * set together, so they always agree.
 */
#include "nav_icon.h"

#include <QtGui/QPainter>

namespace qv {

namespace {

// Moves the outline inwards by half the stroke and reduces the corner radius to match. With a
// stroke of 1.6 the box (7, 3.2)-(17, 6.2) becomes (7.8, 4)-(16.2, 5.4) and the radius 1.5 becomes
// 0.7.
void roundedInset(QPainterPath &path, QPointF topLeft, QPointF bottomRight, qreal radius, qreal half)
{
    const QRectF r = QRectF(topLeft, bottomRight).adjusted(half, half, -half, -half);
    const qreal rr = qMax<qreal>(0, radius - half);
    path.addRoundedRect(r, rr, rr);
}

} // namespace

QPainterPath navMarkPath(NavMark mark, qreal stroke)
{
    QPainterPath p;
    switch (mark) {
    case NavMark::home:
        p.moveTo(3, 10.6);
        p.lineTo(12, 4);
        p.lineTo(21, 10.6);
        p.lineTo(21, 20);
        // Qt measures arc angles counterclockwise from three o'clock, so the negative sweep turns
        // clockwise. The arc must begin at the current point, (21, 20), because arcTo would
        // otherwise add a joining line.
        p.arcTo(QRectF(19, 19, 2, 2), 0, -90); // to (20, 21)
        p.lineTo(15.5, 21);
        p.lineTo(15.5, 15);
        p.lineTo(8.5, 15);
        p.lineTo(8.5, 21);
        p.lineTo(4, 21);
        p.arcTo(QRectF(3, 19, 2, 2), 270, -90); // to (3, 20)
        p.closeSubpath();
        break;
    case NavMark::browse:
        p.addRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
        // moveTo starts a separate figure, so the cross is not joined to the frame.
        p.moveTo(12, 4);
        p.lineTo(12, 20);
        p.moveTo(4, 12);
        p.lineTo(20, 12);
        break;
    case NavMark::collection: {
        const qreal half = stroke / 2;
        roundedInset(p, {7, 3.2}, {17, 6.2}, 1.5, half);
        roundedInset(p, {4.5, 7.9}, {19.5, 11.3}, 1.7, half);
        roundedInset(p, {2.5, 12.8}, {21.5, 21}, 2.5, half);
        p.moveTo(9.7, 16.3);
        p.lineTo(14.3, 16.3);
        break;
    }
    case NavMark::account:
        p.addEllipse(QPointF(12, 8.5), 4, 4);
        p.moveTo(4.5, 20);
        // The two curves meet at (12, 14) with level control points on both sides, which keeps the
        // top of the shoulders smooth. The figure stays open at the bottom.
        p.cubicTo(4.5, 16.6, 7.9, 14, 12, 14);
        p.cubicTo(16.1, 14, 19.5, 16.6, 19.5, 20);
        break;
    case NavMark::download:
        p.moveTo(12, 4);
        p.lineTo(12, 14.5);
        p.moveTo(7.75, 10.5);
        p.lineTo(12, 14.75);
        p.lineTo(16.25, 10.5);
        p.moveTo(4.5, 16);
        p.lineTo(4.5, 19);
        p.arcTo(QRectF(4.5, 17, 4, 4), 180, 90); // to (6.5, 21)
        p.lineTo(17.5, 21);
        p.arcTo(QRectF(15.5, 17, 4, 4), 270, 90); // to (19.5, 19)
        p.lineTo(19.5, 16);
        break;
    case NavMark::search:
        p.addEllipse(QPointF(10.75, 10.75), 6.25, 6.25);
        // The circle's edge on the diagonal is at about 15.17, so the handle starts just outside
        // it and the width of the default stroke closes the gap.
        p.moveTo(15.4, 15.4);
        p.lineTo(20, 20);
        break;
    }
    return p;
}

// The match is exact and case-sensitive; any other name gives nullopt.
std::optional<NavMark> navMarkFromName(const QString &name)
{
    static const QList<QPair<QString, NavMark>> names = {
        {QStringLiteral("home"), NavMark::home},         {QStringLiteral("browse"), NavMark::browse},
        {QStringLiteral("collection"), NavMark::collection}, {QStringLiteral("account"), NavMark::account},
        {QStringLiteral("download"), NavMark::download}, {QStringLiteral("search"), NavMark::search},
    };
    for (const auto &[n, m] : names) {
        if (n == name)
            return m;
    }
    return std::nullopt;
}

NavIcon::NavIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void NavIcon::setMark(const QString &mark)
{
    const auto parsed = navMarkFromName(mark);
    // An unknown name is ignored and the current mark stays, without a signal.
    if (!parsed || mark == m_markName)
        return;
    m_markName = mark;
    m_mark = *parsed;
    update();
    Q_EMIT markChanged();
}

void NavIcon::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    // Only the implicit size follows, so an explicit width or height on the item wins; paint reads
    // the item's real dimensions and not m_size.
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
}

void NavIcon::setStroke(qreal stroke)
{
    if (qFuzzyCompare(stroke, m_stroke))
        return;
    m_stroke = stroke;
    update();
    Q_EMIT strokeChanged();
}

void NavIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void NavIcon::paintMark(QPainter *painter, NavMark mark, qreal side, qreal stroke, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Scaling the painter also scales the pen: at a side of 48 a stroke of 1.6 is drawn 3.2 wide.
    painter->scale(side / 24.0, side / 24.0);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(navMarkPath(mark, stroke));
    painter->restore();
}

void NavIcon::paint(QPainter *painter)
{
    const qreal side = qMin(width(), height());
    // Centres the square: an item of 30 x 20 gets a side of 20 and a shift of 5 to the right.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    paintMark(painter, m_mark, side, m_stroke, m_color);
}

} // namespace qv
