#pragma once
// CollectionTitlesModel: the visible titles of a title-list page handed to
// its view in rows: one title per row for the list layout, `perRow` titles
// per row for the grid. The titles are positions in the page's whole list
// (shared, never copied per change). A new list changes only the rows that
// differ (and adds or drops rows at the end), so the view keeps its place
// and builds only the rows that scroll into sight.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT CollectionTitlesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen")
    Q_PROPERTY(int titleCount READ titleCount NOTIFY titlesChanged)

public:
    enum Role { TitlesRole = Qt::UserRole + 1, WatchedRole, FirstRole };

    explicit CollectionTitlesModel(QObject *parent = nullptr);

    // The titles at `order` of `items` and, for each, whether it is watched.
    void setTitles(const QList<ApiContent> &items, const QList<qsizetype> &order, const QList<bool> &watched);
    // Titles per row (at least 1).
    void setPerRow(int perRow);
    int perRow() const { return m_perRow; }
    int titleCount() const { return int(m_order.size()); }
    // Visible title `index` (0 <= index < titleCount()).
    const ApiContent &title(qsizetype index) const { return m_items[m_order[index]]; }
    // The visible titles, copied out.
    QList<ApiContent> titles() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void titlesChanged();

private:
    int rowsFor(qsizetype titles) const;
    bool rowSame(int row, const QList<ApiContent> &items, const QList<qsizetype> &order,
                 const QList<bool> &watched) const;

    QList<ApiContent> m_items;
    QList<qsizetype> m_order;
    QList<bool> m_watched;
    int m_perRow = 1;
};

} // namespace qv
