#pragma once
// DesktopControlsLink: how the keyboard layer and the window's menu commands
// reach the overlay controls without holding them. The controls attach their
// answers when they start and detach when they go; while nothing is attached
// every call does nothing and `locked` answers false.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

class QV_APP_EXPORT DesktopControlsLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool locked READ locked NOTIFY attachmentChanged)
    Q_PROPERTY(bool attached READ attached NOTIFY attachmentChanged)

public:
    using DeltaFn = std::function<void(double)>;
    using ActionFn = std::function<void()>;
    using AnswerFn = std::function<bool()>;

    explicit DesktopControlsLink(QObject *parent = nullptr);

    // Stores the controls' answers, replacing those of earlier controls.
    void attach(AnswerFn locked, QObject *owner, ActionFn toggleMute, DeltaFn volumeBy, ActionFn wake);
    // Clears them, only when owner is the one attached.
    void detach(QObject *owner);

    Q_INVOKABLE void wake();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void volumeBy(double delta);
    bool locked() const;
    bool attached() const { return !m_owner.isNull(); }
    QObject *owner() const { return m_owner; }
    // Tells QML bindings that the answer of `locked` may have changed.
    void lockChanged() { Q_EMIT attachmentChanged(); }

Q_SIGNALS:
    void attachmentChanged();

private:
    void clear();

    AnswerFn m_locked;
    QPointer<QObject> m_owner;
    ActionFn m_toggleMute;
    DeltaFn m_volumeBy;
    ActionFn m_wake;
};

} // namespace qv
