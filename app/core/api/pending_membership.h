#pragma once
// PendingMembership: which of a set of keys are "in" (a title in lists, or
// titles in one list) and the add or remove of each key sent at once. A key
// flips only on the service's answer; a failure leaves it and says "Couldn't
// add that" or "Couldn't remove that" with the given name; one request per
// key at a time; after close() answers change nothing.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT PendingMembership : public QObject {
    Q_OBJECT

public:
    explicit PendingMembership(QObject *parent = nullptr);

    void reset(const QSet<qint64> &held);
    const QSet<qint64> &held() const { return m_held; }
    const QSet<qint64> &busy() const { return m_busy; }
    bool holds(qint64 key) const { return m_held.contains(key); }
    bool isBusy(qint64 key) const { return m_busy.contains(key); }
    // Marks a key held without a request (a list made with the title in it).
    void hold(qint64 key) { m_held.insert(key); }
    // Sends removeListItem(listId, contentId) when `key` is held, else
    // addListItem; false (nothing sent) while that key is busy.
    bool toggle(qint64 key, qint64 listId, qint64 contentId, const QString &name);
    void close() { m_closed = true; }
    bool closed() const { return m_closed; }

Q_SIGNALS:
    void changed();
    // An answer while open: `ok` false when the write failed.
    void settled(qint64 key, bool wasIn, bool ok);

private:
    QCoro::Task<> run(qint64 key, qint64 listId, qint64 contentId, bool wasIn, QString name);

    QSet<qint64> m_held;
    QSet<qint64> m_busy;
    bool m_closed = false;
};

} // namespace qv
