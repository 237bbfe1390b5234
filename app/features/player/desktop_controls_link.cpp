/*
 * Holds callbacks tied to one owner object and forwards calls to them only while that owner is
 * alive, so a destroyed owner switches everything off even if it never detached.
 */
#include "desktop_controls_link.h"

namespace qv {

DesktopControlsLink::DesktopControlsLink(QObject *parent)
    : QObject(parent)
{
}

void DesktopControlsLink::attach(AnswerFn locked, QObject *owner, ActionFn toggleMute, DeltaFn volumeBy, ActionFn wake)
{
    m_locked = std::move(locked);
    m_owner = owner;
    m_toggleMute = std::move(toggleMute);
    m_volumeBy = std::move(volumeBy);
    m_wake = std::move(wake);
    Q_EMIT attachmentChanged();
}

void DesktopControlsLink::detach(QObject *owner)
{
    // A late detach from an owner that a newer attach has replaced must not clear the newer
    // callbacks.
    if (!owner || m_owner != owner)
        return;
    clear();
    Q_EMIT attachmentChanged();
}

void DesktopControlsLink::clear()
{
    m_locked = nullptr;
    m_owner = nullptr;
    m_toggleMute = nullptr;
    m_volumeBy = nullptr;
    m_wake = nullptr;
}

void DesktopControlsLink::wake()
{
    if (attached() && m_wake)
        m_wake();
}

void DesktopControlsLink::toggleMute()
{
    if (attached() && m_toggleMute)
        m_toggleMute();
}

void DesktopControlsLink::volumeBy(double delta)
{
    if (attached() && m_volumeBy)
        m_volumeBy(delta);
}

bool DesktopControlsLink::locked() const
{
    return attached() && m_locked && m_locked();
}

} // namespace qv
