#pragma once
// The type scale: three families and the factories that build text styles in
// them. "Lufga" is the display face of titles, buttons and labels, "GeistMono"
// (monospaced) the compact interface text, "Urbanist" the reading text. The
// names are lookup names; loadAppFonts() maps them onto the installed files.
#include "app_export.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <limits>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

// One text style. A colour that is not valid means "inherit"; height (a
// multiple of the font size) and letter spacing are unset when NaN.
class QV_APP_EXPORT AppTextStyle {
    Q_GADGET
    QML_VALUE_TYPE(appTextStyle)
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(double size MEMBER size)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(bool hasColor READ hasColor)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(bool hasHeight READ hasHeight)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(QFont font READ font)
    // For a QML Text: lineHeight with lineHeightMode ProportionalHeight (1 when unset).
    Q_PROPERTY(double lineHeight READ lineHeight)

public:
    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();

    QString family;
    double size = 14;
    QColor color;
    double height = unset;
    double letterSpacing = unset;
    int weight = 400;

    bool hasColor() const { return color.isValid(); }
    bool hasHeight() const { return !std::isnan(height); }
    bool hasLetterSpacing() const { return !std::isnan(letterSpacing); }
    double lineHeight() const { return hasHeight() ? height : 1.0; }
    // A font with the family, size (logical pixels), weight and letter spacing.
    QFont font() const;

    bool operator==(const AppTextStyle &o) const;
};

// Named arguments of the factories; an empty optional keeps the default.
struct AppTextOptions {
    std::optional<QColor> color;
    std::optional<double> height;
    std::optional<double> letterSpacing;
    std::optional<int> weight;

    // Reads "color", "height", "letterSpacing" and "weight" from a map.
    static AppTextOptions fromMap(const QVariantMap &map);
};

class QV_APP_EXPORT AppTypography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString headFamily READ headFamily CONSTANT)
    Q_PROPERTY(QString bodyFamily READ bodyFamily CONSTANT)
    Q_PROPERTY(QString proseFamily READ proseFamily CONSTANT)

public:
    static inline const QString kHeadFamily = QStringLiteral("Lufga");
    static inline const QString kBodyFamily = QStringLiteral("GeistMono");
    static inline const QString kProseFamily = QStringLiteral("Urbanist");

    static AppTypography *instance();
    static AppTypography *create(QQmlEngine *, QJSEngine *);

    QString headFamily() const { return kHeadFamily; }
    QString bodyFamily() const { return kBodyFamily; }
    QString proseFamily() const { return kProseFamily; }

    // Defaults: head letter spacing -0.2 and weight 600; body weight 400;
    // prose height 1.45 and weight 400.
    static AppTextStyle head(double size, const AppTextOptions &options = {});
    static AppTextStyle body(double size, const AppTextOptions &options = {});
    static AppTextStyle prose(const QColor &color, double size, const AppTextOptions &options = {});

    // The slots of the text theme that the stock controls fall back to, keyed
    // "displayLarge", "headlineLarge", ..., "labelSmall"; unset slots are absent.
    static QMap<QString, AppTextStyle> textTheme(const QColor &main, const QColor &muted);

    Q_INVOKABLE qv::AppTextStyle headStyle(double size, const QVariantMap &options = {}) const
    { return head(size, AppTextOptions::fromMap(options)); }
    Q_INVOKABLE qv::AppTextStyle bodyStyle(double size, const QVariantMap &options = {}) const
    { return body(size, AppTextOptions::fromMap(options)); }
    Q_INVOKABLE qv::AppTextStyle proseStyle(const QColor &color, double size,
                                            const QVariantMap &options = {}) const
    { return prose(color, size, AppTextOptions::fromMap(options)); }
    Q_INVOKABLE QVariantMap textThemeMap(const QColor &main, const QColor &muted) const;

private:
    AppTypography() = default;
};

} // namespace qv
