#pragma once
// The choices a chat offers on one message: the quick reactions, the action
// rows (reply, edit, copy, delete) and the question before a delete. The
// sheet and the question only answer; the chat carries the answer out.
#include "app_export.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// The action rows, in the order the sheet lists them.
enum class MessageAction { Reply, Edit, Copy, Delete };

// "reply", "edit", "copy", "delete"; and back (none for any other text).
QV_APP_EXPORT QString messageActionKey(MessageAction action);
QV_APP_EXPORT std::optional<MessageAction> messageActionFromKey(const QString &key);

// The six quick reactions, in their order (the heart with U+FE0F).
QV_APP_EXPORT const QStringList &quickReactions();

// What the actions sheet closed with: a quick reaction's emoji or a row.
struct MessageActionsChoice {
    std::optional<QString> emoji;
    std::optional<MessageAction> action;
    bool operator==(const MessageActionsChoice &) const = default;
};

// Opens the actions sheet of one message over the window of `context`:
// the quick reactions (those in `reacted` tinted and announced as selected),
// then "Reply" and, as the flags allow, "Edit", "Copy text" and "Delete".
// None when it is dismissed (barrier, drag, Escape).
QV_APP_EXPORT QCoro::Task<std::optional<MessageActionsChoice>>
showMessageActions(QQuickItem *context, QSet<QString> reacted, bool canEdit, bool canCopy, bool canDelete);

// "Delete this message?": true only when "Delete" is pressed; "Cancel", a tap
// outside and Escape answer false.
QV_APP_EXPORT QCoro::Task<bool> confirmMessageDelete();

} // namespace qv
