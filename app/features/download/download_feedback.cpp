/*
 * Announces started and finished downloads in a single toast and opens the Downloads screen when
 * it is tapped. An announcement raises its counter, restarts the reset timer, writes the texts and
 * posts them, which creates the toast or refreshes the one on screen. Two timers run side by side:
 * one forgets the counts, the other asks the toast to leave. The toast's signals come back through
 * a relay object, which dismisses it. The state is one process-wide object, and it also holds the
 * number of open Downloads screens, which silences announcements while it is above 0.
 */
#include "download_feedback.h"

#include "clock.h"
#include "log.h"
#include "downloads_tab_opener.h"
#include "stack_navigation.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

// The QPointers become null when their object is destroyed by its parent, for example the toast
// with its window, so each use tests them first.
struct FeedbackState {
    int started = 0;
    int finished = 0;
    QString title;
    QString subtitle;
    QPointer<ClockTimer> reset;
    QPointer<ClockTimer> stay;
    QPointer<QQuickItem> toast;
    int openScreens = 0;
};

FeedbackState &feedbackState()
{
    static FeedbackState state;
    return state;
}

// Each announcement restarts the full wait, so the window slides: starts at 0, 3 and 6 seconds
// count as 3, though the last comes well after 3.5 seconds. Both counters share the timer, so a
// finished download also keeps the started count alive.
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

// The item of that name under `item` in the item tree (a root view set into
// a window is an item child of its content, not always an object child).
QQuickItem *feedbackFindItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = feedbackFindItem(child, name))
            return found;
    }
    return nullptr;
}

// Looks through the object tree first and then the item tree, because the navigator may be linked
// into the window only as a visual child. Null when no Quick window holds it.
QQuickItem *feedbackRootNavigator()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (auto *nav = quick->contentItem()->findChild<QQuickItem *>(QStringLiteral("appNavigator")))
            return nav;
        if (QQuickItem *nav = feedbackFindItem(quick->contentItem(), QStringLiteral("appNavigator")))
            return nav;
    }
    return nullptr;
}

// Works for a toast that is already gone as well.
void feedbackDismiss()
{
    FeedbackState &s = feedbackState();
    if (s.stay)
        s.stay->stop();
    // Deletion is deferred because this can run inside a signal of the toast itself. The pointer
    // is cleared at once, so an announcement made before the deletion builds a new toast instead
    // of refreshing a dying one.
    if (s.toast)
        s.toast->deleteLater();
    s.toast = nullptr;
}

// The stay of 3 seconds, re-armed by every announcement; then the toast leaves.
void feedbackArmStay()
{
    FeedbackState &s = feedbackState();
    if (!s.stay) {
        s.stay = new ClockTimer(QCoreApplication::instance());
        s.stay->setSingleShot(true);
        QObject::connect(s.stay, &ClockTimer::timeout, s.stay, [] {
            // The toast is only asked to leave here; it is removed when its gone() signal reaches
            // the relay.
            if (QQuickItem *toast = feedbackState().toast)
                QMetaObject::invokeMethod(toast, "leave");
        });
    }
    s.stay->start(DownloadFeedback::kStayMs);
}

// Shows the latest texts: the toast on screen is refreshed, else a new one
// is put over the window's content.
void feedbackPost()
{
    FeedbackState &s = feedbackState();
    if (!s.toast) {
        QQuickItem *navigator = feedbackRootNavigator();
        QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
        // Without a navigator in a window nothing is shown, but the counts and texts are already
        // stored, so the next announcement still includes this one.
        if (!engine || !navigator->window())
            return;
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/download/DownloadToast.qml")));
        QObject *made = component.createWithInitialProperties({{QStringLiteral("title"), s.title},
                                                               {QStringLiteral("subtitle"), s.subtitle}});
        auto *toast = qobject_cast<QQuickItem *>(made);
        if (!toast) {
            log(u"download", QStringLiteral("toast unavailable: ") + component.errorString());
            delete made;
            return;
        }
        QQuickItem *overlay = navigator->window()->contentItem();
        // The object parent owns the toast and deletes it with the window's content; the item
        // parent is what makes it visible. Both are needed.
        toast->setParent(overlay);
        toast->setParentItem(overlay);
        // The relay is a child of the toast and goes with it.
        auto *relay = new DownloadToastRelay(toast);
        // The signals are declared in QML, so they can only be connected by name.
        QObject::connect(toast, SIGNAL(followed()), relay, SLOT(follow()));
        QObject::connect(toast, SIGNAL(gone()), relay, SLOT(gone()));
        s.toast = toast;
    } else {
        s.toast->setProperty("title", s.title);
        s.toast->setProperty("subtitle", s.subtitle);
    }
    // Runs for a refreshed toast too, and the stay then starts over.
    QMetaObject::invokeMethod(s.toast.data(), "enter");
    feedbackArmStay();
}

} // namespace

