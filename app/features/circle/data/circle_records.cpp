/*
 * Turns the service's JSON for circles, messages, polls and activity into records, writes the
 * cached ones back as JSON, and derives the texts that screens show from them. toJson() uses keys
 * that fromJson() reads, so a stored record comes back through the same reader as a fresh one.
 * Times stay as the text received; circleInstant() parses them when a day, an age or an order is
 * needed, and the current time comes from Clock. shareRepeatedAuthors() makes a message list hold
 * one copy of repeated texts, and groupActivity() folds activity items into groups, newest first.
 */
#include "circle_records.h"

#include "clock.h"
#include "json_read.h"
#include "site.h"
#include "text_cut.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <algorithm>

namespace qv {

namespace {

QString trimmedText(const QJsonObject &json, QStringView key)
{
    return json::text(json, key).trimmed();
}

// A nested record's object; none for anything else.
std::optional<QJsonObject> nested(const QJsonObject &json, QStringView key)
{
    // A missing key gives an undefined value, which is no object either, so absent, null and
    // wrongly typed all end as none.
    const QJsonValue value = json.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// The objects of a list key, other entries skipped.
QList<QJsonObject> objectsOf(const QJsonObject &json, QStringView key)
{
    QList<QJsonObject> out;
    for (const QJsonValue &entry : json::list(json, key)) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    return out;
}

// A text kept in a std::optional or a Boxed, added only when present.
template <typename OptionalText>
void addIfPresent(JsonOrderedObject &out, const QString &name, const OptionalText &value)
{
    if (value)
        out.add(name, *value);
}

const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

// What a "system" object says happened, or none for an event of no known kind.
std::optional<QString> systemSentence(const QJsonObject &system)
{
    const std::optional<QString> actorText = json::optText(system, u"actor");
    const std::optional<QString> targetText = json::optText(system, u"target");
    const QString actor = actorText ? actorText->trimmed() : QStringLiteral("Someone");
    const QString target = targetText ? targetText->trimmed() : QStringLiteral("someone");
    const QString event = json::text(system, u"event");
    if (event == u"joined")
        return actor + QStringLiteral(" joined the circle");
    if (event == u"left")
        return actor + QStringLiteral(" left the circle");
    if (event == u"added")
        return actor + QStringLiteral(" added ") + target;
    if (event == u"removed")
        return actor + QStringLiteral(" removed ") + target;
    return std::nullopt;
}

QString titlesPhrase(const QString &verb, qint64 n)
{
    return verb + u' ' + QString::number(n) + (n == 1 ? QStringLiteral(" title") : QStringLiteral(" titles"));
}

bool isTitleVerb(const QString &verb)
{
    return verb == u"watched" || verb == u"rated" || verb == u"reviewed";
}

} // namespace

// Empty or unparsable text gives none, so callers can leave a label blank or sort the item last
// instead of working with an invalid time. The format takes times with or without fractional
// seconds.
std::optional<QDateTime> circleInstant(const QString &iso)
{
    if (iso.isEmpty())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Picks the wording by whole days between the date and today: 0 "Today", 1 "Yesterday", 2 to 6 the
// weekday, otherwise day and month. A date in the future gives a negative count and so falls
// through to day and month.
QString dayLabel(const QDate &date)
{
    const QDate today = Clock::instance().now().toLocalTime().date();
    // Calendar days, not spans of 24 hours: a night that loses or gains an
    // hour still leaves yesterday one day back.
    const qint64 days = date.daysTo(today);
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    // Stops at 6: seven days back has the same weekday name as today and would be ambiguous.
    if (days >= 2 && days <= 6)
        return english().dayName(date.dayOfWeek(), QLocale::LongFormat);
    QString label = QString::number(date.day()) + u' ' + english().monthName(date.month(), QLocale::LongFormat);
    if (date.year() != today.year())
        label += u' ' + QString::number(date.year());
    return label;
}

// Each unit comes from integer division of the one before, so values round down: 90000 seconds are
// 1500 minutes, then 25 hours, and so read "1d". Weeks are the largest unit, so 400 days read
// "57w".
QString circleAgo(const QString &iso)
{
    const std::optional<QDateTime> then = circleInstant(iso);
    if (!then)
        return QString();
    const qint64 seconds = then->secsTo(Clock::instance().now());
    // Also covers a time ahead of the local clock, whose difference is negative.
    if (seconds < 60)
        return QStringLiteral("now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u'h';
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u'd';
    return QString::number(days / 7) + u'w';
}

// ---------------------------------------------------------------- SocialUser

SocialUser SocialUser::fromJson(const QJsonObject &json)
{
    SocialUser user;
    user.id = json::text(json, u"id");
    user.name = trimmedText(json, u"name");
    user.displayUsername = json::optText(json, u"displayUsername");
    // "username" fills in only when "displayUsername" is absent. toJson() writes the result under
    // "displayUsername", so a stored user reads back the same whichever key it came from.
    if (!user.displayUsername)
        user.displayUsername = json::optText(json, u"username");
    user.image = json::optText(json, u"image");
    return user;
}

JsonOrderedObject SocialUser::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("id"), id).add(QStringLiteral("name"), name);
    addIfPresent(out, QStringLiteral("displayUsername"), displayUsername);
    addIfPresent(out, QStringLiteral("image"), image);
    return out;
}

// Prefers the handle, then the name, then a fixed word, so the result is never empty and initial()
// has a text to work on.
QString SocialUser::label() const
{
    const QString handle = displayUsername.value_or(QString()).trimmed();
    if (!handle.isEmpty())
        return handle;
    if (!name.isEmpty())
        return name;
    return QStringLiteral("Someone");
}

QString SocialUser::initial() const { return nameInitial(label()); }

namespace {

bool sameCopy(const QString &a, const QString &b) { return a.isSharedWith(b); }

// The copy kept for texts equal to `text`, kept from `text` when it is the
// first; none when `text` already is that copy.
const QString *copyToShare(QSet<QString> &kept, const QString &text)
{
    // The returned pointer points into the set, so it must be used before anything else is
    // inserted. Null means leave the text alone, both when it was just kept and when it already is
    // the kept copy.
    const auto found = kept.constFind(text);
    if (found == kept.cend()) {
        kept.insert(text);
        return nullptr;
    }
    return sameCopy(*found, text) ? nullptr : &*found;
}

// Makes `text` the copy kept for equal texts, or keeps it as that copy.
void shareEqual(QSet<QString> &kept, QString &text)
{
    if (const QString *shared = copyToShare(kept, text))
        text = *shared;
}

} // namespace

// Saves memory by letting equal texts and authors share one copy, in a single pass; no value
// changes, so the list compares equal before and after. Ten messages by one author end up with the
// first message's author box in all ten, as long as the ten authors are equal.
void shareRepeatedAuthors(QList<CircleMessage> &messages)
{
    QHash<QString, Shared<SocialUser>> authors;
    QSet<QString> quoted;
    QSet<QString> systemLines;
    QSet<QString> kinds;
    for (CircleMessage &m : messages) {
        // Already the kept copy (a message shared before): nothing to compare.
        // Read through const: a change would copy a shared author.
        const QString authorId = std::as_const(m.author)->id;
        // Keyed by id but compared in full: a message whose author has the same id with another
        // name or picture keeps its own box, and the first box seen stays the one on offer.
        const auto kept = authors.constFind(authorId);
        if (kept == authors.cend())
            authors.insert(authorId, m.author);
        else if (!kept->isSharedWith(m.author) && *kept == m.author)
            m.author = *kept;
        if (m.userId == std::as_const(m.author)->id)
            m.userId = std::as_const(m.author)->id;
        // A quote or system line is changed only when its text is another
        // copy: changing it copies a box shared with an earlier list.
        if (m.replyTo) {
            if (const QString *shared = copyToShare(quoted, std::as_const(m.replyTo)->author))
                m.replyTo->author = *shared;
        }
        if (m.systemLine) {
            if (const QString *shared = copyToShare(systemLines, *std::as_const(m.systemLine)))
                *m.systemLine = *shared;
        }
        shareEqual(kinds, m.kind);
    }
}

// ---------------------------------------------------------------- CircleListItem

CircleListItem CircleListItem::fromJson(const QJsonObject &json)
{
    CircleListItem item;
    item.id = json::integer(json, u"id");
    item.kind = json::text(json, u"kind", QStringLiteral("circle"));
    item.name = trimmedText(json, u"name");
    item.image = json::optText(json, u"image");
    item.memberCount = json::integer(json, u"memberCount");
    // An avatar entry is read for name and picture alone, so these users have no id set and must
    // not be looked up or compared by it.
    for (const QJsonObject &avatar : objectsOf(json, u"memberAvatars")) {
        SocialUser user;
        user.name = trimmedText(avatar, u"name");
        user.image = json::optText(avatar, u"image");
        item.memberAvatars.append(user);
    }
    item.unread = json::integer(json, u"unread");
    item.isOwner = json::flag(json, u"isOwner");
    if (const std::optional<QJsonObject> last = nested(json, u"lastMessage")) {
        item.lastAuthor = json::optText(*last, u"author");
        item.lastPreview = json::optText(*last, u"preview");
        item.lastAt = json::optText(*last, u"at");
    }
    return item;
}

// Writes the keys fromJson() reads, in the same nesting, since the cache stores rows this way. A
// key changed on one side only would make restored rows lose that field.
JsonOrderedObject CircleListItem::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("id"), id).add(QStringLiteral("kind"), kind).add(QStringLiteral("name"), name);
    addIfPresent(out, QStringLiteral("image"), image);
    out.add(QStringLiteral("memberCount"), memberCount);
    QList<JsonOrderedObject> avatars;
    for (const SocialUser &user : memberAvatars) {
        JsonOrderedObject avatar;
        avatar.add(QStringLiteral("name"), user.name);
        addIfPresent(avatar, QStringLiteral("image"), user.image);
        avatars.append(avatar);
    }
    out.add(QStringLiteral("memberAvatars"), avatars);
    out.add(QStringLiteral("unread"), unread).add(QStringLiteral("isOwner"), isOwner);
    if (lastAuthor || lastPreview || lastAt) {
        JsonOrderedObject last;
        addIfPresent(last, QStringLiteral("author"), lastAuthor);
        addIfPresent(last, QStringLiteral("preview"), lastPreview);
        addIfPresent(last, QStringLiteral("at"), lastAt);
        out.add(QStringLiteral("lastMessage"), last);
    }
    return out;
}

