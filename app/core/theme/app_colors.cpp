/*
 * Holds the dark colour table and hands it out through one shared palette object, which C++ and
 * QML both reach by way of instance(). A palette's values stay as constructed, so blending builds
 * a new object and leaves both inputs alone. The colour table, the name table and the Field enum
 * are matched by position alone: a field added or moved in one must change in all three.
 */
#include "app_colors.h"

#include <QtQml/QJSEngine>

#include <algorithm>
#include <cmath>

namespace qv {

const AppColors::Values &AppColors::darkValues()
{
    static const Values values = {
        QColor::fromRgba(0xFF0E0E0D), // background
        QColor::fromRgba(0xFFF5F2EA), // text
        QColor::fromRgba(0xFF161513), // surface
        QColor::fromRgba(0xFFF5F2EA), // onSurface
        QColor::fromRgba(0xFF1A1815), // raised
        QColor::fromRgba(0xFFF5F2EA), // onRaised
        QColor::fromRgba(0xFFF5F2EA), // selection
        QColor::fromRgba(0xFF161310), // onSelection
        QColor::fromRgba(0xFF201E1B), // control
        QColor::fromRgba(0xFFF5F2EA), // onControl
        QColor::fromRgba(0xFF201E1B), // placeholder
        QColor::fromRgba(0xFFB8AFA4), // muted
        QColor::fromRgba(0xFF2A2723), // shimmer
        QColor::fromRgba(0xFFF5F2EA), // onShimmer
        QColor::fromRgba(0xFFC4503A), // danger
        QColor::fromRgba(0xFF2E2A26), // outline
        QColor::fromRgba(0xFF2E2A26), // outlineAlt
        QColor::fromRgba(0xFFE8A13A), // highlight
        QColor::fromRgba(0xFFE8A13A), // accent
    };
    return values;
}

AppColors::AppColors(const Values &values, QObject *parent)
    : QObject(parent)
    , m_values(values)
{
}

AppColors *AppColors::instance()
{
    static AppColors *palette = new AppColors(darkValues());
    return palette;
}

AppColors *AppColors::create(QQmlEngine *, QJSEngine *)
{
    AppColors *palette = instance();
    // Left to the default, the QML engine would own what create() returns and delete it on
    // teardown, leaving instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(palette, QJSEngine::CppOwnership);
    return palette;
}

const char *AppColors::fieldName(Field f)
{
    static const char *const names[FieldCount] = {
        "background", "text", "surface", "onSurface", "raised", "onRaised", "selection",
        "onSelection", "control", "onControl", "placeholder", "muted", "shimmer", "onShimmer",
        "danger", "outline", "outlineAlt", "highlight", "accent",
    };
    return f >= 0 && f < FieldCount ? names[f] : "";
}

QColor AppColors::lerpColor(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](int x, int y) {
        // Channels 14 and 245 at t = 0.5 give 129.5, rounded to 130; the clamp keeps a t outside
        // 0..1 from leaving the byte range.
        return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255);
    };
    const QRgb p = a.rgba();
    const QRgb q = b.rgba();
    return QColor(mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)),
                  mix(qAlpha(p), qAlpha(q)));
}

std::unique_ptr<AppColors> AppColors::lerp(const QObject *other, double t) const
{
    const auto *palette = qobject_cast<const AppColors *>(other);
    // A null `other` ends up here too, since qobject_cast passes null through.
    if (!palette)
        return std::make_unique<AppColors>(m_values);
    Values blended;
    for (int i = 0; i < FieldCount; ++i)
        blended[i] = lerpColor(m_values[i], palette->m_values[i], t);
    return std::make_unique<AppColors>(blended);
}

QColor AppColors::alpha(const QColor &c, double opacity)
{
    QColor out = c;
    // Scales the alpha already there: a half-transparent colour at opacity 0.5 ends at about 0.25.
    out.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return out;
}

} // namespace qv
