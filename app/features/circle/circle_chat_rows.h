#pragma once
// The rows of a circle chat's message list: a day separator before the
// first message of each local day, a line for each system message, a
// bubble for every other message with whether it is the user's own and
// whether it opens a run (author line) or closes one (face).
//
// CircleChatRowsModel follows the chat's message list in place: a row that
// goes is removed, one that comes is inserted and one whose message
// changed is changed where it stands, never a reset, so the list view keeps
// its delegates and its place through merges, reactions and paging.
#include "app_export.h"
#include "circle_records.h"
#include "keyed_rows_model.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

struct QV_APP_EXPORT CircleChatRow {
    enum class Kind { day, system, message };

    // "m" and the message id; "d" and the day (with "#2", "#3"... when a day
    // comes back further down a list that is out of order).
    QString key;
    Kind kind = Kind::message;
    // The day of a day row.
    QDate day;
    // The message of a system or message row, in the list the rows were made
    // from (a chat paged back holds thousands: a row does not copy its
    // message). Null for a day row.
    const CircleMessage *message = nullptr;
    bool mine = false;
    bool showAuthor = false;
    bool showFace = false;

    // Equal when they show the same: the messages are compared, not where
    // they are kept.
    bool operator==(const CircleChatRow &other) const;
};

// The rows of the messages (oldest first) for the signed-in user `myId`
// (empty when nobody is signed in). The rows point into `messages`, which
// must outlive them unchanged.
QV_APP_EXPORT QList<CircleChatRow> circleChatRows(const QList<CircleMessage> &messages, const QString &myId);

// What a bubble draws, bounded so that one message from outside can never
// hold up the list: the body up to this many UTF-16 units (then "…"), this
// many reaction chips and poll options.
inline constexpr qsizetype kCircleBodyShownUnits = 10000;
inline constexpr int kCircleChipsShown = 50;
inline constexpr int kCirclePollOptionsShown = 20;

// The body as a bubble draws it: whole up to 10,000 UTF-16 units, else cut
// at a character boundary and followed by "…".
QV_APP_EXPORT QString circleBodyShown(const QString &body);
// "1 vote", "0 votes", "12 votes".
QV_APP_EXPORT QString circlePollTotalLabel(qint64 total);
// The time label, and " · edited" after it when the message was edited.
QV_APP_EXPORT QString circleMessageFooter(const CircleMessage &message);
// The widest a bubble's box may be in a window this wide.
QV_APP_EXPORT double circleBubbleMaxWidth(double windowWidth);

class QV_APP_EXPORT CircleChatRowsModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat screen's state")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        MessageIdRole,
        DayLabelRole,
        SystemLineRole,
        MineRole,
        ShowAuthorRole,
        ShowFaceRole,
        AuthorLabelRole,
        AuthorImageRole,
        AuthorInitialRole,
        BodyRole,
        HasBodyRole,
        HasQuoteRole,
        QuoteAuthorRole,
        QuoteExcerptRole,
        HasRefRole,
        RefTitleRole,
        RefLineRole,
        RefDescriptionRole,
        RefPosterRole,
        RefOpenableRole,
        RefIdRole,
        HasPollRole,
        PollQuestionRole,
        PollOptionsRole,
        PollTotalLabelRole,
        ReactionsRole,
        FooterRole,
    };

    using KeyedRowsModel::KeyedRowsModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows those of the messages, in place.
    void apply(const QList<CircleMessage> &messages, const QString &myId);

    const QList<CircleChatRow> &rows() const { return m_rows; }
    // The row of a message id; -1 when it has none.
    Q_INVOKABLE int rowOfMessage(qint64 messageId) const;

private:
    // The messages the rows point into: a copy of the chat's list, sharing
    // its storage, never changed in place.
    QList<CircleMessage> m_messages;
    QList<CircleChatRow> m_rows;
};

} // namespace qv
