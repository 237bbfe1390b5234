/*
 * Watches a start-up until a frame showing the root view has been drawn, and otherwise records a
 * fault and spools it at once. arm listens to the window and starts the timer, and
 * noteRootViewShown makes frames count from then on; a drawn frame, the timer or a root view
 * failure ends the watch. bound limits how long launch tasks hold up their caller and sets the
 * stage that a fault reports. Separately, FirstScreen holds work back until the first screen
 * settles or the work's own deadline passes.
 */
#include "startup_watchdog.h"

#include "clock.h"
#include "error_box.h"
#include "log.h"
#include "qoe_fault.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

#include <memory>
#include <utility>

namespace qv {

namespace {

// Held without a lock, which is why arm queues the window's signals to the UI thread before they
// touch it.
struct WatchdogState {
    bool armed = false;
    bool fired = false;
    bool built = false;
    bool rasterised = false;
    bool rootShown = false;
    int generation = 0;
    QString stage;
    // Owns the timer and the frame connections; deleting it stops watching.
    QObject *watch = nullptr;
};

WatchdogState &watchdogState()
{
    static WatchdogState s;
    return s;
}

// May be called repeatedly: delete accepts null, and clearing the pointer makes isWatching answer
// false.
void stopWatching()
{
    WatchdogState &s = watchdogState();
    delete s.watch;
    s.watch = nullptr;
}

// A built frame alone keeps the watch going, so a frame that is never drawn still gets reported.
void settleIfDone()
{
    WatchdogState &s = watchdogState();
    if (s.built && s.rasterised)
        stopWatching();
}

void fire()
{
    WatchdogState &s = watchdogState();
    if (!s.armed || s.fired)
        return;
    s.fired = true;
    stopWatching();
    // Tells where the start-up stuck: built but not drawn gives startup_no_raster, while neither
    // gives startup_no_first_frame.
    const QString code = s.built && !s.rasterised ? QStringLiteral("startup_no_raster")
                                                  : QStringLiteral("startup_no_first_frame");
    QoeFault::record(code, QStringLiteral("startup"), StartupWatchdog::environmentFacts());
    // Written synchronously, because a stuck process may be killed before a delayed write would
    // happen.
    ErrorBox::flushToDiskNow();
}

// Collects the outcome of the launch tasks for bound().
class BoundWaiter : public QObject {
    Q_OBJECT
public:
    int remaining = 0;
    bool finished = false;
    QString failure;

    // Emits done at most once, whichever comes first: the last task, a failure or the timeout.
    // Later calls have no effect.
    void finish()
    {
        if (finished)
            return;
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

// Holds the waiter by shared pointer, since a task may outlive the bound call that started it. No
// exception leaves this coroutine.
QCoro::Task<> watchTask(QCoro::Task<> task, std::shared_ptr<BoundWaiter> waiter)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        // Keeps the first failure. It ends the wait at once, without counting down for the other
        // tasks.
        if (waiter->failure.isEmpty())
            waiter->failure = QString::fromUtf8(e.what());
        waiter->finish();
        co_return;
    } catch (...) {
        if (waiter->failure.isEmpty())
            waiter->failure = QStringLiteral("unknown error");
        waiter->finish();
        co_return;
    }
    // With three tasks the count goes 3, 2, 1, 0, and only the last success finishes the wait.
    if (--waiter->remaining == 0)
        waiter->finish();
}

} // namespace

void StartupWatchdog::arm(QQuickWindow *window)
{
    WatchdogState &s = watchdogState();
    // armed stays set after the watch ends, so a second call does nothing until resetForTest.
    if (s.armed)
        return;
    const QString surface = ErrorBox::surface();
    if (surface != QLatin1String("macos") && surface != QLatin1String("windows") && surface != QLatin1String("linux"))
        return;
    if (!window) {
        log(u"startup", QStringLiteral("watchdog not armed: no window to watch"));
        return;
    }
    s.armed = true;
    // Each arming gets its own number, and the callbacks below ignore frames that belong to
    // another one.
    const int generation = ++s.generation;
    s.watch = new QObject();

    // The scene graph may emit these on its render thread: queue them to
    // this (UI) thread. Only frames that show App's root view count: the
    // host's window paints before it exists. A built frame is noted once;
    // drawn frames until settled.
    auto builtOnce = std::make_shared<QMetaObject::Connection>();
    *builtOnce = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, s.watch,
        [generation, builtOnce] {
            // Returning before the disconnect keeps the connection alive until a frame arrives
            // after the root view is shown.
            if (watchdogState().generation != generation || !watchdogState().rootShown)
                return;
            QObject::disconnect(*builtOnce);
            noteFrameBuilt();
        },
        Qt::QueuedConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, s.watch,
        [generation] {
            if (watchdogState().generation == generation && watchdogState().rootShown)
                noteFrameRasterised();
        },
        Qt::QueuedConnection);

