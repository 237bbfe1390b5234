#pragma once
// Stream sessions: claiming a time-limited playback link for one file,
// renewing and closing it, and one claim made ahead of the player (the
// pre-warm) that the player's first claim of the same file takes over.
#include "app_export.h"
#include "stream_records.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// Why a session is closed.
enum class StreamCloseReason {
    closed,         // the player went away
    retry,          // the user retries after a failure
    qualitySwitch,  // the old session once a claim of another file succeeded
    abandoned,      // a claimed session that nobody will play
    linkLapsed,     // re-claim after the link lapsed
    deadLink,       // re-open after the stall watchdog found the link dead
    deadEnd,        // re-open at a stall at the end of the buffer
    stallRetry,     // re-open with software decoding after a frozen picture
    noPictureRetry, // re-open with software decoding after a missing picture
    episodeSwitch,  // playback moves to another episode
};

// "closed", "retry", "quality-switch", ...
QV_APP_EXPORT QString streamCloseReasonText(StreamCloseReason reason);

class QV_APP_EXPORT StreamApi {
public:
    // POST "/api/premium/stream/claim" (one attempt), unless the pending
    // pre-warm is for this file: then its outcome is this claim's. Fails with
    // ApiException (with the status and any retry-after), or JsonTypeError
    // for an unreadable answer. A link that is not an http(s) address the
    // player may open fails the claim.
    static QCoro::Task<StreamSession> claim(qint64 channelId, std::optional<qint64> contentId, qint64 messageId,
                                            qint64 sizeBytes, QString title);
    // POST "/api/premium/stream/renew". Any failure is none.
    static QCoro::Task<std::optional<StreamSession>> renew(QString sessionToken);
    // POST "/api/premium/stream/close". Never fails.
    static QCoro::Task<> close(QString sessionToken, StreamCloseReason reason);
    // Starts a claim ahead of the player and returns at once; an earlier
    // pre-warm is dropped.
    static void prewarm(qint64 channelId, std::optional<qint64> contentId, qint64 messageId, qint64 sizeBytes,
                        QString title);
    // Releases the pending pre-warm, and the handed-out one while its claim is
    // still in flight (its session is closed as abandoned once it arrives).
    static QCoro::Task<> dropPrewarm();

    // Whether the player may open this link: https, or http when the service
    // itself is reached over http (a local service).
    static bool acceptableLink(const QString &url);

    // Tests: whether a pre-warm waits to be taken; forget both slots.
    static bool hasPendingPrewarm();
    static void resetPrewarm();
};

} // namespace qv
