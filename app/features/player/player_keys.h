#pragma once
// PlayerKeys: the player's "player-keys" focus scope and its one key filter.
// While the controls are locked every key but Escape stops here. Otherwise a
// key of the player's map (player_key_map.h) runs its action: seeks are
// coalesced (each key moves one pending target and restarts a 480 ms timer,
// and only the last target is sought); volume, mute and wake go through the
// DesktopControlsLink; the screen's own steps are asked for by signals.
// Escape acts only while the window is in full screen; otherwise it travels
// on to the application's Escape, which closes the player.
#include "app_export.h"
#include "desktop_controls_link.h"
#include "player_backend.h"
#include "player_key_map.h"

#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT PlayerKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerBackend *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(qv::DesktopControlsLink *link READ link WRITE setLink NOTIFY linkChanged)
    // Whether the screen believes the window is in full screen.
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool seekPending READ seekPending NOTIFY pendingChanged)

public:
    explicit PlayerKeys(QQuickItem *parent = nullptr);
    ~PlayerKeys() override;

    PlayerBackend *player() const { return m_player; }
    void setPlayer(PlayerBackend *player);
    DesktopControlsLink *link() const { return m_link; }
    void setLink(DesktopControlsLink *link);
    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool on);
    bool seekPending() const { return m_pending.has_value(); }
    std::optional<double> pendingKeySeek() const { return m_pending; }

    // Runs the action of an intent; false when it does not act (Escape
    // outside full screen).
    bool perform(const PlayerIntent &intent);
    // Relative seek by keys and menu commands (coalesced).
    Q_INVOKABLE void seekFromKey(int seconds);
    // Seek to a fraction of the duration (replaces a pending target).
    Q_INVOKABLE void seekToFraction(double fraction);
    // Help: wakes the controls and asks the screen to show the panel.
    Q_INVOKABLE void showShortcuts();
    Q_INVOKABLE QVariantList shortcutHelp() const { return desktopShortcutHelp(); }

Q_SIGNALS:
    void playerChanged();
    void linkChanged();
    void fullscreenChanged();
    void pendingChanged();
    void playPauseRequested();
    void fullscreenToggleRequested();
    void exitFullscreenRequested();
    void cycleSubtitleRequested();
    void cycleAudioRequested();
    void shortcutsRequested();
    void closeRequested();
    // The viewer sought to this position by keys (the session notes it).
    void readerSeek(double target);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The scope takes the keyboard when it is first shown in a window.
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Whether this scope takes the key (before it reaches any shortcut).
    bool claims(QKeyEvent *event) const;
    void restartKeySeekTimer();
    QCoro::Task<> commitKeySeek();
    void setPending(std::optional<double> target);
    double duration() const { return m_player ? m_player->duration() : 0; }

    QPointer<PlayerBackend> m_player;
    QPointer<DesktopControlsLink> m_link;
    bool m_fullscreen = false;
    std::optional<double> m_pending;
    ClockTimer *m_keySeekTimer = nullptr;
    bool m_focusAsked = false;
};

} // namespace qv
