/*
 * Sends the requests of the circles, their messages, the people search and direct chats, and turns
 * the replies into records. A call builds its path and body with the helpers of the anonymous
 * namespace, awaits the client and, where the reply matters, passes it to one of the static
 * ...From readers, which need nothing but the JSON. The list readers skip entries that aren't
 * objects but throw when something other than a list stands in a list's place; the id readers
 * answer nullopt when a reply holds no id. Errors from the client are not caught here and reach
 * the caller through the awaited task.
 */
#include "circle_api.h"

#include "api_client.h"
#include "content_api.h"
#include "json_ordered_object.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <cmath>

namespace qv {

namespace {

const QString kSocial = QStringLiteral("/api/social");

// A circle's messages are listed and posted under its own path, as in
// /api/social/circles/12/messages, while a single message is addressed by its id alone, without
// the circle.
QString circlePath(qint64 circleId) { return kSocial + QStringLiteral("/circles/") + apiPathSegment(circleId); }
QString messagePath(qint64 messageId) { return kSocial + QStringLiteral("/messages/") + apiPathSegment(messageId); }

// The GETs of the circles (but the people search) skip ApiClient's reuse:
// each is asked at a moment the screens mean to see the service's state.
// As none reads an earlier answer, none is kept (a chat paged far back
// would otherwise fill the reuse map with its pages).
ApiRead freshRead()
{
    ApiRead read;
    read.fresh = true;
    read.keep = false;
    return read;
}

// The list of a list reply: an object's "items" or the reply itself.
QJsonArray replyList(const QJsonValue &reply)
{
    // Takes both {"items": [...]} and a bare [...]. A null reply, or an object whose "items" is
    // missing or null, is an empty list; {"items": "x"} or a bare string throws.
    const QJsonValue value = reply.isObject() ? reply.toObject().value(u"items") : reply;
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonTypeError(QStringLiteral("A list reply holds %1 where a list belongs").arg(jsonTypeName(value)));
    return value.toArray();
}

// Keeps the reply's order and passes over entries that aren't objects: [{...}, null, 3] gives one
// record. What a faulty field inside an object leads to is up to the record's fromJson().
template <typename Record>
QList<Record> recordsOf(const QJsonArray &list)
{
    QList<Record> out;
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            out.append(Record::fromJson(entry.toObject()));
    }
    return out;
}

// Path and query are taken by value because the callers pass temporaries and await the task in a
// later statement. A reference would dangle once the coroutine resumes.
QCoro::Task<QJsonValue> freshGet(QString path, ApiQuery query = {})
{
    auto request = api().getJson(path, query, freshRead());
    const QJsonValue reply = co_await request;
    co_return reply;
}

// A post of a message: sent once, never again after a time-out or 5xx.
QCoro::Task<> postMessage(qint64 circleId, QByteArray body)
{
    // After a time-out nobody knows whether the message arrived, so sending it again could put it
    // into the chat twice.
    const QString path = circlePath(circleId) + QStringLiteral("/messages");
    auto request = api().postJsonText(path, body, false);
    co_await request;
}

// For posts that, unlike messages, leave the client's third argument at its default. The reply is
// dropped, so a call that needs it, such as openDm(), goes to the client itself.
QCoro::Task<> post(QString path, QByteArray body)
{
    auto request = api().postJsonText(path, body);
    co_await request;
}

QCoro::Task<> postNoBody(QString path)
{
    auto request = api().postJson(path);
    co_await request;
}

ApiQuery beforeQuery(std::optional<qint64> before)
{
    // Without an id the query stays empty and no "before" is sent at all; with 500 it is
    // before=500.
    if (!before)
        return {};
    return {{QStringLiteral("before"), QString::number(*before)}};
}

QByteArray sendBody(const QString &text, std::optional<qint64> replyToId)
{
    JsonOrderedObject body;
    // Text made only of blanks becomes an empty body and is still sent; nothing here holds it
    // back.
    body.add(QStringLiteral("body"), text.trimmed());
    // JSON numbers are doubles in Qt's conversion here, which is exact for ids up to 2^53
    // (9007199254740992). The key is left out when the message isn't a reply.
    if (replyToId)
        body.add(QStringLiteral("replyToId"), double(*replyToId));
    return body.text();
}

QByteArray refBody(qint64 contentId, bool watch)
{
    JsonOrderedObject body;
    // A watch and a share differ only in this key, which a share leaves out instead of sending
    // false: content 42 is shared as {"refType":"content","refId":42}.
    if (watch)
        body.add(QStringLiteral("watch"), true);
    body.add(QStringLiteral("refType"), QStringLiteral("content"));
    body.add(QStringLiteral("refId"), double(contentId));
    return body.text();
}

QByteArray pollBody(const QString &question, const QStringList &options)
{
    // Blank options are dropped and the rest move up: "Yes", " ", "No" is sent as ["Yes","No"], so
    // "No" has index 1 and not 2. How many options remain isn't checked.
    QJsonArray kept;
    for (const QString &option : options) {
        const QString text = option.trimmed();
        if (!text.isEmpty())
            kept.append(text);
    }
    JsonOrderedObject poll;
    poll.add(QStringLiteral("question"), question.trimmed());
    poll.add(QStringLiteral("options"), kept);
    JsonOrderedObject body;
    body.add(QStringLiteral("poll"), poll);
    return body.text();
}

QByteArray reactBody(const QString &emoji, bool on)
{
    JsonOrderedObject body;
    body.add(QStringLiteral("emoji"), emoji);
    // The wanted state is sent, not a toggle, so the same post made twice asks for the same
    // result.
    body.add(QStringLiteral("on"), on);
    return body.text();
}

QByteArray voteBody(std::optional<qint64> optionIndex)
{
    JsonOrderedObject body;
    // The test is for presence, not value: index 0 is a real option and is sent as 0. Without a
    // choice the key stays in the body with an explicit null.
    body.add(QStringLiteral("optionIdx"), optionIndex ? QJsonValue(double(*optionIndex)) : QJsonValue(QJsonValue::Null));
    return body.text();
}

QByteArray oneText(const QString &key, const QString &value)
{
    JsonOrderedObject body;
    body.add(key, value);
    return body.text();
}

// Shared by create() and rename(), so both trim a name in the same way.
QJsonObject nameBody(const QString &name) { return {{QStringLiteral("name"), name.trimmed()}}; }

// A number of an object's key, or of the "id" of its object under `nested`.
std::optional<qint64> idOf(const QJsonObject &reply, QStringView key)
{
    return json::optInt(reply, key);
}

std::optional<qint64> nestedId(const QJsonObject &reply, QStringView nested)
{
    const QJsonValue inner = reply.value(nested);
    // A missing key reads as undefined, which isn't an object either, so this covers absence and a
    // wrong type alike.
    if (!inner.isObject())
        return std::nullopt;
    return json::optInt(inner.toObject(), u"id");
}

} // namespace

