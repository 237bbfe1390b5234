/*
 * Holds the hero's plot text and whether it is expanded, with a single-shot timer that collapses
 * it.
 */
#include "hero_plot_state.h"

#include "clock.h"

namespace qv {

HeroPlotState::HeroPlotState(QObject *parent) : QObject(parent), m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { setExpanded(false); });
    armCollapse();
}

void HeroPlotState::setText(const QString &text)
{
    // Setting the same text again neither expands the plot nor restarts the countdown.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    setExpanded(true);
    armCollapse();
}

bool HeroPlotState::collapsePending() const
{
    return m_timer->isActive();
}

void HeroPlotState::toggle()
{
    // Stopped first, or a pending collapse could soon undo the user's choice.
    m_timer->stop();
    setExpanded(!m_expanded);
}

void HeroPlotState::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
}

void HeroPlotState::armCollapse()
{
    m_timer->start(kCollapseMs);
}

} // namespace qv
