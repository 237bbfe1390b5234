#include "auth_test_support.h"
#include "../shell/shell_test_support.h"

#include "google_sign_in.h"
#include "login_screen_state.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

class LoginScreenTest : public ServiceFixture {
protected:
    // Opens the login page from the sidebar's account footer (signed out).
    LoginScreenState *openLogin(ShellWindow &w)
    {
        if (!w.click(QStringLiteral("accountFooter")))
            return nullptr;
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("loginScreen")) != nullptr; }))
            return nullptr;
        w.idle(); // the page transition
        // The item hands out its state object through a property; a value of another type comes
        // back as null, which the callers' ASSERT_TRUE(login) catches.
        return w.find(QStringLiteral("loginScreen"))->property("loginState").value<LoginScreenState *>();
    }
    // The named item is a wrapper round the text input. Focus, text and echo mode belong to the
    // inner item, so the tests reach for that one; the login page must be open.
    static QQuickItem *input(ShellWindow &w, const char *field)
    {
        return w.find(QString::fromLatin1(field))->property("input").value<QQuickItem *>();
    }
    // Sends the characters one by one to the window, so they land in whichever item has the focus:
    // the caller must place it first.
    static void type(ShellWindow &w, const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(&w.window, *c);
        w.settle();
    }
    // Sets the text directly, without focus or key events, and replaces what an earlier case left
    // in the fields, where typing would add to it.
    static void fill(ShellWindow &w, const QString &email, const QString &password)
    {
        input(w, "loginEmail")->setProperty("text", email);
        input(w, "loginPassword")->setProperty("text", password);
    }
    // Taps Sign in and waits for the attempt to end.
    static bool attempt(ShellWindow &w, LoginScreenState *login)
    {
        if (!w.click(QStringLiteral("loginSubmit")))
            return false;
        // Waits for busy to be down, which marks the end of an attempt only if the click has
        // raised it before returning. The outcome is left for the caller to check.
        return w.waitFor([&] { return !login->busy(); });
    }
};

// Stands in for the system browser: loads the service's start page and
// follows its redirect back to the client's loopback listener.
class RedirectFollowingBrowser : public BrowserOpener {
public:
    // Returns before anything is loaded. Both requests finish through signals, so the test has to
    // keep the event loop turning, as its waitFor does.
    bool open(const QUrl &url) override
    {
        opened.append(url);
        QNetworkRequest request(url);
        // Qt 6 follows redirects by default; the reply would then finish on the final page and
        // carry no location header to read below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *start = client.get(request);
        QObject::connect(start, &QNetworkReply::finished, start, [this, start] {
            start->deleteLater();
            const QUrl back = QUrl::fromEncoded(start->rawHeader("location"));
            // The page that the listener answers with is not looked at: the request reaching it is
            // what carries the session back.
            QNetworkReply *callback = client.get(QNetworkRequest(back));
            QObject::connect(callback, &QNetworkReply::finished, callback, &QObject::deleteLater);
        });
        return true;
    }
    QList<QUrl> opened;
    QNetworkAccessManager client;
};

} // namespace

TEST_F(LoginScreenTest, GoogleButtonRunsTheLoopbackFlowAndLandsSignedIn)
{
    auto browser = std::make_shared<RedirectFollowingBrowser>();
    GoogleSignIn::setBrowserOpener(browser);
    finish(AuthService::instance().restore());
    ShellWindow w(1200);
    LoginScreenState *login = openLogin(w);
    ASSERT_TRUE(login);

    ASSERT_TRUE(w.click(QStringLiteral("loginGoogle")));
    // Checked without a wait, so the click itself must raise busy, before the browser's replies
    // are handled.
    EXPECT_TRUE(login->busy());
    // Being signed in is not enough, as the page could still be open at that moment; depth 1 and
    // an empty library key show that the shell has left it. The longer limit leaves room for the
    // network round trips.
    ASSERT_TRUE(w.waitFor([&] {
        return AuthService::instance().signedIn() && w.state()->nestedDepth() == 1 && w.state()->libraryKey().isEmpty();
    }, 20000));
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_TRUE(browser->opened.first().path().endsWith(QStringLiteral("/desktop-google-start")));
    GoogleSignIn::setBrowserOpener(nullptr);
}

