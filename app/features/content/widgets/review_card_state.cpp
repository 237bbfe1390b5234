/*
 * Keeps what a review card and its reply thread show, and sends the votes and replies made there.
 * A tap on an arrow goes through ShownVote: begin() changes vote and score at once, and settle()
 * later puts in the server's answer or the old values. ReviewCardState creates a ReplyThreadState
 * when its replies are opened and drops it when they close; the thread keeps one ReplyState per
 * reply and reports its total back to the card. Coroutines test a QPointer after waiting, because
 * their object may be gone by then.
 */
#include "review_card_state.h"

#include "app_snack_bar.h"
#include "profile_page.h"
#include "share_sheet.h"
#include "site.h"

namespace qv {

namespace {

std::optional<QString> reviewCardOptText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

} // namespace

QVariantMap reviewItemToValues(const ReviewItem &r)
{
    QVariantMap out{{QStringLiteral("id"), r.id},
                    {QStringLiteral("authorName"), r.authorName},
                    {QStringLiteral("authorHandle"), r.authorHandle},
                    {QStringLiteral("dateText"), r.dateText},
                    {QStringLiteral("body"), r.body},
                    {QStringLiteral("edited"), r.edited},
                    {QStringLiteral("hasSpoilers"), r.hasSpoilers},
                    {QStringLiteral("score"), r.score},
                    {QStringLiteral("myVote"), r.myVote},
                    {QStringLiteral("replyCount"), r.replyCount}};
    // The optional fields are inserted just when set, and reviewItemFromValues() relies on that: a
    // review without a rating must not come back as rated 0.
    if (r.avatarUrl)
        out.insert(QStringLiteral("avatarUrl"), *r.avatarUrl);
    if (r.rating)
        out.insert(QStringLiteral("rating"), *r.rating);
    return out;
}

ReviewItem reviewItemFromValues(const QVariantMap &v)
{
    ReviewItem r;
    r.id = v.value(QStringLiteral("id")).toLongLong();
    r.authorName = v.value(QStringLiteral("authorName")).toString();
    r.authorHandle = v.value(QStringLiteral("authorHandle")).toString();
    r.avatarUrl = reviewCardOptText(v.value(QStringLiteral("avatarUrl")));
    r.dateText = v.value(QStringLiteral("dateText")).toString();
    r.body = v.value(QStringLiteral("body")).toString();
    const QVariant rating = v.value(QStringLiteral("rating"));
    if (rating.isValid() && !rating.isNull())
        r.rating = rating.toInt();
    r.edited = v.value(QStringLiteral("edited")).toBool();
    r.hasSpoilers = v.value(QStringLiteral("hasSpoilers")).toBool();
    r.score = v.value(QStringLiteral("score")).toLongLong();
    r.myVote = v.value(QStringLiteral("myVote")).toInt();
    r.replyCount = v.value(QStringLiteral("replyCount")).toLongLong();
    return r;
}

QString replyCountLabel(qint64 count)
{
    // Zero and below invite a first reply instead of showing a count: 0 gives "Reply", 1 gives "1
    // reply", 2 gives "2 replies".
    if (count <= 0)
        return QStringLiteral("Reply");
    return count == 1 ? QStringLiteral("1 reply") : QStringLiteral("%1 replies").arg(count);
}

QString avatarInitial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Some characters, emoji among them, take two UTF-16 units. Cutting after the first would
    // leave half a pair, so both are taken.
    return name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

// ---------------------------------------------------------------- votes

bool ShownVote::begin(int tapped)
{
    // One vote at a time: voteBefore and scoreBefore hold a single step back, and a second tap
    // while voting would overwrite the values settle() has to restore.
    if (voting || (tapped != 1 && tapped != -1))
        return false;
    const int next = tapped == vote ? 0 : tapped;
    voteBefore = vote;
    scoreBefore = score;
    voting = true;
    // Takes the old vote out of the score and puts the new one in. With vote 1 and score 10,
    // tapping -1 gives 10 - 1 - 1 = 8, and tapping 1 again withdraws the vote and gives 10 + 0 - 1
    // = 9.
    score = score + next - vote;
    vote = next;
    return true;
}

void ShownVote::settle(const std::optional<VoteResult> &answer)
{
    voting = false;
    // The server's numbers replace the ones worked out in begin(), as others may have voted
    // meanwhile; without an answer both fields go back.
    vote = answer ? answer->myVote : voteBefore;
    score = answer ? answer->score : scoreBefore;
}

// ---------------------------------------------------------------- reply row

ReplyState::ReplyState(QObject *parent) : QObject(parent) {}

void ReplyState::setReply(const ReviewReply &reply)
{
    const bool fresh = !m_haveReply || reply.id != m_reply.id;
    m_haveReply = true;
    m_reply = reply;
    // A row keeps its own vote and score while it is shown.
    if (fresh) {
        m_shown = ShownVote{reply.myVote, reply.score};
        Q_EMIT voteChanged();
    }
    Q_EMIT replyChanged();
}

void ReplyState::cast(int value)
{
    // begin() already changes the shown vote, so the test for a removed reply has to come before
    // it.
    if (m_reply.removed || !m_shown.begin(value))
        return;
    Q_EMIT voteChanged();
    runCast(value);
}

QCoro::Task<> ReplyState::runCast(int value)
{
    QPointer<ReplyState> self(this);
    std::optional<VoteResult> result;
    try {
        // The arrow's own value, also when the tap withdrew the vote.
        auto call = ReviewApi::voteReply(m_reply.id, value);
        result = co_await call;
    } catch (...) {
        result.reset();
    }
    if (!self)
        co_return;
    m_shown.settle(result);
    Q_EMIT voteChanged();
}

// ---------------------------------------------------------------- thread

ReplyThreadState::ReplyThreadState(QObject *parent) : QObject(parent) {}

void ReplyThreadState::setReviewId(qint64 id)
{
    if (id == m_reviewId)
        return;
    m_reviewId = id;
    Q_EMIT reviewIdChanged();
}

void ReplyThreadState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

QList<QObject *> ReplyThreadState::rows() const
{
    QList<QObject *> out;
    for (ReplyState *row : m_rows)
        out << row;
    return out;
}

QString ReplyThreadState::phase() const
{
    // Held replies outrank m_loadFailed, so an earlier failure no longer shows once a post's
    // reload has brought the thread in.
    if (!m_replies)
        return m_loadFailed ? QStringLiteral("failed") : QStringLiteral("loading");
    return m_replies->isEmpty() ? QStringLiteral("empty") : QStringLiteral("shown");
}

void ReplyThreadState::setReplies(const QList<ReviewReply> &replies)
{
    QList<ReplyState *> rows;
    for (const ReviewReply &reply : replies) {
        ReplyState *row = nullptr;
        for (ReplyState *held : std::as_const(m_rows)) {
            // Reusing the row with the same id keeps the vote and score it shows. The second test
            // keeps one row from standing for two replies, should an id occur twice.
            if (held->replyId() == reply.id && !rows.contains(held))
                row = held;
        }
        if (!row)
            row = new ReplyState(this);
        row->setReply(reply);
        rows << row;
    }
    for (ReplyState *held : std::as_const(m_rows)) {
        // Deletion waits for the event loop, so a view that still holds the old rows can let go of
        // them while it handles repliesChanged.
        if (!rows.contains(held))
            held->deleteLater();
    }
    m_rows = rows;
    m_replies = replies;
    Q_EMIT repliesChanged();
}

void ReplyThreadState::load()
{
    // Replies already held are not fetched again. After a failure m_replies is still unset, so
    // another call tries once more.
    if (m_loading || m_replies || m_reviewId == 0)
        return;
    m_loading = true;
    runLoad();
}

QCoro::Task<> ReplyThreadState::runLoad()
{
    QPointer<ReplyThreadState> self(this);
    std::optional<ReplyPage> page;
    try {
        auto call = ReviewApi::replies(m_reviewId);
        page = co_await call;
    } catch (...) {
        page.reset();
    }
    if (!self)
        co_return;
    m_loading = false;
    // A post's reload may have answered first.
    if (m_replies)
        co_return;
    if (!page) {
        m_loadFailed = true;
        Q_EMIT repliesChanged();
        co_return;
    }
    setReplies(page->items);
    Q_EMIT countReported(page->total);
}

void ReplyThreadState::post()
{
    const QString text = m_text.trimmed();
    if (text.isEmpty() || m_posting)
        return;
    m_posting = true;
    Q_EMIT textChanged();
    runPost(text);
}

QCoro::Task<> ReplyThreadState::runPost(QString text)
{
    QPointer<ReplyThreadState> self(this);
    bool posted = false;
    try {
        auto call = ReviewApi::reply(m_reviewId, text);
        co_await call;
        posted = true;
    } catch (...) {
        posted = false;
    }
    if (!self)
        co_return;
    if (!posted) {
        m_posting = false;
        Q_EMIT textChanged();
        showAppSnackBar(QStringLiteral("That reply didn't post"),
                        {.detail = QStringLiteral("Your text is still here — try again."), .kind = AppSnackKind::error});
        co_return;
    }
    // The reply has been accepted by now, so the text is cleared before the reload: should that
    // fail, no text is left over to be sent twice.
    m_text.clear();
    Q_EMIT textChanged();
    std::optional<ReplyPage> page;
    try {
        auto call = ReviewApi::replies(m_reviewId);
        page = co_await call;
    } catch (...) {
        page.reset();
    }
    if (!self)
        co_return;
    // m_posting stays set through the reload as well, so post() lets no second reply out before
    // both steps have ended.
    m_posting = false;
    Q_EMIT textChanged();
    if (!page)
        co_return;
    setReplies(page->items);
    Q_EMIT countReported(page->total);
}

// ---------------------------------------------------------------- card

ReviewCardState::ReviewCardState(QObject *parent) : QObject(parent) {}

void ReviewCardState::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void ReviewCardState::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT itemChanged();
}

