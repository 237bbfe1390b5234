/*
 * Reads, changes and saves single account fields by key, and drives the privacy and trailer cards
 * on top of that. A card marks itself busy and calls saveAccountField(), which changes the
 * signed-in user locally, sends the field and takes it back if sending fails. Both cards forward
 * the changed signal of AuthService, so what they show is read from the current user and not from
 * a copy of their own.
 */
#include "account_pref_card_states.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "error_box.h"
#include "settings_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

namespace qv {

namespace {

struct PrivacyCardRow {
    const char *key;
    const char *label;
};

// The order is that of the rows on the card. Each key must be one accountField() knows, since
// rows() dereferences its answer without a check.
constexpr PrivacyCardRow kPrivacyCardRows[] = {{"privacyWatched", "Watch history"},
                                       {"privacyReviews", "Reviews in friends' feeds"},
                                       {"privacyWatchlist", "Watchlist"},
                                       {"privacyLikes", "Likes"}};

const QString kTrailerAutoplayKey = QStringLiteral("trailerAutoplay");

void accountFieldNotSaved()
{
    showAppSnackBar(QStringLiteral("Could not save that"), {.kind = AppSnackKind::error});
}

} // namespace

std::optional<QJsonValue> accountField(const AuthUser &user, const QString &key)
{
    if (key == kTrailerAutoplayKey)
        return QJsonValue(user.trailerAutoplay);
    if (key == u"privacyWatched")
        return QJsonValue(user.privacyWatched);
    if (key == u"privacyReviews")
        return QJsonValue(user.privacyReviews);
    if (key == u"privacyWatchlist")
        return QJsonValue(user.privacyWatchlist);
    if (key == u"privacyLikes")
        return QJsonValue(user.privacyLikes);
    return std::nullopt;
}

AuthUser withAccountField(const AuthUser &user, const QString &key, const QJsonValue &value)
{
    // The setters below rely on the position of copyWith's arguments: trailerAutoplay, watched,
    // reviews, watchlist, likes. std::nullopt in a place leaves that field as it is.
    if (key == kTrailerAutoplayKey)
        return value.isBool() ? user.copyWith(value.toBool()) : user;
    // accountField() serves here as the test for a known key, so that after the three comparisons
    // below only privacyLikes can be left for the last return.
    if (!value.isString() || !accountField(user, key))
        return user;
    const QString v = value.toString();
    if (key == u"privacyWatched")
        return user.copyWith(std::nullopt, v);
    if (key == u"privacyReviews")
        return user.copyWith(std::nullopt, std::nullopt, v);
    if (key == u"privacyWatchlist")
        return user.copyWith(std::nullopt, std::nullopt, std::nullopt, v);
    return user.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, v);
}

QCoro::Task<bool> saveAccountField(QString key, QJsonValue value)
{
    AuthService &auth = AuthService::instance();
    if (!auth.user())
        co_return false;
    // A copy, because applyLocal() and changes during the wait can replace the user; the old value
    // and the id must outlive both.
    const AuthUser before = *auth.user();
    const std::optional<QJsonValue> old = accountField(before, key);
    if (!old)
        co_return false;
    auth.applyLocal(withAccountField(before, key, value));
    try {
        auto saving = updateUser(QJsonObject{{key, value}});
        co_await saving;
        co_return true;
    } catch (...) {
    }
    // Only this field goes back, and only while it still shows this save's
    // value: a change made meanwhile (here or on another field) stands.
    AuthService &now = AuthService::instance();
    // If likes went from "everyone" to "friends" and the save failed, "everyone" returns only
    // while the field still reads "friends"; an "only_me" chosen meanwhile stays. The id check
    // keeps the old value out of another account signed in during the wait. The field is set on
    // the current user and not on `before`, which would undo changes to other fields.
    if (now.user() && now.user()->id == before.id && accountField(*now.user(), key) == value)
        now.applyLocal(withAccountField(*now.user(), key, *old));
    co_return false;
}

// ---------------------------------------------------------------- privacy

PrivacyCardState::PrivacyCardState(QObject *parent) : QObject(parent)
{
    connect(&AuthService::instance(), &AuthService::changed, this, &PrivacyCardState::changed);
}

QVariantList PrivacyCardState::audiences()
{
    return {QVariantMap{{QStringLiteral("value"), QStringLiteral("everyone")}, {QStringLiteral("label"), QStringLiteral("Everyone")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("friends")}, {QStringLiteral("label"), QStringLiteral("Friends only")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("only_me")}, {QStringLiteral("label"), QStringLiteral("Only me")}}};
}

QVariantList PrivacyCardState::keys()
{
    QVariantList out;
    for (const PrivacyCardRow &row : kPrivacyCardRows)
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(row.key)},
                               {QStringLiteral("label"), QString::fromLatin1(row.label)}});
    return out;
}

QVariantList PrivacyCardState::rows() const
{
    QVariantList out;
    const std::optional<AuthUser> &user = AuthService::instance().user();
    for (const PrivacyCardRow &row : kPrivacyCardRows) {
        const QString key = QString::fromLatin1(row.key);
        // Signed out, the rows are still listed, each with an empty value.
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), QString::fromLatin1(row.label)},
                               {QStringLiteral("value"), user ? accountField(*user, key)->toString() : QString()},
                               {QStringLiteral("busy"), m_saving.contains(key)}});
    }
    return out;
}

void PrivacyCardState::set(const QString &key, const QString &value)
{
    ErrorBox::guard(setNow(key, value));
}

QCoro::Task<> PrivacyCardState::setNow(QString key, QString value)
{
    const std::optional<AuthUser> &user = AuthService::instance().user();
    // The guard is per key: a second choice for a row is dropped while its save runs, but
    // different rows can save at the same time.
    if (!user || m_saving.contains(key))
        co_return;
    const std::optional<QJsonValue> current = accountField(*user, key);
    // accountField() also knows trailerAutoplay, so the prefix is what limits this card to the
    // privacy fields.
    if (!current || !key.startsWith(u"privacy") || current->toString() == value)
        co_return;
    QPointer<PrivacyCardState> self(this);
    m_saving.insert(key);
    Q_EMIT changed();
    // From here on `user` is not read again, as it refers to the live account, which the save
    // changes.
    auto saving = saveAccountField(key, value);
    const bool saved = co_await saving;
    // Shown even if the card has gone during the save; only the members need `self`.
    if (!saved)
        accountFieldNotSaved();
    if (self) {
        m_saving.remove(key);
        Q_EMIT changed();
    }
}

// ---------------------------------------------------------------- trailer

TrailerAutoplayCardState::TrailerAutoplayCardState(QObject *parent) : QObject(parent)
{
    connect(&AuthService::instance(), &AuthService::changed, this, &TrailerAutoplayCardState::changed);
}

bool TrailerAutoplayCardState::on() const
{
    const std::optional<AuthUser> &user = AuthService::instance().user();
    // Signed out, the switch reads as on.
    return user ? user->trailerAutoplay : true;
}

void TrailerAutoplayCardState::toggle(bool on)
{
    ErrorBox::guard(toggleNow(on));
}

QCoro::Task<> TrailerAutoplayCardState::toggleNow(bool on)
{
    // One flag covers the whole card, so a toggle during a save is dropped and the switch keeps
    // following the account's value.
    if (m_busy || !AuthService::instance().user())
        co_return;
    QPointer<TrailerAutoplayCardState> self(this);
    m_busy = true;
    Q_EMIT changed();
    auto saving = saveAccountField(kTrailerAutoplayKey, on);
    const bool saved = co_await saving;
    if (!saved)
        accountFieldNotSaved();
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
}

} // namespace qv
