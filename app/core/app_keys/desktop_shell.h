#pragma once
// Whether the wide desktop layout applies, for every screen to read
// (DesktopShell.wide in QML). The root view feeds it the window's width;
// it notifies only when the flag itself changes.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT DesktopShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)

public:
    static DesktopShell &instance();
    static DesktopShell *create(QQmlEngine *, QJSEngine *);

    bool wide() const { return m_wide; }
    Q_INVOKABLE void setWindowWidth(double width);

    // The system's text scale as shown: never above 1.2.
    double textScale() const { return m_textScale; }
    void setSystemTextScale(double scale);
    // The desktop's text scale: its font resolution (which desktops raise to
    // enlarge text) over the standard 96 dots per inch.
    static double systemTextScale();
    static double clampTextScale(double scale);
    static constexpr double kMaxTextScale = 1.2;

Q_SIGNALS:
    void wideChanged();
    void textScaleChanged();

private:
    DesktopShell() = default;
    bool m_wide = false;
    double m_textScale = 1.0;
};

} // namespace qv
