#pragma once
// FranchisesScreenState: the franchise index (FranchisesScreen.qml): every
// franchise in the day's order (featured ones first) or another order,
// searched locally, with watched progress and saving, each opening its page.
#include "app_export.h"
#include "franchise_item.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT FranchisesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QStringList featuredSlugs READ featuredSlugs WRITE setFeaturedSlugs NOTIFY changed)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    // "loading", "failed", "empty" or "shown".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    // The card values, with "watchedCount" and "saved".
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)

public:
    explicit FranchisesScreenState(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QStringList featuredSlugs() const { return m_featured; }
    void setFeaturedSlugs(const QStringList &slugs);
    QString sort() const { return m_sort; }
    void setSort(const QString &sort);
    QString query() const { return m_query; }
    QString phase() const;
    QString caption() const;
    QVariantList cards() const;
    QVariantList sortOptions() const;
    QList<FranchiseItem> results() const;
    const std::optional<QSet<qint64>> &savedIds() const { return m_saved; }
    const QSet<qint64> &pending() const { return m_pending; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void toggleSave(const QString &slug);
    Q_INVOKABLE void openCard(const QString &slug);
    // The Lists tab on a franchises page of its own: the lists page in its place.
    Q_INVOKABLE void showLists();
    Q_INVOKABLE int columnsFor(double width) const;

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadProgress();
    QCoro::Task<> loadSaved();
    QCoro::Task<> runToggle(qint64 id, QString name, bool wanted);
    QCoro::Task<> runOpen(QString name, QString slug);
    std::optional<FranchiseItem> find(const QString &slug) const;

    QPointer<QQuickItem> m_view;
    bool m_started = false;
    QStringList m_featured;
    QString m_sort = QStringLiteral("featured");
    QString m_query;
    std::optional<QList<FranchiseItem>> m_items;
    bool m_failed = false;
    std::optional<QSet<qint64>> m_saved;
    QSet<qint64> m_pending;
    QHash<qint64, qint64> m_watched;
    mutable std::optional<quint32> m_seed;
};

} // namespace qv
