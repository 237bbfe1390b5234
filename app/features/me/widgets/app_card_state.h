#pragma once
// The app card: the client's name, platform and version, and an update check
// on request that opens the update sheet for a newer build.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT AppCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AppCardState(QObject *parent = nullptr);

    bool checking() const { return m_checking; }
    // "Quorvane for " and the platform of the client's surface.
    static QString subtitle();
    static QString subtitleFor(const QString &surface);
    static QString version();

    // Checks the feed; `context` is the item the update sheet opens over.
    Q_INVOKABLE void check(QQuickItem *context);
    QCoro::Task<> checkNow(QPointer<QQuickItem> context);

Q_SIGNALS:
    void changed();

private:
    bool m_checking = false;
};

} // namespace qv
