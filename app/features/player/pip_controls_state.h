#pragma once
// PipControlsState: what the floating window's controls decide: whether the
// window has room for the episode buttons, the ten-second steps, the seek
// at the end of a drag on the bar, the volume slider over the player's
// audio boost level and the speaker's waves, and the window drag.
#include "app_export.h"
#include "player_backend.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT PipControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerBackend *player READ player WRITE setPlayer NOTIFY playerChanged)
    // 0..100; read from the audio boost level when the player is set.
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    // 0: crossed out (below 1), 1: one wave (below 45), 2: two waves.
    Q_PROPERTY(int volumeWaves READ volumeWaves NOTIFY volumeChanged)

public:
    explicit PipControlsState(QObject *parent = nullptr);

    PlayerBackend *player() const { return m_player; }
    void setPlayer(PlayerBackend *player);
    double volume() const { return m_volume; }
    int volumeWaves() const { return wavesFor(m_volume); }

    // At least 400 wide and 240 high.
    Q_INVOKABLE static bool roomy(double width, double height);
    static int wavesFor(double volume);
    // The target of a step, none without a duration.
    static std::optional<double> stepTarget(double position, double seconds, double duration);

    Q_INVOKABLE void seekBy(double seconds);
    // The end of a drag on the seek bar: one seek to that fraction.
    Q_INVOKABLE void seekToFraction(double fraction);
    Q_INVOKABLE void setVolume(double value);
    // A drag on the bare picture moves the window.
    Q_INVOKABLE void dragWindow();

Q_SIGNALS:
    void playerChanged();
    void volumeChanged();

private:
    void seekTo(double seconds);

    QPointer<PlayerBackend> m_player;
    double m_volume = 100;
};

} // namespace qv
