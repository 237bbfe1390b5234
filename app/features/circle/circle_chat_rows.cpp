/*
 * Turns a chat's messages into rows and serves them to a list view by role. A single walk over the
 * messages makes a day, system or message row for each step and settles from the two neighbours
 * where a run starts and ends. The model keeps its own list of messages because the rows only
 * point into it. Applying a new list builds fresh rows and hands them, with the old ones, to
 * applyKeyed, which works by the row keys, so keys have to be unique and stable. Texts, shares and
 * caps are worked out when a role is read.
 */
#include "circle_chat_rows.h"

#include "cdn_image.h"
#include "text_cut.h"

#include <QtCore/QHash>
#include <QtCore/QVariantMap>

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Whether two neighbours belong to one run: neither is a system message,
// one author, one day (two unknown days count as one).
bool sameRun(const CircleMessage &a, const std::optional<QDate> &dayA, const CircleMessage &b,
             const std::optional<QDate> &dayB)
{
    // An unset day equals another unset day, so messages without a readable time still join into
    // runs by author.
    return !a.isSystem() && !b.isSystem() && a.userId == b.userId && dayA == dayB;
}

QVariantList pollOptions(const MessagePoll &poll)
{
    QVariantList out;
    // The cap cuts from the end, so an option keeps its place in the full list, and that place is
    // what myVote is compared with. A vote for an option past the cap leaves every shown one
    // unselected.
    const qsizetype shown = std::min<qsizetype>(poll.options.size(), kCirclePollOptionsShown);
    for (qsizetype i = 0; i < shown; ++i) {
        const PollOption &o = poll.options[i];
        // 3 votes of 12 give 0.25. A poll without votes gives 0 instead of dividing by zero, and
        // counts that disagree with the total stay within 0 and 1.
        const double share = poll.totalVotes > 0 ? std::clamp(double(o.votes) / double(poll.totalVotes), 0.0, 1.0) : 0.0;
        out.append(QVariantMap{{QStringLiteral("index"), int(i)},
                               {QStringLiteral("label"), o.label},
                               {QStringLiteral("votes"), QString::number(o.votes)},
                               {QStringLiteral("share"), share},
                               {QStringLiteral("selected"), poll.myVote && *poll.myVote == i}});
    }
    return out;
}

QVariantList reactionChips(const QList<MessageReaction> &reactions)
{
    QVariantList out;
    const qsizetype shown = std::min<qsizetype>(reactions.size(), kCircleChipsShown);
    for (qsizetype i = 0; i < shown; ++i) {
        const MessageReaction &r = reactions[i];
        // A single reaction has an empty count, so the number only appears from 2 on.
        out.append(QVariantMap{{QStringLiteral("emoji"), r.emoji},
                               {QStringLiteral("count"), r.count > 1 ? QString::number(r.count) : QString()},
                               {QStringLiteral("mine"), r.mine}});
    }
    return out;
}

} // namespace

bool CircleChatRow::operator==(const CircleChatRow &other) const
{
    // The same pointer, or null on both sides, settles it without comparing contents. One null
    // against a message is unequal.
    const bool sameMessage = message == other.message || (message && other.message && *message == *other.message);
    return key == other.key && kind == other.kind && day == other.day && sameMessage && mine == other.mine
        && showAuthor == other.showAuthor && showFace == other.showFace;
}

