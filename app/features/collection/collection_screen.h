#pragma once
// CollectionScreen: the reusable title-list page (CollectionScreen.qml over a
// CollectionScreenState): a title, an optional header above the list (the
// page's `header` component), the count label, the filter toolbar, the
// grid-or-list switch, optionally numbered rows, the watch-status bar and a
// remove action. Its loader runs once; while it waits skeletons show, and a
// failure shows "Couldn't load this page." without a retry.
#include "app_export.h"
#include "collection_screen_state.h"
#include "home_api.h"
#include "shared_result.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace qv {

// Starts the title list of a page built on CollectionScreen.qml.
QV_APP_EXPORT void startCollectionScreen(QQuickItem *page, const QString &title, CollectionLoader loader,
                                         CollectionScreenOptions options = {});
// Pushes a plain CollectionScreen onto the navigator nearest to `context`.
QV_APP_EXPORT QQuickItem *pushCollectionScreen(QQuickItem *context, const QString &title, CollectionLoader loader,
                                               CollectionScreenOptions options = {});
// The page a screen's own load resolves (none: the load failed, and so does
// the list's loader).
using PendingCollectionPage = SharedResult<std::optional<ApiPage>>;
QV_APP_EXPORT QCoro::Task<ApiPage> awaitCollectionPage(PendingCollectionPage pending);
// An object member that may be absent or null (an empty object then); any
// other kind throws JsonTypeError.
QV_APP_EXPORT QJsonObject optionalObjectMember(const QJsonObject &object, QStringView key);
// A text trimmed; none when that leaves it empty.
QV_APP_EXPORT std::optional<QString> trimmedText(const std::optional<QString> &text);
// A load that fails at once (a loader whose source has gone).
QV_APP_EXPORT QCoro::Task<ApiPage> failedCollectionLoad();

} // namespace qv
