/*
 * Takes key events in two stages and turns them into player actions. Qt first sends a
 * ShortcutOverride, where claims decides whether the key belongs here, then the key press itself,
 * which goes through matchPlayerKey to perform. Seeks do not run at once: they set m_pending and
 * restart one timer, whose timeout starts commitKeySeek. Both stages read the same lock and
 * full-screen state, so a change to one usually needs its match in the other.
 */
#include "player_keys.h"

#include "clock.h"
#include "desktop_controls_link.h"
#include "player_lifetime.h"
#include "seek_math.h"

#include <QtGui/QKeyEvent>

namespace qv {

namespace {
constexpr qint64 keySeekCommitMs = 480;
} // namespace

PlayerKeys::PlayerKeys(QQuickItem *parent)
    : QQuickItem(parent)
    , m_keySeekTimer(new ClockTimer(this))
{
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(false);
    m_keySeekTimer->setSingleShot(true);
    // The Task object can be dropped: a QCoro coroutine goes on running without it.
    connect(m_keySeekTimer, &ClockTimer::timeout, this, [this] {
        auto commit = commitKeySeek();
        Q_UNUSED(commit);
    });
}

PlayerKeys::~PlayerKeys()
{
    m_keySeekTimer->stop();
}

void PlayerKeys::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Acts for the first window only; m_focusAsked keeps a later change of window from taking the
    // focus away from whatever has it then.
    if (change != ItemSceneChange || !value.window || m_focusAsked)
        return;
    m_focusAsked = true;
    // Once the page it belongs to is in place.
    QMetaObject::invokeMethod(this, [this] { forceActiveFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void PlayerKeys::setPlayer(PlayerBackend *player)
{
    if (m_player == player)
        return;
    m_player = player;
    Q_EMIT playerChanged();
}

void PlayerKeys::setLink(DesktopControlsLink *link)
{
    if (m_link == link)
        return;
    m_link = link;
    Q_EMIT linkChanged();
}

void PlayerKeys::setFullscreen(bool on)
{
    if (m_fullscreen == on)
        return;
    m_fullscreen = on;
    Q_EMIT fullscreenChanged();
}

bool PlayerKeys::claims(QKeyEvent *event) const
{
    const bool escape = event->key() == Qt::Key_Escape;
    // With the lock on, keys that mean nothing here are claimed as well, so that no window
    // shortcut fires behind it.
    if (m_link && m_link->locked())
        return !escape;
    const auto intent = matchPlayerKey(event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
    if (!intent)
        return false;
    if (intent->kind == PlayerIntentKind::exitFullscreen)
        return m_fullscreen;
    return true;
}

bool PlayerKeys::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Our combinations win over the window's shortcuts and menus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (claims(key)) {
            event->accept();
            return true;
        }
        event->ignore();
        return false;
    }
    return QQuickItem::event(event);
}

void PlayerKeys::keyPressEvent(QKeyEvent *event)
{
    if (m_link && m_link->locked()) {
        // Locked: only Escape goes on, and acts as usual.
        if (event->key() != Qt::Key_Escape) {
            event->accept();
            return;
        }
    }
    const auto intent = matchPlayerKey(event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
    // perform answers false for Escape outside full screen; the ignored event then travels on to
    // the parent item.
    if (intent && perform(*intent)) {
        event->accept();
        return;
    }
    event->ignore();
}

bool PlayerKeys::perform(const PlayerIntent &intent)
{
    switch (intent.kind) {
    case PlayerIntentKind::playPause:
        if (m_link)
            m_link->wake();
        Q_EMIT playPauseRequested();
        return true;
    case PlayerIntentKind::seekBy:
        seekFromKey(int(intent.value));
        return true;
    case PlayerIntentKind::volumeBy:
        if (m_link)
            m_link->volumeBy(intent.value);
        return true;
    case PlayerIntentKind::seekToFraction:
        seekToFraction(intent.value);
        return true;
    case PlayerIntentKind::muteToggle:
        if (m_link)
            m_link->toggleMute();
        return true;
    case PlayerIntentKind::fullscreenToggle:
        Q_EMIT fullscreenToggleRequested();
        return true;
    case PlayerIntentKind::exitFullscreen:
        if (!m_fullscreen)
            return false;
        Q_EMIT exitFullscreenRequested();
        return true;
    case PlayerIntentKind::cycleSubtitle:
        Q_EMIT cycleSubtitleRequested();
        return true;
    case PlayerIntentKind::cycleAudio:
        Q_EMIT cycleAudioRequested();
        return true;
    case PlayerIntentKind::shortcutsHelp:
        showShortcuts();
        return true;
    case PlayerIntentKind::closePlayer:
        Q_EMIT closeRequested();
        return true;
    }
    return false;
}

void PlayerKeys::seekFromKey(int seconds)
{
    // A positive duration also proves that m_player is set, so position() below needs no check of
    // its own. Written as a negation, the test turns away NaN too.
    if (!(duration() > 0))
        return;
    if (m_link)
        m_link->wake();
    setPending(chainedSeekTarget(m_pending, m_player->position(), seconds, duration()));
    restartKeySeekTimer();
}

void PlayerKeys::seekToFraction(double fraction)
{
    if (!(duration() > 0))
        return;
    if (m_link)
        m_link->wake();
    // With a film of 5400 s the key 7 asks for 0.7 and leaves 3780 s pending, whatever was pending
    // before.
    setPending(roundToMicros(duration() * fraction));
    restartKeySeekTimer();
}

void PlayerKeys::showShortcuts()
{
    if (m_link)
        m_link->wake();
    Q_EMIT shortcutsRequested();
}

void PlayerKeys::restartKeySeekTimer()
{
    m_keySeekTimer->stop();
    m_keySeekTimer->start(keySeekCommitMs);
}

void PlayerKeys::setPending(std::optional<double> target)
{
    if (m_pending == target)
        return;
    m_pending = target;
    Q_EMIT pendingChanged();
}

QCoro::Task<> PlayerKeys::commitKeySeek()
{
    // The timer can fire with nothing pending: Home pressed again during a running seek to 0
    // restarts it, and the end of that seek clears the target both share.
    if (!m_pending)
        co_return;
    const double target = *m_pending;
    // The item may be destroyed while the seek is awaited, so its members are touched afterwards
    // only through this pointer.
    QPointer<PlayerKeys> self(this);
    Q_EMIT readerSeek(target);
    try {
        auto seeking = PlayerLifetime::seekSafely(m_player, target);
        co_await seeking;
    } catch (...) {
        // A failed seek is dropped; the target is cleared below all the same.
    }
    // Clears only the target this call sought. If a key moved it from 100 to 110 during the seek,
    // 110 stays and its own timeout commits it.
    if (self && self->m_pending == target)
        self->setPending(std::nullopt);
}

} // namespace qv
