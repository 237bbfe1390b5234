/*
 * Combines the signed-in user held by AuthService with the separately fetched sign-in methods into
 * the values the tab shows. A change in AuthService is passed on as this object's changed signal,
 * so user values are read afresh and not stored here. An address from setEmailOverride takes
 * precedence over the user's own for as long as this object lives.
 */
#include "me_settings_tab_state.h"

#include "auth_service.h"
#include "content_sheet.h"
#include "error_box.h"
#include "site.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

namespace qv {

MeSettingsTabState::MeSettingsTabState(QObject *parent) : QObject(parent)
{
    connect(&AuthService::instance(), &AuthService::changed, this, &MeSettingsTabState::changed);
}

QString MeSettingsTabState::email() const
{
    if (m_emailOverride)
        return *m_emailOverride;
    return AuthService::instance().email();
}

QString MeSettingsTabState::googleLabel() const
{
    return m_methods && m_methods->email ? *m_methods->email : QStringLiteral("Connected");
}

bool MeSettingsTabState::emailVerified() const
{
    const auto &user = AuthService::instance().user();
    return user && user->emailVerified;
}

QString MeSettingsTabState::memberSince() const
{
    const auto &user = AuthService::instance().user();
    const std::optional<QString> label = user ? user->memberSinceLabel() : std::nullopt;
    return label ? QStringLiteral("Member since ") + *label : QString();
}

QString MeSettingsTabState::siteHost() const
{
    return site::siteHost();
}

void MeSettingsTabState::loadMethods()
{
    ErrorBox::guard(loadMethodsNow());
}

// The failure flag is reset first, so an old error disappears while the retry runs. m_methods is
// replaced only on success; after a failure the earlier methods remain beside the flag.
QCoro::Task<> MeSettingsTabState::loadMethodsNow()
{
    QPointer<MeSettingsTabState> self(this);
    m_methodsFailed = false;
    Q_EMIT changed();
    try {
        auto fetching = fetchSignInMethods();
        SignInMethods methods = co_await fetching;
        if (!self)
            co_return;
        m_methods = std::move(methods);
    } catch (...) {
        if (!self)
            co_return;
        m_methodsFailed = true;
    }
    Q_EMIT changed();
}

void MeSettingsTabState::setEmailOverride(const QString &email)
{
    m_emailOverride = email;
    Q_EMIT changed();
}

void MeSettingsTabState::openEmailChange(QQuickItem *context)
{
    QVariantMap properties{{QStringLiteral("currentEmail"), email()},
                           {QStringLiteral("tab"), QVariant::fromValue(static_cast<QObject *>(this))}};
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would die with the temporary lambda while the sheet is still open.
    ErrorBox::guard([](QQuickItem *context, QVariantMap properties) -> QCoro::Task<> {
        auto showing = runContentSheet(context, QStringLiteral("features/me/widgets/EmailChangeSheet"), properties);
        co_await showing;
    }(context, std::move(properties)));
}

} // namespace qv
