#pragma once
// GoogleSignIn: sign-in with a Google account through the system browser.
// The client opens the service's start page; the service signs in with
// Google and sends the browser back to a small HTTP listener on 127.0.0.1
// with the session cookie's name and value, which the client adopts.
//
// The return address carries a fresh random path of 128 bits, and only a
// request on that path counts as the callback; only the session cookie names
// this build expects are adopted. A web page or a local program that did not
// start the flow therefore cannot plant a session of its own.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#ifndef QV_SESSION_COOKIE_NAMES
#define QV_SESSION_COOKIE_NAMES "qv_session"
#endif

namespace qv {

enum class GoogleSignInFailure { cancelled, failed, noSession };

// "GoogleSignInFailure.noSession", ...
QV_APP_EXPORT QString googleSignInFailureText(GoogleSignInFailure failure);

struct QV_APP_EXPORT GoogleSignInResult {
    std::optional<GoogleSignInFailure> failure;
    std::optional<QString> message;

    bool succeeded() const { return !failure.has_value(); }
    static GoogleSignInResult fail(GoogleSignInFailure failure, const QString &message)
    {
        return GoogleSignInResult{failure, message};
    }
};

// Opens a URL in the system's default browser.
class QV_APP_EXPORT BrowserOpener {
public:
    virtual ~BrowserOpener();
    // False when no browser could be opened.
    virtual bool open(const QUrl &url) = 0;
};

// Through QDesktopServices.
class QV_APP_EXPORT DesktopBrowserOpener : public BrowserOpener {
public:
    bool open(const QUrl &url) override;
};

class QV_APP_EXPORT GoogleSignIn {
public:
    static constexpr quint16 kPorts[] = {43110, 43111, 43112};
    static constexpr qint64 kWaitMs = 300000;
    static constexpr int kProbeMs = 6000;
    // How long the listener waits for a connection's whole request.
    static constexpr int kRequestWaitMs = 10000;

    GoogleSignIn() = delete;

    // Replaces how the browser is opened (tests); nullptr restores the desktop's.
    static void setBrowserOpener(std::shared_ptr<BrowserOpener> opener);

    // Never fails.
    static QCoro::Task<GoogleSignInResult> run();
    // Whether the service offers the browser route.
    static QCoro::Task<bool> browserFallbackAvailable();
    static bool probeSaysAvailable(int status, const std::optional<QString> &location);
    static QCoro::Task<GoogleSignInResult> runCustomTab();
    // The service's start page with the return address "http://127.0.0.1:<port>/<path>/".
    static QString desktopGoogleStartUrl(quint16 port, const QString &returnPath);
    // The session cookie names this build adopts (the build setting QV_SESSION_COOKIE_NAMES).
    static QStringList sessionCookieNames();
    // Takes over the session of a callback URL.
    static QCoro::Task<GoogleSignInResult> adopt(QUrl callbackUrl);
};

} // namespace qv
