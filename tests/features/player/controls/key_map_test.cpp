// The keyboard map: exact modifiers, the repeat flag, main-row digits, "?"
// by its text, and the help rows as the panel shows them.
#include "player_key_map.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
using K = PlayerIntentKind;
}

// Each row is one key event and the intent it must give. Expecting nullopt matters as much as
// expecting an intent: Right alone seeks 10, with Shift 3 and with Ctrl 60, but Alt + Right or
// Ctrl + Shift + Right must match nothing instead of falling back to the plain key.
TEST(PlayerKeyMap, CombinationsMatchWithExactlyTheirModifiers)
{
    const Qt::KeyboardModifiers none;
    const struct {
        // Digits turn into tenths of the film: 0 gives 0.0, 5 gives 0.5 and 9 gives 0.9. Only End
        // reaches 1.0, and Home gives the same intent as 0.
        int key;
        // The keypad flag counts as a modifier too, so 5 with KeypadModifier gives no jump while
        // the main-row 5 does.
        Qt::KeyboardModifiers mods;
        // The typed text decides for "?": Shift + Slash that produces "?" opens the help just as
        // Key_Question does, whichever key code the layout reports. Slash typing "/" gives
        // nothing, and Ctrl added to Shift rules the match out even with the right text.
        const char *text;
        // True stands for a held key. Seeks and volume steps go on repeating, while a held Space
        // or F must give nothing, or play and full screen would flip back and forth.
        bool repeat;
        // Kinds without an amount leave the value out, so the value comparison below holds them to
        // the default as well.
        std::optional<PlayerIntent> intent;
    } cases[] = {
        {Qt::Key_Space, none, " ", false, PlayerIntent{K::playPause}},
        {Qt::Key_Space, none, " ", true, std::nullopt},
        {Qt::Key_K, none, "k", false, PlayerIntent{K::playPause}},
        {Qt::Key_K, Qt::ShiftModifier, "K", false, std::nullopt},
        {Qt::Key_Right, none, "", false, PlayerIntent{K::seekBy, 10}},
        {Qt::Key_Right, none, "", true, PlayerIntent{K::seekBy, 10}},
        {Qt::Key_Left, none, "", true, PlayerIntent{K::seekBy, -10}},
        {Qt::Key_L, none, "l", true, PlayerIntent{K::seekBy, 10}},
        {Qt::Key_J, none, "j", false, PlayerIntent{K::seekBy, -10}},
        {Qt::Key_Right, Qt::ShiftModifier, "", false, PlayerIntent{K::seekBy, 3}},
        {Qt::Key_Left, Qt::ShiftModifier, "", false, PlayerIntent{K::seekBy, -3}},
        {Qt::Key_Right, Qt::ControlModifier, "", false, PlayerIntent{K::seekBy, 60}},
        {Qt::Key_Left, Qt::ControlModifier, "", true, PlayerIntent{K::seekBy, -60}},
        {Qt::Key_Right, Qt::AltModifier, "", false, std::nullopt},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "", false, std::nullopt},
        {Qt::Key_Up, none, "", true, PlayerIntent{K::volumeBy, 0.05}},
        {Qt::Key_Down, none, "", false, PlayerIntent{K::volumeBy, -0.05}},
        {Qt::Key_Up, Qt::ControlModifier, "", false, PlayerIntent{K::volumeBy, 0.05}},
        {Qt::Key_Down, Qt::ControlModifier, "", true, PlayerIntent{K::volumeBy, -0.05}},
        {Qt::Key_M, none, "m", false, PlayerIntent{K::muteToggle}},
        {Qt::Key_F, none, "f", false, PlayerIntent{K::fullscreenToggle}},
        {Qt::Key_F, none, "f", true, std::nullopt},
        {Qt::Key_Return, Qt::AltModifier, "", false, PlayerIntent{K::fullscreenToggle}},
        {Qt::Key_F, Qt::MetaModifier | Qt::ControlModifier, "", false, PlayerIntent{K::fullscreenToggle}},
        {Qt::Key_F, Qt::ControlModifier, "", false, std::nullopt},
        {Qt::Key_Escape, none, "", false, PlayerIntent{K::exitFullscreen}},
        {Qt::Key_W, Qt::ControlModifier, "", false, PlayerIntent{K::closePlayer}},
        {Qt::Key_W, none, "w", false, std::nullopt},
        {Qt::Key_0, none, "0", false, PlayerIntent{K::seekToFraction, 0.0}},
        {Qt::Key_5, none, "5", false, PlayerIntent{K::seekToFraction, 0.5}},
        {Qt::Key_9, none, "9", false, PlayerIntent{K::seekToFraction, 0.9}},
        {Qt::Key_5, Qt::KeypadModifier, "5", false, std::nullopt},
        {Qt::Key_Home, none, "", false, PlayerIntent{K::seekToFraction, 0.0}},
        {Qt::Key_End, none, "", false, PlayerIntent{K::seekToFraction, 1.0}},
        {Qt::Key_V, none, "v", false, PlayerIntent{K::cycleSubtitle}},
        {Qt::Key_B, none, "b", false, PlayerIntent{K::cycleAudio}},
        {Qt::Key_Question, Qt::ShiftModifier, "?", false, PlayerIntent{K::shortcutsHelp}},
        {Qt::Key_Slash, Qt::ShiftModifier, "?", false, PlayerIntent{K::shortcutsHelp}},
        {Qt::Key_Question, Qt::ShiftModifier | Qt::ControlModifier, "?", false, std::nullopt},
        {Qt::Key_Slash, none, "/", false, std::nullopt},
    };
    // Counted from zero and printed on failure: "row 4" is the fifth entry, plain Right without
    // repeat.
    int row = 0;
    for (const auto &c : cases) {
        const auto got = matchPlayerKey(c.key, c.mods, QString::fromUtf8(c.text), c.repeat);
        EXPECT_EQ(got.has_value(), c.intent.has_value()) << "row " << row;
        // Both sides must hold an intent before either is dereferenced; a row that rightly matches
        // nothing is finished after the check above.
        if (got && c.intent) {
            EXPECT_EQ(int(got->kind), int(c.intent->kind)) << "row " << row;
            // Allows for rounding in the last digits, so a fraction may be computed instead of
            // written as a literal.
            EXPECT_DOUBLE_EQ(got->value, c.intent->value) << "row " << row;
        }
        ++row;
    }
}

