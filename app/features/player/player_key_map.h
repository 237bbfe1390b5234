#pragma once
// The player's keyboard map: which key combination asks for what. A
// combination matches only with exactly its modifiers (Ctrl, Alt, Shift,
// Super); entries that repeat fire again while the key is held. Digits count
// from the main row only; "?" is matched by the typed character, Shift free.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <optional>

namespace qv {

enum class PlayerIntentKind {
    playPause,
    seekBy,          // value: seconds, negative backwards
    volumeBy,        // value: change of the 0..1 level
    seekToFraction,  // value: 0.0 .. 1.0
    muteToggle,
    fullscreenToggle,
    exitFullscreen,
    cycleSubtitle,
    cycleAudio,
    shortcutsHelp,
    closePlayer,
};

struct QV_APP_EXPORT PlayerIntent {
    PlayerIntentKind kind = PlayerIntentKind::playPause;
    double value = 0;
    bool operator==(const PlayerIntent &) const = default;
};

// The intent of a key press, if any.
QV_APP_EXPORT std::optional<PlayerIntent> matchPlayerKey(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                                         bool autoRepeat);

// The help panel's groups: [{title, rows: [{action, keys}]}].
QV_APP_EXPORT QVariantList desktopShortcutHelp();

} // namespace qv
