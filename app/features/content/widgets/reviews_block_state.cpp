/*
 * Turns loaded reviews, a rating summary and the user's own review into values QML can bind to,
 * and sends the user's edits to the service. Loaded data enters through the setters, which reuse
 * existing cards and leave an unsent draft alone. A rating change shows at once and
 * runRatingWrite() puts the old rating back on failure, while post() keeps the draft until
 * runPost() succeeds. m_busy and m_posting each admit one write at a time. The last confirmed
 * text, held apart from the draft, decides how a rating is removed.
 */
#include "reviews_block_state.h"

#include "app_snack_bar.h"
#include "format.h"

#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace qv {

namespace {

const QString &reviewsBlockRetryDetail()
{
    static const QString detail = QStringLiteral("Check your connection and try again.");
    return detail;
}

} // namespace

// A missing rating or body leaves its key out, and setMyReviewValues() reads an absent key back as
// no value, so "no rating" never turns into 0.
QVariantMap myReviewToValues(const MyReviewState &review)
{
    QVariantMap out{{QStringLiteral("hasSpoilers"), review.hasSpoilers}};
    if (review.rating)
        out.insert(QStringLiteral("rating"), *review.rating);
    if (review.body)
        out.insert(QStringLiteral("body"), *review.body);
    return out;
}

// No summary becomes an empty map, which setSummaryValues() turns back into no summary.
QVariantMap ratingSummaryToValues(const std::optional<RatingSummary> &summary)
{
    if (!summary)
        return {};
    QVariantList buckets;
    for (qint64 b : summary->buckets)
        buckets << b;
    return {{QStringLiteral("buckets"), buckets},
            {QStringLiteral("average"), summary->average},
            {QStringLiteral("ratingCount"), summary->ratingCount},
            {QStringLiteral("reviewCount"), summary->reviewCount}};
}

ReviewsBlockState::ReviewsBlockState(QObject *parent) : QObject(parent) {}

void ReviewsBlockState::setContentId(qint64 id)
{
    if (id == m_contentId)
        return;
    m_contentId = id;
    Q_EMIT inputsChanged();
}

void ReviewsBlockState::setItemValues(const QVariantList &values)
{
    QList<ReviewItem> items;
    for (const QVariant &v : values)
        items << reviewItemFromValues(v.toMap());
    setItems(items);
}

void ReviewsBlockState::setItems(const QList<ReviewItem> &items)
{
    QList<ReviewCardState *> cards;
    QVariantList values;
    for (const ReviewItem &item : items) {
        // Cards are matched by review id so that a reload keeps their state. The contains() check
        // stops two items with the same id from sharing one card; the second gets a card of its
        // own.
        ReviewCardState *card = nullptr;
        for (ReviewCardState *held : std::as_const(m_cards)) {
            if (held->item().id == item.id && !cards.contains(held))
                card = held;
        }
        if (!card) {
            // The block owns the card as its parent. View and title must be handed over here
            // because setView() and setTitle() reach only the cards already in m_cards.
            card = new ReviewCardState(this);
            card->setView(m_view);
            card->setTitle(m_title);
        }
        card->setItem(item);
        cards << card;
        values << reviewItemToValues(item);
    }
    for (ReviewCardState *held : std::as_const(m_cards)) {
        // Deletion waits for the event loop, so QML can move to the new list on cardsChanged
        // before the dropped cards go away.
        if (!cards.contains(held))
            held->deleteLater();
    }
    m_cards = cards;
    m_itemValues = values;
    Q_EMIT cardsChanged();
}

void ReviewsBlockState::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    for (ReviewCardState *card : std::as_const(m_cards))
        card->setTitle(title);
    Q_EMIT cardsChanged();
}

void ReviewsBlockState::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    m_view = view;
    for (ReviewCardState *card : std::as_const(m_cards))
        card->setView(view);
    Q_EMIT cardsChanged();
}

QList<QObject *> ReviewsBlockState::cards() const
{
    QList<QObject *> out;
    for (ReviewCardState *card : m_cards)
        out << card;
    return out;
}

