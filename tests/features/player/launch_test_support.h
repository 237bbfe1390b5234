/*
 * Prepares the state and JSON answers that a launch needs and turns the requests the service
 * recorded into plain string lists. A test deriving from LaunchFixture scripts answers through
 * scriptJson, with bodies that candidateJson, fileJson and filesAnswer can build, then compares
 * claimedKeys and closeReasons in single assertions. Candidates and files share channel 9001, so
 * equal message ids in both refer to the same message.
 */
#pragma once
// Shared set-up of the launch and session tests: the test service with the
// client pointed at it, fresh stores, and helpers for saved progress and
// the service's stream answers.
#include "../auth/auth_test_support.h"

#include "app_dialog.h"
#include "app_snack_bar.h"
#include "interactions_store.h"
#include "playback_progress_sync.h"
#include "qoe_fault.h"
#include "stream_api.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace qvtest {

class LaunchFixture : public ServiceFixture {
protected:
    void resetAll() override
    {
        // This state is held outside the fixture object, so without the resets one test's
        // leftovers could reach the next in the same process.
        ServiceFixture::resetAll();
        qv::PlaybackProgressSync::resetInstance();
        qv::InteractionsStore::resetInstance();
        qv::StreamApi::resetPrewarm();
        qv::QoeFault::resetForTest();
    }

    // Saved progress of a title, as the player would have written it.
    void saveProgress(qint64 contentId, qint64 position, qint64 duration,
                      std::optional<QString> fileKey = std::nullopt,
                      std::optional<QString> seasonKey = std::nullopt, std::optional<qint64> episodeIndex = std::nullopt)
    {
        finish(qv::ContinueWatching::instance().record(contentId, QStringLiteral("Saved"), std::nullopt, position,
                                                       duration, std::nullopt, seasonKey, episodeIndex, fileKey,
                                                       false, true));
        // Reading the entry back makes a failed save show up here, not as an odd launch result. A
        // fatal assertion in a helper returns from the helper alone; the calling test runs on.
        ASSERT_TRUE(qv::ContinueWatching::instance().entryFor(contentId).has_value());
    }

    // The path needs its leading slash, as the prefix is joined without one: "/api/x" is scripted
    // as "/svc/api/x".
    void scriptJson(const QString &method, const QString &apiPath, const QJsonValue &answer, int times = -1)
    {
        service.script(method, QStringLiteral("/svc") + apiPath,
                       ScriptedResponse::json(200, answer).withTimes(times));
    }

    // The claims the service received, as "<channelId>:<messageId>".
    QStringList claimedKeys() const
    {
        QStringList out;
        for (const RecordedRequest &r :
             service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"))) {
            // A missing or non-numeric id reads as 0, so a malformed claim appears as "0:0" and is
            // not dropped.
            const QJsonObject o = r.json().toObject();
            out << QStringLiteral("%1:%2").arg(o.value(QStringLiteral("channelId")).toInteger())
                       .arg(o.value(QStringLiteral("messageId")).toInteger());
        }
        return out;
    }

    // The close reasons the service received, in order.
    QStringList closeReasons() const
    {
        QStringList out;
        for (const RecordedRequest &r :
             service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/close")))
            out << r.json().toObject().value(QStringLiteral("reason")).toString();
        return out;
    }
};

inline QJsonObject candidateJson(qint64 messageId, const QString &name, const QString &resolution, qint64 kbps)
{
    // Size and duration are fixed and do not follow the bitrate passed in: 1000000000 bytes over
    // 6000 s is about 1333 kbit/s.
    return QJsonObject{{QStringLiteral("channelId"), 9001},
                       {QStringLiteral("messageId"), messageId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("sizeBytes"), 1000000000},
                       {QStringLiteral("resolution"), resolution},
                       {QStringLiteral("videoBitrateKbps"), kbps},
                       {QStringLiteral("durationSeconds"), 6000},
                       {QStringLiteral("languages"), QJsonArray{QStringLiteral("eng")}}};
}

inline QJsonObject fileJson(qint64 id, const QString &name, const QString &resolution,
                            std::optional<qint64> messageId, qint64 position)
{
    QJsonObject file{{QStringLiteral("id"), id},
                     {QStringLiteral("file_name"), name},
                     {QStringLiteral("resolution_label"), resolution},
                     {QStringLiteral("file_size_bytes"), 1000000000},
                     {QStringLiteral("languages"), QJsonArray{QStringLiteral("eng")}},
                     {QStringLiteral("duration"), 6000},
                     {QStringLiteral("position"), position}};
    // Without a message id both keys are left out, not set to null, so they are present or absent
    // together.
    if (messageId) {
        file.insert(QStringLiteral("channel_id"), 9001);
        file.insert(QStringLiteral("message_id"), *messageId);
    }
    return file;
}

// The files answer: every file under its own resolution label.
inline QJsonObject filesAnswer(const QList<QJsonObject> &files)
{
    QJsonObject groups;
    for (const QJsonObject &f : files) {
        const QString label = f.value(QStringLiteral("resolution_label")).toString();
        // An unseen label yields an empty array, which starts its list. The array is a copy, so it
        // must be inserted again after the append. Two 1080p files and one 720p file give lists of
        // two and one, in input order.
        QJsonArray list = groups.value(label).toArray();
        list.append(f);
        groups.insert(label, list);
    }
    return QJsonObject{{QStringLiteral("MKV"), groups}};
}

} // namespace qvtest
