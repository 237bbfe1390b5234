#pragma once
// The keyboard hooks behind Escape and Ctrl+F. The shell sets the two
// handlers while the wide layout shows and clears them otherwise; the root
// view's shortcuts are enabled exactly while their handler is set, so a
// disabled one leaves the key to the rest of the window.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT DesktopActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool escapeEnabled READ escapeEnabled NOTIFY handlersChanged)
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY handlersChanged)

public:
    using Handler = std::function<void()>;

    static DesktopActions &instance();
    static DesktopActions *create(QQmlEngine *, QJSEngine *);

    void setEscapeHandler(Handler handler);
    void setSearchHandler(Handler handler);
    // Sets both handlers on behalf of `owner`; clearHandlers(owner) removes
    // them only while that owner still holds them.
    void setHandlers(const QObject *owner, Handler escape, Handler search);
    void clearHandlers(const QObject *owner);
    const QObject *owner() const { return m_owner; }
    bool escapeEnabled() const { return bool(m_escape); }
    bool searchEnabled() const { return bool(m_search); }

    Q_INVOKABLE void escape();
    Q_INVOKABLE void search();

Q_SIGNALS:
    void handlersChanged();

private:
    DesktopActions() = default;
    Handler m_escape;
    Handler m_search;
    const QObject *m_owner = nullptr;
};

} // namespace qv