void ReviewCardState::setItem(const ReviewItem &item)
{
    const bool sameReview = m_haveItem && item.id == m_item.id;
    const ReviewItem previous = m_item;
    m_haveItem = true;
    m_item = item;
    if (!sameReview) {
        // Another review: the card starts over.
        m_shown = ShownVote{item.myVote, item.score};
        m_revealed = false;
        m_repliesOpen = false;
        m_replyCount.reset();
        if (m_thread)
            m_thread->deleteLater();
        m_thread = nullptr;
        Q_EMIT voteChanged();
        Q_EMIT viewStateChanged();
    } else if (!m_shown.voting && (item.myVote != previous.myVote || item.score != previous.score)) {
        // Takes over just what differs from the previous item, since the shown vote may be newer
        // than the item. With an item score of 10 and 11 shown after an upvote, the same item
        // again leaves 11, while an item with 12 sets 12.
        if (item.myVote != previous.myVote)
            m_shown.vote = item.myVote;
        if (item.score != previous.score)
            m_shown.score = item.score;
        Q_EMIT voteChanged();
    }
    Q_EMIT itemChanged();
    Q_EMIT viewStateChanged();
}

QString ReviewCardState::metaText() const
{
    QStringList parts;
    for (const QString &p : {m_item.authorHandle, m_item.dateText}) {
        if (!p.isEmpty())
            parts << p;
    }
    if (m_item.edited)
        parts << QStringLiteral("(edited)");
    return parts.join(QStringLiteral(" · "));
}

