/*
 * Turns taps, drags, button presses, timers and player signals into the state a playback screen
 * draws: whether the controls show, which seek is previewed, the volume level and the hold for
 * speed. A gesture first fills an optional target or a run total. The text and fraction getters
 * prefer a scrub or slide preview over the player's position, and the seek is sent at once or when
 * a timer fires. changed() announces state and works out the visibility edge, while seekRowChanged
 * covers the moving seek row. Seeks and volume changes are coroutines, so they keep QPointers and
 * look again at what may have gone after a co_await.
 */
#include "player_controls_state.h"

#include "app_motion.h"
#include "audio_boost.h"
#include "clock.h"
#include "desktop_controls_link.h"
#include "mpv_player.h"
#include "player_lifetime.h"
#include "seek_math.h"
#include "system_volume.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Counted from the last wake; hideFired() starts it anew while something keeps the controls up.
constexpr qint64 controlsHideMs = 3200;
constexpr qint64 controlsDoubleTapMs = 300;
constexpr qint64 controlsFitFlashMs = 900;
constexpr qint64 controlsFitFadeMs = 200;
// Shorter than the 700 ms flash, so a button run is sent while its total is still on screen.
constexpr qint64 controlsRunCommitMs = 480;
constexpr qint64 controlsRunFlashMs = 700;
constexpr qint64 controlsDurationWaitMs = 8000;
constexpr qint64 controlsMeterMs = 700;
constexpr qint64 controlsLevelsMs = 1400;
constexpr qint64 controlsHoldMs = 500;
// Wider than the drag slop, so a slightly unsteady finger can still hold for speed.
constexpr double controlsHoldSlop = 18;
constexpr double controlsTopBand = 48;
constexpr double controlsDragSlop = 4;

// The player's own level, kept by its audio boost so that a boost in force
// and the level never multiply.
QCoro::Task<> controlsPlayerLevel(QPointer<PlayerBackend> player, double level)
{
    // Without a boost there is nowhere to set the level, and the call ends quietly.
    AudioBoost *boost = audioBoostFor(player);
    if (!boost)
        co_return;
    auto setting = boost->setLevel(std::clamp(level, 0.0, 1.0));
    co_await setting;
}

// Every timer here is single-shot and owned by its parent; a handler that wants another round has
// to start it again.
ClockTimer *controlsTimer(QObject *parent)
{
    auto *timer = new ClockTimer(parent);
    timer->setSingleShot(true);
    return timer;
}

double controlsClamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

PlayerControlsState::PlayerControlsState(QObject *parent)
    : QObject(parent)
    , m_hideTimer(controlsTimer(this))
    , m_singleTapTimer(controlsTimer(this))
    , m_fitTimer(controlsTimer(this))
    , m_fitFadeTimer(controlsTimer(this))
    , m_tapRunTimer(controlsTimer(this))
    , m_buttonCommitTimer(controlsTimer(this))
    , m_buttonFlashTimer(controlsTimer(this))
    , m_buttonWaitTimer(controlsTimer(this))
    , m_meterTimer(controlsTimer(this))
    , m_levelsTimer(controlsTimer(this))
    , m_holdTimer(controlsTimer(this))
{
    connect(m_hideTimer, &ClockTimer::timeout, this, &PlayerControlsState::hideFired);
    // Runs only once the double tap wait has passed without a second tap, with the argument kept
    // from the first.
    connect(m_singleTapTimer, &ClockTimer::timeout, this, [this] { tapPicture(m_singleTapScrim); });
    // Full motion shows the label for 900 ms, then marks it fading for 200 ms more. Reduced motion
    // clears it after the 900 ms.
    connect(m_fitTimer, &ClockTimer::timeout, this, [this] {
        if (AppMotion::instance()->reducedMotion()) {
            m_fitFlash.clear();
            m_fitFading = false;
        } else {
            m_fitFading = true;
            m_fitFadeTimer->start(controlsFitFadeMs);
        }
        changed();
    });
    connect(m_fitFadeTimer, &ClockTimer::timeout, this, [this] {
        // A new flash clears the fading flag, so a late timeout must not wipe the new label.
        if (!m_fitFading)
            return;
        m_fitFading = false;
        m_fitFlash.clear();
        changed();
    });
    // 700 ms after the last tap the run is over: the next tap counts from the live position with a
    // fresh total.
    connect(m_tapRunTimer, &ClockTimer::timeout, this, [this] {
        m_tapRunTarget.reset();
        m_tapRunTotal = 0;
        changed();
    });
    connect(m_buttonCommitTimer, &ClockTimer::timeout, this, [this] {
        // A QCoro task starts when called and runs on after its Task object is gone, so dropping
        // it here does not stop the seek. The same holds for the other unused tasks below.
        auto commit = commitButtonSeek();
        Q_UNUSED(commit);
    });
    connect(m_buttonFlashTimer, &ClockTimer::timeout, this, [this] {
        // While a run waits for the duration its total stays on screen; the end of the wait deals
        // with it.
        if (m_buttonWaitTimer->isActive())
            return;
        m_buttonRunTarget.reset();
        if (m_buttonRunTotal != 0) {
            m_buttonRunTotal = 0;
            changed();
        }
    });
    connect(m_buttonWaitTimer, &ClockTimer::timeout, this, &PlayerControlsState::dropButtonSeek);
    connect(m_meterTimer, &ClockTimer::timeout, this, [this] {
        m_meterDue = false;
        changed();
    });
    connect(m_levelsTimer, &ClockTimer::timeout, this, [this] {
        m_levelsAwake = false;
        changed();
    });
    connect(m_holdTimer, &ClockTimer::timeout, this, &PlayerControlsState::holdEngage);
    scheduleHide();
}

