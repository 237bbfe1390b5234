/*
 * Counts down once a second to the next episode and ends once, by playing, by cancelling or by a
 * silent stop(). m_done never goes back, so a finished prompt cannot be started again.
 */
#include "auto_next_prompt_state.h"

#include "clock.h"

namespace qv {

AutoNextPromptState::AutoNextPromptState(QObject *parent)
    : QObject(parent)
    , m_ticker(new ClockTimer(this))
{
    m_ticker->setSingleShot(false);
    connect(m_ticker, &ClockTimer::timeout, this, &AutoNextPromptState::tick);
}

QString AutoNextPromptState::text() const
{
    return QStringLiteral("Next episode in ") + QString::number(m_remaining) + QStringLiteral(" seconds");
}

void AutoNextPromptState::start()
{
    if (m_done)
        return;
    m_ticker->start(1000);
}

void AutoNextPromptState::stop()
{
    m_ticker->stop();
    if (!m_done) {
        m_done = true;
        Q_EMIT doneChanged();
    }
}

void AutoNextPromptState::tick()
{
    // Zero is never shown: from 3 the ticks give 2 and 1, and the third one plays.
    if (m_remaining > 1) {
        --m_remaining;
        Q_EMIT remainingChanged();
        return;
    }
    finish(true);
}

void AutoNextPromptState::finish(bool play)
{
    if (m_done)
        return;
    m_done = true;
    m_ticker->stop();
    Q_EMIT doneChanged();
    if (play)
        Q_EMIT this->play();
    else
        Q_EMIT cancelled();
}

} // namespace qv