    singleShot(kFirstFrameMs, s.watch, [] { fire(); });
}

QCoro::Task<> StartupWatchdog::bound(std::vector<QCoro::Task<>> tasks)
{
    setStage(QStringLiteral("prewarm"));
    auto waiter = std::make_shared<BoundWaiter>();
    // Set to the full count before any task starts, as a task may complete inside its watchTask
    // call and would otherwise end the wait early.
    waiter->remaining = int(tasks.size());
    bool timedOut = false;
    ClockTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &ClockTimer::timeout, waiter.get(), [&timedOut, waiter] {
        // Set before finish, whose signal may resume the waiting coroutine, which reads this flag.
        timedOut = true;
        waiter->finish();
    });
    // Without tasks nothing would ever emit done, so the wait is marked finished and the timer is
    // not started.
    if (waiter->remaining == 0)
        waiter->finished = true;
    else
        timer.start(kBoundMs);
    for (auto &task : tasks)
        watchTask(std::move(task), waiter);
    // If everything completed during the loop, done was already emitted and awaiting it now would
    // hang.
    if (!waiter->finished)
        co_await qCoro(waiter.get(), &BoundWaiter::done);
    timer.stop();

    if (!waiter->failure.isEmpty()) {
        log(u"startup", QStringLiteral("launch work failed: ") + waiter->failure);
    } else if (timedOut) {
        // Kept as the stage, so a fault fired later shows that the launch work had run over its
        // limit.
        setStage(QStringLiteral("prewarm_timeout"));
        log(u"startup",
            QStringLiteral("launch work outran 5s; painting now and letting it finish behind the first frame"));
    }
}

void StartupWatchdog::noteFrameBuilt()
{
    watchdogState().built = true;
    settleIfDone();
}

void StartupWatchdog::noteFrameRasterised()
{
    WatchdogState &s = watchdogState();
    // A drawn frame must have been built, so this call settles the watch even if noteFrameBuilt
    // was never reached.
    s.built = true;
    s.rasterised = true;
    settleIfDone();
}

void StartupWatchdog::noteRootViewShown(QQuickWindow *window)
{
    WatchdogState &s = watchdogState();
    // Asks for a repaint below because an idle window may not draw again by itself, leaving the
    // watch without a frame to count.
    s.rootShown = true;
    // The next frame is the first that shows it.
    if (window && s.watch)
        window->update();
}

void StartupWatchdog::noteRootViewFailed(const QString &error)
{
    WatchdogState &s = watchdogState();
    log(u"startup", QStringLiteral("root view failed: %1").arg(error));
    ErrorBox::record(QStringLiteral("root view failed: %1").arg(error), QStringLiteral("startup"), ErrorBox::Fatal);
    ErrorBox::flushToDiskNow();
    // Reported as what it is: no first-frame fault follows.
    if (s.armed && !s.fired) {
        // Marking it fired makes hasFired answer true here too, although the timer did not run
        // out.
        s.fired = true;
        stopWatching();
    }
}

QString StartupWatchdog::stage() { return watchdogState().stage; }

void StartupWatchdog::setStage(const QString &stage) { watchdogState().stage = stage; }

QString StartupWatchdog::environmentFacts()
{
    // Stays empty without an application object, and factsFrom then leaves the life fact out.
    QString life;
    if (qGuiApp) {
        switch (QGuiApplication::applicationState()) {
        case Qt::ApplicationActive:
            life = QStringLiteral("resumed");
            break;
        case Qt::ApplicationInactive:
            life = QStringLiteral("inactive");
            break;
        case Qt::ApplicationHidden:
            life = QStringLiteral("hidden");
            break;
        case Qt::ApplicationSuspended:
            life = QStringLiteral("paused");
            break;
        }
    }
    return factsFrom(QProcessEnvironment::systemEnvironment(), life, watchdogState().stage);
}

