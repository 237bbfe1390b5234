#pragma once
// The toast that announces queued and finished downloads. Announcements less
// than 3.5 seconds apart merge into one that counts them; a tap opens the
// Downloads screen; nothing shows while a Downloads screen is open.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT DownloadFeedback {
public:
    static constexpr qint64 kResetMs = 3500;
    static constexpr qint64 kStayMs = 3000;

    static void started(const QString &detail, bool waiting);
    static void finished(const QString &detail);

    // What the toast shows now (empty when none was posted).
    static QString title();
    static QString subtitle();
    static int startedCount();
    static int finishedCount();
    // The toast on screen, or null.
    static QQuickItem *toast();
    // The toast's tap: counts back to 0, the toast goes, Downloads opens.
    static void followed();
    static void resetForTest();
};

// Carries the toast's tap and its end back to the feedback.
class QV_APP_EXPORT DownloadToastRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    void follow();
    void gone();
};

// Open Downloads screens; the opener and the toasts do nothing while one is.
class QV_APP_EXPORT DownloadsScreenCount {
public:
    static int open();
    static void add(int delta);
};

// Brings up the Downloads screen from anywhere: the shell's Downloads tab
// when the shell registered it, else a page on the root navigator.
QV_APP_EXPORT void openDownloads();
QV_APP_EXPORT void openDownloadsOnRoot();

} // namespace qv
