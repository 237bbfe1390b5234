#pragma once
// ListPageState: the page of one user list (ListPage.qml): its header (name,
// public mark, byline, description, the save toggle or the owner's actions)
// over a title list that loads the list's titles, and the owner's add, edit,
// remove and delete. A new reload key makes the page build a fresh title
// list, which loads again.
#include "app_export.h"
#include "collection_openers.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT ListPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString byline READ byline NOTIFY changed)
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString ownerImage READ ownerImage NOTIFY changed)
    Q_PROPERTY(QString ownerInitial READ ownerInitial NOTIFY changed)
    Q_PROPERTY(bool ownerTappable READ ownerTappable NOTIFY changed)
    Q_PROPERTY(int reloadKey READ reloadKey NOTIFY reloadKeyChanged)

public:
    explicit ListPageState(QObject *parent = nullptr);

    void start(ListOpening opening, std::shared_ptr<bool> deleted);
    const ListOpening &opening() const { return m_in; }

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString name() const { return m_name; }
    QString description() const { return m_description.value_or(QString()).trimmed(); }
    QString byline() const { return listByline(m_in.ownerName, m_itemCount); }
    bool isPublic() const;
    bool canAdd() const;
    bool saved() const { return m_saved.value_or(false); }
    bool saving() const { return m_saving; }
    QString ownerImage() const;
    QString ownerInitial() const;
    bool ownerTappable() const { return !m_in.owner.value_or(QString()).isEmpty(); }
    int reloadKey() const { return m_reloadKey; }
    qint64 itemCount() const { return m_itemCount; }
    std::optional<QString> visibility() const { return m_visibility; }

    // Starts the title list of the page's CollectionScreen.
    Q_INVOKABLE void attach(QQuickItem *collectionPage);
    Q_INVOKABLE void toggleSaved();
    Q_INVOKABLE void addTitles();
    Q_INVOKABLE void editList();
    Q_INVOKABLE void deleteList();
    Q_INVOKABLE void openOwner();

    // The title list's loader and remove action.
    QCoro::Task<ApiPage> load();
    QCoro::Task<bool> removeTitle(qint64 contentId);

Q_SIGNALS:
    void viewChanged();
    void changed();
    void reloadKeyChanged();

private:
    QCoro::Task<> loadSaved();
    QCoro::Task<> runToggle(bool wanted);
    QCoro::Task<> runAdd();
    QCoro::Task<> runEdit();
    QCoro::Task<> runDelete();

    QPointer<QQuickItem> m_view;
    ListOpening m_in;
    std::shared_ptr<bool> m_deleted;
    QString m_name;
    std::optional<QString> m_description;
    qint64 m_itemCount = 0;
    std::optional<QString> m_visibility;
    std::optional<ApiListDetail> m_detail;
    std::optional<bool> m_saved;
    bool m_saving = false;
    int m_reloadKey = 0;
};

} // namespace qv