QString CircleListItem::initial() const { return nameInitial(name); }

// Shows the preview, with the author and a colon in front in a group; in a direct chat the author
// is left off. A blank preview gives a fixed text that depends on the kind of chat.
QString CircleListItem::subtitle() const
{
    const QString preview = lastPreview.value_or(QString()).trimmed();
    if (preview.isEmpty())
        return isDm() ? QStringLiteral("Say something") : QStringLiteral("No messages yet");
    const QString author = lastAuthor.value_or(QString()).trimmed();
    if (!isDm() && !author.isEmpty())
        return author + QStringLiteral(": ") + preview;
    return preview;
}

// ---------------------------------------------------------------- CircleDetail

CircleDetail CircleDetail::fromJson(const QJsonObject &json)
{
    CircleDetail detail;
    detail.id = json::integer(json, u"id");
    detail.kind = json::text(json, u"kind", QStringLiteral("circle"));
    detail.name = trimmedText(json, u"name");
    detail.image = json::optText(json, u"image");
    detail.inviteCode = json::optText(json, u"inviteCode");
    detail.isOwner = json::flag(json, u"isOwner");
    // Each entry holds the user's fields and the role side by side, so the same object is read
    // twice: once as a SocialUser and once for "role", which defaults to "member".
    for (const QJsonObject &member : objectsOf(json, u"members"))
        detail.members.append({SocialUser::fromJson(member), json::text(member, u"role", QStringLiteral("member"))});
    return detail;
}