ReviewCardState *ReviewsBlockState::card(qint64 reviewId) const
{
    for (ReviewCardState *card : m_cards) {
        if (card->item().id == reviewId)
            return card;
    }
    return nullptr;
}

// Takes over a loaded review without overwriting what the user is doing. The confirmed text and
// flag always follow the load; the shown rating and the composer change only under the conditions
// below.
void ReviewsBlockState::setMyReview(const MyReviewState &review)
{
    const bool first = !m_haveReview;
    const MyReviewState previous = m_myReview;
    m_haveReview = true;
    m_myReview = review;
    m_confirmedBody = review.body.value_or(QString());
    m_confirmedSpoilers = review.hasSpoilers;
    // Only a rating that differs from the previous load is adopted. With 7 loaded and 9 just
    // chosen, another load that still says 7 leaves 9 showing. During a write the shown rating
    // belongs to runRatingWrite().
    if ((first || review.rating != previous.rating) && !m_busy && m_rating != review.rating) {
        m_rating = review.rating;
        Q_EMIT ratingChanged();
    }
    // The saved text fills the composer only when that is empty, so a draft survives a reload.
    // With an empty "before", capText() treats the whole body as inserted and cuts it to
    // kMaxLength.
    if ((first || review.body != previous.body) && m_text.isEmpty() && !review.body.value_or(QString()).isEmpty()) {
        m_text = capText(QString(), *review.body);
        m_spoiler = review.hasSpoilers;
        Q_EMIT composerChanged();
    } else if (first && m_spoiler != review.hasSpoilers && m_text.isEmpty()) {
        m_spoiler = review.hasSpoilers;
        Q_EMIT composerChanged();
    }
    Q_EMIT inputsChanged();
}

QVariantMap ReviewsBlockState::myReviewValues() const { return myReviewToValues(m_myReview); }

void ReviewsBlockState::setMyReviewValues(const QVariantMap &values)
{
    MyReviewState review = m_myReview;
    const QVariant rating = values.value(QStringLiteral("rating"));
    review.rating = rating.isValid() && !rating.isNull() ? std::optional<int>(rating.toInt()) : std::nullopt;
    const QVariant body = values.value(QStringLiteral("body"));
    review.body = body.isValid() && !body.isNull() ? std::optional<QString>(body.toString()) : std::nullopt;
    review.hasSpoilers = values.value(QStringLiteral("hasSpoilers")).toBool();
    // The first call must pass even when the values equal the default review, since it sets
    // m_haveReview and the confirmed text.
    if (m_haveReview && review == m_myReview)
        return;
    setMyReview(review);
}

void ReviewsBlockState::setSummary(const std::optional<RatingSummary> &summary)
{
    if (summary == m_summary)
        return;
    m_summary = summary;
    Q_EMIT summaryChanged();
}

QVariantMap ReviewsBlockState::summaryValues() const { return ratingSummaryToValues(m_summary); }

void ReviewsBlockState::setSummaryValues(const QVariantMap &values)
{
    if (values.isEmpty()) {
        setSummary(std::nullopt);
        return;
    }
    RatingSummary s;
    for (const QVariant &b : values.value(QStringLiteral("buckets")).toList())
        s.buckets << b.toLongLong();
    s.average = values.value(QStringLiteral("average")).toDouble();
    s.ratingCount = values.value(QStringLiteral("ratingCount")).toLongLong();
    s.reviewCount = values.value(QStringLiteral("reviewCount")).toLongLong();
    setSummary(s);
}

QString ReviewsBlockState::ratingText() const
{
    // Ratings are stored in half-star steps: 7 gives "3.5".
    return m_rating ? QString::number(*m_rating / 2.0, 'f', 1) : QString();
}

QString ReviewsBlockState::rateHeading() const
{
    return m_rating ? QStringLiteral("Your rating") : QStringLiteral("Rate this title");
}

bool ReviewsBlockState::canPost() const { return !m_posting && m_text.trimmed().size() >= kMinPost; }

