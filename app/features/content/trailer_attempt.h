#pragma once
// TrailerAttempt: the stage machine of one hero's trailer. It decides when a
// muted trailer starts (after a head start), gives a start 15 seconds of
// silence and 30 seconds in all to reach playing, and fails on any player
// error. It knows nothing of the player: the hero feeds it the player's
// reports and follows its stage.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace qv {

class ClockTimer;

enum class TrailerStage { backdrop, starting, playing, failed };
// "TrailerStage.backdrop", ...
QV_APP_EXPORT QString trailerStageText(TrailerStage stage);

class QV_APP_EXPORT TrailerAttempt : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStallMs = 15000;
    static constexpr qint64 kOverallMs = 30000;

    explicit TrailerAttempt(std::function<void()> onStage, QObject *parent = nullptr);
    ~TrailerAttempt() override;

    TrailerStage stage() const { return m_stage; }
    bool hasStallTimer() const { return m_stallTimer != nullptr; }
    bool hasOverallTimer() const { return m_overallTimer != nullptr; }

    // In backdrop without an armed timer: start after `delayMs`.
    void arm(qint64 delayMs);
    void start();
    void startByHand();
    void noteBuffering();
    void confirmPlaying();
    void fail();
    // Cancels both timers.
    void stop();

private:
    void to(TrailerStage stage);
    ClockTimer *oneShot(qint64 ms, void (TrailerAttempt::*action)());

    TrailerStage m_stage = TrailerStage::backdrop;
    std::function<void()> m_onStage;
    ClockTimer *m_stallTimer = nullptr;
    ClockTimer *m_overallTimer = nullptr;
};

} // namespace qv
