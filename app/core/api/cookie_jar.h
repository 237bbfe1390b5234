#pragma once
// CookieJar: the session cookies the service sets. They go with every API
// request, in the order they were first set, and are kept across launches in
// one keychain item ("session_cookies_v2"). Domain, path and the secure and
// HTTP-only attributes are not used: the client talks to one host.
// Cookie values never reach a log line.
#include "app_export.h"
#include "secure_store.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qv {

struct QV_APP_EXPORT Cookie {
    QString name;
    QString value;
    std::optional<QDateTime> expires;
    // Seconds; only cookies that arrive in a response carry one.
    std::optional<qint64> maxAge;

    // Parses one Set-Cookie header value; nothing when it has no "name=value".
    static std::optional<Cookie> fromSetCookie(const QByteArray &header);
    // Why the cookie rules refuse this name and value, or nothing when they
    // accept them. The reason never quotes the value.
    static std::optional<QString> ruleViolation(const QString &name, const QString &value);
};

class QV_APP_EXPORT CookieJar : public QObject {
    Q_OBJECT
public:
    static CookieJar &instance();
    // Drops the process-wide jar; the next instance() starts empty (tests).
    static void resetInstance();

    // The keychain by default.
    void setSecureStore(std::shared_ptr<SecureStore> store);

    // Fills the jar from the keychain item, or migrates the legacy preference
    // when there is no item.
    QCoro::Task<> load();
    // Applies the cookies of one response, in their order; saves when anything
    // changed (without waiting for the write).
    void store(const QList<Cookie> &cookies);
    // The value of the "cookie" request header, or nothing when the jar is empty.
    std::optional<QString> header();
    bool hasSession() const { return !m_cookies.isEmpty(); }
    // Forgets every cookie, in memory, in the keychain and in the legacy preference.
    QCoro::Task<> clear();
    // Takes over one cookie handed over by the browser sign-in.
    QCoro::Task<bool> adopt(QString name, QString value);

    QList<Cookie> cookies() const { return m_cookies; }
    // Completes when every save started so far has finished (tests, shutdown).
    QCoro::Task<> settled();

    static constexpr const char *kItemKey = "session_cookies_v2";
    static constexpr const char *kLegacyPref = "session_cookies";

Q_SIGNALS:
    void changed();
    void savesSettled();

private:
    CookieJar();
    bool readInto(const QString &text);
    QCoro::Task<bool> save();
    void dropExpired();
    QCoro::Task<> migrateFromPreferences();
    void put(const Cookie &cookie);
    bool removeNamed(const QString &name);
    QString storedText() const;

    QList<Cookie> m_cookies;
    std::shared_ptr<SecureStore> m_store;
    int m_savesInFlight = 0;
    // The keychain did not answer the launch's read: nothing is written to
    // it for the rest of the run.
    bool m_keychainHeld = false;
};

} // namespace qv
