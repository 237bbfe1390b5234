// The next-episode prompt's two answers.
#include "player_screen_state.h"

namespace qv {

void PlayerScreenState::promptPlay()
{
    if (m_disposed || !m_nextPromptShown)
        return;
    hideNextPrompt();
    // An end-of-item sleep timer wins over the next episode: it fires instead, told whether the
    // player had already stopped by itself.
    if (m_sleep && m_sleep->choice == SleepTimerChoice::endOfItem)
        sleepFired(!m_player->isPlaying());
    else
        nextEpisode();
}

void PlayerScreenState::promptCancel()
{
    if (m_disposed)
        return;
    hideNextPrompt();
}

} // namespace qv
