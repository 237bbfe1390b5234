/*
 * Keeps the session's cookies in memory, mirrors them to a secure store as JSON text and builds
 * the Cookie request header from them. Cookies enter through load (the stored text, or an older
 * preference when nothing is stored), store (those the service sets) and adopt (a single name and
 * value); each path checks them with Cookie::ruleViolation before put. Changes are announced with
 * changed(), and save writes the whole jar each time. Once a load has timed out, m_keychainHeld
 * keeps save and clear from touching the stored entry.
 */
#include "cookie_jar.h"

#include "app_storage.h"
#include "clock.h"
#include "error_box.h"
#include "json_member_order.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkCookie>
#include <QCoro/QCoroSignal>

#include <cmath>

namespace qv {

namespace {

std::unique_ptr<CookieJar> &cookieJarHolder()
{
    static std::unique_ptr<CookieJar> jar;
    return jar;
}

bool isControl(QChar c) { return c.unicode() < 32 || c.unicode() == 127; }

bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    return separators.contains(c);
}

// Leaves out controls, space, double quote, comma, semicolon, backslash and everything beyond
// ASCII. A semicolon in a value, for one, would end it early in the Cookie header.
bool isCookieOctet(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x21 || (u >= 0x23 && u <= 0x2B) || (u >= 0x2D && u <= 0x3A) || (u >= 0x3C && u <= 0x5B)
        || (u >= 0x5D && u <= 0x7E);
}

void cookieLogLine(const QString &text) { log(u"cookies", text); }

// The JSON text of a single string, quotes included.
QString jsonString(const QString &s)
{
    // A JSON document holds an array or an object, not a bare string, so the string is wrapped in
    // an array and the two brackets are cut off again: ["a"] becomes "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// ---- Cookie ----

std::optional<QString> Cookie::ruleViolation(const QString &name, const QString &value)
{
    if (name.isEmpty())
        return QStringLiteral("empty cookie name");
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isControl(name[i]) || isSeparator(name[i]) || name[i].unicode() > 127)
            return QStringLiteral("invalid character in cookie name at %1").arg(i);
    }
    // One pair of enclosing quotes is allowed and not checked as content. The position reported
    // below counts from after the opening quote.
    QStringView body(value);
    if (body.size() >= 2 && body.front() == QLatin1Char('"') && body.back() == QLatin1Char('"'))
        body = body.mid(1, body.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (!isCookieOctet(body[i]))
            return QStringLiteral("invalid character in cookie value at %1").arg(i);
    }
    return std::nullopt;
}

std::optional<Cookie> Cookie::fromSetCookie(const QByteArray &header)
{
    const QList<QByteArray> parts = header.split(';');
    const QByteArray pair = parts.value(0);
    const qsizetype eq = pair.indexOf('=');
    // Covers both a missing "=" (-1) and an empty name (0). A name of blanks only gets past this
    // and is caught after trimming.
    if (eq <= 0)
        return std::nullopt;
    Cookie cookie;
    cookie.name = QString::fromUtf8(pair.left(eq).trimmed());
    cookie.value = QString::fromUtf8(pair.mid(eq + 1).trimmed());
    if (cookie.name.isEmpty())
        return std::nullopt;
    QByteArray expiresOnly;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray attr = parts[i].trimmed();
        const qsizetype aeq = attr.indexOf('=');
        const QByteArray key = (aeq < 0 ? attr : attr.left(aeq)).trimmed().toLower();
        const QByteArray val = aeq < 0 ? QByteArray() : attr.mid(aeq + 1).trimmed();
        // Attribute names are compared in lower case. A Max-Age that is no whole number is
        // ignored, so "sid=abc; Max-Age=60" gives maxAge 60 and "Max-Age=soon" leaves it unset.
        if (key == "max-age") {
            bool ok = false;
            const qint64 seconds = val.toLongLong(&ok);
            if (ok)
                cookie.maxAge = seconds;
        } else if (key == "expires") {
            // The date is put on a made-up cookie so that Qt's cookie parser can read it; only the
            // expiration date of the result is used.
            expiresOnly = "x=y; expires=" + val;
        }
    }
    if (!expiresOnly.isEmpty()) {
        // Qt knows the date forms that servers write.
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(expiresOnly);
        if (!parsed.isEmpty() && parsed.first().expirationDate().isValid())
            cookie.expires = parsed.first().expirationDate().toUTC();
    }
    return cookie;
}