TEST_F(LoginScreenTest, EmailSignInLandsOnTheShellSignedIn)
{
    ShellWindow w(1200);
    AppShellState *shell = w.state();
    LoginScreenState *login = openLogin(w);
    ASSERT_TRUE(login);
    EXPECT_EQ(shell->libraryKey(), QStringLiteral("signin"));
    EXPECT_EQ(w.find(QStringLiteral("accountLabel"))->property("text").toString(), QStringLiteral("Sign in"));
    EXPECT_EQ(w.find(QStringLiteral("accountInitial"))->property("text").toString(), QStringLiteral("?"));

    // Typed as a person types: Enter in the e-mail field moves on, Enter in
    // the password field signs in.
    input(w, "loginEmail")->forceActiveFocus();
    // The blanks round the address are deliberate: the request checked below must carry it without
    // them.
    type(w, "  demo@quorvane.test ");
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.window.activeFocusItem(), input(w, "loginPassword"));
    type(w, "demo-password");
    w.key(Qt::Key_Return);

    ASSERT_TRUE(w.waitFor([&] {
        return AuthService::instance().signedIn() && shell->nestedDepth() == 1 && shell->libraryKey().isEmpty();
    }));
    EXPECT_FALSE(w.find(QStringLiteral("loginScreen")));
    // The home feed asks for the new account's things after the sign-in.
    const RecordedRequest sent = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email")).last();
    EXPECT_EQ(sent.path, QStringLiteral("/svc/api/auth/sign-in/email"));
    EXPECT_EQ(sent.json()[QStringLiteral("email")].toString(), QStringLiteral("demo@quorvane.test"));
    w.settle();
    EXPECT_EQ(w.find(QStringLiteral("accountLabel"))->property("text").toString(), QStringLiteral("Demo Viewer"));
    EXPECT_EQ(w.find(QStringLiteral("accountInitial"))->property("text").toString(), QStringLiteral("D"));

    // Signed in, the footer selects the Me tab instead of opening the page.
    ASSERT_TRUE(w.click(QStringLiteral("accountFooter")));
    // The depth stays at 1: the footer switches tabs here and puts no page on top.
    EXPECT_EQ(shell->currentTab(), QStringLiteral("me"));
    EXPECT_TRUE(shell->accountSelected());
    EXPECT_EQ(shell->nestedDepth(), 1);
}

TEST_F(LoginScreenTest, FailuresShowTheirTextsAndKeepWhatWasTyped)
{
    ShellWindow w(1200);
    LoginScreenState *login = openLogin(w);
    ASSERT_TRUE(login);

    // A case runs prepare, fills the fields and taps Sign in. The shown text is expected in the
    // state and on the page, and sent tells whether the attempt must reach the service. The cases
    // share one page and one service, so their order matters: the one that stops the service comes
    // last, since nothing starts it again.
    struct Case {
        const char *what;
        QString email;
        QString password;
        std::function<void()> prepare;
        QString shown;
        bool sent;
    };
    const Case cases[] = {
        {"blank e-mail", QStringLiteral("   "), QStringLiteral("demo-password"), [] {}, LoginScreenState::kEmpty, false},
        {"no password", QStringLiteral("demo@quorvane.test"), QString(), [] {}, LoginScreenState::kEmpty, false},
        {"wrong password (401)", QStringLiteral("demo@quorvane.test"), QStringLiteral("nope"), [] {},
         LoginScreenState::kMismatch, true},
        {"other refusal: the service's message", QStringLiteral("demo@quorvane.test"), QStringLiteral("nope"),
         [this] {
             // Scripted only when its own case begins, so that the wrong password before it still
             // gets the service's own 401.
             service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"),
                            ScriptedResponse::error(403, QStringLiteral("Verify your email first")));
         },
         QStringLiteral("Verify your email first"), true},
        {"service stopped", QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password"),
         [this] { service.stop(); }, LoginScreenState::kUnreachable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const int before = service.isRunning() ? int(service.requests().size()) : 0;
        fill(w, c.email, c.password);
        ASSERT_TRUE(attempt(w, login));
        EXPECT_EQ(login->errorText(), c.shown);
        EXPECT_EQ(w.find(QStringLiteral("loginErrorText"))->property("text").toString(), c.shown);
        EXPECT_TRUE(w.find(QStringLiteral("loginError"))->isVisible());
        // Compares growth, not an exact number: with a blank e-mail the count stays at before, so
        // the test is false and equals sent; after a 401 it has grown. A stopped service is not
        // asked for its count.
        if (service.isRunning())
            EXPECT_EQ(int(service.requests().size()) > before, c.sent);
        // The page stays with both fields as typed.
        EXPECT_TRUE(w.visibleItem(QStringLiteral("loginScreen")));
        // The blank e-mail must still be its three spaces: trimming is for the check and the
        // request, not for the field.
        EXPECT_EQ(input(w, "loginEmail")->property("text").toString(), c.email);
        EXPECT_EQ(input(w, "loginPassword")->property("text").toString(), c.password);
        EXPECT_FALSE(AuthService::instance().signedIn());
    }
}