PlayerControlsState::~PlayerControlsState()
{
    dispose();
}

// Idempotent, and also run by the destructor. The flag goes up first, which silences changed() for
// the rest of the teardown, yet a hold in force still emits holdSpeed(false) so that listeners can
// restore the rate.
void PlayerControlsState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    holdReleased();
    if (m_link)
        m_link->detach(this);
    // A timer added to the class belongs in this list too, or it could still fire after disposal.
    for (ClockTimer *timer : {m_hideTimer, m_singleTapTimer, m_fitTimer, m_fitFadeTimer, m_tapRunTimer,
                              m_buttonCommitTimer, m_buttonFlashTimer, m_buttonWaitTimer, m_meterTimer, m_levelsTimer,
                              m_holdTimer})
        timer->stop();
    stopButtonSeekWait();
    disconnect(m_playingSub);
    disconnect(m_aoVolumeSub);
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
}

// stateChanged goes out on each call, chromeChanged only when the combined result differs from the
// last one announced. A lock or a slide therefore hides the chrome without touching m_visible.
void PlayerControlsState::changed()
{
    if (m_disposed)
        return;
    Q_EMIT stateChanged();
    const bool shown = m_visible && !m_locked && !sliding();
    if (shown != m_chromeShown) {
        m_chromeShown = shown;
        Q_EMIT chromeChanged(shown);
    }
}

// ---- inputs -------------------------------------------------------------

void PlayerControlsState::setPlayer(PlayerBackend *player)
{
    if (m_player == player || m_disposed)
        return;
    // Removes every connection from the old player to this object, lambdas included, so its late
    // signals cannot move the new player's row.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_system.reset();
    if (player) {
        // The countdown starts afresh with playback, so the controls get their full time before
        // they hide.
        m_playingSub = connect(player, &PlayerBackend::playingChanged, this, [this](bool playing) {
            if (playing)
                scheduleHide();
        });
        for (auto signal : {&PlayerBackend::positionChanged, &PlayerBackend::durationChanged,
                            &PlayerBackend::bufferEndChanged})
            connect(player, signal, this, &PlayerControlsState::seekRowChanged);
        m_system = SystemVolume::forPlayer(player);
        if (auto *mpv = qobject_cast<MpvPlayer *>(player)) {
            // "ao-volume" appears once audio output starts: read it then.
            m_aoVolumeSub = connect(mpv, &MpvPlayer::propertyChanged, this, &PlayerControlsState::aoVolumeObserved);
            // Asked for after connecting, so that the first report cannot slip past
            // aoVolumeObserved().
            mpv->observeProperty(QStringLiteral("ao-volume"));
        }
        auto reading = readVolume();
        Q_UNUSED(reading);
    }
    Q_EMIT playerChanged();
    Q_EMIT seekRowChanged();
}

void PlayerControlsState::setLink(DesktopControlsLink *link)
{
    if (m_link == link || m_disposed)
        return;
    if (m_link)
        m_link->detach(this);
    m_link = link;
    if (link) {
        // The callbacks capture this, so each attach needs the matching detach(this), made when
        // the link is replaced and in dispose().
        link->attach([this] { return m_locked; }, this, [this] { toggleMute(); },
                     [this](double delta) { volumeBy(delta); }, [this] { wake(); });
    }
    Q_EMIT linkChanged();
}