QString ReviewsBlockState::moreToPost() const
{
    // Counts the trimmed text, as canPost() does: 7 characters give "3 more to post". Blank text
    // and text that is long enough give no hint.
    const qsizetype trimmed = m_text.trimmed().size();
    if (trimmed < 1 || trimmed >= kMinPost)
        return {};
    return QStringLiteral("%1 more to post").arg(kMinPost - trimmed);
}

// Counts the untrimmed text, because the limit in capText() applies to that.
QString ReviewsBlockState::countText() const { return QStringLiteral("%1/%2").arg(m_text.size()).arg(kMaxLength); }

bool ReviewsBlockState::showHistogram() const
{
    return m_summary && m_summary->buckets.size() == 10 && m_summary->ratingCount >= 10;
}

QList<double> ReviewsBlockState::histogramBars(const QList<qint64> &buckets)
{
    // Starting at 1 avoids dividing by zero when all buckets are empty.
    qint64 highest = 1;
    for (qint64 b : buckets)
        highest = std::max(highest, b);
    QList<double> out;
    for (qint64 b : buckets) {
        if (b <= 0)
            out << 1.0;
        else
            out << std::max(3.0, 52.0 * std::max(double(b) / double(highest), 0.06));
    }
    return out;
}

QList<double> ReviewsBlockState::barHeights() const
{
    return m_summary ? histogramBars(m_summary->buckets) : QList<double>{};
}

QVariantList ReviewsBlockState::barHeightValues() const
{
    QVariantList out;
    for (double h : barHeights())
        out << h;
    return out;
}

QString ReviewsBlockState::averageText() const { return QString::number(average(), 'f', 1); }

QString ReviewsBlockState::ratingsText() const
{
    return formatThousands(m_summary ? m_summary->ratingCount : 0) + QStringLiteral(" ratings");
}

QString ReviewsBlockState::averageRowText() const
{
    const qint64 count = m_summary ? m_summary->ratingCount : 0;
    return averageText() + QStringLiteral(" · ") + formatThousands(count)
           + (count == 1 ? QStringLiteral(" rating") : QStringLiteral(" ratings"));
}

