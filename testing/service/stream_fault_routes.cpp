/*
 * Keeps, for each test service, the faults and lapsed sessions to apply to its stream links, plus
 * the clock used for session expiry. The setters may be called while requests are being answered,
 * so they and the route share one state per service under a mutex. streamFaultRoute looks that
 * state up for a renewal or a media request and either shapes an answer or returns nothing, which
 * lets the ordinary routes answer. Stalls, cuts and rates are only set on the response here; the
 * sending code carries them out.
 */
#include "stream_fault_routes.h"

#include "test_service.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <memory>
#include <mutex>

namespace qvtest {

namespace {

struct StreamFaultState {
    std::mutex mutex;
    QHash<QString, MediaFault> faults; // scope -> fault
    QSet<QString> lapsed;
    // Consulted for renewals only; a media request is refused as lapsed only when its own token is
    // in lapsed.
    bool lapseAll = false;
    std::function<QDateTime()> now;
};

// Finds or makes the state by the service's address. The shared pointer lets a caller use it after
// the lock on the map is released, so the map's lock and a state's own lock are not held together.
std::shared_ptr<StreamFaultState> streamFaultState(const TestService &service)
{
    static std::mutex statesMutex;
    static QHash<const TestService *, std::shared_ptr<StreamFaultState>> states;
    std::lock_guard lock(statesMutex);
    auto &state = states[&service];
    if (!state)
        state = std::make_shared<StreamFaultState>();
    return state;
}

// The first byte asked for: "bytes=1048576-" gives 1048576, while no header or a suffix form such
// as "bytes=-500" gives 0.
qint64 streamFaultRangeStart(const RecordedRequest &request)
{
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(request.header("range")).trimmed());
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

} // namespace

void setMediaFault(TestService &service, const MediaFault &fault, const QString &scope)
{
    auto state = streamFaultState(service);
    std::lock_guard lock(state->mutex);
    if (fault.kind == MediaFaultKind::none)
        state->faults.remove(scope);
    else
        state->faults.insert(scope, fault);
}

void clearStreamFaults(TestService &service)
{
    auto state = streamFaultState(service);
    std::lock_guard lock(state->mutex);
    state->faults.clear();
    state->lapsed.clear();
    state->lapseAll = false;
}

void lapseStreamSession(TestService &service, const QString &token)
{
    auto state = streamFaultState(service);
    std::lock_guard lock(state->mutex);
    if (token.isEmpty())
        state->lapseAll = true;
    else
        state->lapsed.insert(token);
}

void setStreamClock(TestService &service, std::function<QDateTime()> now)
{
    auto state = streamFaultState(service);
    std::lock_guard lock(state->mutex);
    state->now = std::move(now);
}

// The clock is copied under the lock but called outside it, so that a clock may itself use the
// functions here without locking the mutex twice.
QDateTime streamNow(const TestService &service)
{
    auto state = streamFaultState(service);
    std::function<QDateTime()> now;
    {
        std::lock_guard lock(state->mutex);
        now = state->now;
    }
    return now ? now().toUTC() : QDateTime::currentDateTimeUtc();
}

bool streamSessionLapsed(const TestService &service, const QString &token)
{
    auto state = streamFaultState(service);
    std::lock_guard lock(state->mutex);
    return state->lapsed.contains(token);
}

bool applyStreamFaultOption(TestService &service, const QString &name)
{
    constexpr qint64 kFaultAt = 1024 * 1024;
    if (name == u"stall")
        setMediaFault(service, {MediaFaultKind::stall, kFaultAt});
    else if (name == u"cut")
        setMediaFault(service, {MediaFaultKind::cut, kFaultAt, true});
    else if (name == u"throttle")
        setMediaFault(service, {MediaFaultKind::throttle, 0, false, 200 * 1024});
    else if (name == u"403")
        // The first session's link only: the player claims anew and plays.
        setMediaFault(service, {MediaFaultKind::forbidden}, QStringLiteral("session-1"));
    else if (name == u"lapse")
        lapseStreamSession(service);
    else
        return false;
    return true;
}

std::optional<ScriptedResponse> streamFaultRoute(TestService &service, const RecordedRequest &request)
{
    static const QString renewPath = QStringLiteral("/svc/api/premium/stream/renew");
    if (request.method == u"POST" && request.path == renewPath) {
        const QString token = request.json().toObject().value(u"sessionToken").toString();
        auto state = streamFaultState(service);
        std::lock_guard lock(state->mutex);
        if (state->lapseAll || state->lapsed.contains(token))
            return ScriptedResponse::error(410, QStringLiteral("Session expired"));
        return std::nullopt;
    }
    if ((request.method != u"GET" && request.method != u"HEAD") || !request.path.startsWith(u"/media/"))
        return std::nullopt;
    const QString name = request.path.mid(7);
    const QString token = request.query.queryItemValue(QStringLiteral("session"));
    // streamSessionLapsed locks the same mutex, so this check stays ahead of the lock below.
    if (!token.isEmpty() && streamSessionLapsed(service, token))
        return ScriptedResponse::error(403, QStringLiteral("Link expired"));
    auto state = streamFaultState(service);
    MediaFault fault;
    {
        std::lock_guard lock(state->mutex);
        // The narrowest scope wins: token, then file name, then the empty scope. With faults under
        // "session-1" and the empty scope, a link of session-1 gets its own.
        QString scope;
        if (!token.isEmpty() && state->faults.contains(token))
            scope = token;
        else if (state->faults.contains(name))
            scope = name;
        else if (!state->faults.contains(QString()))
            return std::nullopt;
        fault = state->faults.value(scope);
        // Removed under the same lock as it was read, so of two simultaneous requests only one
        // uses it up.
        if (fault.kind == MediaFaultKind::forbidden && fault.once)
            state->faults.remove(scope);
        if (fault.kind == MediaFaultKind::cut && fault.once) {
            // Only a request that reaches the cut is cut, and only once.
            if (streamFaultRangeStart(request) < fault.atByte)
                state->faults.remove(scope);
            else
                return std::nullopt;
        }
    }
    if (fault.kind == MediaFaultKind::forbidden)
        return ScriptedResponse::error(403, QStringLiteral("Forbidden"));
    const QString path = QDir(service.mediaDir()).filePath(name);
    if (name.contains(u'/') || !QFileInfo(path).isFile())
        return std::nullopt;
    ScriptedResponse r = ScriptedResponse::file(path, "video/mp4");
    const qint64 from = streamFaultRangeStart(request);
    switch (fault.kind) {
    case MediaFaultKind::stall:
        // atByte counts from the start of the file, stallAfterBytes from the start of this answer:
        // for 1048576 and a range from 1000000, 48576 bytes go out first; past the fault point
        // none do.
        r.stallAfterBytes = std::max<qint64>(0, fault.atByte - from);
        // At least 1, since 0 is how a cut is told from a stall.
        r.stallMs = std::max(1, fault.holdMs);
        break;
    case MediaFaultKind::cut:
        // The answer would begin at or behind the cut, so the connection closes with no bytes.
        if (fault.atByte <= from)
            return ScriptedResponse::dropped();
        r.stallAfterBytes = fault.atByte - from;
        r.stallMs = 0;
        break;
    case MediaFaultKind::throttle:
        r.bytesPerSecond = fault.bytesPerSecond;
        break;
    case MediaFaultKind::none:
    case MediaFaultKind::forbidden:
        break;
    }
    return r;
}

} // namespace qvtest