// ---------------------------------------------------------------- readers

QList<CircleListItem> CircleApi::circlesFrom(const QJsonValue &reply)
{
    return recordsOf<CircleListItem>(replyList(reply));
}

QList<SocialUser> CircleApi::usersFrom(const QJsonValue &reply) { return recordsOf<SocialUser>(replyList(reply)); }

QList<ActivityItem> CircleApi::activityFrom(const QJsonValue &reply)
{
    return recordsOf<ActivityItem>(replyList(reply));
}

CircleMessagePage CircleApi::pageFrom(const QJsonValue &reply)
{
    // A bare list, which replyList() would accept, is refused here: it has no room for hasMore,
    // and the caller couldn't tell whether older messages remain.
    if (!reply.isObject())
        throw ApiException(QStringLiteral("The circle's messages came back unreadable."), std::nullopt, std::nullopt,
                           ApiFailure::malformed);
    const QJsonObject o = reply.toObject();
    CircleMessagePage page;
    page.hasMore = json::flag(o, u"hasMore");
    page.items = recordsOf<CircleMessage>(json::list(o, u"items"));
    page.seenBy = recordsOf<SocialUser>(json::list(o, u"seenBy"));
    return page;
}

CircleDetail CircleApi::detailFrom(const QJsonValue &reply)
{
    // Unlike a list, a circle's detail has no empty form to fall back on, so anything but an
    // object throws.
    if (!reply.isObject())
        throw ApiException(QStringLiteral("That circle could not be opened."));
    return CircleDetail::fromJson(reply.toObject());
}

