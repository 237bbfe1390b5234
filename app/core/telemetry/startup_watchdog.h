#pragma once
// Watches the launch: reports a first frame of App's root view that is not
// drawn within 10 s of arming, or a root view that failed to load, and bounds the launch work so that the first frame never waits
// more than 5 s for it. Process-wide and static.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QQuickWindow;

namespace qv {

class QV_APP_EXPORT StartupWatchdog {
public:
    // Starts watching `window` for its first built and first drawn frame
    // (once per process). Without a window nothing is armed.
    static void arm(QQuickWindow *window);

    // Waits for all tasks, at most 5 s; never fails. Tasks that outrun the
    // bound go on running behind the first frame.
    static QCoro::Task<> bound(std::vector<QCoro::Task<>> tasks);

    // App's root view is in the window: from now on its frames count.
    static void noteRootViewShown(QQuickWindow *window);
    // App's root view could not be created: reported to the error box (and
    // written to the spool at once) in place of a first-frame fault.
    static void noteRootViewFailed(const QString &error);

    // The two frame notifications (the window's signals call them).
    static void noteFrameBuilt();
    static void noteFrameRasterised();

    // "prewarm", "prewarm_timeout" or "runapp".
    static QString stage();
    static void setStage(const QString &stage);

    // One line describing the environment, sent with a start-up fault.
    static QString environmentFacts();
    static QString factsFrom(const QProcessEnvironment &environment, const QString &life, const QString &stage);
    static QString tokenise(const QString &text);

    static bool isArmed();
    // Armed, and neither settled by a first frame nor fired.
    static bool isWatching();
    static bool hasFired();
    // Drops all state, as a fresh process would start.
    static void resetForTest();

    static constexpr qint64 kFirstFrameMs = 10000;
    static constexpr qint64 kBoundMs = 5000;
};

// The start's first screen and the work that waits behind it. What the start
// puts behind its first frame (the media engine, the rest of the fonts, the
// sweeps) would, run as soon as that frame is up, compete for the processor
// and the dynamic loader with what the first screen still does then: Home's
// answers, picture decodes and the views made between frames. That work waits
// until the first screen says it is in (noteSettled), and kLatestMs after it
// was put behind at the latest. Process-wide, on the application's thread.
class QV_APP_EXPORT FirstScreen {
public:
    // How long work waits for the first screen at most.
    static constexpr qint64 kLatestMs = 3000;

    // The first screen is in: its answer shown and its visible pictures drawn
    // (or its failure shown). Runs the work waiting for it. Later calls do nothing.
    static void noteSettled();
    static bool isSettled();

    // Runs `work` once the first screen is in, or kLatestMs from now,
    // whichever comes first; at once when it is already in. Nothing runs when
    // `context` goes first.
    static void whenSettled(QObject *context, std::function<void()> work);

    // Forgets everything, as a new process would start.
    static void resetForTest();
};

} // namespace qv
