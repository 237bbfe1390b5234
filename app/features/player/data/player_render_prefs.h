#pragma once
// The persisted software-render switch: read by the player when it creates
// its video output, changed from the settings. Kept as the flag preference
// "player.softwareRender"; absent means off.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT PlayerRenderPrefs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool softwareRender READ softwareRender NOTIFY softwareRenderChanged)

public:
    static constexpr const char *kKey = "player.softwareRender";

    static PlayerRenderPrefs &instance();
    static PlayerRenderPrefs *create(QQmlEngine *, QJSEngine *);
    // Drops the instance, as a new process would start (tests).
    static void resetInstance();

    bool softwareRender() const { return m_softwareRender; }
    bool isLoaded() const { return m_loaded; }

    // Reads the stored switch once per process (start-up, and the settings
    // before they show it); nothing is read after a change. Never fails.
    QCoro::Task<> load();
    // Changes the switch and stores it; without a preferences store the
    // change holds for this process only. Never fails.
    QCoro::Task<> setSoftwareRender(bool on);

Q_SIGNALS:
    void softwareRenderChanged();

private:
    PlayerRenderPrefs() = default;
    void apply(bool on);

    bool m_softwareRender = false;
    bool m_loaded = false;
};

} // namespace qv