std::optional<QString> CircleDetail::inviteUrl() const
{
    const QString code = inviteCode.value_or(QString());
    // A code of one or two dots is refused because percent-encoding leaves dots as they are, and a
    // URL path would read them as steps to the same or the parent folder. Other codes are encoded:
    // "a/b" becomes "a%2Fb" and stays one segment.
    if (code.isEmpty() || code == u"." || code == u"..")
        return std::nullopt;
    // The code comes from the service: as one encoded segment it can neither
    // leave the join path nor add a query to it.
    return site::origin() + QStringLiteral("/circles/join/") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

// ---------------------------------------------------------------- message parts

MessageRef MessageRef::fromJson(const QJsonObject &json)
{
    MessageRef ref;
    ref.type = json::text(json, u"type");
    ref.id = json::integer(json, u"id");
    ref.title = json::optText(json, u"title");
    ref.image = json::optText(json, u"image");
    ref.subtitle = json::optText(json, u"subtitle");
    ref.meta = json::optText(json, u"meta");
    ref.description = json::optText(json, u"description");
    return ref;
}

JsonOrderedObject MessageRef::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("type"), type).add(QStringLiteral("id"), id);
    addIfPresent(out, QStringLiteral("title"), title);
    addIfPresent(out, QStringLiteral("image"), image);
    addIfPresent(out, QStringLiteral("subtitle"), subtitle);
    addIfPresent(out, QStringLiteral("meta"), meta);
    addIfPresent(out, QStringLiteral("description"), description);
    return out;
}

