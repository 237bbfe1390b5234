#pragma once
// The client's one theme. It is dark whatever the desktop's appearance, and
// carries the palette (AppColors), the text theme (AppTypography) and the
// values the stock controls are drawn with, so that an unstyled text field,
// button, card or sheet already matches the rest of the client.
//
// AppTheme::dark() is built once on first use. installAppTheme() applies it
// to the application (palette, default font, Qt Quick Controls style); the
// app entry calls it before the first QML engine exists.
#include "app_export.h"
#include "app_colors.h"
#include "app_typography.h"

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

// The colour scheme the stock controls read.
struct QV_APP_EXPORT AppColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(appColorScheme)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
public:
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface,
        surfaceContainer, onSurfaceVariant, outline, outlineVariant;
};

// Values of the stock components.
struct QV_APP_EXPORT AppComponentTheme {
    Q_GADGET
    QML_VALUE_TYPE(appComponentTheme)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor dividerColor MEMBER dividerColor CONSTANT)
    Q_PROPERTY(double dividerThickness MEMBER dividerThickness CONSTANT)
    Q_PROPERTY(double iconSize MEMBER iconSize CONSTANT)
    Q_PROPERTY(QColor iconColor MEMBER iconColor CONSTANT)
    Q_PROPERTY(QColor cursorColor MEMBER cursorColor CONSTANT)
    Q_PROPERTY(QColor selectionColor MEMBER selectionColor CONSTANT)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground CONSTANT)
    Q_PROPERTY(QColor appBarForeground MEMBER appBarForeground CONSTANT)
    Q_PROPERTY(QColor cardColor MEMBER cardColor CONSTANT)
    Q_PROPERTY(double cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(QColor filledButtonBackground MEMBER filledButtonBackground CONSTANT)
    Q_PROPERTY(QColor filledButtonForeground MEMBER filledButtonForeground CONSTANT)
    Q_PROPERTY(QColor outlinedButtonForeground MEMBER outlinedButtonForeground CONSTANT)
    Q_PROPERTY(QColor outlinedButtonSide MEMBER outlinedButtonSide CONSTANT)
    Q_PROPERTY(double outlinedButtonPaddingH MEMBER outlinedButtonPaddingH CONSTANT)
    Q_PROPERTY(double outlinedButtonPaddingV MEMBER outlinedButtonPaddingV CONSTANT)
    Q_PROPERTY(qv::AppTextStyle buttonLabel MEMBER buttonLabel CONSTANT)
    Q_PROPERTY(QColor inputFill MEMBER inputFill CONSTANT)
    Q_PROPERTY(double inputPaddingH MEMBER inputPaddingH CONSTANT)
    Q_PROPERTY(double inputPaddingV MEMBER inputPaddingV CONSTANT)
    Q_PROPERTY(qv::AppTextStyle inputHint MEMBER inputHint CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(double inputBorderWidth MEMBER inputBorderWidth CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder MEMBER inputFocusedBorder CONSTANT)
    Q_PROPERTY(double inputFocusedBorderWidth MEMBER inputFocusedBorderWidth CONSTANT)
    Q_PROPERTY(double pillRadius MEMBER pillRadius CONSTANT)
    Q_PROPERTY(QColor sheetBackground MEMBER sheetBackground CONSTANT)
    Q_PROPERTY(double sheetTopRadius MEMBER sheetTopRadius CONSTANT)
public:
    QColor pageBackground;
    QColor dividerColor;
    double dividerThickness = 1;
    double iconSize = 20;
    QColor iconColor;
    QColor cursorColor;
    QColor selectionColor;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor cardColor;
    double cardRadius = 18;
    QColor filledButtonBackground;
    QColor filledButtonForeground;
    QColor outlinedButtonForeground;
    QColor outlinedButtonSide;
    double outlinedButtonPaddingH = 18;
    double outlinedButtonPaddingV = 12;
    AppTextStyle buttonLabel;
    QColor inputFill;
    double inputPaddingH = 16;
    double inputPaddingV = 14;
    AppTextStyle inputHint;
    QColor inputBorder;
    double inputBorderWidth = 1;
    QColor inputFocusedBorder;
    double inputFocusedBorderWidth = 1.5;
    double pillRadius = 999;
    QColor sheetBackground;
    double sheetTopRadius = 24;
};

class QV_APP_EXPORT AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(qv::AppColors *colors READ colors CONSTANT)
    Q_PROPERTY(qv::AppColorScheme colorScheme READ colorScheme CONSTANT)
    Q_PROPERTY(qv::AppComponentTheme components READ components CONSTANT)
    Q_PROPERTY(QVariantMap textTheme READ textThemeMap CONSTANT)
    // The desktop's own interface font, as it was before the theme set the
    // application's default (for the few texts drawn in the system font).
    Q_PROPERTY(QFont systemFont READ systemFont NOTIFY systemFontChanged)

public:
    // The one theme, built on first use and kept for the life of the process.
    static AppTheme &dark();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    bool isDark() const { return true; }
    // The palette carried as the theme's extension (the one every view reads).
    AppColors *colors() const { return AppColors::instance(); }
    const AppColorScheme &colorScheme() const { return m_scheme; }
    const AppComponentTheme &components() const { return m_components; }
    const QMap<QString, AppTextStyle> &textTheme() const { return m_textTheme; }
    QVariantMap textThemeMap() const;
    QFont systemFont() const { return m_systemFont; }
    void setSystemFont(const QFont &font);
    // The system font at a size in logical pixels (fractional sizes too).
    Q_INVOKABLE QFont systemFontOfSize(double pixels) const;

Q_SIGNALS:
    void systemFontChanged();

private:
    AppTheme();
    void build();

    AppColorScheme m_scheme;
    AppComponentTheme m_components;
    QMap<QString, AppTextStyle> m_textTheme;
    QFont m_systemFont;
};

// Applies the theme to the application: the palette and default font of the
// stock controls, their style, and how the scene draws. Call once, before the
// first QML engine and window.
QV_APP_EXPORT void installAppTheme();

} // namespace qv
