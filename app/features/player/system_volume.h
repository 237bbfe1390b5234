#pragma once
// The system output volume as the player's controls use it. On Linux that is
// this program's own stream in the sound server (what the desktop's mixer
// shows beside other programs), never the machine's master volume; libmpv
// reaches it through its "ao-volume" property (0..100), which exists only
// while audio output runs. Without a sound server, or before audio output
// starts, every read and set fails and the caller falls back to the player's
// own level.
#include "app_export.h"
#include "player_backend.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class QV_APP_EXPORT SystemVolume {
public:
    virtual ~SystemVolume() = default;
    // The level 0..1; nothing when it cannot be read (no answer is a failure).
    virtual QCoro::Task<std::optional<double>> read() = 0;
    // Sets the level 0..1; false when it did not take.
    virtual QCoro::Task<bool> set(double level) = 0;

    // The system volume the controls of a player use (tests may replace it).
    using Factory = std::function<std::unique_ptr<SystemVolume>(PlayerBackend *)>;
    static std::unique_ptr<SystemVolume> forPlayer(PlayerBackend *player);
    static void setFactoryForTest(Factory factory);
};

// Through libmpv's "ao-volume" of one player.
class QV_APP_EXPORT MpvStreamVolume : public SystemVolume {
public:
    explicit MpvStreamVolume(PlayerBackend *player);
    QCoro::Task<std::optional<double>> read() override;
    QCoro::Task<bool> set(double level) override;
    // "ao-volume" read as a level, nothing when it is missing or not a number.
    static std::optional<double> levelOf(const QVariant &aoVolume);

private:
    QPointer<PlayerBackend> m_player;
};

} // namespace qv