TEST_F(LoginScreenTest, RevealToggleAndBackButton)
{
    ShellWindow w(1200);
    LoginScreenState *login = openLogin(w);
    ASSERT_TRUE(login);
    QQuickItem *password = input(w, "loginPassword");
    EXPECT_TRUE(w.find(QStringLiteral("eyeOpen")));
    // TextInput.Normal is 0, so a different value means the characters are masked.
    EXPECT_NE(password->property("echoMode").toInt(), 0); // hidden
    ASSERT_TRUE(w.click(QStringLiteral("loginReveal")));
    EXPECT_FALSE(login->obscure());
    EXPECT_TRUE(w.find(QStringLiteral("eyeClosed")));
    EXPECT_EQ(password->property("echoMode").toInt(), 0); // readable

    ASSERT_TRUE(w.click(QStringLiteral("loginBack")));
    ASSERT_TRUE(w.waitFor([&] { return w.state()->nestedDepth() == 1 && w.state()->libraryKey().isEmpty(); }));
    EXPECT_FALSE(AuthService::instance().signedIn());
}

// The browser sign-in itself is built elsewhere; here a scripted runner stands
// in for it so that the screen's handling of each outcome is checked.
TEST_F(LoginScreenTest, GoogleOutcomes)
{
    // The runner below holds this and the counter by reference, so it must be cleared before they
    // go out of scope, and a value must be set before each tap.
    std::optional<LoginGoogleOutcome> next;
    int runs = 0;
    LoginScreenState::setGoogleRunner([&]() -> QCoro::Task<LoginGoogleOutcome> {
        ++runs;
        co_return *next;
    });
    ShellWindow w(1200);
    LoginScreenState *login = openLogin(w);
    ASSERT_TRUE(login);

    // The outcome's first flag is success and the second is cancellation, followed by the message.
    // All cases use the same page, so the cancelled one also shows that the error text left by the
    // case before it is wiped.
    const struct {
        const char *what;
        LoginGoogleOutcome outcome;
        QString shown;
    } cases[] = {
        {"failed with a message", {false, false, QStringLiteral("The browser did not come back.")},
         QStringLiteral("The browser did not come back.")},
        {"failed without one", {false, false, {}}, LoginScreenState::kGoogleFailed},
        {"cancelled", {false, true, {}}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        next = c.outcome;
        ASSERT_TRUE(w.click(QStringLiteral("loginGoogle")));
        ASSERT_TRUE(w.waitFor([&] { return !login->busy(); }));
        EXPECT_EQ(login->errorText(), c.shown);
    }
    next = LoginGoogleOutcome{true, false, {}};
    ASSERT_TRUE(w.click(QStringLiteral("loginGoogle")));
    // The runner signs nobody in, so the page closes on the strength of the outcome alone.
    ASSERT_TRUE(w.waitFor([&] { return w.state()->nestedDepth() == 1; }));
    // Three cases and the success make four: one run for each tap.
    EXPECT_EQ(runs, 4);
    LoginScreenState::setGoogleRunner(nullptr);
}

TEST_F(LoginScreenTest, Screenshots)
{
    QStringList saved;
    {
        ShellWindow w(1280, 800);
        saved << w.screenshot(QStringLiteral("shell-wide-signed-out"));
        w.resize(430, 860);
        saved << w.screenshot(QStringLiteral("shell-compact-signed-out"));
        // Back to the wide layout first, because openLogin clicks the footer in the sidebar.
        w.resize(1280, 800);
        LoginScreenState *login = openLogin(w);
        ASSERT_TRUE(login);
        // A wrong password, so that the picture shows the page with its error.
        fill(w, QStringLiteral("demo@quorvane.test"), QStringLiteral("wrong"));
        ASSERT_TRUE(attempt(w, login));
        saved << w.screenshot(QStringLiteral("login-screen"));
        fill(w, QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password"));
        ASSERT_TRUE(w.click(QStringLiteral("loginSubmit")));
        ASSERT_TRUE(w.waitFor([&] { return AuthService::instance().signedIn() && w.state()->nestedDepth() == 1; }));
        saved << w.screenshot(QStringLiteral("shell-wide-signed-in"));
        w.state()->go(QStringLiteral("collection"));
        w.resize(430, 860);
        saved << w.screenshot(QStringLiteral("shell-compact-signed-in"));
    }
    for (const QString &path : saved) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }
}
