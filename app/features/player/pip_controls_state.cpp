/*
 * Turns input on the floating window's controls into player seeks, boost levels and window moves.
 * Asynchronous work is started and not waited for, so a caller learns nothing of its outcome.
 */
#include "pip_controls_state.h"

#include "audio_boost.h"
#include "mac_window.h"
#include "player_lifetime.h"
#include "seek_math.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Takes the task by value so that it lives in this coroutine's frame until it ends; an exception
// from it stops here.
QCoro::Task<> pipControlsQuietly(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

PipControlsState::PipControlsState(QObject *parent) : QObject(parent) {}

void PipControlsState::setPlayer(PlayerBackend *player)
{
    if (m_player == player)
        return;
    m_player = player;
    if (player) {
        // A boost level above 1 shows as a full slider: 1.5 reads as 100.
        m_volume = std::clamp(audioBoostFor(player)->level() * 100.0, 0.0, 100.0);
        Q_EMIT volumeChanged();
    }
    Q_EMIT playerChanged();
}

bool PipControlsState::roomy(double width, double height)
{
    return width >= 400 && height >= 240;
}

int PipControlsState::wavesFor(double volume)
{
    if (volume < 1)
        return 0;
    return volume < 45 ? 1 : 2;
}

std::optional<double> PipControlsState::stepTarget(double position, double seconds, double duration)
{
    // Written as a negation so that a NaN duration is turned away along with zero and negative
    // ones.
    if (!(duration > 0))
        return std::nullopt;
    return chainedSeekTarget(std::nullopt, position, seconds, duration);
}

void PipControlsState::seekTo(double seconds)
{
    auto seeking = PlayerLifetime::seekSafely(m_player, seconds);
    PlayerLifetime::letRun(std::move(seeking));
}

void PipControlsState::seekBy(double seconds)
{
    if (!m_player)
        return;
    if (const std::optional<double> target = stepTarget(m_player->position(), seconds, m_player->duration()))
        seekTo(*target);
}

void PipControlsState::seekToFraction(double fraction)
{
    if (!m_player)
        return;
    // Rounding down to whole milliseconds keeps the target within the duration: 100.0009 s becomes
    // 100000 ms, and a fraction of 0.25 seeks to 25 s.
    const double durationMs = std::floor(m_player->duration() * 1000.0);
    seekTo(std::round(std::clamp(fraction, 0.0, 1.0) * durationMs) / 1000.0);
}

void PipControlsState::setVolume(double value)
{
    m_volume = value;
    Q_EMIT volumeChanged();
    if (m_player) {
        auto setting = audioBoostFor(m_player)->setLevel(std::clamp(value, 0.0, 100.0) / 100.0);
        pipControlsQuietly(std::move(setting));
    }
}

void PipControlsState::dragWindow()
{
    auto moving = MacWindow::dragMove();
    pipControlsQuietly(std::move(moving));
}

} // namespace qv
