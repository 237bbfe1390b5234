/*
 * Reduces links to positive content ids and hands them to one process-wide handler. Links come by
 * two routes, as "link" calls pushed by the host and as the answer to "initial", and both end in
 * deliver(). A link that arrives while no handler is set is dropped, not queued.
 */
#include "deep_links.h"

#include "app_context.h"
#include "app_storage.h"
#include "log.h"
#include "method_channel.h"

#include <QtCore/QUrl>

namespace qv {

namespace {
struct DeepLinkState {
    const QObject *owner = nullptr;
    DeepLinks::LinkHandler handler;
};

DeepLinkState &deepLinkState()
{
    static DeepLinkState s;
    return s;
}

MethodChannel deepLinkChannel() { return MethodChannel(DeepLinks::kChannel, AppContext::messenger()); }
} // namespace

void DeepLinks::setLinkHandler(const QObject *owner, LinkHandler handler)
{
    deepLinkState().owner = owner;
    deepLinkState().handler = std::move(handler);
}

const QObject *DeepLinks::linkHandlerOwner() { return deepLinkState().owner; }

std::optional<qint64> DeepLinks::contentIdOf(const QString &link)
{
    if (link.isEmpty())
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (!AppStorage::isSiteHost(host))
        return std::nullopt;
    // Empty parts are skipped, so "/content/42/" is accepted like "/content/42", while
    // "/content/42/cast" has three segments and is refused. A query or fragment is not part of
    // path() and plays no role.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() != 2 || segments.at(0) != QLatin1String("content"))
        return std::nullopt;
    bool ok = false;
    // The whole segment must be a number that fits: "42abc" and an overflowing value clear ok.
    const qint64 id = segments.at(1).toLongLong(&ok, 10);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

void DeepLinks::deliver(const QString &link)
{
    const std::optional<qint64> id = contentIdOf(link);
    if (id && deepLinkState().handler)
        deepLinkState().handler(*id);
}

QCoro::Task<> DeepLinks::start()
{
    try {
        // Installed before "initial" is asked, so that a link pushed during that wait still has a
        // receiver.
        deepLinkChannel().setMethodCallHandler([](const MethodCall &call, const MethodChannel::Result &reply) {
            if (call.method != QLatin1String("link")) {
                reply(MethodResponse::notImplemented());
                return;
            }
            // The host gets its success before the link is looked at, so the reply does not depend
            // on the link being usable or on the handler, whose exceptions end here.
            reply(MethodResponse::success());
            if (call.arguments.typeId() == QMetaType::QString) {
                try {
                    deliver(call.arguments.toString());
                } catch (...) {
                }
            }
        });
        // The host may have no side for this deepLinkChannel: the call then fails
        // and nothing is delivered.
        const MethodResponse initial = co_await deepLinkChannel().invoke(QStringLiteral("initial"));
        if (initial.isSuccess() && initial.result.typeId() == QMetaType::QString)
            deliver(initial.result.toString());
    } catch (...) {
    }
}

void DeepLinks::stop()
{
    if (AppContext::messenger())
        deepLinkChannel().setMethodCallHandler(nullptr);
    deepLinkState().owner = nullptr;
    deepLinkState().handler = nullptr;
}

} // namespace qv
