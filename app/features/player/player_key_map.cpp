/*
 * Turns a key press into a PlayerIntent, or into nothing. matchPlayerKey tries the typed question
 * mark first, then the digits, then a fixed table searched from the top. It keeps no state, so the
 * same arguments give the same answer. The help panel's text is a separate list, written by hand.
 */
#include "player_key_map.h"

#include <QtCore/QVariantMap>

namespace qv {

namespace {

// One row of the map; modifiers holds the whole chord, and repeats says whether the row also
// answers auto-repeated presses.
struct PlayerKeyEntry {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeats;
    PlayerIntent intent;
};

// The static list is built on the first call and shared after that. The first matching row wins,
// so a key may stand in several rows as long as their modifiers differ. Values of seekBy must be
// whole seconds, since PlayerKeys::perform casts them to int.
const QList<PlayerKeyEntry> &playerKeyTable()
{
    using K = PlayerIntentKind;
    const Qt::KeyboardModifiers none;
    static const QList<PlayerKeyEntry> table = {
        {Qt::Key_Space, none, false, {K::playPause}},
        {Qt::Key_K, none, false, {K::playPause}},
        {Qt::Key_Right, none, true, {K::seekBy, 10}},
        {Qt::Key_Left, none, true, {K::seekBy, -10}},
        {Qt::Key_L, none, true, {K::seekBy, 10}},
        {Qt::Key_J, none, true, {K::seekBy, -10}},
        {Qt::Key_Right, Qt::ShiftModifier, true, {K::seekBy, 3}},
        {Qt::Key_Left, Qt::ShiftModifier, true, {K::seekBy, -3}},
        {Qt::Key_Right, Qt::ControlModifier, true, {K::seekBy, 60}},
        {Qt::Key_Left, Qt::ControlModifier, true, {K::seekBy, -60}},
        {Qt::Key_Up, none, true, {K::volumeBy, 0.05}},
        {Qt::Key_Down, none, true, {K::volumeBy, -0.05}},
        {Qt::Key_Up, Qt::ControlModifier, true, {K::volumeBy, 0.05}},
        {Qt::Key_Down, Qt::ControlModifier, true, {K::volumeBy, -0.05}},
        {Qt::Key_M, none, false, {K::muteToggle}},
        {Qt::Key_F, none, false, {K::fullscreenToggle}},
        {Qt::Key_Return, Qt::AltModifier, false, {K::fullscreenToggle}},
        {Qt::Key_Enter, Qt::AltModifier, false, {K::fullscreenToggle}},
        {Qt::Key_F, Qt::MetaModifier | Qt::ControlModifier, false, {K::fullscreenToggle}},
        {Qt::Key_Escape, none, false, {K::exitFullscreen}},
        {Qt::Key_W, Qt::ControlModifier, false, {K::closePlayer}},
        {Qt::Key_Home, none, false, {K::seekToFraction, 0.0}},
        {Qt::Key_End, none, false, {K::seekToFraction, 1.0}},
        {Qt::Key_V, none, false, {K::cycleSubtitle}},
        {Qt::Key_B, none, false, {K::cycleAudio}},
    };
    return table;
}

// Leaves out the keypad bit, which Qt also sets for arrow keys on some platforms and which would
// defeat the exact comparison. Alt with the keypad's Enter matches because of this.
constexpr Qt::KeyboardModifiers playerKeyChords =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

QVariantMap playerHelpRow(const char *action, const char *keys)
{
    return {{QStringLiteral("action"), QString::fromUtf8(action)}, {QStringLiteral("keys"), QString::fromUtf8(keys)}};
}

} // namespace

std::optional<PlayerIntent> matchPlayerKey(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                           bool autoRepeat)
{
    const Qt::KeyboardModifiers chord = modifiers & playerKeyChords;
    // Comes first because the question mark sits on different keys in different layouts, so the
    // text decides and not the key code.
    if (!autoRepeat && text == QLatin1String("?") && !(chord & ~Qt::KeyboardModifiers(Qt::ShiftModifier)))
        return PlayerIntent{PlayerIntentKind::shortcutsHelp};
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // A digit is settled here and never reaches the table. The key 7 gives 7 / 10.0 = 0.7;
        // with Ctrl held it gives nothing.
        if (autoRepeat || chord || (modifiers & Qt::KeypadModifier))
            return std::nullopt;
        return PlayerIntent{PlayerIntentKind::seekToFraction, (key - Qt::Key_0) / 10.0};
    }
    for (const PlayerKeyEntry &entry : playerKeyTable()) {
        // Ctrl + Right matches only the 60 s row, and a held Space acts once because its row does
        // not repeat.
        if (entry.key == key && entry.modifiers == chord && (entry.repeats || !autoRepeat))
            return entry.intent;
    }
    return std::nullopt;
}

// Nothing ties these rows to playerKeyTable: a key or step changed there has to be changed here by
// hand.
QVariantList desktopShortcutHelp()
{
    const auto group = [](const char *title, QVariantList rows) {
        return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("rows"), rows}};
    };
    return {
        group("Transport", {playerHelpRow("Play / pause", "Space  ·  K"),
                            playerHelpRow("Back / forward 10 s", "←  →"),
                            playerHelpRow("Back / forward 10 s", "J  ·  L"),
                            playerHelpRow("Back / forward 3 s", "Shift + ←  →"),
                            playerHelpRow("Back / forward 1 min", "Ctrl + ←  →"),
                            playerHelpRow("Jump to 0 % – 90 %", "0 – 9"),
                            playerHelpRow("Start / end of film", "Home  ·  End")}),
        group("Sound", {playerHelpRow("Volume up / down", "↑  ↓"), playerHelpRow("Volume up / down", "Ctrl + ↑  ↓"),
                        playerHelpRow("Mute", "M")}),
        group("View", {playerHelpRow("Full screen", "F  ·  Super + Ctrl + F"),
                       playerHelpRow("Leave full screen, then close", "Esc"),
                       playerHelpRow("Close the film", "Ctrl + W")}),
        group("Tracks", {playerHelpRow("Next subtitle track", "V"), playerHelpRow("Next audio track", "B")}),
        group("Mouse", {playerHelpRow("Full screen", "Double-click"), playerHelpRow("Volume", "Wheel"),
                        playerHelpRow("Show the controls", "Move")}),
    };
}

} // namespace qv
