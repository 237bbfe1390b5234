/*
 * Opens a profile by pushing its QML page, then starting the state object that page exposes with
 * the cleaned handle.
 */
#include "profile_page.h"

#include "stack_navigation.h"
#include "user_profile_screen_state.h"

#include <QtQuick/QQuickItem>

namespace qv {

QString profileHandle(const QString &handle)
{
    QString h = handle.trimmed();
    // Only the first "@" goes: "@ann@x" becomes "ann@x".
    const qsizetype at = h.indexOf(QLatin1Char('@'));
    if (at >= 0)
        h.remove(at, 1);
    return h;
}

QQuickItem *openUserProfile(QQuickItem *context, const QString &name, const QString &handle, const QString &avatarUrl)
{
    const QString h = profileHandle(handle);
    if (h.isEmpty() || !context)
        return nullptr;
    QQuickItem *page = nav::pushUrl(nav::nearestNavigator(context),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/profile/UserProfileScreen.qml")));
    // The state exists only once the page does, so start() has to follow the push.
    auto *state = page ? page->property("profileState").value<UserProfileScreenState *>() : nullptr;
    if (!state)
        return page;
    state->start(h, name, avatarUrl);
    return page;
}

} // namespace qv
