#include "download_feedback.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "downloads_tab_opener.h"
#include "stack_navigation.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

struct FeedbackState {
    int started = 0;
    int finished = 0;
    QString title;
    QString subtitle;
    QPointer<ClockTimer> reset;
    int openScreens = 0;
    bool flushPending = false;
};

FeedbackState &feedbackState()
{
    static FeedbackState state;
    return state;
}

void feedbackArmReset()
{
    FeedbackState &s = feedbackState();
    if (!s.reset) {
        s.reset = new ClockTimer(QCoreApplication::instance());
        s.reset->setSingleShot(true);
        QObject::connect(s.reset, &ClockTimer::timeout, s.reset, [] {
            feedbackState().started = 0;
            feedbackState().finished = 0;
        });
    }
    s.reset->start(DownloadFeedback::kResetMs);
}

bool feedbackOwnsCurrent(const AppSnackMessenger *messenger)
{
    return messenger->active() && messenger->tappable()
        && (messenger->message().contains(QStringLiteral("download"), Qt::CaseInsensitive)
            || messenger->message() == QStringLiteral("Waiting for Wi-Fi"));
}

// Shows the latest announcement once the bar is free of a leaving one: one
// toast on screen, never a queue of stale counts.
void feedbackFlush()
{
    FeedbackState &s = feedbackState();
    AppSnackMessenger *messenger = AppSnackMessenger::instance();
    if (messenger->leaving()) {
        auto *once = new QObject(messenger);
        QObject::connect(messenger, &AppSnackMessenger::currentChanged, once, [once] {
            once->deleteLater();
            feedbackFlush();
        });
        return;
    }
    s.flushPending = false;
    if (feedbackOwnsCurrent(messenger))
        messenger->hideCurrent();
    showAppSnackBar(s.title, AppSnackOptions{s.subtitle, AppSnackKind::info, nullptr, [] { DownloadFeedback::followed(); }});
}

void feedbackPost()
{
    FeedbackState &s = feedbackState();
    if (s.flushPending)
        return; // the pending flush shows the latest texts
    s.flushPending = true;
    QMetaObject::invokeMethod(AppSnackMessenger::instance(), [] { feedbackFlush(); }, Qt::QueuedConnection);
}

QQuickItem *feedbackRootNavigator()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (auto *nav = quick->contentItem()->findChild<QQuickItem *>(QStringLiteral("appNavigator")))
            return nav;
    }
    return nullptr;
}

} // namespace

void DownloadFeedback::started(const QString &detail, bool waiting)
{
    if (DownloadsScreenCount::open() > 0)
        return;
    FeedbackState &s = feedbackState();
    ++s.started;
    feedbackArmReset();
    const int n = s.started;
    if (waiting) {
        s.title = n == 1 ? QStringLiteral("Waiting for Wi-Fi") : QStringLiteral("%1 downloads waiting").arg(n);
        s.subtitle = n == 1 ? QStringLiteral("It starts when you are on Wi-Fi.")
                            : QStringLiteral("They start when you are on Wi-Fi.");
    } else {
        s.title = n == 1 ? QStringLiteral("Download started") : QStringLiteral("%1 downloads started").arg(n);
        s.subtitle = n == 1 ? detail : QStringLiteral("Tap to see progress.");
    }
    feedbackPost();
}

void DownloadFeedback::finished(const QString &detail)
{
    if (DownloadsScreenCount::open() > 0)
        return;
    FeedbackState &s = feedbackState();
    ++s.finished;
    feedbackArmReset();
    const int n = s.finished;
    s.title = n == 1 ? QStringLiteral("Download finished") : QStringLiteral("%1 downloads finished").arg(n);
    s.subtitle = n == 1 ? detail : QStringLiteral("Tap to see them.");
    feedbackPost();
}

QString DownloadFeedback::title() { return feedbackState().title; }
QString DownloadFeedback::subtitle() { return feedbackState().subtitle; }
int DownloadFeedback::startedCount() { return feedbackState().started; }
int DownloadFeedback::finishedCount() { return feedbackState().finished; }

void DownloadFeedback::followed()
{
    FeedbackState &s = feedbackState();
    s.started = 0;
    s.finished = 0;
    if (s.reset)
        s.reset->stop();
    openDownloads();
}

void DownloadFeedback::resetForTest()
{
    FeedbackState &s = feedbackState();
    delete s.reset;
    const int open = s.openScreens;
    s = FeedbackState{};
    s.openScreens = open;
}

int DownloadsScreenCount::open() { return feedbackState().openScreens; }
void DownloadsScreenCount::add(int delta) { feedbackState().openScreens = std::max(0, feedbackState().openScreens + delta); }

void openDownloads()
{
    if (DownloadsScreenCount::open() > 0)
        return;
    if (DownloadsTabOpener::open())
        return;
    openDownloadsOnRoot();
}

void openDownloadsOnRoot()
{
    QPointer<QQuickItem> navigator = feedbackRootNavigator();
    if (!navigator)
        return;
    const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/features/download/DownloadsScreen.qml"));
    const auto landscape = [navigator] {
        return navigator && navigator->window() && navigator->window()->width() > navigator->window()->height();
    };
    if (!landscape()) {
        nav::pushUrl(navigator, page);
        return;
    }
    nav::popToFirst(navigator);
    // Wait (50 ms steps, 600 ms at most) for a rotation that may follow.
    auto waited = std::make_shared<int>(0);
    auto *step = new ClockTimer(navigator);
    QObject::connect(step, &ClockTimer::timeout, step, [step, waited, landscape, navigator, page] {
        *waited += 50;
        if (navigator && landscape() && *waited < 600)
            return;
        step->stop();
        step->deleteLater();
        if (navigator && DownloadsScreenCount::open() == 0)
            nav::pushUrl(navigator, page);
    });
    step->start(50);
}

} // namespace qv
