/*
 * Decides when a title's hero plays its trailer over the backdrop, and runs the player while it
 * does. start() arms a TrailerAttempt once; the attempt reports stages to onStage(), which opens
 * or closes the player, and the player's signals flow back to the attempt as playing, buffering or
 * failed. The player factory and the count of engine failures are shared by all heroes in the
 * process, so repeated failures in one stop the others from trying.
 */
#include "hero_state.h"

#include "auth_service.h"
#include "error_box.h"

namespace qv {

namespace {
TrailerPlayerFactory &heroPlayerFactory()
{
    static TrailerPlayerFactory factory;
    return factory;
}
int &heroEngineFailures()
{
    static int failures = 0;
    return failures;
}
} // namespace

void HeroState::setPlayerFactory(TrailerPlayerFactory factory) { heroPlayerFactory() = std::move(factory); }
int HeroState::engineFailures() { return heroEngineFailures(); }
void HeroState::resetEngineFailures() { heroEngineFailures() = 0; }

HeroState::HeroState(QObject *parent) : QObject(parent)
{
    m_attempt = new TrailerAttempt([this] { onStage(); }, this);
}

HeroState::~HeroState()
{
    // The session signal is cut and the attempt stopped before the player closes, so neither can
    // open a new one during teardown.
    disconnect(m_session);
    m_attempt->stop();
    closePlayer();
}

void HeroState::componentComplete()
{
    m_complete = true;
    start();
}

void HeroState::setYouTubeId(const QString &id)
{
    if (m_youTubeId == id)
        return;
    m_youTubeId = id;
    Q_EMIT inputsChanged();
}

void HeroState::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void HeroState::setPlayerParent(QQuickItem *item)
{
    if (m_playerParent == item)
        return;
    m_playerParent = item;
    Q_EMIT inputsChanged();
}

void HeroState::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    Q_EMIT inputsChanged();
    // Releasing the hold starts the hero only once componentComplete() has run; before that,
    // componentComplete() makes the start itself. A later hold and release does nothing more, as
    // start() acts once.
    if (!m_held && m_complete)
        start();
}

bool HeroState::autoplay() const
{
    const auto &user = AuthService::instance().user();
    return !user || user->trailerAutoplay;
}

// Without a player in this build, or after engines failed to start too often,
// heroes stay on the backdrop.
bool HeroState::enginesGaveUp() const
{
    return !heroPlayerFactory() || heroEngineFailures() >= kEngineFailureLimit;
}

void HeroState::start()
{
    if (m_started || m_held)
        return;
    // Set after the hold test but before the others: a held hero keeps its one start, while an
    // empty id or failed engines use it up.
    m_started = true;
    if (m_youTubeId.isEmpty() || enginesGaveUp())
        return;
    // The user's autoplay choice is not known while the session loads, so the decision moves to
    // onSession().
    if (AuthService::instance().loading()) {
        m_session = connect(&AuthService::instance(), &AuthService::changed, this, &HeroState::onSession);
        return;
    }
    if (autoplay())
        m_attempt->arm(m_wide ? 0 : kCompactHeadStartMs);
}

void HeroState::onSession()
{
    // The signal can also arrive while loading goes on; the connection then stays for the next
    // one.
    if (AuthService::instance().loading())
        return;
    disconnect(m_session);
    // When nothing is armed no stage change follows, so changed() is emitted here to have
    // showPlayTrailer() read again, which was false during loading.
    if (autoplay() && !enginesGaveUp())
        m_attempt->arm(0);
    else
        Q_EMIT changed();
}

bool HeroState::showPlayTrailer() const
{
    if (m_player || m_youTubeId.isEmpty() || AuthService::instance().loading() || enginesGaveUp())
        return false;
    // With autoplay on, a backdrop means the trailer may still start by itself, so the button
    // appears only after a failure.
    return stage() == TrailerStage::failed || (!autoplay() && stage() == TrailerStage::backdrop);
}

void HeroState::playByHand() { m_attempt->startByHand(); }

void HeroState::onStage()
{
    if (stage() == TrailerStage::starting)
        openPlayer();
    else if (stage() == TrailerStage::failed)
        closePlayer();
    Q_EMIT changed();
}

void HeroState::openPlayer()
{
    if (m_youTubeId.isEmpty() || m_player)
        return;
    const TrailerPlayerFactory &factory = heroPlayerFactory();
    TrailerPlayer *player = factory ? factory(m_playerParent) : nullptr;
    if (!player) {
        // No engine to play in: the backdrop stays.
        ++heroEngineFailures();
        m_attempt->fail();
        return;
    }
    player->setParent(this);
    m_player = player;
    connect(player, &TrailerPlayer::value, this, &HeroState::onPlayerValue);
    connect(player, &TrailerPlayer::engineFailed, this, [this] {
        // Comparing for equality records the error as the count reaches the limit, not again for
        // each failure past it.
        if (++heroEngineFailures() == kEngineFailureLimit)
            ErrorBox::record(QStringLiteral("trailer engine could not start"), QStringLiteral("trailer/engine"));
        m_attempt->fail();
    });
    // A new player starts muted, and the disc says so.
    player->mute();
    // Brings the flag back in line with the muted player when an earlier one had been unmuted.
    if (!m_muted) {
        m_muted = true;
        Q_EMIT changed();
    }
    player->loadVideoById(m_youTubeId, kLoopSeconds);
}

void HeroState::closePlayer()
{
    TrailerPlayer *player = m_player;
    // Cleared first, so a nested call finds no player. Signals are cut before close(), and
    // deletion is deferred because this can run inside the player's own engineFailed or value
    // signal.
    m_player = nullptr;
    if (!player)
        return;
    disconnect(player, nullptr, this, nullptr);
    player->close();
    player->deleteLater();
}

void HeroState::onPlayerValue(int state, int error)
{
    // An error outranks whatever state comes with it.
    if (error != 0) {
        m_attempt->fail();
        return;
    }
    switch (TrailerPlayer::stateOf(state)) {
    case TrailerPlayer::unstarted:
    case TrailerPlayer::cued:
        nudge();
        break;
    case TrailerPlayer::ended:
        if (m_player) {
            // Loops to the same offset that loadVideoById() began at, not to the start of the
            // video.
            m_player->seekTo(kLoopSeconds, true);
            m_player->playVideo();
        }
        break;
    case TrailerPlayer::playing:
        m_attempt->confirmPlaying();
        break;
    case TrailerPlayer::buffering:
        m_attempt->noteBuffering();
        break;
    default:
        break;
    }
}

void HeroState::nudge()
{
    // One push per hero: repeated unstarted or cued reports would otherwise call playVideo() again
    // and again.
    if (m_nudged || !m_player)
        return;
    m_nudged = true;
    m_player->mute();
    m_player->playVideo();
}

void HeroState::toggleMute()
{
    if (!m_player)
        return;
    m_muted = !m_muted;
    Q_EMIT changed();
    if (m_muted)
        m_player->mute();
    else
        m_player->unMute();
}

} // namespace qv
