/*
 * Decides when a playback wait is shown and what its card says. The setters and the player's
 * buffering signal feed waiting(), which starts or ends a repeating sampler; sample() compares the
 * position with the previous snapshot to notice that playback moves again. sampleSpeed() runs
 * beside it as a coroutine, and m_generation, raised whenever a wait ends, lets it recognise an
 * answer that came too late. The text getters hold no state of their own: they read the last
 * snapshot, the last speed and the connecting and compact flags.
 */
#include "buffer_hud_state.h"

#include "clock.h"
#include "player_backend.h"
#include "shared_result.h"

#include <cmath>

namespace qv {

BufferHudState::BufferHudState(QObject *parent) : QObject(parent) {}

// A suspended sampleSpeed() may outlive this object. It holds its own reference to the flag and
// reads it before touching a member.
BufferHudState::~BufferHudState()
{
    *m_alive = false;
    ++m_generation;
}

void BufferHudState::setPlayer(PlayerBackend *player)
{
    if (m_player == player)
        return;
    QObject::disconnect(m_bufferingLink);
    m_player = player;
    if (player) {
        m_bufferingLink = connect(player, &PlayerBackend::bufferingChanged, this,
                                  [this](bool buffering) { setBuffering(buffering); });
        // Picks up a wait that was already under way before the signal was connected.
        m_buffering = player->isBuffering();
    }
    Q_EMIT inputsChanged();
    waiting(m_connecting || m_buffering);
}

void BufferHudState::setConnecting(bool connecting)
{
    if (m_connecting == connecting)
        return;
    m_connecting = connecting;
    Q_EMIT inputsChanged();
    waiting(m_connecting || m_buffering);
    // waiting() may emit nothing here, for instance when sampling already runs, yet the heading
    // depends on this flag.
    Q_EMIT viewChanged();
}

void BufferHudState::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    Q_EMIT inputsChanged();
    Q_EMIT viewChanged();
}

void BufferHudState::setTotalBytes(qint64 bytes)
{
    if (m_totalBytes == bytes)
        return;
    m_totalBytes = bytes;
    Q_EMIT inputsChanged();
    Q_EMIT viewChanged();
}

void BufferHudState::setFileKey(const QString &key)
{
    if (m_fileKey == key)
        return;
    m_fileKey = key;
    // Another file: whatever was shown belongs to the last one.
    endWaiting();
    Q_EMIT inputsChanged();
    // endWaiting() has stopped the timer, so a wait that still applies starts over with a new
    // baseline instead of returning early.
    waiting(m_connecting || m_buffering);
}

void BufferHudState::setBuffering(bool buffering)
{
    m_buffering = buffering;
    waiting(m_connecting || buffering);
}

bool BufferHudState::sampling() const { return m_timer && m_timer->isActive(); }

BufferSnapshot BufferHudState::takeSnapshot() const
{
    if (m_snapshotSource)
        return m_snapshotSource();
    if (!m_player)
        return {};
    return BufferSnapshot::fromSeconds(m_player->position(), m_player->bufferEnd(), m_player->duration(),
                                       m_player->isPlaying());
}

void BufferHudState::waiting(bool wait)
{
    if (!wait) {
        endWaiting();
        return;
    }
    // A repeated request must not reset the baseline or the tick count of the running wait.
    if (sampling())
        return;
    // The baseline for the first sample, which needs an earlier position to detect movement.
    m_snapshot = takeSnapshot();
    m_ticks = 0;
    if (!m_timer) {
        m_timer = new ClockTimer(this);
        connect(m_timer, &ClockTimer::timeout, this, &BufferHudState::sample);
    }
    m_timer->start(kSampleMs);
}

void BufferHudState::endWaiting()
{
    // Makes a speed request still in flight stale. m_speedBusy stays set until that request
    // settles, so a new wait does not start a second one beside it.
    ++m_generation;
    if (m_timer)
        m_timer->stop();
    const bool changed = m_visible || m_speed;
    m_visible = false;
    m_speed.reset();
    if (changed)
        Q_EMIT viewChanged();
}

