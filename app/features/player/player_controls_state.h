#pragma once
// PlayerControlsState: the logic of the overlay controls drawn over the
// picture (PlayerControls.qml lays them out). It holds no playback logic: it
// reads the player's state, seeks through PlayerLifetime::seekSafely and
// tells the screen everything else through signals.
//
// Chrome: shown at start and on every wake; hidden 3.2 s after the last wake
// while playing (never while paused, a scrub or a slide runs), at once by a
// touch tap. Lock mode keeps only an unlock button, which hides even paused.
// Seeking: the seek buttons and touch double taps with the chrome shown add
// up into one seek 480 ms after the last tap; touch double taps with the
// chrome hidden seek at once, each from the previous target; touch slides
// preview up to two minutes per width. Volume: one level 0..1 applied to the
// system volume (the program's own stream), falling back to the player's own
// level when that fails. Holding the picture for 500 ms plays faster until
// the press ends.
#include "app_export.h"
#include "desktop_controls_link.h"
#include "player_backend.h"
#include "scroll_volume_steps.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ClockTimer;
class SystemVolume;

class QV_APP_EXPORT PlayerControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(PlayerBackend *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(qv::DesktopControlsLink *link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY stateChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY stateChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY stateChanged)
    Q_PROPERTY(QString fitLabel READ fitLabel WRITE setFitLabel NOTIFY stateChanged)
    // Derived view state.
    Q_PROPERTY(bool sized READ sized NOTIFY stateChanged)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY stateChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY stateChanged)
    Q_PROPERTY(bool chromeShown READ chromeShown NOTIFY stateChanged)
    Q_PROPERTY(bool chromeOpaque READ chromeOpaque NOTIFY stateChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY stateChanged)
    Q_PROPERTY(bool sliding READ sliding NOTIFY stateChanged)
    Q_PROPERTY(QString fitFlash READ fitFlash NOTIFY stateChanged)
    Q_PROPERTY(bool fitFading READ fitFading NOTIFY stateChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY stateChanged)
    Q_PROPERTY(QString speedActionLabel READ speedActionLabel NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY stateChanged)
    Q_PROPERTY(bool levelsAwake READ levelsAwake NOTIFY stateChanged)
    Q_PROPERTY(bool meterShown READ meterShown NOTIFY stateChanged)
    Q_PROPERTY(double meterLevel READ meterLevel NOTIFY stateChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY stateChanged)
    Q_PROPERTY(int flashTotal READ flashTotal NOTIFY stateChanged)
    Q_PROPERTY(QString flashText READ flashText NOTIFY stateChanged)
    // Seek row and pill.
    Q_PROPERTY(double barValue READ barValue NOTIFY seekRowChanged)
    Q_PROPERTY(double bufferFraction READ bufferFraction NOTIFY seekRowChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY seekRowChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY seekRowChanged)
    Q_PROPERTY(bool pillShown READ pillShown NOTIFY seekRowChanged)
    Q_PROPERTY(QString pillClock READ pillClock NOTIFY seekRowChanged)
    Q_PROPERTY(QString pillDelta READ pillDelta NOTIFY seekRowChanged)

public:
    enum PointerKind { Mouse = 0, Touch = 1 };
    Q_ENUM(PointerKind)

    explicit PlayerControlsState(QObject *parent = nullptr);
    ~PlayerControlsState() override;

    // Teardown: ends a hold (telling the screen), detaches from the link and
    // stops every timer. Idempotent; the destructor calls it.
    Q_INVOKABLE void dispose();

    PlayerBackend *player() const { return m_player; }
    void setPlayer(PlayerBackend *player);
    DesktopControlsLink *link() const { return m_link; }
    void setLink(DesktopControlsLink *link);
    double viewWidth() const { return m_width; }
    void setViewWidth(double w);
    double viewHeight() const { return m_height; }
    void setViewHeight(double h);
    double rate() const { return m_rate; }
    void setRate(double rate);
    QString fitLabel() const { return m_fitLabel; }
    void setFitLabel(const QString &label);

    bool sized() const { return !(m_width < 460 && m_height < 320); }
    bool chromeVisible() const { return m_visible; }
    bool locked() const { return m_locked; }
    bool chromeShown() const { return m_chromeShown; }
    // The unlocked overlay is fully shown (takes the pointer).
    bool chromeOpaque() const { return m_visible && !sliding(); }
    bool scrubbing() const { return m_scrub.has_value(); }
    bool sliding() const { return m_slideTarget.has_value(); }
    QString fitFlash() const { return m_fitFlash; }
    bool fitFading() const { return m_fitFading; }
    QString rateText() const;
    QString speedActionLabel() const;
    double volume() const { return m_volume; }
    bool levelsAwake() const { return m_levelsAwake; }
    bool meterShown() const;
    double meterLevel() const { return m_meterLevel; }
    bool holding() const { return m_holding; }
    int flashTotal() const { return m_tapRunTotal != 0 ? m_tapRunTotal : m_buttonRunTotal; }
    QString flashText() const;
    int tapRunTotal() const { return m_tapRunTotal; }
    int buttonRunTotal() const { return m_buttonRunTotal; }
    std::optional<double> buttonRunTarget() const { return m_buttonRunTarget; }
    std::optional<double> slideTarget() const { return m_slideTarget; }

    double barValue() const;
    double bufferFraction() const;   // -1: no buffer mark
    double shownPosition() const;
    QString positionText() const;
    QString remainingText() const;
    bool pillShown() const;
    QString pillClock() const;
    QString pillDelta() const;

    // Visibility.
    Q_INVOKABLE void wake();
    Q_INVOKABLE void hover(double x, double y);
    Q_INVOKABLE void lock();
    Q_INVOKABLE void unlock();
    // Pointer input of the picture (scrim false) and of the chrome's scrim.
    // A tap with count 2 is a double tap.
    Q_INVOKABLE void tapped(double x, int kind, int tapCount, bool scrim);
    Q_INVOKABLE void dragBegin(double x, double y, int kind);
    Q_INVOKABLE void dragMove(double x, double y);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();
    Q_INVOKABLE void wheel(double pixelDy, double angleDy);
    // Seeking.
    Q_INVOKABLE void seekFromButton(int seconds);
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void barPressed(bool down);
    Q_INVOKABLE void scrubTo(double fraction);
    Q_INVOKABLE void scrubEnd(double fraction);
    // Volume.
    Q_INVOKABLE void setVolume(double level);
    Q_INVOKABLE void volumeBy(double delta);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void columnChanged(double level);
    // The hold recognizer of the picture and the scrim.
    Q_INVOKABLE void holdPress(double x, double y, int buttons);
    Q_INVOKABLE void holdMove(double x, double y);
    Q_INVOKABLE void holdRelease();
    Q_INVOKABLE void holdCancel();

    Q_INVOKABLE QString clock(double seconds) const;

