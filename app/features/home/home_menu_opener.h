#pragma once
// Opens the popover menus of the home feed from QML: a rail's bucket
// dropdown and the header's menu to Browse and Circles.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT HomeMenuOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A menu opened here is showing.
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    explicit HomeMenuOpener(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }

    // `pairs`: [{value, label}, ...]. `picked` follows only for a value other
    // than `selected`; a dismissal or the same value changes nothing.
    Q_INVOKABLE void openDropdown(QQuickItem *anchor, const QVariantList &pairs, const QString &selected);
    // Browse and Circles, with the unread count on Circles.
    Q_INVOKABLE void openHomeMenu(QQuickItem *anchor);

    QCoro::Task<> dropdownTask(QQuickItem *anchor, QVariantList pairs, QString selected);
    QCoro::Task<> homeMenuTask(QQuickItem *anchor);

Q_SIGNALS:
    void openChanged();
    void picked(const QString &value);

private:
    void setOpen(bool open);
    bool m_open = false;
};

} // namespace qv