void PlayerControlsState::setViewWidth(double w)
{
    if (m_width == w)
        return;
    // The width splits the picture into halves for double taps and volume drags, and it scales
    // slides.
    m_width = w;
    changed();
}

void PlayerControlsState::setViewHeight(double h)
{
    if (m_height == h)
        return;
    m_height = h;
    changed();
}

void PlayerControlsState::setRate(double rate)
{
    if (m_rate == rate)
        return;
    m_rate = rate;
    changed();
}

// The first label is only stored, as it describes the starting state; later ones flash when they
// differ.
void PlayerControlsState::setFitLabel(const QString &label)
{
    if (m_fitSeen && label == m_fitLabel)
        return;
    const bool flash = m_fitSeen;
    m_fitLabel = label;
    m_fitSeen = true;
    if (flash)
        startFitFlash(label);
    changed();
}

void PlayerControlsState::startFitFlash(const QString &label)
{
    // Both timers stop, so a label that arrives during a fade is shown in full again for its whole
    // time.
    m_fitTimer->stop();
    m_fitFadeTimer->stop();
    m_fitFlash = label;
    m_fitFading = false;
    m_fitTimer->start(controlsFitFlashMs);
}

QString PlayerControlsState::rateText() const
{
    return rateLabel(m_rate);
}

QString PlayerControlsState::speedActionLabel() const
{
    if (isNormalRate(m_rate))
        return QStringLiteral("Speed");
    return QStringLiteral("Speed (%1)").arg(rateLabel(m_rate));
}

QString PlayerControlsState::clock(double seconds) const
{
    return formatClock(seconds);
}

// ---- visibility ---------------------------------------------------------

void PlayerControlsState::scheduleHide()
{
    m_hideTimer->stop();
    m_hideTimer->start(controlsHideMs);
}

void PlayerControlsState::hideFired()
{
    if (m_disposed)
        return;
    // When locked, the controls hide even if playback is paused. Otherwise a pause, a missing
    // player, a scrub or a slide puts the hiding off by another round.
    if (!m_locked) {
        const bool playing = m_player && m_player->isPlaying();
        if (!playing || scrubbing() || sliding()) {
            scheduleHide();
            return;
        }
    }
    m_visible = false;
    changed();
}

void PlayerControlsState::wake()
{
    if (m_disposed)
        return;
    m_visible = true;
    scheduleHide();
    changed();
}

void PlayerControlsState::hover(double x, double y)
{
    const QPointF at(x, y);
    // A hover event at an unchanged point is not movement; without this check a still pointer
    // could keep waking the controls.
    if (m_lastHover && *m_lastHover == at)
        return;
    m_lastHover = at;
    wake();
}

void PlayerControlsState::lock()
{
    m_locked = true;
    // A hold cannot outlast the lock, so the speed is handed back before the locked state is
    // shown.
    holdReleased();
    wake();
    if (m_link)
        m_link->lockChanged();
}

void PlayerControlsState::unlock()
{
    m_locked = false;
    wake();
    if (m_link)
        m_link->lockChanged();
}

// The checks run in order: a finished hold swallows the tap, a double tap acts at once, a single
// touch waits, and the rest goes straight to tapPicture(). While locked, a double tap counts as a
// plain tap.
void PlayerControlsState::tapped(double x, int kind, int tapCount, bool scrim)
{
    if (m_disposed)
        return;
    m_touch = kind == Touch;
    if (m_holdClaimed) {
        // The press ended a hold for speed: it is not a tap.
        m_holdClaimed = false;
        return;
    }
    if (tapCount >= 2 && !m_locked) {
        // The first tap's pending action must go, or the controls would toggle as well as the
        // double tap acting.
        m_singleTapTimer->stop();
        doubleTap(x);
        return;
    }
    if (m_touch && !m_locked) {
        // Wait whether a second tap makes it a double tap.
        m_singleTapScrim = scrim;
        m_singleTapTimer->start(controlsDoubleTapMs);
        return;
    }
    tapPicture(scrim);
}

void PlayerControlsState::tapPicture(bool scrim)
{
    Q_UNUSED(scrim);
    // A mouse or trackpad click on the picture changes nothing.
    if (!m_touch)
        return;
    if (m_visible) {
        m_visible = false;
        changed();
    } else {
        wake();
    }
}

