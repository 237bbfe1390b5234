/*
 * Moves one trailer from backdrop through starting to playing or failed, with single-shot timers
 * driving the start and the deadlines. Each method first checks the current stage, so late or
 * repeated reports do nothing. Every stage change goes through one setter, which tells the owner.
 */
#include "trailer_attempt.h"

#include "clock.h"

namespace qv {

QString trailerStageText(TrailerStage stage)
{
    switch (stage) {
    case TrailerStage::backdrop:
        return QStringLiteral("TrailerStage.backdrop");
    case TrailerStage::starting:
        return QStringLiteral("TrailerStage.starting");
    case TrailerStage::playing:
        return QStringLiteral("TrailerStage.playing");
    case TrailerStage::failed:
        return QStringLiteral("TrailerStage.failed");
    }
    return {};
}

TrailerAttempt::TrailerAttempt(std::function<void()> onStage, QObject *parent)
    : QObject(parent), m_onStage(std::move(onStage))
{
}

TrailerAttempt::~TrailerAttempt() { stop(); }

ClockTimer *TrailerAttempt::oneShot(qint64 ms, void (TrailerAttempt::*action)())
{
    auto *timer = new ClockTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, action);
    timer->start(ms);
    return timer;
}

void TrailerAttempt::arm(qint64 delayMs)
{
    if (m_stage != TrailerStage::backdrop || m_stallTimer)
        return;
    // The head start borrows the stall timer's slot; start() clears it before setting the real
    // deadlines.
    m_stallTimer = oneShot(delayMs, &TrailerAttempt::start);
}

void TrailerAttempt::start()
{
    if (m_stage != TrailerStage::backdrop)
        return;
    stop();
    m_stallTimer = oneShot(kStallMs, &TrailerAttempt::fail);
    m_overallTimer = oneShot(kOverallMs, &TrailerAttempt::fail);
    to(TrailerStage::starting);
}

void TrailerAttempt::startByHand()
{
    // start() accepts only backdrop, so a retry passes through it and the callback runs twice.
    if (m_stage == TrailerStage::failed)
        to(TrailerStage::backdrop);
    start();
}

void TrailerAttempt::noteBuffering()
{
    if (m_stage != TrailerStage::starting)
        return;
    if (m_stallTimer)
        m_stallTimer->deleteLater();
    // Only the stall deadline moves: buffering at 20 s would allow until 35 s, but the overall
    // timer still fails the attempt at 30 s.
    m_stallTimer = oneShot(kStallMs, &TrailerAttempt::fail);
}

void TrailerAttempt::confirmPlaying()
{
    if (m_stage != TrailerStage::starting)
        return;
    stop();
    to(TrailerStage::playing);
}

void TrailerAttempt::fail()
{
    if (m_stage == TrailerStage::failed)
        return;
    stop();
    to(TrailerStage::failed);
}

void TrailerAttempt::stop()
{
    // This can run inside a timer's own timeout, so deletion has to be deferred.
    for (ClockTimer **timer : {&m_stallTimer, &m_overallTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
}

void TrailerAttempt::to(TrailerStage stage)
{
    if (stage == m_stage)
        return;
    // Stored before the callback, which may read stage().
    m_stage = stage;
    if (m_onStage)
        m_onStage();
}

} // namespace qv