// Example with limit 8: "abcdef" edited to "abcXYZdef" has head "abc" and tail "def", which leaves
// room for 2 of the 3 inserted characters, so the result is "abcXYdef". Lengths are in UTF-16
// units.
QString ReviewsBlockState::capText(const QString &before, const QString &after, int limit)
{
    if (after.size() <= limit)
        return after;
    // The inserted run: what lies between the common head and tail.
    qsizetype head = 0;
    const qsizetype shortest = std::min(before.size(), after.size());
    while (head < shortest && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // Stopping at shortest - head keeps head and tail from overlapping. For "aa" edited to "aaa"
    // the head already covers both letters, so the tail must stay 0.
    while (tail < shortest - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const QString kept = after.left(head) + after.right(tail);
    const QString inserted = after.mid(head, after.size() - head - tail);
    const qsizetype room = limit - kept.size();
    // Without room the insertion is dropped whole. The kept part can exceed the limit only if
    // "before" already did; then the edit is discarded and "before" is cut.
    if (room <= 0)
        return kept.size() <= limit ? kept : before.left(limit);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, inserted);
    // The text is over the limit, so room is smaller than the inserted run and lies inside it. If
    // it falls within a grapheme, the cut moves back: a two-unit emoji with room for 1 adds
    // nothing.
    finder.setPosition(int(room));
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    const qsizetype cut = std::max<qsizetype>(0, finder.position());
    return after.left(head) + inserted.left(cut) + after.right(tail);
}

void ReviewsBlockState::rate(int step)
{
    if (m_busy || step < 1 || step > 10)
        return;
    const std::optional<int> before = m_rating;
    m_rating = step;
    // Set before the signal, so a handler that calls rate() again is turned away.
    m_busy = true;
    Q_EMIT ratingChanged();
    runRatingWrite(RatingWrite::rate, step, before, QString(), false);
}

void ReviewsBlockState::removeRating()
{
    // Inert while a post runs: which call to make depends on the text it saves.
    if (m_busy || m_posting || !m_rating)
        return;
    const std::optional<int> before = m_rating;
    m_rating.reset();
    m_busy = true;
    Q_EMIT ratingChanged();
    // Deleting the review would take its saved text along, so deletion is used only when the
    // confirmed text is blank. Otherwise the rating is cleared and that text is sent again, not
    // the unsent draft.
    const RatingWrite write = m_confirmedBody.trimmed().isEmpty() ? RatingWrite::remove : RatingWrite::clearKeepingText;
    runRatingWrite(write, 0, before, m_confirmedBody, m_confirmedSpoilers);
}

// Parameters are taken by value because the coroutine outlives its caller's locals across
// co_await.
QCoro::Task<> ReviewsBlockState::runRatingWrite(RatingWrite write, int step, std::optional<int> before, QString body,
                                                bool spoilers)
{
    QPointer<ReviewsBlockState> self(this);
    bool ok = false;
    try {
        if (write == RatingWrite::rate) {
            auto call = ReviewApi::putReview(m_contentId, RatingEdit{step});
            co_await call;
        } else if (write == RatingWrite::clearKeepingText) {
            auto call = ReviewApi::putReview(m_contentId, RatingEdit{}, body, spoilers);
            co_await call;
        } else {
            auto call = ReviewApi::deleteReview(m_contentId);
            co_await call;
        }
        ok = true;
    } catch (...) {
        ok = false;
    }
    // The block may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_busy = false;
    // Restoring is sound because rate(), removeRating() and setMyReview() all leave m_rating alone
    // while m_busy is set.
    if (!ok)
        m_rating = before;
    Q_EMIT ratingChanged();
    if (ok) {
        Q_EMIT changed();
    } else {
        showAppSnackBar(write == RatingWrite::rate ? QStringLiteral("Couldn't save your rating")
                                                   : QStringLiteral("Couldn't remove — try again"),
                        {.detail = reviewsBlockRetryDetail(), .kind = AppSnackKind::error});
    }
}

QString ReviewsBlockState::editText(const QString &text)
{
    const QString next = capText(m_text, text);
    if (next != m_text) {
        m_text = next;
        Q_EMIT composerChanged();
    }
    // Returned even when nothing changed: a key typed at the limit emits no signal, so the field
    // needs this answer to drop the extra character.
    return m_text;
}

void ReviewsBlockState::toggleSpoiler()
{
    m_spoiler = !m_spoiler;
    Q_EMIT composerChanged();
}

void ReviewsBlockState::post()
{
    const QString text = m_text.trimmed();
    if (text.size() < kMinPost || m_posting)
        return;
    m_posting = true;
    Q_EMIT composerChanged();
    // canRemoveRating depends on m_posting but is announced through ratingChanged.
    Q_EMIT ratingChanged();
    runPost(text, m_spoiler);
}

QCoro::Task<> ReviewsBlockState::runPost(QString text, bool spoilers)
{
    QPointer<ReviewsBlockState> self(this);
    bool ok = false;
    try {
        // Passing nullopt sends no rating edit, whereas the RatingEdit{} in runRatingWrite()
        // clears the rating.
        auto call = ReviewApi::putReview(m_contentId, std::nullopt, text, spoilers);
        co_await call;
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    m_posting = false;
    if (ok) {
        // Recorded at once, so a removeRating() before the reload arrives already keeps the new
        // text.
        m_confirmedBody = text;
        m_confirmedSpoilers = spoilers;
        m_text.clear();
        m_spoiler = false;
    }
    Q_EMIT composerChanged();
    Q_EMIT ratingChanged();
    if (ok) {
        Q_EMIT changed();
    } else {
        showAppSnackBar(QStringLiteral("That review didn't post"),
                        {.detail = QStringLiteral("Your text is still here — try again."), .kind = AppSnackKind::error});
    }
}

} // namespace qv
