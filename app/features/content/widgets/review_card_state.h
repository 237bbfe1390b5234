#pragma once
// The state of one review card (votes, spoiler gate, replies toggle, share),
// of its reply thread (load, post) and of one reply row (votes). Votes show
// at once and the service's answer settles the numbers.
#include "app_export.h"
#include "cdn_image.h"
#include "review_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// A ReviewItem as the page hands it to QML, and back.
QV_APP_EXPORT QVariantMap reviewItemToValues(const ReviewItem &item);
QV_APP_EXPORT ReviewItem reviewItemFromValues(const QVariantMap &values);
// "Reply", "1 reply", "<n> replies".
QV_APP_EXPORT QString replyCountLabel(qint64 count);
// The initial of a name, upper-cased; "?" for an empty one.
QV_APP_EXPORT QString avatarInitial(const QString &name);

// A vote shown at once and settled by the service's answer: a tap on the
// active arrow withdraws the vote, any other tap casts the arrow's value.
struct QV_APP_EXPORT ShownVote {
    int vote = 0;
    qint64 score = 0;
    bool voting = false;
    int voteBefore = 0;
    qint64 scoreBefore = 0;

    // Shows the tap on the arrow `tapped` (1 or -1); false while a write runs.
    bool begin(int tapped);
    // The answer's numbers, or the numbers from before the tap without one.
    void settle(const std::optional<VoteResult> &answer);
};

class QV_APP_EXPORT ReplyState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 replyId READ replyId NOTIFY replyChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY replyChanged)
    Q_PROPERTY(QString body READ body NOTIFY replyChanged)
    Q_PROPERTY(bool removed READ removed NOTIFY replyChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY replyChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY replyChanged)
    Q_PROPERTY(int vote READ vote NOTIFY voteChanged)
    Q_PROPERTY(qint64 score READ score NOTIFY voteChanged)
    Q_PROPERTY(bool voting READ voting NOTIFY voteChanged)

public:
    explicit ReplyState(QObject *parent = nullptr);

    const ReviewReply &reply() const { return m_reply; }
    void setReply(const ReviewReply &reply);
    qint64 replyId() const { return m_reply.id; }
    QString displayName() const { return m_reply.displayName(); }
    QString body() const { return m_reply.body; }
    bool removed() const { return m_reply.removed; }
    QString avatarUrl() const { return avatarSource(m_reply.image); }
    QString initial() const { return avatarInitial(m_reply.displayName()); }
    int vote() const { return m_shown.vote; }
    qint64 score() const { return m_shown.score; }
    bool voting() const { return m_shown.voting; }

    Q_INVOKABLE void cast(int value);

Q_SIGNALS:
    void replyChanged();
    void voteChanged();

private:
    QCoro::Task<> runCast(int value);

    ReviewReply m_reply;
    bool m_haveReply = false;
    ShownVote m_shown;
};

class QV_APP_EXPORT ReplyThreadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 reviewId READ reviewId WRITE setReviewId NOTIFY reviewIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool canPost READ canPost NOTIFY textChanged)
    Q_PROPERTY(bool posting READ posting NOTIFY textChanged)
    // The rows (ReplyState objects, kept by reply id across reloads).
    Q_PROPERTY(QList<QObject *> rows READ rows NOTIFY repliesChanged)
    // "loading", "failed", "empty" or "shown".
    Q_PROPERTY(QString phase READ phase NOTIFY repliesChanged)

public:
    explicit ReplyThreadState(QObject *parent = nullptr);

    qint64 reviewId() const { return m_reviewId; }
    void setReviewId(qint64 id);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool posting() const { return m_posting; }
    bool canPost() const { return !m_posting && !m_text.trimmed().isEmpty(); }
    const std::optional<QList<ReviewReply>> &replies() const { return m_replies; }
    QList<QObject *> rows() const;
    QString phase() const;

    // Once, when the thread opens.
    Q_INVOKABLE void load();
    Q_INVOKABLE void post();

Q_SIGNALS:
    void reviewIdChanged();
    void textChanged();
    void repliesChanged();
    // The total number of replies the service reported.
    void countReported(qint64 total);

private:
    QCoro::Task<> runLoad();
    QCoro::Task<> runPost(QString text);
    void setReplies(const QList<ReviewReply> &replies);

    qint64 m_reviewId = 0;
    QString m_text;
    bool m_posting = false;
    bool m_loadFailed = false;
    bool m_loading = false;
    std::optional<QList<ReviewReply>> m_replies;
    QList<ReplyState *> m_rows;
};

class QV_APP_EXPORT ReviewCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QVariantMap item READ itemValues WRITE setItemValues NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY itemChanged)
    Q_PROPERTY(int vote READ vote NOTIFY voteChanged)
    Q_PROPERTY(qint64 score READ score NOTIFY voteChanged)
    Q_PROPERTY(bool voting READ voting NOTIFY voteChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY viewStateChanged)
    Q_PROPERTY(bool repliesOpen READ repliesOpen NOTIFY viewStateChanged)
    Q_PROPERTY(QString replyLabel READ replyLabel NOTIFY viewStateChanged)
    Q_PROPERTY(QString metaText READ metaText NOTIFY itemChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY itemChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY itemChanged)
    // The rating in stars, or -1 without one.
    Q_PROPERTY(double stars READ stars NOTIFY itemChanged)
    // The open reply thread (a ReplyThreadState), or null.
    Q_PROPERTY(QObject *replyThread READ replyThreadObject NOTIFY viewStateChanged)

public:
    explicit ReviewCardState(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    const ReviewItem &item() const { return m_item; }
    void setItem(const ReviewItem &item);
    QVariantMap itemValues() const { return reviewItemToValues(m_item); }
    void setItemValues(const QVariantMap &values) { setItem(reviewItemFromValues(values)); }
    QString title() const { return m_title; }
    void setTitle(const QString &title);

    int vote() const { return m_shown.vote; }
    qint64 score() const { return m_shown.score; }
    bool voting() const { return m_shown.voting; }
    bool revealed() const { return m_revealed; }
    bool repliesOpen() const { return m_repliesOpen; }
    std::optional<qint64> reportedCount() const { return m_replyCount; }
    QString replyLabel() const { return replyCountLabel(m_replyCount.value_or(m_item.replyCount)); }
    QString metaText() const;
    QString avatarUrl() const { return avatarSource(m_item.avatarUrl); }
    QString initial() const { return avatarInitial(m_item.authorName); }
    double stars() const { return m_item.rating ? *m_item.rating / 2.0 : -1; }
    ReplyThreadState *replyThread() const { return m_thread; }
    QObject *replyThreadObject() const { return m_thread; }
    // "<author> on <title>" and the site's root address.
    QString shareTitle() const;
    static QString shareLink();

    Q_INVOKABLE void castVote(int value);
    Q_INVOKABLE void toggleSpoiler();
    Q_INVOKABLE void toggleReplies();
    Q_INVOKABLE void reportCount(qint64 total);
    Q_INVOKABLE void share();
    Q_INVOKABLE void openProfile();

Q_SIGNALS:
    void viewChanged();
    void itemChanged();
    void voteChanged();
    void viewStateChanged();

private:
    QCoro::Task<> runVote(int next);

    QPointer<QQuickItem> m_view;
    ReviewItem m_item;
    bool m_haveItem = false;
    QString m_title;
    ShownVote m_shown;
    bool m_revealed = false;
    bool m_repliesOpen = false;
    std::optional<qint64> m_replyCount;
    QPointer<ReplyThreadState> m_thread;
};

} // namespace qv
