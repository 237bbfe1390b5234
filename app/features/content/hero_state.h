#pragma once
// HeroState: the title page's hero. It waits for the session to be known,
// starts the muted trailer after a head start when autoplay is on, drives the
// player from the attempt's stages and the player's values, loops the trailer
// from its sixth second, and keeps the mute state. TrailerHero.qml shows it.
#include "app_export.h"
#include "trailer_attempt.h"
#include "trailer_player.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace qv {

class QV_APP_EXPORT HeroState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString youTubeId READ youTubeId WRITE setYouTubeId NOTIFY inputsChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY inputsChanged)
    // Where the player's view goes.
    Q_PROPERTY(QQuickItem *playerParent READ playerParent WRITE setPlayerParent NOTIFY inputsChanged)
    // While held (the hero's picture is still coming in) the trailer waits;
    // it starts when released, so the page never waits for the web engine.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY inputsChanged)
    Q_PROPERTY(int stage READ stageValue NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    Q_PROPERTY(bool showPlayTrailer READ showPlayTrailer NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)

public:
    static constexpr double kLoopSeconds = 6;
    static constexpr qint64 kCompactHeadStartMs = 300;
    // Engines that could not start in this run before heroes stop trying.
    static constexpr int kEngineFailureLimit = 2;

    static void setPlayerFactory(TrailerPlayerFactory factory);
    static int engineFailures();
    static void resetEngineFailures();

    explicit HeroState(QObject *parent = nullptr);
    ~HeroState() override;

    void classBegin() override {}
    void componentComplete() override;
    void start();

    QString youTubeId() const { return m_youTubeId; }
    void setYouTubeId(const QString &id);
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    QQuickItem *playerParent() const { return m_playerParent; }
    void setPlayerParent(QQuickItem *item);
    bool held() const { return m_held; }
    void setHeld(bool held);

    TrailerStage stage() const { return m_attempt->stage(); }
    int stageValue() const { return int(stage()); }
    bool muted() const { return m_muted; }
    bool nudged() const { return m_nudged; }
    bool hasPlayer() const { return m_player != nullptr; }
    TrailerPlayer *player() const { return m_player; }
    bool playing() const { return stage() == TrailerStage::playing; }
    bool showPlayTrailer() const;
    TrailerAttempt &attempt() { return *m_attempt; }

    Q_INVOKABLE void playByHand();
    Q_INVOKABLE void toggleMute();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    bool autoplay() const;
    bool enginesGaveUp() const;
    void onSession();
    void onStage();
    void openPlayer();
    void closePlayer();
    void onPlayerValue(int state, int error);
    void nudge();

    QString m_youTubeId;
    bool m_wide = false;
    QPointer<QQuickItem> m_playerParent;
    TrailerAttempt *m_attempt = nullptr;
    QPointer<TrailerPlayer> m_player;
    QMetaObject::Connection m_session;
    bool m_started = false;
    bool m_complete = false;
    bool m_held = false;
    bool m_muted = true;
    bool m_nudged = false;
};

} // namespace qv