std::optional<QString> CircleApi::editedAtFrom(const QJsonValue &reply)
{
    // An empty result means that the reply named no time; it doesn't say that the edit failed.
    if (!reply.isObject())
        return std::nullopt;
    return json::optText(reply.toObject(), u"editedAt");
}

int CircleApi::unreadFrom(const QJsonValue &reply)
{
    if (!reply.isObject())
        return 0;
    // A fraction is cut towards zero, so 3.7 counts as 3. Where apiDouble() finds no number the
    // total is 0, the same as for a reply that isn't an object.
    const std::optional<double> value = apiDouble(reply.toObject().value(QStringLiteral("unread")));
    return value ? int(std::trunc(*value)) : 0;
}

std::optional<qint64> CircleApi::openDmFrom(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    // The first id found wins, in the order "id", "circleId", "circle": {"circleId": 9} and
    // {"circle": {"id": 9}} both give 9. With none of them the result is nullopt, which
    // CirclesScreenState::openDmTask() reports as a chat that couldn't be opened.
    if (const std::optional<qint64> id = idOf(o, u"id"))
        return id;
    if (const std::optional<qint64> id = idOf(o, u"circleId"))
        return id;
    return nestedId(o, u"circle");
}

std::optional<qint64> CircleApi::createdFrom(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    // The same search as in openDmFrom(), but "circleId" isn't looked at.
    if (const std::optional<qint64> id = idOf(o, u"id"))
        return id;
    return nestedId(o, u"circle");
}

// ---------------------------------------------------------------- calls

QCoro::Task<QList<CircleListItem>> CircleApi::circles()
{
    auto request = freshGet(kSocial + QStringLiteral("/circles"));
    const QJsonValue reply = co_await request;
    co_return circlesFrom(reply);
}

QCoro::Task<CircleDetail> CircleApi::detail(qint64 circleId)
{
    auto request = freshGet(circlePath(circleId));
    const QJsonValue reply = co_await request;
    co_return detailFrom(reply);
}

QCoro::Task<CircleMessagePage> CircleApi::messages(qint64 circleId, std::optional<qint64> before)
{
    auto request = freshGet(circlePath(circleId) + QStringLiteral("/messages"), beforeQuery(before));
    const QJsonValue reply = co_await request;
    co_return pageFrom(reply);
}

QCoro::Task<> CircleApi::send(qint64 circleId, QString text, std::optional<qint64> replyToId)
{
    auto request = postMessage(circleId, sendBody(text, replyToId));
    co_await request;
}

QCoro::Task<> CircleApi::sendShare(qint64 circleId, qint64 contentId)
{
    auto request = postMessage(circleId, refBody(contentId, false));
    co_await request;
}

QCoro::Task<> CircleApi::sendWatch(qint64 circleId, qint64 contentId)
{
    auto request = postMessage(circleId, refBody(contentId, true));
    co_await request;
}

QCoro::Task<> CircleApi::sendPoll(qint64 circleId, QString question, QStringList options)
{
    auto request = postMessage(circleId, pollBody(question, options));
    co_await request;
}