void PlayerControlsState::doubleTap(double x)
{
    if (!m_touch) {
        Q_EMIT toggleFullscreenRequested();
        return;
    }
    // The middle belongs to the right half: with a width of 800, x = 400 seeks +10 and x = 399
    // seeks -10.
    const int step = x >= m_width / 2 ? 10 : -10;
    // With the controls visible the taps join the button run and are sent as one seek; with them
    // hidden each tap seeks immediately.
    if (m_visible)
        seekFromButton(step);
    else
        seekBy(step);
}

// ---- drags and slides ---------------------------------------------------

void PlayerControlsState::dragBegin(double x, double y, int kind)
{
    if (m_disposed || m_locked)
        return;
    m_touch = kind == Touch;
    m_dragStart = QPointF(x, y);
    m_dragLast = QPointF(x, y);
    m_dragAxis = DragAxis::none;
}

void PlayerControlsState::dragMove(double x, double y)
{
    if (!m_dragStart || m_locked)
        return;
    if (m_dragAxis == DragAxis::none) {
        const QPointF d = QPointF(x, y) - *m_dragStart;
        // The axis is chosen once per drag, after 4 units of travel: (3, 2) still waits, (5, 2)
        // becomes horizontal. An exact diagonal counts as vertical.
        if (std::max(std::abs(d.x()), std::abs(d.y())) < controlsDragSlop)
            return;
        // A drag takes the press from the hold.
        holdCancel();
        if (std::abs(d.x()) > std::abs(d.y())) {
            m_dragAxis = DragAxis::horizontal;
            // Measured from the press and not from here, so the travel spent on choosing the axis
            // counts.
            slideStart(m_dragStart->x());
        } else {
            m_dragAxis = DragAxis::vertical;
            m_dragFromTop = m_dragStart->y() < controlsTopBand;
        }
    }
    if (m_dragAxis == DragAxis::horizontal)
        slideUpdate(x);
    else
        dragVolume(x, y - m_dragLast.y());
    // Not reached while the axis is undecided, so the first volume step also covers the distance
    // since the press.
    m_dragLast = QPointF(x, y);
}

void PlayerControlsState::dragEnd()
{
    // Only a slide needs an ending, since a vertical drag has applied its volume at every move.
    // The axis is copied because the drag state is cleared first.
    const DragAxis axis = m_dragAxis;
    m_dragStart.reset();
    m_dragAxis = DragAxis::none;
    if (axis == DragAxis::horizontal)
        slideEnd();
}

void PlayerControlsState::dragCancel()
{
    const DragAxis axis = m_dragAxis;
    m_dragStart.reset();
    m_dragAxis = DragAxis::none;
    if (axis == DragAxis::horizontal)
        slideCancel();
}

void PlayerControlsState::dragVolume(double x, double dy)
{
    if (!m_touch || m_pointerOnBar || x < m_width / 2 || m_height <= 0)
        return;
    // A drag over the full height changes the level by half. With a height of 600, moving up 60
    // gives dy = -60 and adds 60 / 1200 = 0.05.
    setVolume(controlsClamp01(m_volume - dy / (2 * m_height)));
}

// When a slide is not allowed the origin stays empty, which makes slideUpdate() and slideEnd() do
// nothing for this drag.
void PlayerControlsState::slideStart(double x)
{
    if (!m_touch || m_pointerOnBar || m_dragFromTop)
        return;
    if (duration() > 0) {
        m_slideOrigin = position();
        m_slideStartX = x;
    }
}

void PlayerControlsState::slideUpdate(double x)
{
    if (!m_slideOrigin || m_width <= 0)
        return;
    // The full width stands for 120 seconds. With a width of 800, a move of 200 gives 30000 ms, so
    // an origin of 100 s leads to 130 s, held within the media.
    const double offsetMs = std::round((x - m_slideStartX) / m_width * 120000.0);
    const double target = std::clamp(*m_slideOrigin + offsetMs / 1000.0, 0.0, duration());
    // Under one second the slide does not show yet. Once it has shown, it follows the finger even
    // back to the origin.
    if (!m_slideTarget && std::abs(target - *m_slideOrigin) < 1.0)
        return;
    m_slideTarget = target;
    m_pillReference = m_slideOrigin;
    changed();
    Q_EMIT seekRowChanged();
}

