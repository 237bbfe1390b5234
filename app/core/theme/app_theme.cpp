#include "app_theme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQuickControls2/QQuickStyle>

namespace qv {

namespace {

QColor argb(QRgb v) { return QColor::fromRgba(v); }

constexpr const char *kStyleModule = "QuorvaneStyle";

// The style's controls are QML files of this library; they become the types
// of the style module here, with the Basic style behind them for the rest.
void registerStyleModule()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString base = QStringLiteral("qrc:/qt/qml/Quorvane/core/theme/style/QvStyle%1.qml");
    for (const char *control : {"TextField", "Button", "Frame", "Drawer", "MenuSeparator", "ToolBar"})
        qmlRegisterType(QUrl(base.arg(QLatin1String(control))), kStyleModule, 1, 0, control);
    qmlRegisterModuleImport(kStyleModule, QQmlModuleImportModuleAny, "QtQuick.Controls.Basic");
}

} // namespace

AppTheme::AppTheme()
    : m_systemFont(QGuiApplication::font())
{
    build();
}

void AppTheme::setSystemFont(const QFont &font)
{
    if (font == m_systemFont)
        return;
    m_systemFont = font;
    Q_EMIT systemFontChanged();
}

AppTheme &AppTheme::dark()
{
    static AppTheme *theme = new AppTheme();
    return *theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    AppTheme *t = &dark();
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
}

void AppTheme::build()
{
    m_scheme.primary = argb(0xFFE8A13A);
    m_scheme.onPrimary = argb(0xFF0E0E0D);
    m_scheme.secondary = argb(0xFF201E1B);
    m_scheme.onSecondary = argb(0xFFF5F2EA);
    m_scheme.error = argb(0xFFC4503A);
    m_scheme.onError = argb(0xFFF5F2EA);
    m_scheme.surface = argb(0xFF0E0E0D);
    m_scheme.onSurface = argb(0xFFF5F2EA);
    m_scheme.surfaceContainer = argb(0xFF161513);
    m_scheme.onSurfaceVariant = argb(0xFFB8AFA4);
    m_scheme.outline = argb(0xFF2E2A26);
    m_scheme.outlineVariant = argb(0xFF2E2A26);

    AppComponentTheme &c = m_components;
    c.pageBackground = argb(0xFF0E0E0D);
    c.dividerColor = argb(0xFF2E2A26);
    c.dividerThickness = 1;
    c.iconSize = 20;
    c.iconColor = argb(0xFFF5F2EA);
    c.cursorColor = argb(0xFFF5F2EA);
    c.selectionColor = AppColors::alpha(argb(0xFFF5F2EA), 0.22);
    c.appBarBackground = argb(0xFF0E0E0D);
    c.appBarForeground = argb(0xFFF5F2EA);
    c.cardColor = argb(0xFF161513);
    c.cardRadius = 18;
    c.filledButtonBackground = argb(0xFFE8A13A);
    c.filledButtonForeground = argb(0xFF0E0E0D);
    c.outlinedButtonForeground = argb(0xFFF5F2EA);
    c.outlinedButtonSide = argb(0xFF2E2A26);
    AppTextOptions label;
    label.weight = 500;
    c.buttonLabel = AppTypography::body(13, label);
    c.inputFill = argb(0xFF161513);
    AppTextOptions hint;
    hint.color = argb(0xFFB8AFA4);
    c.inputHint = AppTypography::body(13, hint);
    c.inputBorder = argb(0xFF2E2A26);
    c.inputBorderWidth = 1;
    c.inputFocusedBorder = argb(0xFFE8A13A);
    c.inputFocusedBorderWidth = 1.5;
    c.sheetBackground = argb(0xFF1A1815);
    c.sheetTopRadius = 24;

    m_textTheme = AppTypography::textTheme(argb(0xFFF5F2EA), argb(0xFFB8AFA4));
}

QFont AppTheme::systemFontOfSize(double pixels) const
{
    // Same size rule as the type scale's styles.
    AppTextStyle probe;
    probe.size = pixels;
    QFont f = m_systemFont;
    f.setPointSizeF(probe.font().pointSizeF());
    return f;
}

QVariantMap AppTheme::textThemeMap() const
{
    QVariantMap out;
    for (auto it = m_textTheme.begin(); it != m_textTheme.end(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

void installAppTheme()
{
    AppTheme &theme = AppTheme::dark(); // keeps the desktop's font before it changes below
    const AppColors *c = theme.colors();

    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c->background());
        p.setColor(group, QPalette::WindowText, c->text());
        p.setColor(group, QPalette::Base, c->surface());
        p.setColor(group, QPalette::AlternateBase, c->raised());
        p.setColor(group, QPalette::Text, c->text());
        p.setColor(group, QPalette::Button, c->control());
        p.setColor(group, QPalette::ButtonText, c->text());
        p.setColor(group, QPalette::BrightText, c->text());
        p.setColor(group, QPalette::PlaceholderText, c->muted());
        p.setColor(group, QPalette::Highlight, c->accent());
        p.setColor(group, QPalette::HighlightedText, c->background());
        p.setColor(group, QPalette::Light, c->raised());
        p.setColor(group, QPalette::Midlight, c->control());
        p.setColor(group, QPalette::Mid, c->outline());
        p.setColor(group, QPalette::Dark, c->outline());
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(group, QPalette::ToolTipBase, c->raised());
        p.setColor(group, QPalette::ToolTipText, c->text());
        p.setColor(group, QPalette::Link, c->accent());
        p.setColor(group, QPalette::LinkVisited, c->accent());
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, c->muted());
    p.setColor(QPalette::Disabled, QPalette::Text, c->muted());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c->muted());
    QGuiApplication::setPalette(p);
    QGuiApplication::setFont(theme.textTheme().value(QStringLiteral("bodyMedium")).font());

    // The scene draws in its items' order, without a depth buffer: with one,
    // every texture an item is drawn into (a chat's bubbles, a flattened
    // card) gets a depth and stencil buffer as large as itself, which the
    // software OpenGL driver keeps in memory; a chat's screenful of bubbles
    // held a few megabytes in them. Read when the first window's scene is
    // made; a choice the user made stays.
    if (!qEnvironmentVariableIsSet("QSG_NO_DEPTH_BUFFER"))
        qputenv("QSG_NO_DEPTH_BUFFER", "1");

    // The stock controls: the client's own style module, which draws the
    // controls the theme gives values for and takes the rest from the Basic
    // style (drawn from the palette above).
    // (QT_QUICK_CONTROLS_STYLE still picks another style for a look at the stock one.)
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
        registerStyleModule();
        QQuickStyle::setStyle(QString::fromLatin1(kStyleModule));
    }
}

} // namespace qv
