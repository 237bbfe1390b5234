#pragma once
// Faults of the stream links of the test service, switchable while a player
// plays: media answers that stall, are cut, trickle or are refused, sessions
// that lapse, and the service's notion of "now" for session expiry (a test
// on a virtual clock hands its own). Claims answering 429 and renewals that
// fail are plain scripts of the claim and renew paths.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

enum class MediaFaultKind {
    none,
    stall,     // the file's bytes up to `atByte`, then silence (`holdMs`, then the connection closes)
    cut,       // the connection closes at `atByte`; with `once`, only the first time
    throttle,  // the body trickles at `bytesPerSecond`
    forbidden, // 403; with `once`, only the first time
};

struct MediaFault {
    MediaFaultKind kind = MediaFaultKind::none;
    qint64 atByte = 0;
    bool once = false;
    qint64 bytesPerSecond = 0;
    int holdMs = 10 * 60 * 1000;
};

// A fault on the media links of one session token or one clip name (its
// file name in the media folder); an empty scope is every media link.
void setMediaFault(TestService &service, const MediaFault &fault, const QString &scope = {});
void clearStreamFaults(TestService &service);
// The session's link has lapsed: renewing it answers 410, its media 403.
// With an empty token no renewal of any session succeeds (410), so every
// link lapses at its expiry.
void lapseStreamSession(TestService &service, const QString &token = {});
// "now" of the session calls (expiry of claims and renewals).
void setStreamClock(TestService &service, std::function<QDateTime()> now);
QDateTime streamNow(const TestService &service);
// Applies a fault of the command line: "stall" (every link goes silent after
// 1 MiB), "cut" (the first request that reaches 1 MiB is cut), "throttle"
// (200 KiB/s), "403" (the first session's link is refused) or "lapse" (no
// renewal succeeds, so links lapse at their expiry). False for an unknown
// name.
bool applyStreamFaultOption(TestService &service, const QString &name);

// The answer of a faulty stream call, or nothing when no fault applies.
std::optional<ScriptedResponse> streamFaultRoute(TestService &service, const RecordedRequest &request);
// Whether the session token was lapsed on command.
bool streamSessionLapsed(const TestService &service, const QString &token);

} // namespace qvtest
