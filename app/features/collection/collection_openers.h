#pragma once
// The ways other screens open the Collections tab's pages and sheets.
#include "app_export.h"
#include "content_api.h"
#include "lists_logic.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

struct QV_APP_EXPORT ListOpening {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 itemCount = 0;
    bool owned = false;
    std::optional<QString> owner;
    std::optional<QString> ownerImage;
    std::optional<QString> ownerName;
};

// Pushes the list's page; true when the list was deleted on it, false when
// the page was simply left.
QV_APP_EXPORT QCoro::Task<bool> openList(QQuickItem *context, ListOpening list);
// The new or edit list sheet: the created or updated list after a
// successful save, none when it was closed otherwise.
QV_APP_EXPORT QCoro::Task<std::optional<MyList>> showNewListSheet(QQuickItem *context,
                                                                 std::optional<MyList> edit = std::nullopt);
// The owner's add-to-list sheet: the titles added and removed.
QV_APP_EXPORT QCoro::Task<ListEdits> showAddToListSheet(QQuickItem *context, QSet<qint64> inList, qint64 listId,
                                                        QString listName);
// Pushes the franchise's page; nothing for an empty slug.
QV_APP_EXPORT QQuickItem *pushFranchisePage(QQuickItem *context, const QString &name, const QString &slug,
                                            const std::optional<QString> &description = std::nullopt);
// Pushes the franchise's page and completes when it is closed; at once, with
// nothing pushed, for an empty slug.
QV_APP_EXPORT QCoro::Task<> openFranchise(QQuickItem *context, QString name, QString slug,
                                          std::optional<QString> description = std::nullopt);
// Pushes the franchises index (`featuredSlugs` first).
QV_APP_EXPORT QQuickItem *pushFranchisesScreen(QQuickItem *context, const QStringList &featuredSlugs);

} // namespace qv
