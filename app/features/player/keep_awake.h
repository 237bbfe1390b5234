#pragma once
// KeepAwake: keeps the display from blanking while held, through
// "org.freedesktop.ScreenSaver" Inhibit on the session bus, and lets it go
// again (UnInhibit with the cookie). Without a session bus or a screen saver
// service nothing happens.
#include "app_export.h"

#include <QtCore/QObject>

#include <optional>

namespace qv {

class QV_APP_EXPORT KeepAwake : public QObject {
    Q_OBJECT
public:
    explicit KeepAwake(QString reason, QObject *parent = nullptr);
    ~KeepAwake() override;

    // Holds or releases; repeating the current state does nothing.
    void setHeld(bool held);
    bool held() const { return m_held; }

private:
    void inhibit();
    void release();

    QString m_reason;
    bool m_held = false;
    // The answer of a call in flight belongs to this request.
    quint64 m_request = 0;
    std::optional<uint> m_cookie;
};

} // namespace qv
