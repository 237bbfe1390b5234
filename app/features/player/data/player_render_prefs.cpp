/*
 * Holds the software-render switch in one process-wide object shared by C++ and QML, backed by the
 * preferences store. Loading and setting both go through one step that emits the change signal
 * only when the value differs.
 */
#include "player_render_prefs.h"

#include "app_storage.h"

#include <QtQml/QQmlEngine>

#include <memory>

namespace qv {

namespace {

// The stored flag: a boolean, or its text form as the INI file keeps it.
// Anything else reads as off.
bool storedFlag(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

std::unique_ptr<PlayerRenderPrefs> &renderPrefsSlot()
{
    static std::unique_ptr<PlayerRenderPrefs> prefs;
    return prefs;
}

} // namespace

PlayerRenderPrefs &PlayerRenderPrefs::instance()
{
    auto &s = renderPrefsSlot();
    if (!s)
        s.reset(new PlayerRenderPrefs);
    return *s;
}

void PlayerRenderPrefs::resetInstance() { renderPrefsSlot().reset(); }

PlayerRenderPrefs *PlayerRenderPrefs::create(QQmlEngine *, QJSEngine *)
{
    // The slot's unique_ptr owns the object; without this call the QML engine would take ownership
    // and delete it too.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QCoro::Task<> PlayerRenderPrefs::load()
{
    if (m_loaded)
        co_return;
    // Set before reading, so a missing store also counts as loaded and is not tried again.
    m_loaded = true;
    bool stored = false;
    if (const std::optional<Prefs> prefs = AppStorage::prefs())
        stored = storedFlag(prefs->value(QString::fromLatin1(kKey)));
    apply(stored);
}

QCoro::Task<> PlayerRenderPrefs::setSoftwareRender(bool on)
{
    // Marks the switch as loaded, so a later load() cannot replace this choice with the stored
    // value.
    m_loaded = true;
    apply(on);
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        prefs->setValue(QString::fromLatin1(kKey), on);
        prefs->sync();
    }
    co_return;
}

void PlayerRenderPrefs::apply(bool on)
{
    if (on == m_softwareRender)
        return;
    m_softwareRender = on;
    Q_EMIT softwareRenderChanged();
}

} // namespace qv
