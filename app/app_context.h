#pragma once
// What the host handed to App at start: the window, the QML engine and App's
// end of the messenger. Read from anywhere on the UI thread.
#include "app_export.h"

class QQuickWindow;
class QQmlEngine;

namespace qv {

class BinaryMessenger;

class QV_APP_EXPORT AppContext {
public:
    static void set(QQuickWindow *window, QQmlEngine *qmlEngine, BinaryMessenger *messenger);
    // Lets tests talk to App's channel code through a host double.
    static void setMessenger(BinaryMessenger *messenger);
    static void reset();

    // nullptr when not set or already destroyed.
    static BinaryMessenger *messenger();
    static QQuickWindow *window();
    static QQmlEngine *qmlEngine();
};

} // namespace qv
