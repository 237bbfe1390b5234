#pragma once
// App's side of the "quorvane/window" channel: full screen, the
// picture-in-picture window mode, dragging, the open player with the host's
// playback menu commands, and the window's will-close notice. Every call to
// the host ignores a failure (no host side, an error answer).
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace qv {

class QV_APP_EXPORT MacWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Follows the window's full-screen state; the first read asks the host.
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    // A player is attached (open over the window, floating or not).
    Q_PROPERTY(bool playerOpen READ playerOpen NOTIFY playerOpenChanged)

public:
    static inline const QString kChannel = QStringLiteral("quorvane/window");

    static MacWindow *instance();
    static MacWindow *create(QQmlEngine *, QJSEngine *);

    bool fullscreen();

    // Asks the host; false when it cannot say (the stored state then stays).
    static QCoro::Task<bool> isFullscreen();
    static QCoro::Task<> setFullscreen(bool enter);
    static QCoro::Task<> enterPip();
    static QCoro::Task<> exitPip();
    static QCoro::Task<> dragMove();
    static QCoro::Task<> activate();

    // At most one player is attached; it receives the host's "player" commands.
    using CommandHandler = std::function<void(const QString &command)>;
    static void attachPlayer(CommandHandler handler, const QObject *player);
    static void detachPlayer(const QObject *player);
    bool playerOpen() const;

    // Will-close listeners run in the order they were added, synchronously,
    // when the host says the window is about to close.
    using ListenerId = quint64;
    static ListenerId addWillCloseListener(std::function<void()> listener);
    static void removeWillCloseListener(ListenerId id);

    // Forgets everything, as a fresh process (tests).
    static void resetForTest();

Q_SIGNALS:
    void fullscreenChanged(bool fullscreen);
    void playerOpenChanged();

private:
    MacWindow() = default;
    static void attach();
    static QCoro::Task<> send(QString method, QVariant argument = {});
    static void setFullscreenState(bool value);
};

} // namespace qv
