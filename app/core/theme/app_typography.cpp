/*
 * Builds text styles from a family, a size and optional overrides, and turns a finished style into
 * a QFont. The head, body and prose factories pass their defaults to make(), where an override
 * wins; the text theme is assembled from head and body styles, and options coming from QML go
 * through AppTextOptions::fromMap() first. Styles hold unscaled sizes: font() reads the text scale
 * and the screen's DPI at each call, so a QFont obtained earlier does not follow a later change.
 */
#include "app_typography.h"

#include "desktop_shell.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QJSEngine>

#include <algorithm>

namespace qv {

namespace {

AppTextStyle make(const QString &family, double size, const AppTextOptions &o, int weight,
                  double height, double letterSpacing)
{
    AppTextStyle s;
    s.family = family;
    s.size = size;
    s.color = o.color.value_or(QColor());
    s.height = o.height.value_or(height);
    s.letterSpacing = o.letterSpacing.value_or(letterSpacing);
    s.weight = o.weight.value_or(weight);
    return s;
}

// Falls back to 96 when there is no screen or it reports no usable value, so that font() never
// divides by zero.
double logicalDpi()
{
    if (auto *screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    return 96.0;
}

// NaN differs from itself, so a plain == would make two styles with an unset height or spacing
// unequal.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

// At 96 DPI and a text scale of 1, size 14 becomes 14 * 72 / 96 = 10.5 points, which is 14 pixels
// again on screen.
QFont AppTextStyle::font() const
{
    QFont f(family);
    // Sizes are logical pixels and may be fractional (13.5); QFont takes
    // fractional sizes only in points. The system's text scale applies,
    // clamped by the root view.
    f.setPointSizeF(size * DesktopShell::instance().textScale() * 72.0 / logicalDpi());
    // QFont takes weights from 1 to 1000, while a weight read from a QML map can be any integer.
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    if (hasLetterSpacing())
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

bool AppTextStyle::operator==(const AppTextStyle &o) const
{
    return family == o.family && size == o.size && color == o.color && sameDouble(height, o.height)
        && sameDouble(letterSpacing, o.letterSpacing) && weight == o.weight;
}

AppTextOptions AppTextOptions::fromMap(const QVariantMap &map)
{
    AppTextOptions o;
    if (auto it = map.find(QStringLiteral("color")); it != map.end()) {
        // A value that does not convert to a colour is dropped, which leaves the option empty.
        const QColor c = it->value<QColor>();
        if (c.isValid())
            o.color = c;
    }
    // Each conversion below sets this anew before it is read, so one bad entry does not affect the
    // next.
    bool ok = false;
    if (auto it = map.find(QStringLiteral("height")); it != map.end()) {
        const double v = it->toDouble(&ok);
        if (ok)
            o.height = v;
    }
    if (auto it = map.find(QStringLiteral("letterSpacing")); it != map.end()) {
        const double v = it->toDouble(&ok);
        if (ok)
            o.letterSpacing = v;
    }
    if (auto it = map.find(QStringLiteral("weight")); it != map.end()) {
        const int v = it->toInt(&ok);
        if (ok)
            o.weight = v;
    }
    return o;
}

AppTypography *AppTypography::instance()
{
    static AppTypography *typography = new AppTypography();
    return typography;
}

AppTypography *AppTypography::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership a QML engine could delete the shared object that instance() keeps
    // handing out.
    AppTypography *t = instance();
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
}

AppTextStyle AppTypography::head(double size, const AppTextOptions &options)
{
    return make(kHeadFamily, size, options, 600, AppTextStyle::unset, -0.2);
}

AppTextStyle AppTypography::body(double size, const AppTextOptions &options)
{
    return make(kBodyFamily, size, options, 400, AppTextStyle::unset, AppTextStyle::unset);
}

AppTextStyle AppTypography::prose(const QColor &color, double size, const AppTextOptions &options)
{
    AppTextOptions o = options;
    // The colour argument replaces the one in the options even when it is invalid; the style then
    // inherits its colour.
    o.color = color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    return make(kProseFamily, size, o, 400, 1.45, AppTextStyle::unset);
}

QMap<QString, AppTextStyle> AppTypography::textTheme(const QColor &main, const QColor &muted)
{
    // An omitted weight leaves the factory's default: titleLarge gets 600 from head(),
    // displayLarge its explicit 700.
    const auto opt = [](const QColor &c, std::optional<int> weight = std::nullopt) {
        AppTextOptions o;
        o.color = c;
        o.weight = weight;
        return o;
    };
    return {
        {QStringLiteral("displayLarge"), head(32, opt(main, 700))},
        {QStringLiteral("headlineLarge"), head(26, opt(main))},
        {QStringLiteral("headlineMedium"), head(20, opt(main, 500))},
        {QStringLiteral("titleLarge"), head(18, opt(main))},
        {QStringLiteral("titleMedium"), head(16, opt(main))},
        {QStringLiteral("bodyLarge"), body(15, opt(main, 400))},
        {QStringLiteral("bodyMedium"), body(14, opt(main, 400))},
        {QStringLiteral("bodySmall"), body(13, opt(muted, 400))},
        {QStringLiteral("labelLarge"), body(13, opt(main, 500))},
        {QStringLiteral("labelMedium"), body(12, opt(main, 500))},
        {QStringLiteral("labelSmall"), body(11, opt(muted, 400))},
    };
}

QVariantMap AppTypography::textThemeMap(const QColor &main, const QColor &muted) const
{
    QVariantMap out;
    // Held in a local because textTheme() returns a new map at each call, and begin() and end()
    // must belong to the same one.
    const auto theme = textTheme(main, muted);
    for (auto it = theme.begin(); it != theme.end(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

} // namespace qv
