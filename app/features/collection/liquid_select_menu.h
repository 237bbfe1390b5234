#pragma once
// LiquidSelectMenu: opens the popover menu (showLiquidMenu) from a select
// control of the title lists (a year select, a select pill) at the control's
// rectangle, and reports a chosen value only while the control is still
// shown; a dismissed menu reports nothing.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT LiquidSelectMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

public:
    explicit LiquidSelectMenu(QObject *parent = nullptr);

    QQuickItem *control() const { return m_control; }
    void setControl(QQuickItem *control);
    bool menuOpen() const { return m_open; }

    // Opens the menu with `options` (each {value, label}) and `selected`
    // marked. Nothing happens when the control cannot be located on screen.
    Q_INVOKABLE void open(const QVariantList &options, const QString &selected);
    QCoro::Task<> openTask(QList<QPair<QString, QString>> options, QString selected);

Q_SIGNALS:
    void controlChanged();
    void menuOpenChanged();
    void chosen(const QString &value);

private:
    QPointer<QQuickItem> m_control;
    bool m_open = false;
};

} // namespace qv