QList<CircleChatRow> circleChatRows(const QList<CircleMessage> &messages, const QString &myId)
{
    QList<CircleChatRow> rows;
    // Room for about one day row per eight messages: 80 messages reserve 91 places.
    rows.reserve(messages.size() + messages.size() / 8 + 1);
    QList<std::optional<QDate>> days;
    // The days are worked out once up front, since a message's day is also needed when its
    // neighbours are tested for a run.
    days.reserve(messages.size());
    for (const CircleMessage &m : messages)
        days.append(m.day());

    std::optional<QDate> lastDay;
    QHash<QDate, int> dayRowsOf;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const CircleMessage &m = messages[i];
        const std::optional<QDate> &day = days[i];
        // A message without a day gets no heading and leaves lastDay as it was, so the next
        // message of the same day does not repeat the heading.
        if (day && (!lastDay || *day != *lastDay)) {
            CircleChatRow d;
            d.kind = CircleChatRow::Kind::day;
            d.day = *day;
            // Counts the headings made for this day, because a second one without a suffix would
            // share its key with the first.
            const int seen = ++dayRowsOf[*day];
            d.key = u'd' + day->toString(Qt::ISODate) + (seen > 1 ? u'#' + QString::number(seen) : QString());
            rows.append(d);
            lastDay = day;
        }
        CircleChatRow r;
        r.key = u'm' + QString::number(m.id);
        // Points at the element in the caller's list, which is why the loop must take the message
        // by reference.
        r.message = &m;
        if (m.isSystem()) {
            r.kind = CircleChatRow::Kind::system;
        } else {
            r.kind = CircleChatRow::Kind::message;
            // When nobody is signed in myId is empty, and it must not match a message whose userId
            // is empty too.
            r.mine = !myId.isEmpty() && m.userId == myId;
            // Of three messages in a row by one other person, the first shows the author and the
            // last the face; a lone message shows both. The user's own messages show neither.
            const bool starts = i == 0 || !sameRun(messages[i - 1], days[i - 1], m, day);
            const bool ends = i + 1 == messages.size() || !sameRun(m, day, messages[i + 1], days[i + 1]);
            r.showAuthor = starts && !r.mine;
            r.showFace = ends && !r.mine;
        }
        rows.append(r);
    }
    return rows;
}

QString circleBodyShown(const QString &body)
{
    // The limit counts UTF-16 units of the body alone, so a cut text can be one unit longer with
    // its "…".
    if (body.size() <= kCircleBodyShownUnits)
        return body;
    return graphemePrefix(body, kCircleBodyShownUnits) + QStringLiteral("…");
}

QString circlePollTotalLabel(qint64 total)
{
    return total == 1 ? QStringLiteral("1 vote") : QString::number(total) + QStringLiteral(" votes");
}

QString circleMessageFooter(const CircleMessage &message)
{
    return message.timeLabel() + (message.editedAt ? QStringLiteral(" · edited") : QString());
}

// A window 500 wide allows 360; one 1000 wide would allow 720 and is held at 560.
double circleBubbleMaxWidth(double windowWidth) { return std::min(windowWidth * 0.72, 560.0); }

int CircleChatRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CircleChatRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const CircleChatRow &row = m_rows[index.row()];
    // A day row has no message, so one shared default message stands in and the cases below can
    // read m without testing the pointer.
    static const CircleMessage none;
    const CircleMessage &m = row.message ? *row.message : none;
    switch (role) {
    case KeyRole:
        return row.key;
    case KindRole:
        return row.kind == CircleChatRow::Kind::day      ? QStringLiteral("day")
               : row.kind == CircleChatRow::Kind::system ? QStringLiteral("system")
                                                         : QStringLiteral("message");
    case MessageIdRole:
        return row.kind == CircleChatRow::Kind::day ? QVariant(qint64(0)) : QVariant(m.id);
    case DayLabelRole:
        return row.kind == CircleChatRow::Kind::day ? dayLabel(row.day) : QString();
    case SystemLineRole:
        return m.systemLine.value_or(QString());
    case MineRole:
        return row.mine;
    case ShowAuthorRole:
        return row.showAuthor;
    case ShowFaceRole:
        return row.showFace;
    case AuthorLabelRole:
        return m.author->label();
    case AuthorImageRole:
        return avatarSource(m.author->image);
    case AuthorInitialRole:
        return m.author->initial();
    case BodyRole:
        return m.hasBody() ? circleBodyShown(*m.body) : QString();
    case HasBodyRole:
        return m.hasBody();
    case HasQuoteRole:
        return m.replyTo.has_value();
    case QuoteAuthorRole:
        return m.replyTo ? m.replyTo->author : QString();
    case QuoteExcerptRole:
        return m.replyTo ? m.replyTo->excerpt : QString();
    case HasRefRole:
        return m.ref.has_value();
    case RefTitleRole:
        // "Shared" covers both a reference without a title and a message without a reference.
        return m.ref && m.ref->title ? *m.ref->title : QStringLiteral("Shared");
    case RefLineRole:
        if (!m.ref)
            return QString();
        // A meta that is set wins even when it is empty; the subtitle is used only when there is
        // none.
        return m.ref->meta ? *m.ref->meta : m.ref->subtitle.value_or(QString());
    case RefDescriptionRole:
        return m.ref ? m.ref->description.value_or(QString()) : QString();
    case RefPosterRole:
        return m.ref ? avatarSource(m.ref->image) : QString();
    case RefOpenableRole:
        return m.ref && m.ref->openable();
    case RefIdRole:
        return m.ref ? m.ref->id : qint64(0);
    case HasPollRole:
        return m.poll.has_value();
    case PollQuestionRole:
        return m.poll ? m.poll->question : QString();
    case PollOptionsRole:
        return m.poll ? pollOptions(*m.poll) : QVariantList();
    case PollTotalLabelRole:
        return m.poll ? circlePollTotalLabel(m.poll->totalVotes) : QString();
    case ReactionsRole:
        return reactionChips(m.reactions);
    case FooterRole:
        return circleMessageFooter(m);
    default:
        return {};
    }
}

QHash<int, QByteArray> CircleChatRowsModel::roleNames() const
{
    return {
        {KeyRole, "rowKey"},
        {KindRole, "rowKind"},
        {MessageIdRole, "messageId"},
        {DayLabelRole, "dayLabel"},
        {SystemLineRole, "systemLine"},
        {MineRole, "mine"},
        {ShowAuthorRole, "showAuthor"},
        {ShowFaceRole, "showFace"},
        {AuthorLabelRole, "authorLabel"},
        {AuthorImageRole, "authorImage"},
        {AuthorInitialRole, "authorInitial"},
        {BodyRole, "body"},
        {HasBodyRole, "hasBody"},
        {HasQuoteRole, "hasQuote"},
        {QuoteAuthorRole, "quoteAuthor"},
        {QuoteExcerptRole, "quoteExcerpt"},
        {HasRefRole, "hasRef"},
        {RefTitleRole, "refTitle"},
        {RefLineRole, "refLine"},
        {RefDescriptionRole, "refDescription"},
        {RefPosterRole, "refPoster"},
        {RefOpenableRole, "refOpenable"},
        {RefIdRole, "refId"},
        {HasPollRole, "hasPoll"},
        {PollQuestionRole, "pollQuestion"},
        {PollOptionsRole, "pollOptions"},
        {PollTotalLabelRole, "pollTotalLabel"},
        {ReactionsRole, "reactions"},
        {FooterRole, "footer"},
    };
}

void CircleChatRowsModel::apply(const QList<CircleMessage> &messages, const QString &myId)
{
    // The rows kept so far point into the list before; it stays until every
    // row has been compared and has taken its place in the new one.
    const QList<CircleMessage> before = std::exchange(m_messages, messages);
    // The rows are built from the member, which lives as long as they do, and not from the
    // caller's list.
    applyKeyed(m_rows, circleChatRows(m_messages, myId));
}

int CircleChatRowsModel::rowOfMessage(qint64 messageId) const
{
    // Must spell the key just as circleChatRows does. Day keys start with "d", so they cannot
    // match, and the search is linear in the number of rows.
    const QString key = u'm' + QString::number(messageId);
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return int(i);
    return -1;
}

} // namespace qv
