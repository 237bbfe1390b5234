/*
 * Turns stored settings and screen areas into window frames. savedFrame() checks the stored value
 * strictly, then shares fitted() with onScreen(), which picks a screen, shrinks the frame to it
 * and moves it inside. The default and picture-in-picture frames are worked out directly from one
 * available area. Nothing here keeps state or touches a window, so the caller applies the results.
 */
#include "window_frame.h"

#include <QtCore/QMarginsF>
#include <QtCore/QRectF>

#include <cmath>

namespace WindowFrame {

namespace {

// Accepts finite numbers only. Infinity and NaN are refused because they would pass into the frame
// arithmetic and have no integer form.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    case QMetaType::QString: {
        // The settings file keeps numbers as text; anything else in it is not a number.
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double overlapArea(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.intersected(b);
    return both.isEmpty() ? 0.0 : both.width() * both.height();
}

// `rect` fitted to the screen it overlaps most, decorations included.
std::optional<QRect> fitted(const QRectF &rect, const QList<QRect> &screens, const QMarginsF &decorations)
{
    // The window as the user sees it: the frame with its decorations.
    const QRectF seen = rect.marginsAdded(decorations);
    std::optional<QRectF> best;
    double bestArea = 0;
    for (const QRect &screen : screens) {
        const QRectF visible(screen);
        if (!visible.intersects(seen))
            continue;
        const double area = overlapArea(visible, seen);
        // Strictly greater, so of two screens with equal overlap the earlier one in the list is
        // kept.
        if (!best || area > bestArea) {
            best = visible;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;

    // Fitted with its decorations, then given back without them.
    const QRectF v = best->marginsRemoved(decorations);
    // The minimum is applied last and wins over a smaller screen. With a 30 pixel title bar on a
    // 1920 x 1080 screen, a 2000 x 1200 frame becomes 1920 x 1050.
    const double w = std::max<double>(kMinimumSize.width(), std::min(rect.width(), v.width()));
    const double h = std::max<double>(kMinimumSize.height(), std::min(rect.height(), v.height()));
    // Pushes the frame right to the left edge first, then back left so its right edge fits: x 1500
    // with width 1000 on a 1920 wide screen gives 920.
    const double x = std::min(std::max(rect.x(), v.left()), v.left() + v.width() - w);
    const double y = std::min(std::max(rect.y(), v.top()), v.top() + v.height() - h);
    return QRectF(x, y, w, h).toRect();
}

} // namespace

std::optional<QRect> savedFrame(const QVariant &stored, const QList<QRect> &screens)
{
    // A list of numbers kept as text can come back as a string list, so both kinds are taken.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList items = stored.toList();
    if (items.size() != 4)
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> v = number(items.at(i));
        if (!v)
            return std::nullopt;
        values[i] = *v;
    }
    // A negative size is turned round: x 500 with width -1000 becomes x -500 with width 1000.
    const QRectF rect = QRectF(values[0], values[1], values[2], values[3]).normalized();
    // Checked before fitting, since fitted() would enlarge a frame that is too small instead of
    // refusing it.
    if (!(rect.width() >= kMinimumSize.width()) || !(rect.height() >= kMinimumSize.height()))
        return std::nullopt;
    return fitted(rect, screens, {});
}

std::optional<QRect> onScreen(const QRect &frame, const QList<QRect> &screens, const QMargins &decorations)
{
    return fitted(QRectF(frame.normalized()), screens, QMarginsF(decorations));
}

QRect defaultFrame(const QRect &available)
{
    if (!available.isValid())
        return QRect(QPoint(0, 0), kPreferredSize);
    const QSize size(qMin(available.width(), kPreferredSize.width()),
                     qMin(available.height(), kPreferredSize.height()));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    return frame;
}

QRect pipFrame(const QRect &current, const std::optional<QRect> &available)
{
    if (!available)
        return QRect(current.topLeft(), kPipSize);
    // On a 1920 wide area at the origin this gives x 1920 - 480 - 24 = 1416 and y 24.
    const QPoint origin(available->x() + available->width() - kPipSize.width() - kPipGap,
                        available->y() + kPipGap);
    return QRect(origin, kPipSize);
}

QVariantList toSetting(const QRect &frame)
{
    // The same order that savedFrame() reads back.
    return {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
}

bool wantsFullScreenAtLaunch(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // The settings file keeps booleans as text.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("false"))
            return false;
        if (text == QLatin1String("true"))
            return true;
    }
    return true;
}

} // namespace WindowFrame