// ---- CookieJar ----

CookieJar::CookieJar() : m_store(std::make_shared<KeychainSecureStore>()) {}

CookieJar &CookieJar::instance()
{
    auto &jar = cookieJarHolder();
    if (!jar)
        jar.reset(new CookieJar());
    return *jar;
}

// Destroys the jar, so references from earlier instance() calls become invalid; the next
// instance() call makes a new, empty one.
void CookieJar::resetInstance() { cookieJarHolder().reset(); }

// A load, save or clear already under way holds its own pointer to the former store and finishes
// with that one.
void CookieJar::setSecureStore(std::shared_ptr<SecureStore> store) { m_store = std::move(store); }

// Replaces a cookie of the same name in place, so names stay unique and the order in the header
// does not change on an update.
void CookieJar::put(const Cookie &cookie)
{
    for (Cookie &c : m_cookies) {
        if (c.name == cookie.name) {
            c = cookie;
            return;
        }
    }
    m_cookies.append(cookie);
}

bool CookieJar::removeNamed(const QString &name)
{
    return m_cookies.removeIf([&](const Cookie &c) { return c.name == name; }) > 0;
}

// Merges stored text into the jar, all or nothing: entries are collected in a separate list first,
// and one bad entry empties the whole jar and returns false. Valid JSON that is not an object
// changes nothing and counts as read.
bool CookieJar::readInto(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        m_cookies.clear();
        cookieLogLine(QStringLiteral("stored cookies unreadable: ") + error.errorString());
        return false;
    }
    if (!doc.isObject())
        return true;
    const QJsonObject object = doc.object();
    QList<Cookie> read;
    auto fail = [&](const QString &why) {
        m_cookies.clear();
        cookieLogLine(QStringLiteral("stored cookies unreadable: ") + why);
        return false;
    };
    for (const QString &name : jsonMemberOrder(text)) {
        const QJsonValue member = object.value(name);
        Cookie cookie;
        cookie.name = name;
        // Two entry forms are read: plain text as the value, or an object with "value" and
        // "expires" as storedText writes it. Other kinds of member are skipped without failing the
        // read.
        if (member.isString()) {
            cookie.value = member.toString();
        } else if (member.isObject()) {
            const QJsonObject o = member.toObject();
            const QJsonValue value = o.value(QStringLiteral("value"));
            if (value.isString())
                cookie.value = value.toString();
            else if (!value.isUndefined() && !value.isNull())
                return fail(QStringLiteral("a value that is not text"));
            const QJsonValue expires = o.value(QStringLiteral("expires"));
            if (expires.isDouble()) {
                const double ms = expires.toDouble();
                // Tested before the cast, since converting a double outside the range of qint64 is
                // undefined. A fraction such as 1.5 fails here too.
                if (ms != std::floor(ms) || std::abs(ms) > 8.64e15)
                    return fail(QStringLiteral("an expiry that is not a whole number"));
                cookie.expires = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
            } else if (!expires.isUndefined() && !expires.isNull()) {
                return fail(QStringLiteral("an expiry that is not a whole number"));
            }
        } else {
            continue;
        }
        if (const auto why = Cookie::ruleViolation(cookie.name, cookie.value))
            return fail(*why);
        read.removeIf([&](const Cookie &c) { return c.name == cookie.name; });
        read.append(cookie);
    }
    for (const Cookie &c : read)
        put(c);
    return true;
}

