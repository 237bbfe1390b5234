#pragma once
// ListMembershipSheetState: the user's lists with the title's membership, the
// adds and removals of the title and the creation of a list that holds it.
// ListMembershipSheet.qml lays it out; answers that arrive after the sheet
// closed change nothing.
#include "app_export.h"
#include "content_api.h"
#include "pending_membership.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT ListMembershipSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY contentIdChanged)
    // "error", "loading", "empty" or "shown".
    Q_PROPERTY(QString phase READ phase NOTIFY listsChanged)
    // {id, name, countText, isPrivate, member, pending} per list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY nameChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY nameChanged)

public:
    static constexpr int kMaxLists = 100;

    explicit ListMembershipSheetState(QObject *parent = nullptr);

    qint64 contentId() const { return m_contentId; }
    void setContentId(qint64 id);
    QString phase() const;
    QVariantList rows() const;
    const std::optional<QList<MyList>> &lists() const { return m_lists; }
    const QSet<qint64> &memberOf() const { return m_writes->held(); }
    const QSet<qint64> &pending() const { return m_writes->busy(); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool creating() const { return m_creating; }
    bool canCreate() const { return !m_creating && !m_name.trimmed().isEmpty(); }
    // "1 item", "<n> items".
    static QString itemCountText(qint64 n);

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle(qint64 listId);
    Q_INVOKABLE void create();
    // The close button's answer: whether any list holds the title.
    Q_INVOKABLE bool closeAnswer() const { return !m_writes->held().isEmpty(); }
    // The sheet closed: later answers change nothing.
    Q_INVOKABLE void markClosed()
    {
        m_closed = true;
        m_writes->close();
    }

Q_SIGNALS:
    void contentIdChanged();
    void listsChanged();
    void nameChanged();

private:
    QCoro::Task<> runLoad(int generation);
    QCoro::Task<> runCreate(QString name);

    qint64 m_contentId = 0;
    std::optional<QList<MyList>> m_lists;
    bool m_loadFailed = false;
    PendingMembership *m_writes = nullptr;
    QHash<qint64, qint64> m_itemCounts;
    QString m_name;
    bool m_creating = false;
    bool m_closed = false;
    int m_loads = 0;
};

} // namespace qv