// While a Downloads screen is open the announcement is dropped, not just hidden: it is not counted
// either. The detail appears for a single start only; from the second on, the title gives the
// number.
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
    // Started and finished keep separate counts but write the same texts, so the latest
    // announcement decides what the toast says.
    s.title = n == 1 ? QStringLiteral("Download finished") : QStringLiteral("%1 downloads finished").arg(n);
    s.subtitle = n == 1 ? detail : QStringLiteral("Tap to see them.");
    feedbackPost();
}

QString DownloadFeedback::title() { return feedbackState().title; }
QString DownloadFeedback::subtitle() { return feedbackState().subtitle; }
int DownloadFeedback::startedCount() { return feedbackState().started; }
int DownloadFeedback::finishedCount() { return feedbackState().finished; }

// The counts go back to 0 before the screen opens, so the next announcement starts again at 1, and
// the reset timer has nothing left to do.
void DownloadFeedback::followed()
{
    FeedbackState &s = feedbackState();
    s.started = 0;
    s.finished = 0;
    if (s.reset)
        s.reset->stop();
    feedbackDismiss();
    openDownloads();
}

void DownloadToastRelay::follow() { DownloadFeedback::followed(); }
void DownloadToastRelay::gone() { feedbackDismiss(); }

QQuickItem *DownloadFeedback::toast() { return feedbackState().toast; }

void DownloadFeedback::resetForTest()
{
    FeedbackState &s = feedbackState();
    delete s.reset;
    delete s.stay;
    delete s.toast;
    // The number of open screens is carried over, because resetting the feedback closes none of
    // them.
    const int open = s.openScreens;
    s = FeedbackState{};
    s.openScreens = open;
}

int DownloadsScreenCount::open() { return feedbackState().openScreens; }
// Held at 0 or above: add(-1) at 0 leaves 0, so a surplus removal cannot cancel out a screen
// opened later.
void DownloadsScreenCount::add(int delta) { feedbackState().openScreens = std::max(0, feedbackState().openScreens + delta); }

// Tries the cheapest way first: nothing if a screen is open, then the registered tab, then a page
// on the root navigator.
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
    // A missing navigator or window and a square window count as not landscape, and then the page
    // is pushed at once.
    const auto landscape = [navigator] {
        return navigator && navigator->window() && navigator->window()->width() > navigator->window()->height();
    };
    if (!landscape()) {
        nav::pushUrl(navigator, page);
        return;
    }
    // Going back to the first page comes before the wait, as leaving a landscape page may be what
    // turns the window.
    nav::popToFirst(navigator);
    // Wait (50 ms steps, 600 ms at most) for a rotation that may follow.
    auto waited = std::make_shared<int>(0);
    // Owned by the navigator, so the wait ends with it.
    auto *step = new ClockTimer(navigator);
    QObject::connect(step, &ClockTimer::timeout, step, [step, waited, landscape, navigator, page] {
        *waited += 50;
        // Goes on as soon as the window is no longer landscape, or at the twelfth step (12 x 50 =
        // 600 ms) even if it still is.
        if (navigator && landscape() && *waited < 600)
            return;
        step->stop();
        step->deleteLater();
        // Checked again because a Downloads screen may have been opened by other means during the
        // wait.
        if (navigator && DownloadsScreenCount::open() == 0)
            nav::pushUrl(navigator, page);
    });
    step->start(50);
}

} // namespace qv
