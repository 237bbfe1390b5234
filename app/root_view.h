#pragma once
// Puts App's root view into the host's window. A root view that cannot be
// created is reported (error box, start-up watchdog) and the window shows a
// short notice in its place, so that no launch ends in a blank window.
#include "app_export.h"

#include <QtCore/QUrl>

class QQmlEngine;
class QQuickWindow;

namespace qv {

inline const QUrl kRootViewUrl(QStringLiteral("qrc:/qt/qml/Quorvane/QuorvaneApp.qml"));

// The text of the notice shown when the root view failed.
inline constexpr const char *kRootViewFailedNotice =
    "Quorvane could not open its window. A report was saved. Quit and start it again.";

// Starts compiling the view at `url` and every type it uses on the engine's
// loader thread, so that showRootView() finds them compiled. Called before
// the window is made: the host makes its window and the start runs its
// launch work on this thread meanwhile. Makes App's QML module known first.
QV_APP_EXPORT void beginRootView(QQmlEngine &engine, const QUrl &url = kRootViewUrl);

// False when the view at `url` could not be created.
QV_APP_EXPORT bool showRootView(QQuickWindow &window, QQmlEngine &engine, const QUrl &url = kRootViewUrl);

} // namespace qv
