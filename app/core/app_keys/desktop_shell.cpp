/*
 * Turns the window's width and the screen's font resolution into two held values, and signals a
 * change only when the derived value differs from the one held. C++ callers and the QML engine
 * share one object, so both read the same state.
 */
#include "desktop_shell.h"

#include "desktop_sidebar.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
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
    // Without this the engine would own the object and delete it at its own teardown, while
    // instance() goes on returning it.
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
    // 144 dots per inch gives 1.5, which is held as 1.2.
    return std::min(scale, kMaxTextScale);
}

double DesktopShell::systemTextScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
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
