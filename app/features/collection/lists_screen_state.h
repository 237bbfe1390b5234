#pragma once
// ListsScreenState: the public lists of one type in one order, searched
// locally, voted on, opened as pages; the "+" button's new list. ListsScreen.qml
// lays it out. SearchDebounce: the Lists / Franchises header's search field,
// reported 300 ms after typing pauses.
#include "app_export.h"
#include "lists_logic.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT SearchDebounce : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    static constexpr int kDelayMs = 300;
    explicit SearchDebounce(QObject *parent = nullptr);

    QString text() const { return m_text; }
    // Every change of the field: the pending report is replaced.
    void setText(const QString &text);
    // The cross: no pending report, the field emptied, the empty query at once.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void textChanged();
    void search(const QString &query);

private:
    QString m_text;
    ClockTimer *m_timer = nullptr;
};

class QV_APP_EXPORT ListsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool franchisesShown READ franchisesShown WRITE setFranchisesShown NOTIFY changed)
    // "loading", "failed", "empty" or "shown".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QVariantList typeOptions READ typeOptions CONSTANT)
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)

public:
    explicit ListsScreenState(QObject *parent = nullptr);
    ~ListsScreenState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString type() const { return m_type; }
    QString sort() const { return m_sort; }
    QString query() const { return m_query; }
    bool franchisesShown() const { return m_franchises; }
    void setFranchisesShown(bool shown);
    QString phase() const;
    QVariantList cards() const;
    QString caption() const;
    QVariantList typeOptions() const;
    QVariantList sortOptions() const;
    // The cards shown now.
    QList<ListItem> results() const;
    const QHash<qint64, ListItem> &overrides() const { return m_overrides; }
    std::optional<qint64> total() const { return m_total; }

    // The first load and the catalogue listener; a second call does nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void chooseType(const QString &type);
    Q_INVOKABLE void chooseSort(const QString &sort);
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void vote(qint64 id, int value);
    Q_INVOKABLE void createList();
    Q_INVOKABLE void openCard(qint64 id);
    Q_INVOKABLE void openOwner(qint64 id);
    Q_INVOKABLE int columnsFor(double width) const { return listsGridColumns(width); }
    Q_INVOKABLE double cellWidthFor(double width) const { return listsGridCellWidth(width); }
    Q_INVOKABLE double cellHeightFor(double cellWidth) const { return listsGridCellHeight(cellWidth); }

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadProgress(QString type, QString sort);
    QCoro::Task<> sendVote(ListItem before, std::optional<ListItem> held, int value);
    QCoro::Task<> runCreate();
    void refetch();
    std::optional<ListItem> find(qint64 id) const;

    QPointer<QQuickItem> m_view;
    bool m_started = false;
    QString m_type = QStringLiteral("MOVIE");
    QString m_sort = QStringLiteral("votes");
    QString m_query;
    bool m_franchises = false;
    std::optional<QList<ListItem>> m_items;
    std::optional<qint64> m_total;
    bool m_failed = false;
    QHash<qint64, ListItem> m_overrides;
};

} // namespace qv
