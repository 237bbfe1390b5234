#pragma once
// ReviewsBlockState: the writes of the reviews block (the user's rating and
// review text), the composer's text rules and the rating summary's figures.
// ReviewsBlock.qml lays them out; the title page reloads after `changed`.
#include "app_export.h"
#include "review_api.h"
#include "review_card_state.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// The user's review and a rating summary as QML passes them around.
QV_APP_EXPORT QVariantMap myReviewToValues(const MyReviewState &review);
QV_APP_EXPORT QVariantMap ratingSummaryToValues(const std::optional<RatingSummary> &summary);

class QV_APP_EXPORT ReviewsBlockState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY inputsChanged)
    // {rating (steps or undefined), body (text or undefined), hasSpoilers}
    Q_PROPERTY(QVariantMap myReview READ myReviewValues WRITE setMyReviewValues NOTIFY inputsChanged)
    // {buckets, average, ratingCount} or empty for none
    Q_PROPERTY(QVariantMap summary READ summaryValues WRITE setSummaryValues NOTIFY summaryChanged)

    // The reviews to show (maps of reviewItemToValues) and the title's name.
    Q_PROPERTY(QVariantList items READ itemValues WRITE setItemValues NOTIFY cardsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY cardsChanged)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY cardsChanged)
    // One ReviewCardState per review, kept by review id across reloads.
    Q_PROPERTY(QList<QObject *> cards READ cards NOTIFY cardsChanged)

    Q_PROPERTY(QVariant rating READ ratingValue NOTIFY ratingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY ratingChanged)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY ratingChanged)
    Q_PROPERTY(QString rateHeading READ rateHeading NOTIFY ratingChanged)
    Q_PROPERTY(bool canRemoveRating READ canRemoveRating NOTIFY ratingChanged)

    Q_PROPERTY(QString text READ text NOTIFY composerChanged)
    Q_PROPERTY(bool spoiler READ spoiler NOTIFY composerChanged)
    Q_PROPERTY(bool posting READ posting NOTIFY composerChanged)
    Q_PROPERTY(bool canPost READ canPost NOTIFY composerChanged)
    Q_PROPERTY(QString moreToPost READ moreToPost NOTIFY composerChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY composerChanged)
    Q_PROPERTY(bool countAccent READ countAccent NOTIFY composerChanged)

    Q_PROPERTY(bool showRatingsUnit READ showRatingsUnit NOTIFY summaryChanged)
    Q_PROPERTY(bool showHistogram READ showHistogram NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList barHeights READ barHeightValues NOTIFY summaryChanged)
    Q_PROPERTY(double average READ average NOTIFY summaryChanged)
    Q_PROPERTY(QString averageText READ averageText NOTIFY summaryChanged)
    Q_PROPERTY(QString ratingsText READ ratingsText NOTIFY summaryChanged)
    Q_PROPERTY(QString averageRowText READ averageRowText NOTIFY summaryChanged)

public:
    static constexpr int kMaxLength = 4000;
    static constexpr int kMinPost = 10;

    explicit ReviewsBlockState(QObject *parent = nullptr);

    qint64 contentId() const { return m_contentId; }
    void setContentId(qint64 id);
    const MyReviewState &myReview() const { return m_myReview; }
    void setMyReview(const MyReviewState &review);
    QVariantMap myReviewValues() const;
    void setMyReviewValues(const QVariantMap &values);
    const std::optional<RatingSummary> &summary() const { return m_summary; }
    void setSummary(const std::optional<RatingSummary> &summary);
    QVariantMap summaryValues() const;
    void setSummaryValues(const QVariantMap &values);

    QVariantList itemValues() const { return m_itemValues; }
    void setItemValues(const QVariantList &values);
    void setItems(const QList<ReviewItem> &items);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QList<QObject *> cards() const;
    ReviewCardState *card(qint64 reviewId) const;

    std::optional<int> rating() const { return m_rating; }
    QVariant ratingValue() const { return m_rating ? QVariant(*m_rating) : QVariant(); }
    bool busy() const { return m_busy; }
    QString ratingText() const;
    QString rateHeading() const;
    bool canRemoveRating() const { return m_rating && !m_busy && !m_posting; }

    QString text() const { return m_text; }
    bool spoiler() const { return m_spoiler; }
    bool posting() const { return m_posting; }
    bool canPost() const;
    QString moreToPost() const;
    QString countText() const;
    bool countAccent() const { return m_text.size() > 3900; }

    bool showRatingsUnit() const { return m_summary && m_summary->ratingCount > 0; }
    bool showHistogram() const;
    QList<double> barHeights() const;
    QVariantList barHeightValues() const;
    double average() const { return m_summary ? m_summary->average : 0; }
    QString averageText() const;
    QString ratingsText() const;
    QString averageRowText() const;

    // Bar heights of a histogram in a 52-tall box.
    static QList<double> histogramBars(const QList<qint64> &buckets);
    // What the field holds after an edit from `before` to `after`: the text
    // inserted is cut to fit the limit at a grapheme boundary (a key typed
    // past the limit adds nothing).
    static QString capText(const QString &before, const QString &after, int limit = kMaxLength);

    Q_INVOKABLE void rate(int step);
    Q_INVOKABLE void removeRating();
    // The field's new text; answers what the field must hold.
    Q_INVOKABLE QString editText(const QString &text);
    Q_INVOKABLE void toggleSpoiler();
    Q_INVOKABLE void post();

Q_SIGNALS:
    void inputsChanged();
    void summaryChanged();
    void cardsChanged();
    void ratingChanged();
    void composerChanged();
    // A write succeeded: the page reloads the reviews and the user's review.
    void changed();

private:
    // A rating write: a step, a null rating beside the kept text, or the
    // review's removal.
    enum class RatingWrite { rate, clearKeepingText, remove };
    QCoro::Task<> runRatingWrite(RatingWrite write, int step, std::optional<int> before, QString body, bool spoilers);
    QCoro::Task<> runPost(QString text, bool spoilers);

    qint64 m_contentId = 0;
    QVariantList m_itemValues;
    QString m_title;
    QPointer<QQuickItem> m_view;
    QList<ReviewCardState *> m_cards;
    MyReviewState m_myReview;
    bool m_haveReview = false;
    std::optional<RatingSummary> m_summary;
    std::optional<int> m_rating;
    bool m_busy = false;
    // The text and flag the service last confirmed: the loaded review's, or
    // a post's own until the reload that follows it arrives.
    QString m_confirmedBody;
    bool m_confirmedSpoilers = false;
    QString m_text;
    bool m_spoiler = false;
    bool m_posting = false;
};

} // namespace qv
