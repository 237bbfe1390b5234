#pragma once
// Texts of the player's controls and panels for QML: clocks, deltas, speed
// labels and the shortcut help.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT ControlsTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ControlsTexts *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString clock(double seconds) const;
    Q_INVOKABLE QString delta(double seconds) const;
    Q_INVOKABLE QString rate(double rate) const;
    Q_INVOKABLE bool normalRate(double rate) const;
    // The label of a speed row: "Normal" for 1.0, else "0.5x", "2.0x".
    Q_INVOKABLE QString speedRowLabel(double speed) const;
    Q_INVOKABLE QVariantList shortcutHelp() const;

private:
    using QObject::QObject;
};

} // namespace qv
