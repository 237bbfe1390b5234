#include "desktop_shell.h"

#include "desktop_sidebar.h"

#include <QtQml/QQmlEngine>

#include <cmath>

namespace qv {

DesktopShell &DesktopShell::instance()
{
    static DesktopShell *shell = new DesktopShell;
    return *shell;
}

DesktopShell *DesktopShell::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void DesktopShell::setWindowWidth(double width)
{
    const bool wide = DesktopSidebar::wideFor(width);
    if (wide == m_wide)
        return;
    m_wide = wide;
    Q_EMIT wideChanged();
}

double DesktopShell::clampTextScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return 1.0; // unspecified: no scaling
    return std::min(scale, kMaxTextScale);
}

void DesktopShell::setSystemTextScale(double scale)
{
    const double shown = clampTextScale(scale);
    if (qFuzzyCompare(shown, m_textScale))
        return;
    m_textScale = shown;
    Q_EMIT textScaleChanged();
}

} // namespace qv