// Builds a line such as "platform=linux stage=prewarm session=wayland appimage=no". Blank session,
// desktop and backend variables are omitted rather than reported as "other".
QString StartupWatchdog::factsFrom(const QProcessEnvironment &env, const QString &life, const QString &stage)
{
    auto present = [&env](const QString &name) { return !env.value(name).trimmed().isEmpty(); };
    QStringList facts;
    facts << QStringLiteral("platform=") + tokenise(ErrorBox::surface());
    if (!stage.trimmed().isEmpty())
        facts << QStringLiteral("stage=") + tokenise(stage);
    if (!life.trimmed().isEmpty())
        facts << QStringLiteral("life=") + tokenise(life);
    if (present(QStringLiteral("XDG_SESSION_TYPE")))
        facts << QStringLiteral("session=") + tokenise(env.value(QStringLiteral("XDG_SESSION_TYPE")));
    if (present(QStringLiteral("XDG_CURRENT_DESKTOP")))
        facts << QStringLiteral("desktop=") + tokenise(env.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    // Only the variable's presence counts; its value is never put in the report.
    facts << (env.contains(QStringLiteral("APPIMAGE")) ? QStringLiteral("appimage=yes") : QStringLiteral("appimage=no"));
    if (present(QStringLiteral("GDK_BACKEND")))
        facts << QStringLiteral("gdk=") + tokenise(env.value(QStringLiteral("GDK_BACKEND")));
    const QString swrast = env.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    if (!swrast.isEmpty() && swrast != QLatin1String("0"))
        facts << QStringLiteral("swrast=yes");
    return facts.join(QLatin1Char(' ')).left(300);
}

// Reduces a value to one short lower-case word, so it cannot break the space-separated facts:
// "ubuntu:GNOME" becomes "ubuntu+gnome", while text with inner blanks, other characters or over 32
// characters becomes "other".
QString StartupWatchdog::tokenise(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9+._-]{1,32}$"));
    QString token = text.trimmed().toLower();
    token.replace(QLatin1Char(':'), QLatin1Char('+'));
    if (token.isEmpty() || !pattern.match(token).hasMatch())
        return QStringLiteral("other");
    return token;
}

bool StartupWatchdog::isArmed() { return watchdogState().armed; }

bool StartupWatchdog::hasFired() { return watchdogState().fired; }

bool StartupWatchdog::isWatching() { return watchdogState().watch != nullptr; }

void StartupWatchdog::resetForTest()
{
    stopWatching();
    WatchdogState &s = watchdogState();
    const int generation = s.generation;
    s = WatchdogState{};
    // Were it to restart at 0, the next arming would be number 1 again and match leftover
    // callbacks of the first.
    s.generation = generation; // callbacks of an earlier arming stay inert
}

namespace {

// The guarded pointers turn null when the context or timer is destroyed, so neither is used after
// its end.
struct FirstScreenWaiting {
    QPointer<QObject> context;
    std::function<void()> work;
    QPointer<ClockTimer> latest;
};

struct FirstScreenState {
    bool settled = false;
    QList<FirstScreenWaiting> waiting;
};

FirstScreenState &firstScreenState()
{
    static FirstScreenState s;
    return s;
}

// Runs and drops the waiting work, all of it or the one entry of `timer`.
void firstScreenRunWaiting(const ClockTimer *timer)
{
    // Due entries leave the shared list before any work runs, because that work may call
    // whenSettled and change the list.
    QList<FirstScreenWaiting> due;
    QList<FirstScreenWaiting> &waiting = firstScreenState().waiting;
    for (qsizetype i = 0; i < waiting.size();) {
        if (!timer || waiting[i].latest == timer) {
            // The index stays put after a removal, since the next entry moves into this place.
            due.append(waiting.takeAt(i));
        } else {
            ++i;
        }
    }
    for (FirstScreenWaiting &w : due) {
        if (w.latest && w.latest != timer)
            w.latest->stop();
        // Checked just before each run, as earlier work may have destroyed this context; such work
        // is dropped.
        if (w.context && w.work)
            w.work();
    }
}

} // namespace

void FirstScreen::noteSettled()
{
    FirstScreenState &s = firstScreenState();
    if (s.settled)
        return;
    // Set before the waiting work runs, so a whenSettled call made by that work runs at once
    // instead of waiting for its deadline.
    s.settled = true;
    firstScreenRunWaiting(nullptr);
}

bool FirstScreen::isSettled()
{
    return firstScreenState().settled;
}

// Runs the work once, immediately if already settled, otherwise on noteSettled or after kLatestMs.
// Reaching the deadline releases this one entry and does not mark the screen settled.
void FirstScreen::whenSettled(QObject *context, std::function<void()> work)
{
    if (!context || !work)
        return;
    FirstScreenState &s = firstScreenState();
    if (s.settled) {
        work();
        return;
    }
    // The callback must name its own timer, which exists only after singleShot returns, so it
    // reads the pointer through this shared slot.
    auto timerSlot = std::make_shared<QPointer<ClockTimer>>();
    ClockTimer *timer = singleShot(kLatestMs, context, [timerSlot] { firstScreenRunWaiting(*timerSlot); });
    *timerSlot = timer;
    s.waiting.append(FirstScreenWaiting{context, std::move(work), timer});
}

// Waiting work is discarded without running, and its timers are stopped first.
void FirstScreen::resetForTest()
{
    FirstScreenState &s = firstScreenState();
    for (const FirstScreenWaiting &w : std::as_const(s.waiting)) {
        if (w.latest)
            w.latest->stop();
    }
    s = FirstScreenState();
}

} // namespace qv

#include "startup_watchdog.moc"