MessagePoll MessagePoll::fromJson(const QJsonObject &json)
{
    MessagePoll poll;
    poll.question = json::text(json, u"question");
    for (const QJsonObject &option : objectsOf(json, u"options"))
        poll.options.append({json::text(option, u"label"), json::integer(option, u"votes")});
    poll.myVote = json::optInt(json, u"myVote");
    poll.totalVotes = json::integer(json, u"totalVotes");
    return poll;
}

JsonOrderedObject MessagePoll::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("question"), question);
    QList<JsonOrderedObject> list;
    for (const PollOption &option : options) {
        JsonOrderedObject entry;
        entry.add(QStringLiteral("label"), option.label).add(QStringLiteral("votes"), option.votes);
        list.append(entry);
    }
    out.add(QStringLiteral("options"), list);
    // No vote is written as an explicit null, unlike the optional texts of other records, whose
    // keys are left out.
    out.add(QStringLiteral("myVote"), myVote ? QJsonValue(*myVote) : QJsonValue(QJsonValue::Null));
    out.add(QStringLiteral("totalVotes"), totalVotes);
    return out;
}

// Gives the poll as it looks after this user's vote changes; the poll itself stays unchanged. With
// votes 3 and 1, a total of 4 and myVote 0, withVote(1) gives 2 and 2 with the total still 4, and
// a call with no index gives 2 and 1 with a total of 3.
MessagePoll MessagePoll::withVote(std::optional<qint64> index) const
{
    if (index == myVote)
        return *this;
    MessagePoll next = *this;
    for (qint64 i = 0; i < next.options.size(); ++i) {
        if (index && i == *index)
            next.options[i].votes += 1;
        if (myVote && i == *myVote)
            next.options[i].votes -= 1;
    }
    // The total moves only when a first vote is cast or a vote is withdrawn; a switch from one
    // option to another leaves it alone.
    if (!myVote && index)
        next.totalVotes += 1;
    else if (myVote && !index)
        next.totalVotes -= 1;
    next.myVote = index;
    return next;
}

MessageQuote MessageQuote::fromJson(const QJsonObject &json)
{
    // Filled by position, so the order here has to follow the order of the fields in MessageQuote;
    // swapping author and excerpt would still compile.
    return {json::integer(json, u"id"), trimmedText(json, u"author"), trimmedText(json, u"excerpt")};
}

JsonOrderedObject MessageQuote::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("id"), id).add(QStringLiteral("author"), author).add(QStringLiteral("excerpt"), excerpt);
    return out;
}

MessageReaction MessageReaction::fromJson(const QJsonObject &json)
{
    return {json::text(json, u"emoji"), json::integer(json, u"count"), json::flag(json, u"mine")};
}

JsonOrderedObject MessageReaction::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("emoji"), emoji).add(QStringLiteral("count"), count).add(QStringLiteral("mine"), mine);
    return out;
}

// ---------------------------------------------------------------- CircleMessage

CircleMessage CircleMessage::fromJson(const QJsonObject &json)
{
    CircleMessage message;
    message.id = json::integer(json, u"id");
    message.userId = json::text(json, u"userId");
    const QJsonValue author = json.value(u"author");
    // An absent or null author keeps the default user. Anything else goes to json::object()
    // instead of nested(), so a wrong shape is not quietly taken for no author.
    if (!author.isUndefined() && !author.isNull())
        message.author = SocialUser::fromJson(json::object(author, u"author"));
    message.kind = json::text(json, u"kind", QStringLiteral("text"));
    message.body = json::optText(json, u"body");
    // The service sends an event as a "system" object, and toJson() stores the finished sentence
    // as "systemLine"; both forms are read here. When the object is there it decides alone: an
    // unknown event leaves no line, even if a "systemLine" is present.
    if (const std::optional<QJsonObject> system = nested(json, u"system"))
        message.systemLine = systemSentence(*system);
    else
        message.systemLine = json::optText(json, u"systemLine");
    if (const std::optional<QJsonObject> ref = nested(json, u"ref"))
        message.ref = MessageRef::fromJson(*ref);
    if (const std::optional<QJsonObject> poll = nested(json, u"poll"))
        message.poll = MessagePoll::fromJson(*poll);
    if (const std::optional<QJsonObject> quote = nested(json, u"replyTo"))
        message.replyTo = MessageQuote::fromJson(*quote);
    message.editedAt = json::optText(json, u"editedAt");
    for (const QJsonObject &reaction : objectsOf(json, u"reactions"))
        message.reactions.append(MessageReaction::fromJson(reaction));
    message.createdAt = json::text(json, u"createdAt");
    return message;
}