QString ReviewCardState::shareTitle() const { return m_item.authorName + QStringLiteral(" on ") + m_title; }

QString ReviewCardState::shareLink() { return site::origin() + QLatin1Char('/'); }

void ReviewCardState::castVote(int value)
{
    if (!m_shown.begin(value))
        return;
    Q_EMIT voteChanged();
    // Sends the resulting vote, which is 0 when the tap withdrew it; a reply sends the arrow's
    // value instead.
    runVote(m_shown.vote);
}

QCoro::Task<> ReviewCardState::runVote(int next)
{
    QPointer<ReviewCardState> self(this);
    const qint64 reviewId = m_item.id;
    std::optional<VoteResult> result;
    try {
        auto call = ReviewApi::vote(reviewId, next);
        result = co_await call;
    } catch (...) {
        result.reset();
    }
    // The card may have been given another review during the wait, and this answer must not touch
    // that one's vote.
    if (!self || m_item.id != reviewId)
        co_return;
    m_shown.settle(result);
    Q_EMIT voteChanged();
    if (!result) {
        showAppSnackBar(QStringLiteral("That vote didn't register"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
}

void ReviewCardState::toggleSpoiler()
{
    m_revealed = !m_revealed;
    Q_EMIT viewStateChanged();
}

void ReviewCardState::toggleReplies()
{
    m_repliesOpen = !m_repliesOpen;
    if (m_repliesOpen) {
        // Each opening loads the thread anew.
        m_thread = new ReplyThreadState(this);
        m_thread->setReviewId(m_item.id);
        // Connected before load(), so that no reported count can be missed.
        connect(m_thread, &ReplyThreadState::countReported, this, &ReviewCardState::reportCount);
        m_thread->load();
    } else if (m_thread) {
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    Q_EMIT viewStateChanged();
}

void ReviewCardState::reportCount(qint64 total)
{
    // An unset m_replyCount differs from any total, so a first count of 0 is stored too.
    if (m_replyCount == total)
        return;
    m_replyCount = total;
    Q_EMIT viewStateChanged();
}

void ReviewCardState::share()
{
    // The lambda is a temporary and is gone once this statement ends, while the coroutine may
    // still be waiting. Parameters are copied into the coroutine's frame and stay valid; captures
    // would dangle. Errors end here without a message.
    [](QQuickItem *context, QString title, QString link) -> QCoro::Task<> {
        try {
            auto sheet = showShareSheet(context, title, link);
            co_await sheet;
        } catch (...) {
        }
    }(m_view, shareTitle(), shareLink());
}

void ReviewCardState::openProfile() { openUserProfile(m_view, m_item.authorName, m_item.authorHandle); }

} // namespace qv
