#pragma once
// The countdown of the next-episode prompt: 5, 4, 3, 2, 1 at one-second
// steps, then `play`; Cancel and Play now end it at once. Exactly one of
// the two answers is given per prompt, and none once the prompt has gone.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT AutoNextPromptState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int remaining READ remaining NOTIFY remainingChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    Q_PROPERTY(QString text READ text NOTIFY remainingChanged)

public:
    explicit AutoNextPromptState(QObject *parent = nullptr);

    int remaining() const { return m_remaining; }
    bool done() const { return m_done; }
    QString text() const;

    // The prompt appeared: the countdown starts.
    Q_INVOKABLE void start();
    // The prompt left the screen: nothing runs any more.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void playNow() { finish(true); }
    Q_INVOKABLE void cancel() { finish(false); }

Q_SIGNALS:
    void remainingChanged();
    void doneChanged();
    void play();
    void cancelled();

private:
    void tick();
    void finish(bool play);

    int m_remaining = 5;
    bool m_done = false;
    ClockTimer *m_ticker;
};

} // namespace qv
