/*
 * Turns method calls into bytes for a messenger and the reply bytes back into a MethodResponse.
 * invokeMethod() is the way out, and invoke() wraps it for coroutines through ResponseAwaiter.
 * setMethodCallHandler() is the way in: it decodes a call, passes it to the handler and encodes
 * the answer. Arguments that cannot be encoded, or a messenger that is gone, reach the caller as
 * error responses through the same callback as a real reply.
 */
#include "method_channel.h"

#include "standard_method_codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace qv {

namespace {

// Posts the answer instead of calling back at once, so a local failure arrives as late as a real
// reply and never inside the caller's own call. Without a callback or an application object it is
// dropped.
void answerLater(MethodChannel::ResponseCallback callback, MethodResponse response)
{
    if (!callback)
        return;
    QObject *context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context, [callback = std::move(callback), response = std::move(response)] { callback(response); },
        Qt::QueuedConnection);
}

// Suspends a coroutine until the answer of one call arrives. The shared state
// outlives the coroutine frame, so an answer that arrives after the awaiting
// task was destroyed is simply dropped.
struct ResponseAwaiter {
    struct State {
        std::optional<MethodResponse> response;
        std::coroutine_handle<> waiter;
        bool alive = true;
    };

    // Marks the state dead when the last copy of the awaiter (kept in the
    // coroutine frame) goes away.
    struct Guard {
        std::shared_ptr<State> state;
        ~Guard() { state->alive = false; }
    };

    const MethodChannel *channel;
    QString method;
    QVariant arguments;
    std::shared_ptr<State> state = std::make_shared<State>();
    // Constructed in place with new: a temporary Guard copied into the pointer would clear alive
    // in its own destructor.
    std::shared_ptr<Guard> guard = std::shared_ptr<Guard>(new Guard{state});

    ResponseAwaiter(const MethodChannel *c, QString m, QVariant a)
        : channel(c), method(std::move(m)), arguments(std::move(a))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        state->waiter = handle;
        // The callback holds the state and not the awaiter, whose coroutine frame may be gone by
        // then. Resuming can also end the coroutine and destroy the awaiter, and the captured copy
        // keeps the state valid through that.
        channel->invokeMethod(method, arguments, [s = state](const MethodResponse &response) {
            if (!s->alive || s->response)
                return;
            s->response = response;
            s->waiter.resume();
        });
    }

    MethodResponse await_resume() { return state->response.value_or(MethodResponse::notImplemented()); }
};

} // namespace

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : m_name(std::move(name)), m_messenger(messenger)
{
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 ResponseCallback callback) const
{
    QString error;
    const std::optional<QByteArray> bytes = StandardMethodCodec::encodeMethodCall({method, arguments}, &error);
    if (!bytes) {
        answerLater(std::move(callback), MethodResponse::error(QStringLiteral("unencodable_arguments"), error));
        return;
    }
    BinaryMessenger *messenger = m_messenger.data();
    if (!messenger) {
        answerLater(std::move(callback),
                    MethodResponse::error(QStringLiteral("no_messenger"),
                                          QStringLiteral("channel %1 has no messenger").arg(m_name)));
        return;
    }
    BinaryMessenger::ReplyCallback onReply;
    // Without a callback the reply is not even decoded.
    if (callback) {
        onReply = [callback = std::move(callback)](const QByteArray &reply) {
            callback(StandardMethodCodec::decodeResponse(reply));
        };
    }
    messenger->send(m_name, *bytes, std::move(onReply));
}

QCoro::Task<MethodResponse> MethodChannel::invoke(const QString &method, const QVariant &arguments) const
{
    // Copy: the channel object may be gone by the time the answer arrives.
    const MethodChannel self = *this;
    co_return co_await ResponseAwaiter(&self, method, arguments);
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    BinaryMessenger *messenger = m_messenger.data();
    if (!messenger)
        return;
    if (!handler) {
        messenger->setMessageHandler(m_name, {});
        return;
    }
    messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            QString error;
            const std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message, &error);
            if (!call) {
                // The sender still gets a reply, and the handler never sees a call that could not
                // be decoded.
                reply(StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("malformed_call"), error));
                return;
            }
            // The reply is captured by value, so the handler may keep this function and answer
            // after it has returned.
            handler(*call, [reply](const MethodResponse &response) {
                reply(StandardMethodCodec::encodeResponse(response));
            });
        });
}

} // namespace qv
