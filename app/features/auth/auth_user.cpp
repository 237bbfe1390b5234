/*
 * Builds an AuthUser from the service's JSON and derives from it the admin test and the texts for
 * display. Missing and null members fall back on defaults, and the name and user name can stand in
 * for each other. The other methods are const and read only the parsed fields; copyWith() returns
 * a changed copy and leaves its source alone.
 */
#include "auth_user.h"

#include "json_read.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace qv {

namespace {

bool authUserAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// The first of the keys that is present and not null, read as text.
std::optional<QString> firstText(const QJsonObject &o, std::initializer_list<QStringView> keys)
{
    // The first key present decides, even if its text is empty; later keys are not tried then.
    for (QStringView key : keys) {
        if (!authUserAbsent(o.value(key)))
            return json::optText(o, key);
    }
    return std::nullopt;
}

} // namespace

AuthUser AuthUser::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value, u"user");
    AuthUser u;
    const QJsonValue id = o.value(u"id");
    // A missing or null id becomes empty text, not an error.
    u.id = authUserAbsent(id) ? QString() : jsonTextForm(id);
    // The two orders differ on purpose of use: with displayUsername "Ann" and username "ann" and
    // no name, the name is "Ann" and the user name "ann".
    u.name = firstText(o, {u"name", u"displayUsername", u"username"}).value_or(QString());
    u.username = firstText(o, {u"username", u"displayUsername"});
    u.email = json::optText(o, u"email");
    u.image = json::optText(o, u"image");
    u.gender = json::optText(o, u"gender");
    const QJsonValue role = o.value(u"role");
    // A role of any other type is passed over, which leaves the account without one and so not an
    // admin.
    if (role.isString())
        u.role = role.toString();
    u.emailVerified = json::flag(o, u"emailVerified", true);
    u.createdAt = json::optText(o, u"createdAt");
    u.trailerAutoplay = json::flag(o, u"trailerAutoplay", true);
    u.privacyWatched = json::text(o, u"privacyWatched", QStringLiteral("everyone"));
    u.privacyReviews = json::text(o, u"privacyReviews", QStringLiteral("everyone"));
    u.privacyWatchlist = json::text(o, u"privacyWatchlist", QStringLiteral("friends"));
    u.privacyLikes = json::text(o, u"privacyLikes", QStringLiteral("friends"));
    return u;
}

bool AuthUser::isAdmin() const
{
    if (!role)
        return false;
    // The role may be a comma-separated list. Whole entries are compared, without case or outer
    // spaces: "user, Admin" matches, "administrator" does not.
    const QStringList parts = role->split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.trimmed().toLower() == QLatin1String("admin"))
            return true;
    }
    return false;
}

QString AuthUser::handle() const
{
    return username ? QStringLiteral("@") + *username : name;
}

QString AuthUser::initial() const
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: keep a surrogate pair together.
    const int len = (name.size() > 1 && name.at(0).isHighSurrogate()) ? 2 : 1;
    return name.left(len).toUpper();
}

std::optional<QString> AuthUser::memberSinceLabel() const
{
    if (!createdAt)
        return std::nullopt;
    // The form with milliseconds is tried first, then the one without.
    QDateTime at = QDateTime::fromString(*createdAt, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*createdAt, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // Fixed English names, so the label does not follow the system's language.
    static const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    // Taken in UTC, so the month does not depend on this machine's time zone: 00:30 on 1 March
    // 2024 at +02:00 is still 29 February and reads "February 2024".
    const QDate d = at.toUTC().date();
    return QString::fromLatin1(kMonths[d.month() - 1]) + QLatin1Char(' ') + QString::number(d.year());
}

// An argument left out keeps the current value. Only the preferences can be changed; id, names and
// role are carried over as they are.
AuthUser AuthUser::copyWith(std::optional<bool> trailerAutoplay_, std::optional<QString> privacyWatched_,
                            std::optional<QString> privacyReviews_, std::optional<QString> privacyWatchlist_,
                            std::optional<QString> privacyLikes_) const
{
    AuthUser u = *this;
    if (trailerAutoplay_)
        u.trailerAutoplay = *trailerAutoplay_;
    if (privacyWatched_)
        u.privacyWatched = *privacyWatched_;
    if (privacyReviews_)
        u.privacyReviews = *privacyReviews_;
    if (privacyWatchlist_)
        u.privacyWatchlist = *privacyWatchlist_;
    if (privacyLikes_)
        u.privacyLikes = *privacyLikes_;
    return u;
}

} // namespace qv