QCoro::Task<std::optional<QString>> CircleApi::editMessage(qint64 messageId, QString text)
{
    const QString path = messagePath(messageId);
    // Trimmed like a new message in sendBody(), so an edit can't bring back blanks that sending
    // removes.
    auto request = api().patchJson(path, QJsonObject{{QStringLiteral("body"), text.trimmed()}});
    const QJsonValue reply = co_await request;
    co_return editedAtFrom(reply);
}

QCoro::Task<> CircleApi::deleteMessage(qint64 messageId)
{
    const QString path = messagePath(messageId);
    auto request = api().deleteJson(path);
    co_await request;
}

QCoro::Task<> CircleApi::react(qint64 messageId, QString emoji, bool on)
{
    auto request = post(messagePath(messageId) + QStringLiteral("/react"), reactBody(emoji, on));
    co_await request;
}

QCoro::Task<> CircleApi::votePoll(qint64 messageId, std::optional<qint64> optionIndex)
{
    auto request = post(messagePath(messageId) + QStringLiteral("/poll-vote"), voteBody(optionIndex));
    co_await request;
}

QCoro::Task<> CircleApi::markRead(qint64 circleId)
{
    auto request = postNoBody(circlePath(circleId) + QStringLiteral("/read"));
    co_await request;
}

QCoro::Task<QList<SocialUser>> CircleApi::searchUsers(QString query)
{
    const QString path = kSocial + QStringLiteral("/search-users");
    const ApiQuery q{{QStringLiteral("q"), query.trimmed()}};
    // The one GET here that doesn't use freshRead(): typing a name, deleting it and typing it
    // again asks for the same q, which the client may answer from its earlier reply.
    auto request = api().getJson(path, q);
    const QJsonValue reply = co_await request;
    co_return usersFrom(reply);
}

QCoro::Task<QList<ActivityItem>> CircleApi::activity()
{
    auto request = freshGet(kSocial + QStringLiteral("/activity"));
    const QJsonValue reply = co_await request;
    co_return activityFrom(reply);
}

QCoro::Task<int> CircleApi::unread()
{
    auto request = freshGet(kSocial + QStringLiteral("/unread"));
    const QJsonValue reply = co_await request;
    co_return unreadFrom(reply);
}

QCoro::Task<std::optional<qint64>> CircleApi::openDm(QString userId)
{
    const QString path = kSocial + QStringLiteral("/dm/") + apiPathSegment(userId);
    // A post without a body, as the path already names the person; the reply tells which circle
    // holds the chat.
    auto request = api().postJson(path);
    const QJsonValue reply = co_await request;
    co_return openDmFrom(reply);
}

QCoro::Task<std::optional<qint64>> CircleApi::create(QString name)
{
    const QString path = kSocial + QStringLiteral("/circles");
    // Passes the same false as postMessage(): a repeated post could create a second circle of the
    // same name.
    auto request = api().postJson(path, nameBody(name), false);
    const QJsonValue reply = co_await request;
    co_return createdFrom(reply);
}

QCoro::Task<> CircleApi::rename(qint64 circleId, QString name)
{
    const QString path = circlePath(circleId);
    auto request = api().patchJson(path, nameBody(name));
    co_await request;
}

QCoro::Task<> CircleApi::leave(qint64 circleId)
{
    auto request = postNoBody(circlePath(circleId) + QStringLiteral("/leave"));
    co_await request;
}

QCoro::Task<> CircleApi::addMember(qint64 circleId, QString userId)
{
    // The user's id travels in the body here, whereas removeMember() puts it into the path, since
    // its DELETE is sent without a body.
    auto request = post(circlePath(circleId) + QStringLiteral("/members"), oneText(QStringLiteral("userId"), userId));
    co_await request;
}

QCoro::Task<> CircleApi::removeMember(qint64 circleId, QString userId)
{
    const QString path = circlePath(circleId) + QStringLiteral("/members/") + apiPathSegment(userId);
    auto request = api().deleteJson(path);
    co_await request;
}

} // namespace qv
