#pragma once
// The pages the home feed leads to. Each is one call with the arguments its
// page takes; a page that does not exist yet opens as a plain page with its
// title and a back button.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace qv {

// What a see-all listing is asked to show.
struct QV_APP_EXPORT HomeExpandRequest {
    QString title;
    QString heroScope;
    QList<ApiContent> items;
    // Watch-type listings page through this slug; empty: no fetch.
    QString slug;
    bool showUpdateNote = false;
    bool clientFilters = false;
    bool showWatchStatus = false;
    bool showTypeBadge = false;
    // Fetches the larger page; none: a slug's listing page of 48, else no fetch.
    std::function<QCoro::Task<ApiPage>()> fetch;
};

// Every page opened from the feed goes through here; tests read the log.
struct QV_APP_EXPORT HomeOpened {
    QString page;   // "expand", "trending", "watched", "franchises", "franchise", "browse", "circles", "login"
    QString title;
    QStringList args;
};
QV_APP_EXPORT const QList<HomeOpened> &homeOpenedPages();
QV_APP_EXPORT void clearHomeOpenedPages();

QV_APP_EXPORT QQuickItem *pushExpand(QQuickItem *context, const HomeExpandRequest &request);
// The "Trending" collection of a window ("day", "week", "month").
QV_APP_EXPORT QQuickItem *openTrendingCollection(QQuickItem *context, const QString &windowWord);
// The "Watched" collection of the signed-in user.
QV_APP_EXPORT QQuickItem *openWatchedCollection(QQuickItem *context);
// The franchises page with these slugs first.
QV_APP_EXPORT QQuickItem *openFranchisesPage(QQuickItem *context, const QStringList &firstSlugs);
QV_APP_EXPORT QQuickItem *openFranchise(QQuickItem *context, const QString &name, const QString &slug,
                                        const QString &description);
QV_APP_EXPORT QQuickItem *openBrowsePage(QQuickItem *context);
QV_APP_EXPORT QQuickItem *openCirclesPage(QQuickItem *context);
QV_APP_EXPORT QQuickItem *openLoginPage(QQuickItem *context);

} // namespace qv
