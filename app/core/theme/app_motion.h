#pragma once
// Whether the desktop asks applications to keep motion to a minimum. Press
// shrink, toggle pops and the skeleton shimmer follow it. Qt has no setting
// for it: at start the value comes from QUORVANE_REDUCED_MOTION ("1"/"0")
// when set, else from the desktop's "enable-animations" switch (GNOME
// interface settings) when it can be read, else motion stays on.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT AppMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)

public:
    static AppMotion *instance();
    static AppMotion *create(QQmlEngine *, QJSEngine *);

    bool reducedMotion() const { return m_reduced; }
    void setReducedMotion(bool reduced);

    // The desktop's answer as read at start (see above).
    static bool readDesktopSetting();

Q_SIGNALS:
    void reducedMotionChanged();

private:
    explicit AppMotion(QObject *parent = nullptr);
    bool m_reduced = false;
};

} // namespace qv
