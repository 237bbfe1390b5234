#pragma once
// A keyed list model whose rows are a kind and a map of values: what a
// screen's list shows when its state builds each row's texts in C++. The
// rows follow a target list in place (see KeyedRowsModel), so a view keeps
// its place and the delegates of rows that stay. QML reads the roles
// "rowKey", "kind" and "row" (the values).
#include "app_export.h"
#include "keyed_rows_model.h"

#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT ValueRowsModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a screen's state")

public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, ValuesRole };

    struct Entry {
        QString key;
        QString kind;
        QVariantMap values;
        bool operator==(const Entry &) const = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Entry> &entries() const { return m_entries; }

    // Holds `target` through removes, moves, inserts and in-place changes only.
    void apply(const QList<Entry> &target) { applyKeyed(m_entries, target); }
    // Changes the values of the rows with the same keys in place.
    void update(const QList<Entry> &target);
    // Changes the values of one row in place when it holds `key`.
    void updateAt(int row, const QString &key, const QVariantMap &values);

private:
    QList<Entry> m_entries;
};

} // namespace qv
