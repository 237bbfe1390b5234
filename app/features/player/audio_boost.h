#pragma once
// AudioBoost: makes one player louder than libmpv's normal volume, 100 to
// 200 %, with a peak limiter ("@qv-volume-boost", FFmpeg's alimiter through
// libmpv's lavfi bridge). When libmpv refuses the filter, or does not show it
// when read back, the boost becomes a soft gain on libmpv's own volume for
// the rest of the player's life. It also sets libmpv's volume for controls
// that cannot use the system volume (setLevel).
//
// One per player: audioBoostFor(player) makes it on first use as a child of
// the player, so it lives exactly as long as the player.
#include "app_export.h"
#include "player_backend.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class QV_APP_EXPORT AudioBoost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found with audioBoostFor")
    Q_PROPERTY(double boost READ boost NOTIFY changed)
    Q_PROPERTY(bool softGain READ softGain NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    // Runs one libmpv command and answers the property read back after it
    // ("volume" for a "set", else "af"); throws std::exception with a text
    // when it cannot run.
    using Runner = std::function<QCoro::Task<QVariant>(QVariantList command)>;

    static constexpr const char *kLabel = "@qv-volume-boost";

    explicit AudioBoost(Runner runner, QObject *parent = nullptr);

    static double clamp(double value);
    static QVariantList filter(double boost);
    static QVariantList softGainCommand(double boost, double level);
    static bool commandApplied(const QVariantList &command, const QVariant &readBack);

    // Applies a boost; a second call while one runs does nothing. Throws
    // when neither the limiter nor the soft gain could be applied.
    QCoro::Task<> set(double boost);
    // Stores the level (0..1) and sets libmpv's volume to 100 × level, with
    // the boost's cube root while the soft gain carries it.
    QCoro::Task<> setLevel(double level);

    double boost() const { return m_boost; }
    bool softGain() const { return m_softGain; }
    bool busy() const { return m_busy; }
    double level() const { return m_level; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(QVariantList command);
    QCoro::Task<> applyBoost(double boost);

    Runner m_runner;
    double m_boost = 100;
    bool m_busy = false;
    bool m_softGain = false;
    double m_level = 1.0;
};

// The player's boost, made on first call.
QV_APP_EXPORT AudioBoost *audioBoostFor(PlayerBackend *player);

// The state behind the boost chips of the tracks panel.
class QV_APP_EXPORT AudioBoostControlState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerBackend *player READ player WRITE setPlayer NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool applying READ applying NOTIFY changed)
    Q_PROPERTY(int boost READ boostValue NOTIFY changed)
    Q_PROPERTY(QList<int> choices READ choices CONSTANT)
public:
    explicit AudioBoostControlState(QObject *parent = nullptr);

    PlayerBackend *player() const { return m_player; }
    void setPlayer(PlayerBackend *player);
    QString heading() const;
    QString hint() const;
    bool applying() const { return m_applying; }
    int boostValue() const;
    QList<int> choices() const { return {100, 125, 150, 175, 200}; }
    Q_INVOKABLE void choose(int boost);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> chooseTask(int boost);

    QPointer<PlayerBackend> m_player;
    QPointer<AudioBoost> m_boost;
    bool m_applying = false;
    QString m_message;
};

} // namespace qv
