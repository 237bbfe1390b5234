// Link renewal of the player screen: the held session is renewed a minute
// before its link lapses and the new link is swapped into the running player
// at the same place; failed renewals are retried with growing waits and
// never shown.
#include "player_screen_state.h"

#include "clock.h"
#include "player_lifetime.h"
#include "player_tracks.h"
#include "stream_link.h"

namespace qv {

void PlayerScreenState::scheduleRenew(const StreamSession &session, bool now)
{
    m_renewTimer->stop();
    m_renewAction = [this, session] {
        auto renewing = renewStep(session);
        [](QCoro::Task<> t) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (...) {
            }
        }(std::move(renewing));
    };
    m_renewTimer->start(now ? 0 : session.renewIn(Clock::instance().now()).count());
}

QCoro::Task<> PlayerScreenState::renewStep(StreamSession session)
{
    QPointer<PlayerScreenState> self(this);
    std::optional<StreamSession> renewed;
    try {
        auto renewing = StreamApi::renew(session.sessionToken);
        renewed = co_await renewing;
    } catch (...) {
    }
    if (!self || m_disposed || !holds(session))
        co_return;
    if (!renewed || renewed->url.isEmpty()) {
        ++m_renewFailures;
        m_renewTimer->stop();
        m_renewAction = [this, session] {
            if (!m_disposed && holds(session))
                scheduleRenew(session, true);
        };
        m_renewTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(renewRetryDelay(m_renewFailures))
                                .count());
        co_return;
    }
    m_renewFailures = 0;
    const double position = m_player->position();
    const bool wasPlaying = m_player->isPlaying();
    const std::optional<PlayerTrack> audio = m_player->currentTrack(QStringLiteral("audio"));
    const std::optional<PlayerTrack> sub = m_player->currentTrack(QStringLiteral("sub"));
    const StreamSession next = *renewed;
    auto opening = PlayerLifetime::runSafely(m_player->open(next.url, 0, wasPlaying));
    if (!co_await opening || !self || m_disposed || !holds(session))
        co_return;
    m_resumeTarget = position;
    if (audio) {
        auto selecting = PlayerLifetime::runSafely(m_player->selectAudioTrack(QString::number(audio->id)));
        co_await selecting;
        if (!self)
            co_return;
    }
    // The viewer's subtitle (an added file is added again); otherwise the
    // track that was decoding hidden.
    auto reselecting = m_tracks->reselectSubtitle();
    co_await reselecting;
    if (!self)
        co_return;
    if (sub && !m_tracks->subtitlesShown()) {
        auto selecting = PlayerLifetime::runSafely(m_player->selectSubtitleTrack(QString::number(sub->id)));
        co_await selecting;
        if (!self)
            co_return;
    }
    if (m_rate != 1.0) {
        auto rating = PlayerLifetime::runSafely(m_player->setRate(m_rate));
        co_await rating;
        if (!self)
            co_return;
    }
    auto seeking = PlayerLifetime::seekSafely(m_player, position);
    const bool seeked = co_await seeking;
    if (seeked && self && !m_disposed && holds(session)) {
        m_session = next;
        Q_EMIT viewChanged();
        scheduleRenew(next);
    }
}

void PlayerScreenState::renewIfLapsing()
{
    if (m_disposed || !m_session || m_session->url.isEmpty())
        return;
    if (streamLinkLapsing(m_session->expiresAt, Clock::instance().now())) {
        m_renewFailures = 0;
        scheduleRenew(*m_session, true);
    }
}

} // namespace qv
