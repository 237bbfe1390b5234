#pragma once
// The application's state as the windowing system reports it (active,
// inactive, hidden, suspended), and the moment the user comes back: the
// state reaching Active from another state (focus back from another
// program, or the window restored from minimised).
//
// The application object's applicationStateChanged feeds apply(); tests
// call apply() the same way, because a focus change to another program
// cannot be made reliably under Xvfb without a window manager.
#include "app_export.h"

#include <QtCore/QObject>

namespace qv {

class QV_APP_EXPORT AppLifecycle : public QObject {
    Q_OBJECT

public:
    // The process-wide instance; on first use it follows the application
    // object (when one exists) and starts from its current state.
    static AppLifecycle &instance();

    Qt::ApplicationState state() const { return m_state; }

    // Takes a new state; Active after any other state announces resumed().
    void apply(Qt::ApplicationState state);

Q_SIGNALS:
    void stateChanged(Qt::ApplicationState state);
    // The application became active again after another state.
    void resumed();

private:
    AppLifecycle();

    Qt::ApplicationState m_state = Qt::ApplicationActive;
};

} // namespace qv
