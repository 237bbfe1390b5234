#pragma once
// The full-screen toggle's guard: a request is taken only when no transition
// is in flight and no earlier request is still waiting (up to 2.0 seconds,
// or until the window's state changes).
#include <QtCore/QObject>

class FullScreenGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 2000;

    using QObject::QObject;

    // True when the toggle may go ahead; the guard then holds further
    // requests for kDebounceMs or until a transition begins and ends.
    bool request();
    // The window began entering or leaving full screen.
    void transitionBegan();
    // The window finished entering or leaving full screen.
    void transitionEnded();

    bool transitionInFlight() const { return m_inFlight; }
    bool toggleAsked() const { return m_asked; }

private:
    bool m_inFlight = false;
    bool m_asked = false;
};
