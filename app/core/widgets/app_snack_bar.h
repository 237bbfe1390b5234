#pragma once
// Snack bars: the one way the client tells the user how an action went. A
// floating bar near the bottom of the window shows an icon for the kind, a
// one-line message, an optional detail of up to two lines and, when a tap
// action is given, a chevron. One bar at a time: a new bar makes the bar on
// screen leave and follows it; bars wait their turn in order.
//
// AppSnackMessenger holds the bar on screen and the queue; the QML item
// AppSnackBarHost, placed once in the root view, draws it.
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

class ClockTimer;

enum class AppSnackKind { success, error, info };

struct AppSnack {
    QString message;
    QString detail = {};
    AppSnackKind kind = AppSnackKind::info;
    std::function<void()> onTap = {};
};

class AppSnackMessenger;

struct AppSnackOptions {
    QString detail = {};
    AppSnackKind kind = AppSnackKind::info;
    AppSnackMessenger *messenger = nullptr; // none: the app's messenger
    std::function<void()> onTap = {};
};

// Shows a snack bar and returns at once.
QV_APP_EXPORT void showAppSnackBar(const QString &message, const AppSnackOptions &options = {});

class QV_APP_EXPORT AppSnackMessenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A bar is on screen (also while it leaves).
    Q_PROPERTY(bool active READ active NOTIFY currentChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY currentChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY currentChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY currentChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY currentChanged)
    Q_PROPERTY(bool tappable READ tappable NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(int queued READ queued NOTIFY queuedChanged)

public:
    // How long the bar leaves for before the next one shows.
    static constexpr int kExitMs = 200;

    // Takes a parent (may be null) and has no default constructor, so that
    // QML reaches the app's messenger through create().
    explicit AppSnackMessenger(QObject *parent);
    ~AppSnackMessenger() override;

    // The app's messenger (the one under the root view).
    static AppSnackMessenger *instance();
    static AppSnackMessenger *create(QQmlEngine *, QJSEngine *);

    static int durationMs(AppSnackKind kind);
    static QString kindName(AppSnackKind kind);
    static QString iconName(AppSnackKind kind);
    static QColor tint(AppSnackKind kind);

    void show(AppSnack snack);
    // For QML callers: kind is "success", "error" or "info" (anything else: info);
    // onTap is a function or undefined.
    Q_INVOKABLE void show(const QString &message, const QString &detail = {},
                          const QString &kind = QStringLiteral("info"), const QJSValue &onTap = {});
    // Hides the bar on screen (it leaves; the next one follows).
    Q_INVOKABLE void hideCurrent();
    // A tap on the bar: hides it, then runs its action. Nothing without an action.
    Q_INVOKABLE void tap();

    bool active() const { return m_current.has_value(); }
    bool leaving() const { return m_leaving; }
    QString message() const { return m_current ? m_current->message : QString(); }
    QString detail() const { return m_current ? m_current->detail : QString(); }
    std::optional<AppSnackKind> kind() const;
    QString kindName() const { return m_current ? kindName(m_current->kind) : QString(); }
    QString iconName() const { return m_current ? iconName(m_current->kind) : QString(); }
    QColor tint() const { return m_current ? tint(m_current->kind) : QColor(); }
    bool tappable() const { return m_current && bool(m_current->onTap); }
    int serial() const { return m_serial; }
    int queued() const { return int(m_queue.size()); }

Q_SIGNALS:
    void currentChanged();
    void leavingChanged();
    void queuedChanged();

private:
    void promote();
    void finishExit();

    std::optional<AppSnack> m_current;
    QList<AppSnack> m_queue;
    bool m_leaving = false;
    int m_serial = 0;
    ClockTimer *m_displayTimer;
    ClockTimer *m_exitTimer;
};

// The "Contact support" action of SupportTextLink: opens the support
// contact through SupportChannel; a failure is logged, never thrown.
class QV_APP_EXPORT SupportLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SupportLink *instance();
    static SupportLink *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void open();

private:
    SupportLink() = default;
};

} // namespace qv
