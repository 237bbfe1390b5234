#pragma once
// A named channel of method calls over one end of a BinaryMessenger, with the
// standard method encoding. Calls and answers are asynchronous.
//
//   qv::MethodChannel window(QStringLiteral("quorvane/window"), messenger);
//   window.setMethodCallHandler([](const qv::MethodCall &call, const qv::MethodChannel::Result &reply) {
//       reply(call.method == u"ping" ? qv::MethodResponse::success(true)
//                                    : qv::MethodResponse::notImplemented());
//   });
//   qv::MethodResponse r = co_await window.invoke(QStringLiteral("isFullscreen"));
//
// The handler belongs to the messenger end, not to this object: it stays
// installed after the MethodChannel is destroyed, until replaced or removed.
#include "binary_messenger.h"
#include "engine_export.h"
#include "method_types.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class QV_ENGINE_EXPORT MethodChannel {
public:
    // Answers a call; call it once, now or later (further calls are ignored;
    // never calling it answers not-implemented once the last copy is gone).
    using Result = std::function<void(const MethodResponse &response)>;
    using Handler = std::function<void(const MethodCall &call, const Result &reply)>;
    using ResponseCallback = std::function<void(const MethodResponse &response)>;

    MethodChannel(QString name, BinaryMessenger *messenger);

    const QString &name() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger.data(); }

    // Calls `method` on the other end; `callback` (may be empty) runs later
    // with the answer. Arguments without an encoding, a missing messenger or
    // a malformed answer give an Error answer.
    void invokeMethod(const QString &method, const QVariant &arguments = {},
                      ResponseCallback callback = {}) const;
    QCoro::Task<MethodResponse> invoke(const QString &method, const QVariant &arguments = {}) const;

    // Installs the handler of calls arriving on this channel; nullptr removes it.
    // A message that is not a method call is answered with the error
    // "malformed_call" without reaching the handler.
    void setMethodCallHandler(Handler handler) const;

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};

} // namespace qv
