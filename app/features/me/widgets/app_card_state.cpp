/*
 * Names the platform and version, and runs an update check by hand. check() passes the item to
 * checkNow() as a guarded pointer; that fetches the update data and ends in either the update
 * sheet or a snack bar. m_checking covers the fetch alone and is cleared before the result is
 * shown.
 */
#include "app_card_state.h"

#include "app_snack_bar.h"
#include "error_box.h"
#include "site.h"
#include "update_card_state.h"
#include "update_check.h"

#include <QtQuick/QQuickItem>

namespace qv {

AppCardState::AppCardState(QObject *parent) : QObject(parent) {}

QString AppCardState::subtitleFor(const QString &surface)
{
    // Android is the fallback, so an empty or unknown surface gets it too.
    QString platform = QStringLiteral("Android");
    if (surface == u"macos")
        platform = QStringLiteral("macOS");
    else if (surface == u"windows")
        platform = QStringLiteral("Windows");
    else if (surface == u"linux")
        platform = QStringLiteral("Linux");
    else if (surface == u"tv")
        platform = QStringLiteral("Android TV");
    return QStringLiteral("Quorvane for ") + platform;
}

QString AppCardState::subtitle()
{
    return subtitleFor(ErrorBox::surface());
}

QString AppCardState::version()
{
    return QString::fromLatin1(site::kAppVersion);
}

void AppCardState::check(QQuickItem *context)
{
    ErrorBox::guard(checkNow(QPointer<QQuickItem>(context)));
}

QCoro::Task<> AppCardState::checkNow(QPointer<QQuickItem> context)
{
    if (m_checking)
        co_return;
    QPointer<AppCardState> self(this);
    m_checking = true;
    Q_EMIT changed();
    auto fetching = UpdateCheck::fetch();
    const UpdateFetch fetched = co_await fetching;
    // The card may be deleted during the fetch; then no result is shown.
    if (!self)
        co_return;
    m_checking = false;
    Q_EMIT changed();
    // An equal or lower build number, or an answer without info, falls through to the snack bars,
    // where `ok` alone picks the message.
    if (fetched.info && fetched.info->latestVersionCode > ErrorBox::buildNumberOf(version())) {
        UpdateCheck::reveal(*fetched.info);
        if (!self || !context)
            co_return;
        auto showing = showUpdateSheet(context.data(), *fetched.info);
        co_await showing;
        co_return;
    }
    if (fetched.ok)
        showAppSnackBar(QStringLiteral("You're up to date"), {.kind = AppSnackKind::success});
    else
        showAppSnackBar(QStringLiteral("Couldn't check for updates"),
                        {.detail = QStringLiteral("Try again in a moment."), .kind = AppSnackKind::error});
}

} // namespace qv
