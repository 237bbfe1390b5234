#pragma once
// The records of circles, direct chats, messages and the activity feed, read
// from the service's JSON and (for what the chat cache keeps) written back in
// a stored form the same readers take.
//
// Reading: a missing key or null gives the field's default; a text or list
// key of the wrong JSON type fails the read with JsonTypeError; a nested
// record is read only from an object (a message's author excepted: any other
// non-null value fails); list entries that are not objects are skipped.
#include "app_export.h"
#include "boxed.h"
#include "json_ordered_object.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qv {

// An ISO-8601 time as an instant; none when it does not parse. A time
// without an offset is local time.
QV_APP_EXPORT std::optional<QDateTime> circleInstant(const QString &iso);

// "Today", "Yesterday", a weekday for 2 to 6 calendar days ago, else "5 March"
// (with the year when it is not this year; also for days after today).
QV_APP_EXPORT QString dayLabel(const QDate &date);

// Compact age of an ISO-8601 time: "now", "5m", "3h", "2d", "1w"; empty when
// the time does not parse.
QV_APP_EXPORT QString circleAgo(const QString &iso);

struct QV_APP_EXPORT SocialUser {
    QString id;
    QString name;
    std::optional<QString> displayUsername;
    std::optional<QString> image;

    static SocialUser fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    // The handle when it is not blank, else the name, else "Someone".
    QString label() const;
    // The label's first character in capitals ("?" for none).
    QString initial() const;

    bool operator==(const SocialUser &) const = default;
};

struct QV_APP_EXPORT CircleListItem {
    qint64 id = 0;
    QString kind = QStringLiteral("circle");
    QString name;
    std::optional<QString> image;
    qint64 memberCount = 0;
    QList<SocialUser> memberAvatars;
    qint64 unread = 0;
    bool isOwner = false;
    std::optional<QString> lastAuthor;
    std::optional<QString> lastPreview;
    std::optional<QString> lastAt;

    static CircleListItem fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    bool isDm() const { return kind == u"dm"; }
    QString initial() const;
    // The row's second line: "author: preview" in a circle, the preview alone
    // in a direct chat, "Say something" / "No messages yet" without one.
    QString subtitle() const;

    bool operator==(const CircleListItem &) const = default;
};

struct QV_APP_EXPORT CircleMember {
    SocialUser user;
    QString role = QStringLiteral("member");

    bool operator==(const CircleMember &) const = default;
};

struct QV_APP_EXPORT CircleDetail {
    qint64 id = 0;
    QString kind = QStringLiteral("circle");
    QString name;
    std::optional<QString> image;
    std::optional<QString> inviteCode;
    bool isOwner = false;
    QList<CircleMember> members;

    static CircleDetail fromJson(const QJsonObject &json);

    bool isDm() const { return kind == u"dm"; }
    // The site's join link with the code as one encoded path segment; none
    // without a code (or with one that is no segment at all: "." or "..").
    std::optional<QString> inviteUrl() const;
};

struct QV_APP_EXPORT MessageRef {
    QString type;
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> image;
    std::optional<QString> subtitle;
    std::optional<QString> meta;
    std::optional<QString> description;

    static MessageRef fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    bool openable() const { return type == u"content" && id > 0; }

    bool operator==(const MessageRef &) const = default;
};

struct QV_APP_EXPORT PollOption {
    QString label;
    qint64 votes = 0;

    bool operator==(const PollOption &) const = default;
};

struct QV_APP_EXPORT MessagePoll {
    QString question;
    QList<PollOption> options;
    std::optional<qint64> myVote;
    qint64 totalVotes = 0;

    static MessagePoll fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    // The poll after the user's vote moves to `index` (none withdraws it).
    MessagePoll withVote(std::optional<qint64> index) const;

    bool operator==(const MessagePoll &) const = default;
};

struct QV_APP_EXPORT MessageQuote {
    qint64 id = 0;
    QString author;
    QString excerpt;

    static MessageQuote fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    bool operator==(const MessageQuote &) const = default;
};

struct QV_APP_EXPORT MessageReaction {
    QString emoji;
    qint64 count = 0;
    bool mine = false;

    static MessageReaction fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    bool operator==(const MessageReaction &) const = default;
};

struct QV_APP_EXPORT CircleMessage {
    qint64 id = 0;
    QString userId;
    // Shared: a chat paged back holds thousands of messages, most of them
    // by a handful of authors.
    Shared<SocialUser> author;
    QString kind = QStringLiteral("text");
    std::optional<QString> body;
    // Boxed: most messages carry none of these.
    Boxed<QString> systemLine;
    Boxed<MessageRef> ref;
    Boxed<MessagePoll> poll;
    Boxed<MessageQuote> replyTo;
    Boxed<QString> editedAt;
    QList<MessageReaction> reactions;
    QString createdAt;

    static CircleMessage fromJson(const QJsonObject &json);
    JsonOrderedObject toJson() const;

    bool isSystem() const { return kind == u"system"; }
    bool isWatch() const { return kind == u"watch"; }
    bool hasBody() const { return body && !body->trimmed().isEmpty(); }
    // The body cut to 80 characters (79 and "…"), or what the message shares.
    QString excerpt() const;
    // The local calendar day it was written; none when its time does not parse.
    std::optional<QDate> day() const;
    // "12:05 AM", "3:40 PM" in local time; empty when the time does not parse.
    QString timeLabel() const;

    bool operator==(const CircleMessage &) const = default;
};

// Makes the messages of one author hold one copy of the author's record,
// the quotes of one author one copy of the name, the system messages of one
// sentence (a member joining or leaving, named whole) one copy of it, and
// the messages of one kind one copy of its name: each message of a page
// carries its author whole, and a chat paged back through thousands of
// messages would otherwise keep a copy per message. Nothing read changes.
QV_APP_EXPORT void shareRepeatedAuthors(QList<CircleMessage> &messages);

struct QV_APP_EXPORT ActivityItem {
    QString id;
    QString verb;
    QString at;
    std::optional<SocialUser> actor;
    QStringList posters;
    std::optional<qint64> contentId;
    std::optional<QString> title;
    std::optional<qint64> count;
    std::optional<qint64> circleId;
    std::optional<QString> circleName;
    bool followedBack = false;

    static ActivityItem fromJson(const QJsonObject &json);

    // The item's own sentence after the actor ("rated 3 titles").
    QString phrase() const;
    QString ago() const { return circleAgo(at); }

    bool operator==(const ActivityItem &) const = default;
};

struct QV_APP_EXPORT ActivityGroup {
    QString key;
    QString verb;
    std::optional<SocialUser> actor;
    QList<ActivityItem> items;
    // The newest of the items' times, as written.
    QString latest;

    const ActivityItem &lead() const { return items.first(); }
    // The items' counts added up, an item without one counting 1.
    qint64 total() const;
    QStringList allPosters() const;
    // The row's sentence after the actor ("watched 4 titles").
    QString phrase() const;
};

// The items of one actor and verb (or of one upvoted title) as one group,
// groups in the order their keys first appear, then newest first by instant
// (a time that does not parse counts as oldest).
QV_APP_EXPORT QList<ActivityGroup> groupActivity(const QList<ActivityItem> &items);

} // namespace qv
