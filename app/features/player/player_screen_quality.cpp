// Quality switching of the player screen: the new file's session is claimed
// before the old one is closed, one switch runs at a time and the latest
// further request waits its turn.
#include "player_screen_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "clock.h"
#include "playback_recovery_rules.h"
#include "qoe_fault.h"
#include "stream_api.h"

#include <QtCore/QRandomGenerator>

namespace qv {

// Looks the option up by file key, as positions shift when the list is rebuilt. A file no longer
// offered is ignored.
void PlayerScreenState::switchQualityTo(const StreamOption &option)
{
    const QString key = option.fileKey();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (m_options[i].fileKey() == key) {
            switchQuality(int(i));
            return;
        }
    }
}

void PlayerScreenState::switchQuality(int index)
{
    // The wrapper takes the task by value, so its own frame keeps it until the end, and whatever
    // switchQualityTask() rethrows stops here.
    auto switching = switchQualityTask(index);
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
    }(std::move(switching));
}

QCoro::Task<> PlayerScreenState::switchQualityTask(int index)
{
    if (m_disposed || index == m_optionIndex || index < 0 || index >= m_options.size())
        co_return;
    // One slot, overwritten each time: requests for 2 and then 3 during a switch leave only 3.
    if (m_switching) {
        m_queuedSwitch = index;
        co_return;
    }
    QPointer<PlayerScreenState> self(this);
    m_switching = true;
    Q_EMIT viewChanged();
    std::exception_ptr failure;
    try {
        auto guarded = switchQualityGuarded(index);
        co_await guarded;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_switching = false;
        // The flag and the slot are cleared before the queued switch starts; with m_switching
        // still set it would only queue itself again. It is skipped if that option already plays.
        const std::optional<int> queued = std::exchange(m_queuedSwitch, std::nullopt);
        Q_EMIT viewChanged();
        if (queued && !m_disposed && *queued != m_optionIndex)
            switchQuality(*queued);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Copies what it needs from the screen before the first wait and touches no member afterwards. A
// refused claim is repeated at most once, if claimRetryDelay() gives a wait; a second failure goes
// to the caller.
QCoro::Task<StreamSession> PlayerScreenState::claimForSwitch(StreamOption option)
{
    const std::optional<qint64> contentId = m_args.contentId;
    const QString title = m_args.title;
    std::optional<std::chrono::milliseconds> wait;
    try {
        auto claiming = StreamApi::claim(option.channelId, contentId, option.messageId, option.sizeBytes, title);
        StreamSession session = co_await claiming;
        co_return session;
    } catch (const ApiException &e) {
        // The server's wait is in seconds: 3 becomes 3000 ms.
        const std::optional<std::chrono::milliseconds> retryAfter =
            e.retryAfter ? std::optional(std::chrono::milliseconds(*e.retryAfter * 1000)) : std::nullopt;
        wait = claimRetryDelay(e.status.value_or(0), retryAfter, QRandomGenerator::global()->generateDouble());
        if (!wait)
            throw;
    }
    auto sleeping = sleepFor(wait->count());
    co_await sleeping;
    auto again = StreamApi::claim(option.channelId, contentId, option.messageId, option.sizeBytes, title);
    StreamSession session = co_await again;
    co_return session;
}

QCoro::Task<bool> PlayerScreenState::switchQualityGuarded(int index)
{
    QPointer<PlayerScreenState> self(this);
    // A copy, because loadVariants() can replace m_options while the claim is under way.
    const StreamOption option = m_options[index];
    StreamSession session;
    try {
        auto claiming = claimForSwitch(option);
        session = co_await claiming;
    } catch (const ApiException &e) {
        QoeFault::record(QStringLiteral("stream_claim_refused"), QStringLiteral("player"), e.faultClass());
        if (self)
            tellSwitchFailed();
        co_return false;
    } catch (...) {
        if (self)
            tellSwitchFailed();
        co_return false;
    }
    // The claim succeeded but nobody is left to play it, so the new session is closed here.
    if (!self || m_disposed) {
        closeSessionQuietly(session.sessionToken, StreamCloseReason::abandoned);
        co_return false;
    }
    // From here on the old session is given up. Progress and position are taken before
    // dropSession(), while the old file is still the one in the player.
    recordProgress();
    resetStallGuard();
    m_startAt = m_player->position();
    dropSession(StreamCloseReason::qualitySwitch);
    m_preclaimed = session;
    m_optionIndex = index;
    m_error.reset();
    m_errorRetryable = false;
    m_videoAspect.reset();
    // The new file can come from another release of the season, so the season key, the list and
    // the index move over with it.
    if (option.seasonKey && option.seasonKey != m_seasonKey && m_seasonEpisodes.contains(*option.seasonKey)) {
        // A release whose files carry no labels keeps the ones of the
        // release it came from (the lists match by position then).
        QList<StreamEpisode> sibling = m_seasonEpisodes.value(*option.seasonKey);
        if (sibling.size() == m_episodes.size()) {
            for (qsizetype i = 0; i < sibling.size(); ++i)
                if (sibling[i].label.trimmed().isEmpty())
                    sibling[i].label = m_episodes[i].label;
            // Stored back with the borrowed labels, because later matching reads the lists from
            // this cache.
            m_seasonEpisodes.insert(*option.seasonKey, sibling);
        }
        m_seasonKey = option.seasonKey;
        m_episodes = sibling;
        // Finds the episode by its channel and message; without a match the former index stays.
        for (qsizetype i = 0; i < m_episodes.size(); ++i) {
            if (m_episodes[i].channelId == option.channelId && m_episodes[i].messageId == option.messageId) {
                m_episodeIndex = int(i);
                break;
            }
        }
    }
    Q_EMIT viewChanged();
    start();
    co_return true;
}

void PlayerScreenState::tellSwitchFailed()
{
    if (m_disposed)
        return;
    // The option index changes only after a successful claim, so this is still the copy being
    // played.
    const std::optional<StreamOption> c = current();
    const std::optional<QString> resolution = c ? c->resolution() : std::nullopt;
    const QString detail = resolution ? QStringLiteral("Still playing the %1 copy.").arg(*resolution)
                                      : QStringLiteral("Still playing the copy you were on.");
    showAppSnackBar(QStringLiteral("Couldn't switch quality"), {.detail = detail, .kind = AppSnackKind::error});
}

} // namespace qv
