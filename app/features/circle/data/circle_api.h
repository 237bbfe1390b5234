#pragma once
// The circles' calls of the service's API ("/api/social/...").
//
// Every call goes through ApiClient and fails with its ApiException; a reply
// of the wrong shape under a key that is read fails with JsonTypeError.
// Every circles GET but the people search reads fresh (a refresh must show
// what the service holds now, not an answer from the last two minutes).
// Posting a message and creating a circle are never retried: a post whose
// answer was lost may have been stored, and a second attempt would post it
// twice. User ids go into paths as one encoded segment.
#include "app_export.h"
#include "circle_records.h"

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// One page of a chat, oldest message first.
struct QV_APP_EXPORT CircleMessagePage {
    // Older messages exist before this page.
    bool hasMore = false;
    QList<CircleMessage> items;
    // The members the service reports as having seen the chat.
    QList<SocialUser> seenBy;

    bool operator==(const CircleMessagePage &) const = default;
};

class QV_APP_EXPORT CircleApi {
public:
    CircleApi() = delete;

    // GET "/api/social/circles": the inbox rows.
    static QCoro::Task<QList<CircleListItem>> circles();
    // GET "/api/social/circles/<id>"; a reply that is no object fails with
    // "That circle could not be opened.".
    static QCoro::Task<CircleDetail> detail(qint64 circleId);
    // GET "/api/social/circles/<id>/messages" (with "before" when given).
    static QCoro::Task<CircleMessagePage> messages(qint64 circleId, std::optional<qint64> before = std::nullopt);
    // POST ".../messages" {"body", "replyToId" when given}.
    static QCoro::Task<> send(qint64 circleId, QString text, std::optional<qint64> replyToId = std::nullopt);
    // POST ".../messages" {"refType": "content", "refId"}.
    static QCoro::Task<> sendShare(qint64 circleId, qint64 contentId);
    // POST ".../messages" {"watch": true, "refType": "content", "refId"}.
    static QCoro::Task<> sendWatch(qint64 circleId, qint64 contentId);
    // POST ".../messages" {"poll": {"question", "options"}}: trimmed, empty options left out.
    static QCoro::Task<> sendPoll(qint64 circleId, QString question, QStringList options);
    // PATCH "/api/social/messages/<id>" {"body"}: the reply's "editedAt".
    static QCoro::Task<std::optional<QString>> editMessage(qint64 messageId, QString text);
    // DELETE "/api/social/messages/<id>".
    static QCoro::Task<> deleteMessage(qint64 messageId);
    // POST ".../messages/<id>/react" {"emoji", "on"}.
    static QCoro::Task<> react(qint64 messageId, QString emoji, bool on);
    // POST ".../messages/<id>/poll-vote" {"optionIdx": index or null}.
    static QCoro::Task<> votePoll(qint64 messageId, std::optional<qint64> optionIndex);
    // POST "/api/social/circles/<id>/read", no body.
    static QCoro::Task<> markRead(qint64 circleId);
    // GET "/api/social/search-users?q=<query trimmed>" (recent answers reused).
    static QCoro::Task<QList<SocialUser>> searchUsers(QString query);
    // GET "/api/social/activity".
    static QCoro::Task<QList<ActivityItem>> activity();
    // GET "/api/social/unread": the signed-in user's total of unread messages.
    static QCoro::Task<int> unread();
    // POST "/api/social/dm/<userId>", no body: the direct chat's circle id.
    static QCoro::Task<std::optional<qint64>> openDm(QString userId);
    // POST "/api/social/circles" {"name"}: the new circle's id.
    static QCoro::Task<std::optional<qint64>> create(QString name);
    // PATCH "/api/social/circles/<id>" {"name"}.
    static QCoro::Task<> rename(qint64 circleId, QString name);
    // POST "/api/social/circles/<id>/leave", no body.
    static QCoro::Task<> leave(qint64 circleId);
    // POST "/api/social/circles/<id>/members" {"userId"}.
    static QCoro::Task<> addMember(qint64 circleId, QString userId);
    // DELETE "/api/social/circles/<id>/members/<userId>".
    static QCoro::Task<> removeMember(qint64 circleId, QString userId);

    // Readers of the replies (no request).
    // A bare list or an object's "items"; missing, null or an empty body: empty.
    static QList<CircleListItem> circlesFrom(const QJsonValue &reply);
    static QList<SocialUser> usersFrom(const QJsonValue &reply);
    static QList<ActivityItem> activityFrom(const QJsonValue &reply);
    // A reply that is no object fails (ApiException, failure "malformed"):
    // an answer that cannot be a page must not read as a chat emptied.
    static CircleMessagePage pageFrom(const QJsonValue &reply);
    static CircleDetail detailFrom(const QJsonValue &reply);
    static std::optional<QString> editedAtFrom(const QJsonValue &reply);
    // "unread" of a reply, truncated; 0 when missing, null or not an object.
    static int unreadFrom(const QJsonValue &reply);
    // "id", else "circleId", else "circle"."id"; none without one.
    static std::optional<qint64> openDmFrom(const QJsonValue &reply);
    // "id", else "circle"."id"; none without one.
    static std::optional<qint64> createdFrom(const QJsonValue &reply);
};

} // namespace qv