void PlayerControlsState::slideEnd()
{
    const std::optional<double> target = m_slideTarget;
    const std::optional<double> origin = m_slideOrigin;
    m_slideOrigin.reset();
    if (!target || !origin)
        return;
    // A slide brought back to within a second of its origin is dropped without a seek.
    if (std::abs(*target - *origin) >= 1.0) {
        // Pending runs end first, or their commit could seek elsewhere after this one.
        endTapSeekRun();
        endButtonSeekRun();
        // The pill's delta drops to zero while the seek is under way, and its clock keeps showing
        // the target until the callback clears it.
        m_pillReference = target;
        auto seeking = seekNow(*target, [this] {
            m_slideTarget.reset();
            changed();
            Q_EMIT seekRowChanged();
        });
        Q_UNUSED(seeking);
    } else {
        m_slideTarget.reset();
        changed();
        Q_EMIT seekRowChanged();
    }
    if (m_visible)
        scheduleHide();
}

void PlayerControlsState::slideCancel()
{
    m_slideOrigin.reset();
    if (m_slideTarget) {
        m_slideTarget.reset();
        changed();
        Q_EMIT seekRowChanged();
    }
}

// ---- seeking ------------------------------------------------------------

qint64 PlayerControlsState::durationMs() const
{
    // Cuts off fractions of a millisecond, so a duration below 1 ms counts as none.
    return qint64(duration() * 1000.0);
}

// Failures, exceptions included, come back as false. Nothing of this object is used after the
// co_await, so it may be destroyed meanwhile.
QCoro::Task<bool> PlayerControlsState::seekTo(double target)
{
    QPointer<PlayerBackend> player = m_player;
    try {
        auto seeking = PlayerLifetime::seekSafely(player, target);
        const bool made = co_await seeking;
        co_return made;
    } catch (...) {
        co_return false;
    }
}

// The callback runs only after a seek that was made, and only if this object still exists and is
// not disposed.
QCoro::Task<> PlayerControlsState::seekNow(double target, std::function<void()> after)
{
    QPointer<PlayerControlsState> self(this);
    auto seeking = seekTo(target);
    const bool made = co_await seeking;
    if (!made || !self)
        co_return;
    Q_EMIT self->seeked(target);
    // A listener of seeked may have destroyed or disposed this object, hence the second look.
    if (self && !self->m_disposed && after)
        after();
}

// Gathers presses into one seek, sent 480 ms after the last. Three presses of +10 at 0, 300 and
// 600 ms show 10, 20 and 30 and seek once, at 1080 ms.
void PlayerControlsState::seekFromButton(int seconds)
{
    if (m_disposed)
        return;
    wake();
    endTapSeekRun();
    const bool waiting = m_buttonWaitTimer->isActive();
    // The wait for a duration can outlast the flash, so either of them keeps the run going.
    const bool continues = m_buttonFlashTimer->isActive() || waiting;
    m_buttonRunTotal = continues ? m_buttonRunTotal + seconds : seconds;
    m_buttonFlashTimer->start(controlsRunFlashMs);
    if (duration() > 0) {
        const std::optional<double> pending = m_buttonRunTarget;
        stopButtonSeekWait();
        // Presses made before the duration was known set no target, so the whole total counts now:
        // after two waiting presses of +10, a third gives a step of 30.
        const int step = waiting && !pending ? m_buttonRunTotal : seconds;
        m_buttonRunTarget = chainedSeekTarget(pending, position(), step, duration());
        m_buttonCommitTimer->start(controlsRunCommitMs);
    } else {
        m_buttonRunTarget.reset();
        m_buttonCommitTimer->stop();
        // Connected on the first waiting press only; connecting again would overwrite the handles
        // that stopButtonSeekWait() needs.
        if (!waiting && m_player) {
            m_waitDuration = connect(m_player, &PlayerBackend::durationChanged, this,
                                     &PlayerControlsState::buttonSeekReady);
            m_waitPosition = connect(m_player, &PlayerBackend::positionChanged, this,
                                     &PlayerControlsState::buttonSeekReady);
        }
        // Later presses do not extend the wait: it runs from the first one.
        if (!m_buttonWaitTimer->isActive())
            m_buttonWaitTimer->start(controlsDurationWaitMs);
    }
    changed();
}

QCoro::Task<> PlayerControlsState::commitButtonSeek()
{
    m_buttonCommitTimer->stop();
    if (!m_buttonRunTarget)
        co_return;
    const double target = *m_buttonRunTarget;
    QPointer<PlayerControlsState> self(this);
    auto seeking = seekTo(target);
    const bool made = co_await seeking;
    if (!made || !self || self->m_disposed)
        co_return;
    Q_EMIT self->seeked(target);
    // A press made during the seek has moved the target on; that newer target must stay for its
    // own commit.
    if (self && self->m_buttonRunTarget == target)
        self->m_buttonRunTarget.reset();
}