Q_SIGNALS:
    void playerChanged();
    void linkChanged();
    void stateChanged();
    void seekRowChanged();
    // To the screen.
    void chromeChanged(bool shown);
    void holdSpeed(bool engaged);
    void seeked(double position);
    void toggleFullscreenRequested();

private:
    void changed();
    void scheduleHide();
    void hideFired();
    void tapPicture(bool scrim);
    void doubleTap(double x);
    // Seeks, answering whether the seek was made.
    QCoro::Task<bool> seekTo(double target);
    QCoro::Task<> commitButtonSeek();
    QCoro::Task<> seekNow(double target, std::function<void()> after);
    double flashTapSeek(int seconds);
    void endTapSeekRun();
    void endButtonSeekRun();
    void stopButtonSeekWait();
    void buttonSeekReady();
    void dropButtonSeek();
    void slideStart(double x);
    void slideUpdate(double x);
    void slideEnd();
    void slideCancel();
    void dragVolume(double x, double dy);
    void showGesture(double level);
    void wakeLevels();
    QCoro::Task<> applyVolume(double level);
    QCoro::Task<> readVolume();
    void aoVolumeObserved(const QString &name, const QVariant &value);
    void holdEngage();
    void holdReleased();
    void holdSpeedStart();
    void holdSpeedEnd();
    void startFitFlash(const QString &label);
    double duration() const { return m_player ? m_player->duration() : 0; }
    double position() const { return m_player ? m_player->position() : 0; }
    qint64 durationMs() const;

    QPointer<PlayerBackend> m_player;
    QPointer<DesktopControlsLink> m_link;
    double m_width = 0;
    double m_height = 0;
    double m_rate = 1.0;
    QString m_fitLabel;
    bool m_fitSeen = false;
    bool m_disposed = false;

    bool m_visible = true;
    bool m_locked = false;
    bool m_chromeShown = true;
    std::optional<QPointF> m_lastHover;
    bool m_touch = false;
    ClockTimer *m_hideTimer;
    // A touch tap waits this long for a second one (a double tap).
    ClockTimer *m_singleTapTimer;
    bool m_singleTapScrim = false;
    QString m_fitFlash;
    bool m_fitFading = false;
    ClockTimer *m_fitTimer;
    ClockTimer *m_fitFadeTimer;
    QMetaObject::Connection m_playingSub;

    // Seeking.
    std::optional<double> m_scrub;
    bool m_pointerOnBar = false;
    bool m_dragFromTop = false;
    std::optional<QPointF> m_dragStart;
    enum class DragAxis { none, vertical, horizontal };
    DragAxis m_dragAxis = DragAxis::none;
    QPointF m_dragLast;
    std::optional<double> m_slideOrigin;
    double m_slideStartX = 0;
    std::optional<double> m_slideTarget;
    std::optional<double> m_pillReference;
    int m_tapRunTotal = 0;
    std::optional<double> m_tapRunTarget;
    ClockTimer *m_tapRunTimer;
    int m_buttonRunTotal = 0;
    std::optional<double> m_buttonRunTarget;
    ClockTimer *m_buttonCommitTimer;
    ClockTimer *m_buttonFlashTimer;
    ClockTimer *m_buttonWaitTimer;
    QMetaObject::Connection m_waitDuration;
    QMetaObject::Connection m_waitPosition;

    // Volume.
    double m_volume = 0.5;
    double m_volumeBeforeMute = 0.5;
    bool m_volumeTouched = false;
    bool m_volumeRead = false;
    bool m_fellBack = false;
    ScrollVolumeSteps m_wheelSteps;
    bool m_meterDue = false;
    double m_meterLevel = 0;
    ClockTimer *m_meterTimer;
    bool m_levelsAwake = false;
    ClockTimer *m_levelsTimer;
    std::unique_ptr<SystemVolume> m_system;
    QMetaObject::Connection m_aoVolumeSub;

    // Hold for speed.
    bool m_holding = false;
    bool m_holdFollowing = false;
    bool m_holdEngaged = false;
    bool m_holdClaimed = false;
    QPointF m_holdOrigin;
    ClockTimer *m_holdTimer;
};

} // namespace qv