void BufferHudState::sample()
{
    const BufferSnapshot s = takeSnapshot();
    // The baseline moves with each sample, so only progress since the last one ends the wait; a
    // jump backwards does not.
    if (!m_connecting && s.playing && s.position > m_snapshot.position) {
        endWaiting();
        return;
    }
    m_visible = true;
    m_snapshot = s;
    const int tick = m_ticks++;
    // Ticks 0, 4, 8 ask for the speed. A tick missed because a request is pending or the player is
    // connecting is not made up before the next multiple of four.
    if (tick % 4 == 0 && !m_speedBusy && !m_connecting)
        sampleSpeed();
    Q_EMIT viewChanged();
}

QCoro::Task<std::optional<double>> BufferHudState::askSpeed()
{
    if (m_speedSource) {
        auto asking = m_speedSource();
        const std::optional<double> answer = co_await asking;
        co_return answer;
    }
    if (!m_player)
        co_return std::nullopt;
    co_return parseCacheSpeed(m_player->playerProperty(QStringLiteral("cache-speed")).toString());
}

QCoro::Task<> BufferHudState::sampleSpeed()
{
    const int generation = m_generation;
    m_speedBusy = true;
    // The first of the answer and the one-second limit wins.
    SharedResult<std::optional<double>> outcome;
    QPointer<ClockTimer> limit = singleShot(kSpeedTimeoutMs, this, [outcome]() mutable {
        if (!outcome.isDone())
            outcome.resolve(std::nullopt);
    });
    // The values are passed as parameters because a coroutine copies those into its frame;
    // captures would die with this temporary lambda while the coroutine is still suspended.
    [](BufferHudState *self, SharedResult<std::optional<double>> outcome) -> QCoro::Task<> {
        std::optional<double> answer;
        try {
            auto asking = self->askSpeed();
            answer = co_await asking;
        } catch (...) {
            answer.reset();
        }
        if (!outcome.isDone())
            outcome.resolve(answer);
    }(this, outcome);
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<double> answer = co_await outcome;
    // Must come before any use of a member, since the object may have gone during the wait.
    if (!*alive)
        co_return;
    if (limit) {
        limit->stop();
        limit->deleteLater();
    }
    // Cleared before the generation check; otherwise one stale answer would block later speed
    // requests.
    m_speedBusy = false;
    if (generation != m_generation)
        co_return;
    // A timeout or a failed request arrives here as no value and clears the speed shown before.
    m_speed = answer;
    Q_EMIT viewChanged();
}

bool BufferHudState::measured() const { return !m_connecting && m_snapshot.measured(); }

double BufferHudState::readiness() const { return measured() ? m_snapshot.readiness() : 0; }

QString BufferHudState::heading() const
{
    if (m_connecting)
        return QStringLiteral("Connecting\u2026");
    return measured() ? QStringLiteral("Buffering\u2026") : QStringLiteral("Reading media information\u2026");
}

QString BufferHudState::detail() const
{
    if (m_compact)
        return {};
    if (!measured())
        return QStringLiteral("Waiting for playable media");
    // With the position at 60 s and the buffer end at 64.2 s this reads 42% and 4.2s ahead.
    return QStringLiteral("%1% of a smooth start buffered \u00B7 %2s ahead")
        .arg(qRound(m_snapshot.readiness() * 100))
        .arg(m_snapshot.ahead(), 0, 'f', 1);
}

QString BufferHudState::rates() const
{
    if (m_compact || !measured())
        return {};
    const std::optional<QString> speed = bufferSpeedLabel(m_speed);
    const std::optional<QString> bytes =
        bufferBytesLabel(m_snapshot, m_totalBytes > 0 ? std::optional<qint64>(m_totalBytes) : std::nullopt);
    if (speed && bytes)
        return *speed + QStringLiteral(" \u00B7 ") + *bytes;
    // At most one of the two is present here; with neither, the line is empty.
    return speed.value_or(bytes.value_or(QString()));
}

} // namespace qv
