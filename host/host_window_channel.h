#pragma once
// The host's side of the "quorvane/window" channel: answers App's questions
// about the window and tells App when the window closes.
#include "method_channel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQuick/QQuickWindow>


namespace qv {
class BinaryMessenger;
}

class HostWindowChannel : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;

    // Installs the handler on `messenger` (the host's end) and follows the
    // window's close. The window must outlive this object or be destroyed with it.
    HostWindowChannel(QQuickWindow *window, qv::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~HostWindowChannel() override;

    bool isFullscreen() const;

public Q_SLOTS:
    // Sends "willClose" (no argument); willCloseAnswered follows once App answered.
    void sendWillClose();

Q_SIGNALS:
    void willCloseAnswered();

private:
    void handle(const qv::MethodCall &call, const qv::MethodChannel::Result &reply);

    QPointer<QQuickWindow> m_window;
    qv::MethodChannel m_channel;
};
