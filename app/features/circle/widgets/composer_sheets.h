#pragma once
// The composer's two menus: the attach menu (share a title, watch together,
// a poll) and the emoji sheet (64 emoji in four sections). Each answers the
// user's choice, or none when dismissed.
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

struct EmojiSection {
    QString title;
    QStringList emoji;
};

// "Reactions" (16), "Faces" (24), "Film" (12), "Other" (12), in order; five
// of them end in U+FE0F.
QV_APP_EXPORT const QList<EmojiSection> &emojiSections();

struct AttachEntry {
    QString result; // "share", "watch", "poll"
    QString title;
    QString detail;
};
QV_APP_EXPORT const QList<AttachEntry> &attachEntries();

// "share", "watch" or "poll"; none when dismissed.
QV_APP_EXPORT QCoro::Task<std::optional<QString>> showAttachMenu(QQuickItem *context);
// The emoji tapped; none when dismissed.
QV_APP_EXPORT QCoro::Task<std::optional<QString>> showEmojiSheet(QQuickItem *context);

} // namespace qv