// The form kept by the cache, and also the one its size limits are measured on, so a longer form
// here can mean fewer messages kept per chat. The event behind a system line is not stored, only
// its sentence.
JsonOrderedObject CircleMessage::toJson() const
{
    JsonOrderedObject out;
    out.add(QStringLiteral("id"), id).add(QStringLiteral("userId"), userId);
    out.add(QStringLiteral("author"), author->toJson());
    out.add(QStringLiteral("kind"), kind);
    addIfPresent(out, QStringLiteral("body"), body);
    addIfPresent(out, QStringLiteral("systemLine"), systemLine);
    if (ref)
        out.add(QStringLiteral("ref"), ref->toJson());
    if (poll)
        out.add(QStringLiteral("poll"), poll->toJson());
    if (replyTo)
        out.add(QStringLiteral("replyTo"), replyTo->toJson());
    addIfPresent(out, QStringLiteral("editedAt"), editedAt);
    QList<JsonOrderedObject> list;
    for (const MessageReaction &reaction : reactions)
        list.append(reaction.toJson());
    out.add(QStringLiteral("reactions"), list);
    out.add(QStringLiteral("createdAt"), createdAt);
    return out;
}

QString CircleMessage::excerpt() const
{
    const QString text = body.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        // Up to 80 UTF-16 units stay whole; a longer text is cut at 79 to leave room for the
        // ellipsis.
        if (text.size() <= 80)
            return text;
        // Cut on a character boundary: a stored quote never holds half an emoji.
        return graphemePrefix(text, 79) + QStringLiteral("\u2026");
    }
    // Reached without a body, or with one of spaces only. A poll outranks the reference: a message
    // with both gives "Poll" or "Watch together", not the title.
    if (!poll) {
        if (ref && ref->title)
            return *ref->title;
        return QStringLiteral("Shared a title");
    }
    return isWatch() ? QStringLiteral("Watch together") : QStringLiteral("Poll");
}

// The day is the one in the local zone, so a message sent at 23:30 UTC belongs to the next day two
// hours further east. Unreadable times give none.
std::optional<QDate> CircleMessage::day() const
{
    const std::optional<QDateTime> at = circleInstant(createdAt);
    if (!at)
        return std::nullopt;
    return at->toLocalTime().date();
}

