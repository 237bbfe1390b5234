#pragma once
// CircleChatScreenState: one circle's or direct chat's screen
// (CircleChatScreen.qml). It fills the list from what the device saved,
// then from the service's latest page; pages back to earlier messages;
// catches up when the user returns to the app while the chat is the screen
// in front; and carries out the user's actions: send, reply, edit, delete,
// react, vote, copy, emoji, attachments and the circle's settings.
//
// Every latest-page read (open, return, after an own post, after the
// settings, retry) is numbered: an answer older than one already applied
// is dropped, so a slow read never puts back an older page.
#include "app_export.h"
#include "circle_api.h"
#include "circle_chat_rows.h"
#include "circle_records.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT CircleChatScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The screen's page (navigation, whether it is in front) and its list.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QQuickItem *list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY headerChanged)
    Q_PROPERTY(qint64 circleId READ circleId NOTIFY headerChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString faceInitial READ faceInitial NOTIFY headerChanged)
    Q_PROPERTY(QString faceImage READ faceImage NOTIFY headerChanged)
    Q_PROPERTY(QString memberLine READ memberLine NOTIFY headerChanged)
    Q_PROPERTY(bool detailLoaded READ detailLoaded NOTIFY headerChanged)
    Q_PROPERTY(bool isDm READ isDm NOTIFY headerChanged)
    // "skeleton", "failed", "empty" or "list".
    Q_PROPERTY(QString bodyView READ bodyView NOTIFY bodyChanged)
    Q_PROPERTY(CircleChatRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY bodyChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    Q_PROPERTY(bool loadingEarlier READ loadingEarlier NOTIFY pagingChanged)
    Q_PROPERTY(bool pagedBack READ pagedBack NOTIFY pagingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // "" (nobody), "Seen" (a direct chat) or "Seen by".
    Q_PROPERTY(QString seenLabel READ seenLabel NOTIFY seenChanged)
    // The first six viewers: {image, initial} each.
    Q_PROPERTY(QVariantList seenFaces READ seenFaces NOTIFY seenChanged)
    // "+3" for nine viewers; empty up to six.
    Q_PROPERTY(QString seenMore READ seenMore NOTIFY seenChanged)
    // "", "reply" or "edit".
    Q_PROPERTY(QString composerMode READ composerMode NOTIFY composerModeChanged)
    Q_PROPERTY(QString modeAuthor READ modeAuthor NOTIFY composerModeChanged)
    Q_PROPERTY(QString modeExcerpt READ modeExcerpt NOTIFY composerModeChanged)
    Q_PROPERTY(QString composerHint READ composerHint NOTIFY composerModeChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY composerModeChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)

public:
    // The distance from the end under which the list counts as at its end.
    static constexpr double kAtEndPx = 120;

    explicit CircleChatScreenState(QObject *parent = nullptr);
    ~CircleChatScreenState() override;

    // Starts the chat: what the opener knows of its name and member count
    // (a count below 0: unknown). Once only.
    Q_INVOKABLE void start(qint64 circleId, const QString &name, int memberCount);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QQuickItem *list() const { return m_list; }
    void setList(QQuickItem *list);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    qint64 circleId() const { return m_circleId; }
    QString title() const;
    QString faceInitial() const;
    QString faceImage() const;
    QString memberLine() const;
    bool detailLoaded() const { return m_detail.has_value(); }
    bool isDm() const { return m_detail && m_detail->isDm(); }
    QString bodyView() const;
    CircleChatRowsModel *rows() { return &m_rows; }
    int messageCount() const { return m_messages ? int(m_messages->size()) : 0; }
    bool hasMore() const { return m_hasMore; }
    bool loadingEarlier() const { return m_loadingEarlier; }
    bool pagedBack() const { return m_pagedBack; }
    bool sending() const { return m_sending; }
    QString seenLabel() const;
    QVariantList seenFaces() const;
    QString seenMore() const;
    QString composerMode() const;
    QString modeAuthor() const;
    QString modeExcerpt() const;
    QString composerHint() const;
    QString sendLabel() const;
    QString composerText() const { return m_composerText; }
    void setComposerText(const QString &text);

    // What tests and the views read.
    const std::optional<QList<CircleMessage>> &messages() const { return m_messages; }
    const std::optional<CircleDetail> &detail() const { return m_detail; }
    bool hasLoadError() const { return bool(m_loadError); }
    const std::optional<CircleMessage> &replyTarget() const { return m_replyTarget; }
    const std::optional<CircleMessage> &editing() const { return m_editing; }
    const QList<SocialUser> &seenBy() const { return m_seenBy; }
    // The id of the user signed in now; empty when nobody is.
    static QString myId();
    // Whether the list is within 120 pixels of its end (true while no list).
    bool atEnd() const;
    // Whether the chat's page is the one in front: the top of every
    // navigator it stands in, with no sheet or dialog over it.
    bool isCurrentRoute() const;

    // What the message actions sheet offers for one message.
    struct Offer {
        QStringList reacted;
        bool canEdit = false;
        bool canCopy = false;
        bool canDelete = false;
    };
    std::optional<Offer> offerFor(qint64 messageId) const;

    // Carries out a choice of a message's actions: an emoji text (picking one
    // the user already gave takes it back), or "reply", "edit", "copy",
    // "delete".
    // A tap or long press on a message: its actions sheet, then the choice.
    Q_INVOKABLE void openActions(qint64 messageId);
    // The attach menu, then the title picker or the poll composer, then the post.
    Q_INVOKABLE void attach();
    // The emoji sheet; the emoji goes in place of this selection.
    Q_INVOKABLE void pickEmoji(int selectionStart, int selectionEnd);
    // The circle's settings sheet (nothing before the detail has loaded).
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void carryOut(qint64 messageId, const QVariant &choice);
    Q_INVOKABLE void send();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void earlier();
    Q_INVOKABLE void composeReply(qint64 messageId);
    Q_INVOKABLE void composeEdit(qint64 messageId);
    Q_INVOKABLE void cancelComposerMode();
    // A reaction chip's tap: takes the user's reaction back when it is theirs.
    Q_INVOKABLE void react(qint64 messageId, const QString &emoji, bool on);
    // A poll option's tap: -1 withdraws the vote.
    Q_INVOKABLE void vote(qint64 messageId, int optionIndex);
    Q_INVOKABLE void deleteMessage(qint64 messageId);
    // Puts the emoji in place of the selection (selection ends below 0: the
    // end of the text), the caret after it.
    Q_INVOKABLE void insertEmoji(const QString &emoji, int selectionStart, int selectionEnd);
    Q_INVOKABLE void openTitle(qint64 contentId);
    // The header's back control.
    Q_INVOKABLE void back();

    // The reactions after the user's reaction with `emoji` is added (on) or
    // taken back.
    static QList<MessageReaction> applied(const QList<MessageReaction> &reactions, const QString &emoji, bool on);

Q_SIGNALS:
    void viewChanged();
    void listChanged();
    void headerChanged();
    void bodyChanged();
    void pagingChanged();
    void sendingChanged();
    void seenChanged();
    void composerModeChanged();
    void composerTextChanged();
    // The composer's field is to show this text with the caret here.
    void composerReplaced(const QString &text, int caret);
    void focusComposer();
    // Keep the view at the newest message once the next frame is laid out.
    void toBottomRequested();
    // Keep the list's end this far below the view (earlier messages landed
    // above what was in view).
    void keepFromEndRequested(double distance);
    // The user left the circle from its settings (embedded: the inbox drops
    // its selection and reloads).
    void left(qint64 circleId);
    // The service accepted the chat's read mark.
    void readMarked(qint64 circleId);

private:
    // Shows what the device saved of the chat while the service has not
    // answered yet.
    QCoro::Task<> hydrate();
    QCoro::Task<> load();
    QCoro::Task<> refresh();
    QCoro::Task<> reload();
    QCoro::Task<> runEarlier();
    QCoro::Task<> runSend(QString text);
    QCoro::Task<> runSaveEdit(CircleMessage message, QString text);
    QCoro::Task<> runReact(qint64 messageId, QString emoji, bool on);
    QCoro::Task<> runVote(qint64 messageId, std::optional<qint64> index);
    QCoro::Task<> runDelete(qint64 messageId);
    QCoro::Task<> markRead();
    QCoro::Task<> runActions(qint64 messageId, Offer offer);
    QCoro::Task<> runAttach();
    // Runs one attachment post with the sending flag, then reloads.
    QCoro::Task<> post(QCoro::Task<> sending);
    QCoro::Task<> runPickEmoji(int selectionStart, int selectionEnd);
    QCoro::Task<> runSettings();

    // Merges the chat's latest page into the list.
    void applyPage(const CircleMessagePage &page, bool toBottom, bool sent);
    // A numbered latest-page read's answer: false when a newer one was applied.
    bool takeTicket(quint64 ticket);
    void setMessages(std::optional<QList<CircleMessage>> messages);
    // Changes one message of the list in place (nothing when it is gone).
    void changeMessage(qint64 messageId, const std::function<void(CircleMessage &)> &change);
    // Writes the shown messages to the device's memory, without waiting.
    void persist();
    void setSending(bool sending);
    void replaceComposer(const QString &text, int caret = -1);
    // Leaves edit mode: the draft typed before it comes back.
    void endEdit();
    const CircleMessage *find(qint64 messageId) const;
    void toBottom();
    // How far the list's end is below the view; 0 while no list.
    double distanceFromEnd() const;
    void resumed();

    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_list;
    bool m_embedded = false;
    bool m_started = false;
    qint64 m_circleId = 0;
    std::optional<QString> m_name;
    std::optional<int> m_memberCount;
    std::optional<CircleDetail> m_detail;
    std::optional<QList<CircleMessage>> m_messages;
    std::exception_ptr m_loadError;
    bool m_sending = false;
    bool m_hasMore = false;
    bool m_loadingEarlier = false;
    bool m_pagedBack = false;
    QList<SocialUser> m_seenBy;
    std::optional<CircleMessage> m_replyTarget;
    std::optional<CircleMessage> m_editing;
    QString m_composerText;
    // What the composer held when edit mode began.
    QString m_draftAside;
    quint64 m_readsIssued = 0;
    quint64 m_readApplied = 0;
    CircleChatRowsModel m_rows;
};

// Small rules the chat's views bind to.
class QV_APP_EXPORT CircleChatFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE double bubbleMaxWidth(double windowWidth) const { return circleBubbleMaxWidth(windowWidth); }
};

} // namespace qv