TEST(PlayerKeyMap, HelpNamesTheLinuxKeysExactly)
{
    // A list of groups, each a map with a title and a list of rows; every row is a map with an
    // action and its keys.
    const QVariantList groups = desktopShortcutHelp();
    QStringList lines;
    for (const QVariant &g : groups) {
        const QVariantMap group = g.toMap();
        lines << group.value(QStringLiteral("title")).toString();
        // Flattened to one "action | keys" line per row beneath its title. A missing map entry
        // reads as an empty string and so shows up as a differing line.
        for (const QVariant &r : group.value(QStringLiteral("rows")).toList())
            lines << r.toMap().value(QStringLiteral("action")).toString() + QStringLiteral(" | ") +
                         r.toMap().value(QStringLiteral("keys")).toString();
    }
    // Order, spacing and repeated actions all count: the 10 s seek and the volume each take two
    // rows, one for each set of keys.
    const QStringList expected = {
        QStringLiteral("Transport"),
        QStringLiteral("Play / pause | Space  ·  K"),
        QStringLiteral("Back / forward 10 s | ←  →"),
        QStringLiteral("Back / forward 10 s | J  ·  L"),
        QStringLiteral("Back / forward 3 s | Shift + ←  →"),
        QStringLiteral("Back / forward 1 min | Ctrl + ←  →"),
        QStringLiteral("Jump to 0 % – 90 % | 0 – 9"),
        QStringLiteral("Start / end of film | Home  ·  End"),
        QStringLiteral("Sound"),
        QStringLiteral("Volume up / down | ↑  ↓"),
        QStringLiteral("Volume up / down | Ctrl + ↑  ↓"),
        QStringLiteral("Mute | M"),
        QStringLiteral("View"),
        QStringLiteral("Full screen | F  ·  Super + Ctrl + F"),
        QStringLiteral("Leave full screen, then close | Esc"),
        QStringLiteral("Close the film | Ctrl + W"),
        QStringLiteral("Tracks"),
        QStringLiteral("Next subtitle track | V"),
        QStringLiteral("Next audio track | B"),
        QStringLiteral("Mouse"),
        QStringLiteral("Full screen | Double-click"),
        QStringLiteral("Volume | Wheel"),
        QStringLiteral("Show the controls | Move"),
    };
    EXPECT_EQ(lines, expected);
}