QString CircleMessage::timeLabel() const
{
    const std::optional<QDateTime> at = circleInstant(createdAt);
    if (!at)
        return QString();
    const QTime time = at->toLocalTime().time();
    // Maps the 24-hour clock to 12 hours: 0 and 12 both show 12, and 13 shows 1. Minutes are
    // padded, so 13:05 reads "1:05 PM" and 00:07 reads "12:07 AM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + u':' + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'))
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// ---------------------------------------------------------------- activity

ActivityItem ActivityItem::fromJson(const QJsonObject &json)
{
    ActivityItem item;
    item.id = json::text(json, u"id");
    item.verb = json::text(json, u"verb");
    item.at = json::text(json, u"at");
    if (const std::optional<QJsonObject> actor = nested(json, u"actor"))
        item.actor = SocialUser::fromJson(*actor);
    if (const std::optional<QJsonObject> content = nested(json, u"content")) {
        const QJsonValue poster = content->value(u"poster");
        const QJsonValue posterUrl = content->value(u"posterUrl");
        if (poster.isString())
            item.posters.append(poster.toString());
        else if (posterUrl.isString())
            item.posters.append(posterUrl.toString());
        item.contentId = json::optInt(*content, u"content_id");
        item.title = json::optText(*content, u"title");
    }
    item.count = json::optInt(json, u"count");
    if (const std::optional<QJsonObject> circle = nested(json, u"circle")) {
        item.circleId = json::optInt(*circle, u"id");
        item.circleName = json::optText(*circle, u"name");
    }
    item.followedBack = json::flag(json, u"followedBack");
    return item;
}

QString ActivityItem::phrase() const
{
    // A title verb without a count stands for one title. A verb that no branch here knows is shown
    // as it came.
    if (isTitleVerb(verb))
        return titlesPhrase(verb, count.value_or(1));
    if (verb == u"followed_you")
        return QStringLiteral("started following you");
    if (verb == u"upvotes")
        return QStringLiteral("got ") + QString::number(count.value_or(0)) + QStringLiteral(" upvotes");
    if (verb == u"circle_joined")
        return QStringLiteral("joined ") + circleName.value_or(QStringLiteral("your circle"));
    return verb;
}

// An item without a count adds 1, so counts of 3 and none make 4.
qint64 ActivityGroup::total() const
{
    qint64 sum = 0;
    for (const ActivityItem &item : items)
        sum += item.count.value_or(1);
    return sum;
}

QStringList ActivityGroup::allPosters() const
{
    QStringList out;
    for (const ActivityItem &item : items)
        out += item.posters;
    return out;
}

QString ActivityGroup::phrase() const
{
    const qint64 n = total();
    if (isTitleVerb(verb))
        return n == 1 ? verb + QStringLiteral(" a title") : titlesPhrase(verb, n);
    if (verb == u"followed_you")
        return QStringLiteral("started following you");
    if (verb == u"circle_joined") {
        if (items.size() == 1)
            return QStringLiteral("joined ") + lead().circleName.value_or(QStringLiteral("your circle"));
        return QString::number(items.size()) + QStringLiteral(" people joined your circles");
    }
    if (verb == u"upvotes")
        return QStringLiteral("got ") + QString::number(n) + (n == 1 ? QStringLiteral(" upvote") : QStringLiteral(" upvotes"));
    return lead().phrase();
}

// Makes one pass to collect items under a key, then sorts the groups by their latest instant,
// newest first. Items inside a group keep the order they came in.
QList<ActivityGroup> groupActivity(const QList<ActivityItem> &items)
{
    QList<ActivityGroup> groups;
    // The instant of each group's latest item; none sorts as the oldest.
    QList<std::optional<QDateTime>> latestAt;
    QHash<QString, qsizetype> indexOf;
    for (const ActivityItem &item : items) {
        // Upvotes are gathered per title, whoever the actor is, as in "upvotes-42"; other verbs
        // are gathered per actor and verb, with "x" where no actor is known. An upvote item with
        // no content id uses its own id, so it does not merge with upvotes of other titles.
        QString key;
        if (item.verb == u"upvotes")
            key = QStringLiteral("upvotes-") + (item.contentId ? QString::number(*item.contentId) : item.id);
        else
            key = (item.actor ? item.actor->id : QStringLiteral("x")) + u'-' + item.verb;
        const std::optional<QDateTime> at = circleInstant(item.at);
        auto found = indexOf.constFind(key);
        if (found == indexOf.constEnd()) {
            // The size before the append is the index the new group is about to get. latestAt
            // grows in step, so one index serves both lists.
            indexOf.insert(key, groups.size());
            groups.append({key, item.verb, item.actor, {item}, item.at});
            latestAt.append(at);
            continue;
        }
        ActivityGroup &group = groups[*found];
        group.items.append(item);
        std::optional<QDateTime> &latest = latestAt[*found];
        // Compared as instants: "+02:00" and fractional seconds order as texts would not.
        if (at && (!latest || *at > *latest)) {
            // The instant and its text move together. If the first item's time was unreadable, the
            // next readable one takes its place here.
            latest = at;
            group.latest = item.at;
        }
    }
    QList<qsizetype> order(groups.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Groups with a readable time come before those without. Two without compare as equal, and the
    // stable sort leaves equal groups in the order they first appeared.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const std::optional<QDateTime> &x = latestAt[a];
        const std::optional<QDateTime> &y = latestAt[b];
        if (x && y)
            return *x > *y;
        return x.has_value() && !y.has_value();
    });
    QList<ActivityGroup> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : order)
        sorted.append(groups[i]);
    return sorted;
}

} // namespace qv