// Called for a change of duration or position, and returns until a duration above zero is there.
// The whole total is then applied from the current position, without the usual commit delay.
void PlayerControlsState::buttonSeekReady()
{
    if (!(duration() > 0))
        return;
    stopButtonSeekWait();
    // Presses that cancel out, such as +10 and -10, need no seek.
    if (m_buttonRunTotal == 0)
        return;
    m_buttonRunTarget = chainedSeekTarget(std::nullopt, position(), m_buttonRunTotal, duration());
    m_buttonFlashTimer->start(controlsRunFlashMs);
    auto commit = commitButtonSeek();
    Q_UNUSED(commit);
}

// Gives up a run when no duration came in time, and removes the total that the flash timer left
// standing.
void PlayerControlsState::dropButtonSeek()
{
    stopButtonSeekWait();
    m_buttonRunTarget.reset();
    if (m_buttonRunTotal != 0) {
        m_buttonRunTotal = 0;
        changed();
    }
}

// May be called with no wait on, as disconnecting an empty handle just returns false.
void PlayerControlsState::stopButtonSeekWait()
{
    disconnect(m_waitDuration);
    disconnect(m_waitPosition);
    m_buttonWaitTimer->stop();
}

// Called before another kind of seek. It also stops the commit timer, so a button target not yet
// sent is given up.
void PlayerControlsState::endButtonSeekRun()
{
    m_buttonCommitTimer->stop();
    m_buttonFlashTimer->stop();
    stopButtonSeekWait();
    m_buttonRunTarget.reset();
    if (m_buttonRunTotal != 0) {
        m_buttonRunTotal = 0;
        changed();
    }
}

void PlayerControlsState::endTapSeekRun()
{
    m_tapRunTimer->stop();
    m_tapRunTarget.reset();
    if (m_tapRunTotal != 0) {
        m_tapRunTotal = 0;
        changed();
    }
}

// Returns the unclamped target; seekBy() limits and stores it. From 100 s, quick taps of +10, +10
// and -10 show +10, +20 and -10 and aim at 110, 120 and 110: a change of direction restarts the
// total but not the base.
double PlayerControlsState::flashTapSeek(int seconds)
{
    const bool continues = m_tapRunTimer->isActive();
    const bool same = (m_tapRunTotal < 0 && seconds < 0) || (m_tapRunTotal >= 0 && seconds >= 0);
    const double base = continues && m_tapRunTarget ? *m_tapRunTarget : position();
    m_tapRunTotal = continues && same ? m_tapRunTotal + seconds : seconds;
    m_tapRunTimer->start(controlsRunFlashMs);
    changed();
    return base + seconds;
}

void PlayerControlsState::seekBy(int seconds)
{
    if (m_disposed)
        return;
    endButtonSeekRun();
    double target = flashTapSeek(seconds);
    if (target < 0)
        target = 0;
    if (duration() > 0 && target > duration())
        target = duration();
    // Stored after clamping, so the next tap chains from a reachable point: at 3 s, -10 gives 0,
    // and a quick +10 then gives 10.
    m_tapRunTarget = target;
    auto seeking = seekNow(target, nullptr);
    Q_UNUSED(seeking);
}

void PlayerControlsState::barPressed(bool down)
{
    m_pointerOnBar = down;
}

// Previews only; the player is not asked to seek until scrubEnd().
void PlayerControlsState::scrubTo(double fraction)
{
    m_scrub = controlsClamp01(fraction);
    changed();
    Q_EMIT seekRowChanged();
}

void PlayerControlsState::scrubEnd(double fraction)
{
    // An end that comes while the bar is still pressed drops the preview without a seek, so
    // barPressed(false) has to come before scrubEnd().
    if (m_pointerOnBar) {
        m_scrub.reset();
        changed();
        Q_EMIT seekRowChanged();
        return;
    }
    endTapSeekRun();
    endButtonSeekRun();
    const qint64 d = durationMs();
    // Rounded to whole milliseconds: 0.25 of 120500 ms is 30125 ms, or 30.125 s.
    const double target = d > 0 ? std::round(controlsClamp01(fraction) * double(d)) / 1000.0 : 0.0;
    auto seeking = seekNow(target, [this] {
        // The preview is held until the seek is made, so the bar does not jump back to the old
        // position in between.
        m_scrub.reset();
        Q_EMIT seekRowChanged();
        wake();
    });
    Q_UNUSED(seeking);
}