// Writes the object by hand because QJsonObject sorts its keys; this way the jar's order reaches
// the text, and readInto restores it through jsonMemberOrder.
QString CookieJar::storedText() const
{
    const QDateTime now = Clock::instance().now();
    QStringList members;
    for (const Cookie &c : m_cookies) {
        QJsonObject entry{{QStringLiteral("value"), c.value}};
        std::optional<QDateTime> expires = c.expires;
        // A relative age means nothing once stored, so it is turned into a point in time and takes
        // precedence over expires: maxAge 3600 at 12:00 is stored as 13:00.
        if (c.maxAge)
            expires = now.addSecs(*c.maxAge);
        if (expires)
            entry.insert(QStringLiteral("expires"), double(expires->toMSecsSinceEpoch()));
        members.append(jsonString(c.name) + QLatin1Char(':')
                       + QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Returns true only when the store took the text. Failures, exceptions included, are logged and
// reported as false, so callers need not catch anything from the write.
QCoro::Task<bool> CookieJar::save()
{
    if (m_keychainHeld)
        co_return false;
    // The text is taken before the wait, so this write holds the jar as it was at the call; later
    // changes need a save of their own.
    const QString text = storedText();
    auto store = m_store;
    ++m_savesInFlight;
    std::optional<QString> error;
    try {
        error = co_await store->write(QString::fromLatin1(kItemKey), text);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (error)
        cookieLogLine(QStringLiteral("secure write failed: ") + *error);
    // Saves can overlap, so only the last one to finish emits the signal that settled() waits for.
    if (--m_savesInFlight == 0)
        Q_EMIT savesSettled();
    co_return !error;
}

QCoro::Task<> CookieJar::settled()
{
    // With no save running the signal might never come, so waiting for it could hang.
    if (m_savesInFlight == 0)
        co_return;
    co_await qCoro(this, &CookieJar::savesSettled);
}

// Changes memory only and starts no save. The comparison is strict: a cookie that expires exactly
// now is still kept.
void CookieJar::dropExpired()
{
    const QDateTime now = Clock::instance().now();
    if (m_cookies.removeIf([&](const Cookie &c) { return c.expires && *c.expires < now; }) > 0)
        Q_EMIT changed();
}

QCoro::Task<> CookieJar::load()
{
    auto store = m_store;
    SecureStore::ReadResult read;
    try {
        read = co_await store->read(QString::fromLatin1(kItemKey));
    } catch (const std::exception &e) {
        read.status = SecureStore::ReadResult::Failed;
        read.error = QString::fromUtf8(e.what());
    }
    if (read.status == SecureStore::ReadResult::TimedOut) {
        // What the keychain holds is unknown: this run goes on signed out and
        // never writes over it.
        m_keychainHeld = true;
        cookieLogLine(QStringLiteral("secure read failed: ") + read.error);
        ErrorBox::record(QStringLiteral("keychain read: ") + read.error, QStringLiteral("cookies"), ErrorBox::Warning);
        m_cookies.clear();
        Q_EMIT changed();
        co_return;
    }
    // Unlike a timeout, this leaves m_keychainHeld alone, so later saves still write to the store.
    if (read.status == SecureStore::ReadResult::Failed) {
        cookieLogLine(QStringLiteral("secure read failed: ") + read.error);
        m_cookies.clear();
        Q_EMIT changed();
        co_return;
    }
    if (read.status == SecureStore::ReadResult::Found) {
        // The result is not needed: after unreadable text the jar is empty, and listeners are told
        // of that state in the same way.
        readInto(read.text);
        dropExpired();
        Q_EMIT changed();
        co_return;
    }
    // Reached only when the store answered and had no entry, so an old preference cannot replace
    // cookies that are already stored.
    co_await migrateFromPreferences();
    Q_EMIT changed();
}

QCoro::Task<> CookieJar::migrateFromPreferences()
{
    auto prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    const auto text = prefs->string(QString::fromLatin1(kLegacyPref));
    if (!text)
        co_return;
    readInto(*text);
    co_await save();
    // The legacy preference holds the session in the clear: it goes whether or
    // not the keychain took the cookies (then they last for this run only).
    if (auto again = AppStorage::prefs()) {
        again->remove(QString::fromLatin1(kLegacyPref));
        again->sync();
    }
    cookieLogLine(QStringLiteral("migrated %1 to the keystore").arg(m_cookies.size()));
}

void CookieJar::store(const QList<Cookie> &cookies)
{
    const QDateTime now = Clock::instance().now();
    bool touched = false;
    for (const Cookie &c : cookies) {
        // An expiry in the past, an empty value or a Max-Age of 0 or less is how a service deletes
        // a cookie, so such a cookie removes the one of its name instead of being stored.
        const bool keep = (!c.expires || !(*c.expires < now)) && !c.value.isEmpty() && (!c.maxAge || *c.maxAge > 0);
        if (keep) {
            // A rejected cookie leaves any earlier one of the same name in place.
            if (const auto why = Cookie::ruleViolation(c.name, c.value)) {
                cookieLogLine(QStringLiteral("ignored a cookie the service set: ") + *why);
                continue;
            }
            put(c);
            touched = true;
        } else {
            // The removal stands first in the "or"; the other way round, it would be skipped once
            // touched is true.
            touched = removeNamed(c.name) || touched;
        }
    }
    if (touched) {
        Q_EMIT changed();
        // The save is not awaited: a QCoro task starts when called and runs on after its Task
        // object is gone. Code that needs the write finished waits on settled().
        auto pending = save();
        Q_UNUSED(pending);
    }
}

// Expired cookies are dropped first, so the call can change the jar and emit changed(). An empty
// jar gives no value rather than an empty header; two cookies give "a=1; b=2".
std::optional<QString> CookieJar::header()
{
    dropExpired();
    if (m_cookies.isEmpty())
        return std::nullopt;
    QString out;
    for (const Cookie &c : m_cookies) {
        if (!out.isEmpty())
            out += QLatin1String("; ");
        out += c.name + QLatin1Char('=') + c.value;
    }
    return out;
}

QCoro::Task<> CookieJar::clear()
{
    // Memory is emptied before the wait, so header() already sends nothing while the store is
    // still removing its entry.
    m_cookies.clear();
    Q_EMIT changed();
    auto store = m_store;
    try {
        if (!m_keychainHeld)
            co_await store->remove(QString::fromLatin1(kItemKey));
    } catch (...) {
    }
    if (auto prefs = AppStorage::prefs()) {
        prefs->remove(QString::fromLatin1(kLegacyPref));
        prefs->sync();
    }
}

QCoro::Task<bool> CookieJar::adopt(QString name, QString value)
{
    if (name.isEmpty() || value.isEmpty())
        co_return false;
    if (auto why = Cookie::ruleViolation(name, value)) {
        QString cleaned;
        // Drops only controls, semicolons and commas, then checks again: "ab;" is taken as "ab",
        // while a value with an inner space, or a bad name, is still refused.
        for (const QChar c : value) {
            if (!isControl(c) && c != QLatin1Char(';') && c != QLatin1Char(','))
                cleaned += c;
        }
        if (cleaned.isEmpty()) {
            cookieLogLine(QStringLiteral("refused an adopted cookie: ") + *why);
            co_return false;
        }
        if (auto again = Cookie::ruleViolation(name, cleaned)) {
            cookieLogLine(QStringLiteral("refused an adopted cookie: ") + *again);
            co_return false;
        }
        value = cleaned;
    }
    put(Cookie{name, value, std::nullopt, std::nullopt});
    Q_EMIT changed();
    co_await save();
    // True means the jar holds the cookie, even when the save failed and it lasts for this run
    // only.
    co_return true;
}

} // namespace qv
