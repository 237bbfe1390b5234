#pragma once
// Whether the desktop asks applications to keep motion to a minimum. Press
// shrink, toggle pops and the skeleton shimmer follow it. Qt has no setting
// for it: the desktop's "enable-animations" switch (GNOME interface
// settings) is read in the background once followDesktopSetting() is called
// (the start-up calls it after the first frame, so that the helper process
// never competes with it); until it answers, and where it cannot be read,
// motion stays on.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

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

    // Reduced motion from gsettings' printout of "enable-animations";
    // nothing when the printout is not a boolean.
    static std::optional<bool> reducedFromSetting(const QByteArray &printed);

    // Asks the desktop for its switch, once per process; the answer applies
    // unless a choice was made meanwhile.
    void followDesktopSetting();

Q_SIGNALS:
    void reducedMotionChanged();

private:
    explicit AppMotion(QObject *parent = nullptr);
    void applyReducedMotion(bool reduced);
    bool m_reduced = false;
    bool m_chosen = false;
    bool m_asked = false;
};

} // namespace qv
