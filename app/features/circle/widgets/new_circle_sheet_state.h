#pragma once
// The "New circle" sheet (NewCircleSheet.qml): a name, then "Create" (or
// Enter) makes the circle; one request at a time. On success the sheet closes
// with the new circle's id (none when the service's answer carries none); on
// failure "Couldn't make that circle." shows under the field and the button
// works again.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT NewCircleSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    // Empty: no message under the field.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    explicit NewCircleSheetState(QObject *parent = nullptr);
    ~NewCircleSheetState() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool creating() const { return m_creating; }
    QString error() const { return m_error; }
    bool canSave() const { return !m_creating && !m_name.trimmed().isEmpty(); }
    // Set once a create succeeded: the id it answered (none without one).
    const std::optional<std::optional<qint64>> &created() const { return m_created; }

    // The button and Enter.
    Q_INVOKABLE void create();
    // The sheet went away: a late answer changes nothing.
    void markClosed() { m_open = false; }

    QCoro::Task<> createNow();

Q_SIGNALS:
    void changed();
    // The circle was made: the sheet closes.
    void done();

private:
    QString m_name;
    bool m_creating = false;
    bool m_open = true;
    QString m_error;
    std::optional<std::optional<qint64>> m_created;
};

// Opens "New circle" over the window of `context`: the new circle's id, or
// none when it was closed, or when the service answered without an id.
QV_APP_EXPORT QCoro::Task<std::optional<qint64>> showNewCircleSheet(QQuickItem *context);

} // namespace qv
