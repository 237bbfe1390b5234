/*
 * Shows snack bars one after another, driven by a display timer and an exit timer. show() queues a
 * snack and either promotes it at once or makes the current bar leave. hideCurrent() starts the
 * exit, and finishExit() clears the bar and promotes the next in the queue. Both are ClockTimers,
 * so their timing follows the installed clock. SupportLink is independent of this and opens the
 * support contact for QML.
 */
#include "app_snack_bar.h"

#include "app_colors.h"
#include "clock.h"
#include "log.h"
#include "support_channel.h"

#include <QtQml/QJSEngine>

namespace qv {

void showAppSnackBar(const QString &message, const AppSnackOptions &options)
{
    AppSnackMessenger *messenger = options.messenger ? options.messenger : AppSnackMessenger::instance();
    messenger->show(AppSnack{message, options.detail, options.kind, options.onTap});
}

AppSnackMessenger::AppSnackMessenger(QObject *parent)
    : QObject(parent)
    , m_displayTimer(new ClockTimer(this))
    , m_exitTimer(new ClockTimer(this))
{
    m_displayTimer->setSingleShot(true);
    m_exitTimer->setSingleShot(true);
    connect(m_displayTimer, &ClockTimer::timeout, this, &AppSnackMessenger::hideCurrent);
    connect(m_exitTimer, &ClockTimer::timeout, this, &AppSnackMessenger::finishExit);
}

AppSnackMessenger::~AppSnackMessenger() = default;

AppSnackMessenger *AppSnackMessenger::instance()
{
    static AppSnackMessenger *messenger = new AppSnackMessenger(nullptr);
    return messenger;
}

AppSnackMessenger *AppSnackMessenger::create(QQmlEngine *, QJSEngine *)
{
    AppSnackMessenger *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

int AppSnackMessenger::durationMs(AppSnackKind kind)
{
    return kind == AppSnackKind::error ? 5000 : 3000;
}

QString AppSnackMessenger::kindName(AppSnackKind kind)
{
    switch (kind) {
    case AppSnackKind::success: return QStringLiteral("success");
    case AppSnackKind::error: return QStringLiteral("error");
    case AppSnackKind::info: break;
    }
    return QStringLiteral("info");
}

QString AppSnackMessenger::iconName(AppSnackKind kind)
{
    switch (kind) {
    case AppSnackKind::success: return QStringLiteral("tray-down");
    case AppSnackKind::error: return QStringLiteral("warning");
    case AppSnackKind::info: break;
    }
    return QStringLiteral("info");
}

QColor AppSnackMessenger::tint(AppSnackKind kind)
{
    const AppColors *c = AppColors::instance();
    switch (kind) {
    case AppSnackKind::success: return c->accent();
    case AppSnackKind::error: return c->danger();
    case AppSnackKind::info: break;
    }
    return c->text();
}

std::optional<AppSnackKind> AppSnackMessenger::kind() const
{
    return m_current ? std::optional<AppSnackKind>(m_current->kind) : std::nullopt;
}

void AppSnackMessenger::show(AppSnack snack)
{
    // Queued even when nothing shows, so promote() is the one place where a bar comes on screen.
    // If A shows and B and C arrive together, A leaves at once, B follows after the 200 ms exit
    // and stays its full time, then C comes.
    m_queue.append(std::move(snack));
    Q_EMIT queuedChanged();
    if (!m_current)
        promote();
    else
        hideCurrent();
}

void AppSnackMessenger::show(const QString &message, const QString &detail, const QString &kind,
                             const QJSValue &onTap)
{
    AppSnack snack;
    snack.message = message;
    snack.detail = detail;
    snack.kind = kind == u"success" ? AppSnackKind::success
        : kind == u"error"          ? AppSnackKind::error
                                    : AppSnackKind::info;
    if (onTap.isCallable()) {
        snack.onTap = [fn = onTap]() mutable {
            // A script error comes back as a value, not as a C++ exception, so it has to be
            // checked for here.
            const QJSValue result = fn.call();
            if (result.isError())
                log(u"ui", QStringLiteral("snack bar action failed: %1").arg(result.toString()));
        };
    }
    show(std::move(snack));
}

void AppSnackMessenger::promote()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    // Changes even when two bars in a row have the same text, so they can be told apart.
    ++m_serial;
    m_leaving = false;
    m_displayTimer->start(durationMs(m_current->kind));
    Q_EMIT queuedChanged();
    Q_EMIT currentChanged();
    Q_EMIT leavingChanged();
}

void AppSnackMessenger::hideCurrent()
{
    // A bar that is already leaving is left alone; otherwise every further call would restart the
    // exit timer and hold up the queue.
    if (!m_current || m_leaving)
        return;
    m_displayTimer->stop();
    m_leaving = true;
    m_exitTimer->start(kExitMs);
    Q_EMIT leavingChanged();
}

void AppSnackMessenger::finishExit()
{
    m_current.reset();
    m_leaving = false;
    Q_EMIT leavingChanged();
    // promote() emits currentChanged itself, so it is emitted here only when no bar follows.
    if (!m_queue.isEmpty())
        promote();
    else
        Q_EMIT currentChanged();
}

void AppSnackMessenger::tap()
{
    if (!m_current || !m_current->onTap || m_leaving)
        return;
    // Copied first, because hideCurrent() emits a signal whose handlers could change m_current. As
    // the bar is then leaving, a second tap does not run the action again.
    const auto action = m_current->onTap;
    hideCurrent();
    action();
}

// --- SupportLink ---------------------------------------------------------

namespace {
QCoro::Task<> openSupport()
{
    // open() drops the task, so no caller could receive an exception; both handlers end it in the
    // log.
    try {
        co_await SupportChannel::open();
    } catch (const std::exception &e) {
        log(u"ui", QStringLiteral("support contact did not open: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"ui", QStringLiteral("support contact did not open"));
    }
}
} // namespace

SupportLink *SupportLink::instance()
{
    static SupportLink *link = new SupportLink();
    return link;
}

SupportLink *SupportLink::create(QQmlEngine *, QJSEngine *)
{
    SupportLink *l = instance();
    QJSEngine::setObjectOwnership(l, QJSEngine::CppOwnership);
    return l;
}

void SupportLink::open()
{
    openSupport();
}

} // namespace qv