double PlayerControlsState::barValue() const
{
    if (m_scrub)
        return *m_scrub;
    const qint64 d = durationMs();
    return d > 0 ? controlsClamp01(position() * 1000.0 / double(d)) : 0.0;
}

double PlayerControlsState::bufferFraction() const
{
    const qint64 d = durationMs();
    // -1 means that no fraction can be given, as distinct from an empty buffer at 0.
    if (d <= 0 || !m_player)
        return -1;
    return controlsClamp01(m_player->bufferEnd() * 1000.0 / double(d));
}

double PlayerControlsState::shownPosition() const
{
    if (m_scrub)
        return std::round(*m_scrub * double(durationMs())) / 1000.0;
    return position();
}

QString PlayerControlsState::positionText() const
{
    return formatClock(shownPosition());
}

QString PlayerControlsState::remainingText() const
{
    const double total = double(durationMs()) / 1000.0;
    const double shown = shownPosition();
    // A position at or past the end leaves zero, not a negative time.
    return formatClock(shown < total ? total - shown : 0.0);
}

bool PlayerControlsState::pillShown() const
{
    return m_slideTarget.has_value() || (m_scrub.has_value() && durationMs() > 0);
}

QString PlayerControlsState::pillClock() const
{
    if (m_slideTarget)
        return formatClock(*m_slideTarget);
    if (m_scrub && durationMs() > 0)
        return formatClock(shownPosition());
    return {};
}

QString PlayerControlsState::pillDelta() const
{
    // A slide is measured from its stored reference, a scrub from the live position.
    if (m_slideTarget)
        return signedDelta(*m_slideTarget - m_pillReference.value_or(*m_slideTarget));
    if (m_scrub && durationMs() > 0)
        return signedDelta(shownPosition() - position());
    return {};
}

QString PlayerControlsState::flashText() const
{
    const int n = flashTotal();
    return (n >= 0 ? QStringLiteral("+") : QString()) + QString::number(n) + QLatin1Char('s');
}

// ---- volume -------------------------------------------------------------

bool PlayerControlsState::meterShown() const
{
    // The meter stands in for the level while the controls are hidden, locked or busy with a
    // scrub, and gives way to a slide.
    return m_meterDue && !sliding() && (!m_visible || m_locked || scrubbing());
}

void PlayerControlsState::setVolume(double level)
{
    if (m_disposed)
        return;
    m_volume = controlsClamp01(level);
    // From now on a system level that is read late must not replace the chosen one.
    m_volumeTouched = true;
    auto applying = applyVolume(m_volume);
    Q_UNUSED(applying);
    showGesture(m_volume);
}

void PlayerControlsState::volumeBy(double delta)
{
    setVolume(controlsClamp01(m_volume + delta));
}

void PlayerControlsState::toggleMute()
{
    // Levels up to 0.001 count as muted. A mute at 0.7 returns to 0.7; with no earlier level to
    // return to, the volume becomes 0.5.
    if (m_volume > 0.001) {
        m_volumeBeforeMute = m_volume;
        setVolume(0);
    } else {
        setVolume(m_volumeBeforeMute > 0.001 ? m_volumeBeforeMute : 0.5);
    }
}

void PlayerControlsState::columnChanged(double level)
{
    setVolume(controlsClamp01(level));
    wakeLevels();
    wake();
}

void PlayerControlsState::wheel(double pixelDy, double angleDy)
{
    if (m_disposed || m_locked)
        return;
    const int steps = m_wheelSteps.add(wheelDeltaY(pixelDy, angleDy));
    // Each wheel step is 5 percent, so three steps from 0.5 give 0.65.
    if (steps != 0)
        setVolume(controlsClamp01(m_volume + steps * 0.05));
}

void PlayerControlsState::showGesture(double level)
{
    wakeLevels();
    m_meterDue = true;
    m_meterLevel = level;
    m_meterTimer->start(controlsMeterMs);
    changed();
}

void PlayerControlsState::wakeLevels()
{
    m_levelsAwake = true;
    m_levelsTimer->start(controlsLevelsMs);
    changed();
}

