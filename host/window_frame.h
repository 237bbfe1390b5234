#pragma once
// The window frame rules of the main window, as pure functions over the stored
// settings values and the screens' available areas (Qt screen coordinates).
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QVariant>

#include <optional>

namespace WindowFrame {

inline constexpr QSize kPreferredSize{1440, 900};
inline constexpr QSize kMinimumSize{900, 600};

// The stored frame ([x, y, width, height]) when it is well formed, at least
// the minimum size and meets one of `screens` (available areas, in the
// system's order), fitted to the screen it overlaps most; none otherwise.
std::optional<QRect> savedFrame(const QVariant &stored, const QList<QRect> &screens);

// `frame` kept on the screen (of `screens`, available areas) it overlaps most:
// shrunk to that screen (never below the minimum size) and moved onto it,
// with the window system's decorations around it (`decorations`, the title
// bar and borders outside the frame) on the screen too; none when it meets
// no screen.
std::optional<QRect> onScreen(const QRect &frame, const QList<QRect> &screens, const QMargins &decorations = {});

// The preferred size within `available`, centred on it; at the origin when
// there is no screen.
QRect defaultFrame(const QRect &available);

inline constexpr QSize kPipSize{480, 270};
inline constexpr QSize kPipMinimumSize{320, 180};
inline constexpr int kPipGap = 24;

// The picture-in-picture frame: its size at the top right of `available`
// with a gap to both edges; at `current`'s origin without a screen.
QRect pipFrame(const QRect &current, const std::optional<QRect> &available);

// The value written to the settings for `frame`.
QVariantList toSetting(const QRect &frame);

// Whether the window should go to full screen at launch: the stored flag,
// and true when it is absent or not a boolean.
bool wantsFullScreenAtLaunch(const QVariant &stored);

} // namespace WindowFrame
