/*
 * Offers the reactions and actions for one message and asks before a delete. The actions sheet
 * receives its reactions and rows as variant maps and closes with a map of its own, which is
 * checked against the same reaction list and key table that filled it. A choice therefore carries
 * either an emoji or an action, not both, and an answer that matches neither becomes none.
 */
#include "message_actions.h"

#include "app_dialog.h"
#include "content_sheet.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace qv {

namespace {

// Indexed by the value of MessageAction, so the order has to stay Reply, Edit, Copy, Delete:
// MessageAction::Copy is 2 and reads "copy". A new action needs its key here at the same position
// and a higher bound in messageActionFromKey().
const QString kKeys[] = {QStringLiteral("reply"), QStringLiteral("edit"), QStringLiteral("copy"),
                         QStringLiteral("delete")};

} // namespace

QString messageActionKey(MessageAction action) { return kKeys[int(action)]; }

std::optional<MessageAction> messageActionFromKey(const QString &key)
{
    for (int i = 0; i < 4; ++i) {
        if (kKeys[i] == key)
            return MessageAction(i);
    }
    return std::nullopt;
}

const QStringList &quickReactions()
{
    static const QStringList reactions = {
        QStringLiteral("\u2764\uFE0F"),
        QString::fromUcs4(U"\U0001F602"),
        QString::fromUcs4(U"\U0001F62E"),
        QString::fromUcs4(U"\U0001F622"),
        QString::fromUcs4(U"\U0001F44D"),
        QString::fromUcs4(U"\U0001F525"),
    };
    return reactions;
}

QCoro::Task<std::optional<MessageActionsChoice>>
showMessageActions(QQuickItem *context, QSet<QString> reacted, bool canEdit, bool canCopy, bool canDelete)
{
    QVariantList reactions;
    for (const QString &emoji : quickReactions())
        reactions << QVariantMap{{QStringLiteral("emoji"), emoji}, {QStringLiteral("selected"), reacted.contains(emoji)}};
    QVariantList rows;
    const auto row = [&rows](MessageAction action, const QString &label, const QString &icon) {
        rows << QVariantMap{{QStringLiteral("key"), messageActionKey(action)},
                            {QStringLiteral("label"), label},
                            {QStringLiteral("icon"), icon},
                            {QStringLiteral("danger"), action == MessageAction::Delete}};
    };
    row(MessageAction::Reply, QStringLiteral("Reply"), QStringLiteral("reply"));
    if (canEdit)
        row(MessageAction::Edit, QStringLiteral("Edit"), QStringLiteral("pen"));
    if (canCopy)
        row(MessageAction::Copy, QStringLiteral("Copy text"), QStringLiteral("copy"));
    if (canDelete)
        row(MessageAction::Delete, QStringLiteral("Delete"), QStringLiteral("trash"));
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/MessageActionsSheet"),
                                 {{QStringLiteral("reactions"), reactions}, {QStringLiteral("rows"), rows}});
    const QVariant closed = co_await sheet;
    const QVariantMap answer = closed.toMap();
    // An emoji entry decides alone: when it is present, an action in the same map is not looked
    // at.
    if (answer.contains(QStringLiteral("emoji"))) {
        // Only one of the offered reactions counts.
        const QString emoji = answer.value(QStringLiteral("emoji")).toString();
        if (quickReactions().contains(emoji))
            co_return MessageActionsChoice{emoji, std::nullopt};
        co_return std::nullopt;
    }
    // A missing action reads as an empty text, which is no key, so an empty answer falls through
    // to none.
    if (const auto action = messageActionFromKey(answer.value(QStringLiteral("action")).toString()))
        co_return MessageActionsChoice{std::nullopt, *action};
    co_return std::nullopt;
}

QCoro::Task<bool> confirmMessageDelete()
{
    AppDialogRequest request;
    request.title = QStringLiteral("Delete this message?");
    request.text = QStringLiteral("It disappears for everyone in the circle.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    // Index into buttons: 0 is "Cancel", 1 is "Delete". The comparison with choice at the end
    // relies on the same order.
    request.dangerButton = 1;
    request.dangerFilled = true;
    request.barrierOpacity = 0.7;
    auto asking = showAppDialog(std::move(request));
    const std::optional<int> choice = co_await asking;
    // An empty optional does not equal 1, so no choice counts as a no.
    co_return choice == 1;
}

} // namespace qv
