/*
 * Serves the stored entries to views and changes their values in place. Both update methods leave
 * keys, kinds, order and row count alone; those change through apply.
 */
#include "value_rows_model.h"

namespace qv {

int ValueRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ValueRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries[index.row()];
    switch (role) {
    case KeyRole: return e.key;
    case KindRole: return e.kind;
    case ValuesRole: return e.values;
    default: return {};
    }
}

QHash<int, QByteArray> ValueRowsModel::roleNames() const
{
    return {{KeyRole, "rowKey"}, {KindRole, "kind"}, {ValuesRole, "row"}};
}

void ValueRowsModel::update(const QList<Entry> &target)
{
    for (int i = 0; i < m_entries.size() && i < target.size(); ++i) {
        // Rows are matched by position and key together: with keys a, b against a target of b, a
        // nothing changes.
        if (m_entries[i].key == target[i].key && m_entries[i].values != target[i].values) {
            m_entries[i].values = target[i].values;
            Q_EMIT dataChanged(index(i), index(i), {ValuesRole});
        }
    }
}

void ValueRowsModel::updateAt(int row, const QString &key, const QVariantMap &values)
{
    // A stale row number is harmless: a differing key means nothing is written.
    if (row < 0 || row >= m_entries.size() || m_entries[row].key != key || m_entries[row].values == values)
        return;
    m_entries[row].values = values;
    Q_EMIT dataChanged(index(row), index(row), {ValuesRole});
}

} // namespace qv