// Tries the system volume first and falls back to the player's own level. If the system fails at
// 0.4, the player takes 0.4; when it next accepts 0.6, the player returns to 1.0, or the result
// would be 0.6 x 0.4 = 0.24.
QCoro::Task<> PlayerControlsState::applyVolume(double level)
{
    QPointer<PlayerControlsState> self(this);
    // Taken before the wait, so the level goes to the player it was meant for even if setPlayer()
    // has switched since.
    QPointer<PlayerBackend> player = m_player;
    bool made = false;
    if (m_system) {
        try {
            auto setting = m_system->set(level);
            made = co_await setting;
        } catch (...) {
            made = false;
        }
    }
    if (!self)
        co_return;
    double playerLevel = level;
    if (made) {
        // The player's own level returns to full only when the previous
        // change had to take it (else the two would multiply).
        if (!self->m_fellBack)
            co_return;
        self->m_fellBack = false;
        playerLevel = 1.0;
    } else {
        self->m_fellBack = true;
    }
    try {
        auto setting = controlsPlayerLevel(player, playerLevel);
        co_await setting;
    } catch (...) {
        // The player's own level is best effort.
    }
}

QCoro::Task<> PlayerControlsState::readVolume()
{
    QPointer<PlayerControlsState> self(this);
    QPointer<PlayerBackend> player = m_player;
    std::optional<double> level;
    if (m_system) {
        try {
            auto reading = m_system->read();
            level = co_await reading;
        } catch (...) {
            level.reset();
        }
    }
    // A level set by the user while the read was running wins over the one read.
    if (!self || self->m_disposed || self->m_volumeTouched)
        co_return;
    if (level) {
        self->m_volume = *level;
        self->m_volumeRead = true;
    } else {
        // No system level yet (no sound server, or audio output not started):
        // start from the level the player itself plays at.
        AudioBoost *boost = audioBoostFor(player);
        // m_volumeRead stays unset for this starting value, so aoVolumeObserved() can still
        // replace it with the real level.
        const double seed = boost ? boost->level() : 1.0;
        self->m_volume = controlsClamp01(seed);
    }
    self->changed();
}

void PlayerControlsState::aoVolumeObserved(const QString &name, const QVariant &value)
{
    // The signal also carries other properties. Only the first usable level is taken; later
    // reports are ignored.
    if (name != QLatin1String("ao-volume") || m_volumeRead || m_volumeTouched || m_disposed)
        return;
    const std::optional<double> level = MpvStreamVolume::levelOf(value);
    if (!level)
        return;
    m_volume = *level;
    m_volumeRead = true;
    changed();
}

// ---- hold for speed -----------------------------------------------------

void PlayerControlsState::holdPress(double x, double y, int buttons)
{
    // Cleared on every press, even one ignored below, so that an old claim cannot swallow the next
    // tap.
    m_holdClaimed = false;
    // The left button must be the only one down.
    if (m_disposed || m_locked || buttons != Qt::LeftButton || m_holdFollowing)
        return;
    m_holdFollowing = true;
    m_holdOrigin = QPointF(x, y);
    m_holdTimer->start(controlsHoldMs);
}

void PlayerControlsState::holdMove(double x, double y)
{
    if (!m_holdFollowing)
        return;
    // A straight-line distance: a move of 12 across and 14 down is about 18.4 and ends the hold.
    // If the speed was already engaged the claim stays, so letting go is still not a tap.
    if (std::hypot(x - m_holdOrigin.x(), y - m_holdOrigin.y()) > controlsHoldSlop)
        holdReleased();
}

// Leaves m_holdClaimed alone, because tapped() needs it to tell the end of a hold from a tap.
void PlayerControlsState::holdRelease()
{
    if (!m_holdFollowing)
        return;
    holdReleased();
}

void PlayerControlsState::holdCancel()
{
    if (!m_holdFollowing)
        return;
    // Here a drag has taken the press over, so no tap is left to swallow.
    m_holdClaimed = false;
    holdReleased();
}

void PlayerControlsState::holdEngage()
{
    if (!m_holdFollowing || m_holdEngaged)
        return;
    m_holdEngaged = true;
    m_holdClaimed = true;
    holdSpeedStart();
}

// The shared way out for release, movement, lock and disposal. It ends the speed only if the hold
// had engaged, so a short press emits nothing.
void PlayerControlsState::holdReleased()
{
    m_holdTimer->stop();
    m_holdFollowing = false;
    if (m_holdEngaged) {
        m_holdEngaged = false;
        holdSpeedEnd();
    }
}

// Only announces the hold; changing the rate is left to whoever listens to holdSpeed. The flag
// keeps the true and false signals strictly in pairs.
void PlayerControlsState::holdSpeedStart()
{
    if (m_holding)
        return;
    m_holding = true;
    changed();
    Q_EMIT holdSpeed(true);
}

void PlayerControlsState::holdSpeedEnd()
{
    if (!m_holding)
        return;
    m_holding = false;
    changed();
    Q_EMIT holdSpeed(false);
}

} // namespace qv
