/*
 * Groups a chosen order of titles into rows of m_perRow and serves each row to the view as lists
 * of titles and watched flags. setTitles() compares old and new rows, swaps in the new lists and
 * signals what differs, while setPerRow() resets the model because the row boundaries move.
 * m_order and m_watched run in parallel: entry i of both belongs to visible title i, and
 * m_order[i] is its position in m_items.
 */
#include "collection_titles_model.h"

#include <algorithm>

namespace qv {

CollectionTitlesModel::CollectionTitlesModel(QObject *parent) : QAbstractListModel(parent) {}

// Rounds up, so a partly filled last row still counts: 10 titles at 4 per row give (10 + 3) / 4 =
// 3 rows, and 0 titles give 3 / 4 = 0.
int CollectionTitlesModel::rowsFor(qsizetype titles) const
{
    return int((titles + m_perRow - 1) / m_perRow);
}

// Compares a row of the current members with the row the given lists would make, so setTitles()
// has to call it before it replaces the members.
bool CollectionTitlesModel::rowSame(int row, const QList<ApiContent> &items, const QList<qsizetype> &order,
                                    const QList<bool> &watched) const
{
    const qsizetype from = qsizetype(row) * m_perRow;
    const qsizetype oldEnd = std::min<qsizetype>(m_order.size(), from + m_perRow);
    const qsizetype newEnd = std::min<qsizetype>(order.size(), from + m_perRow);
    // At 4 per row, growing from 10 to 11 titles moves the end of row 2 from 10 to 11: the row
    // count stays 3, but this row has changed.
    if (oldEnd != newEnd)
        return false;
    // The same list shared: the same position is the same title.
    const bool sameList = items.constData() == m_items.constData() && items.size() == m_items.size();
    for (qsizetype i = from; i < oldEnd; ++i) {
        if (m_watched[i] != watched[i])
            return false;
        if (sameList && m_order[i] == order[i])
            continue;
        if (!(m_items[m_order[i]] == items[order[i]]))
            return false;
    }
    return true;
}

void CollectionTitlesModel::setTitles(const QList<ApiContent> &items, const QList<qsizetype> &order,
                                      const QList<bool> &watched)
{
    Q_ASSERT(order.size() == watched.size());
    const int oldRows = rowsFor(m_order.size());
    const int newRows = rowsFor(order.size());
    QList<int> changed;
    for (int row = 0; row < std::min(oldRows, newRows); ++row)
        if (!rowSame(row, items, order, watched))
            changed.append(row);
    const auto take = [&] {
        m_items = items;
        m_order = order;
        m_watched = watched;
    };
    if (newRows < oldRows) {
        // The members change between the begin and end calls because rowCount() reads m_order: Qt
        // expects the old count before and the new one after.
        beginRemoveRows({}, newRows, oldRows - 1);
        take();
        endRemoveRows();
    } else if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        take();
        endInsertRows();
    } else {
        take();
    }
    // Runs of changed rows, each announced once.
    for (qsizetype i = 0; i < changed.size();) {
        // With changed rows 1, 2 and 5, the first pass signals 1 to 2 and the second signals 5
        // alone.
        qsizetype j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(changed[i]), index(changed[j]));
        i = j + 1;
    }
    Q_EMIT titlesChanged();
}

void CollectionTitlesModel::setPerRow(int perRow)
{
    perRow = std::max(1, perRow);
    if (perRow == m_perRow)
        return;
    beginResetModel();
    m_perRow = perRow;
    endResetModel();
}

QList<ApiContent> CollectionTitlesModel::titles() const
{
    QList<ApiContent> out;
    out.reserve(m_order.size());
    for (const qsizetype at : m_order)
        out.append(m_items[at]);
    return out;
}

int CollectionTitlesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsFor(m_order.size());
}

QVariant CollectionTitlesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qsizetype from = qsizetype(index.row()) * m_perRow;
    const qsizetype end = std::min<qsizetype>(m_order.size(), from + m_perRow);
    switch (role) {
    case TitlesRole: {
        QVariantList out;
        for (qsizetype i = from; i < end; ++i)
            out.append(QVariant::fromValue(m_items[m_order[i]]));
        return out;
    }
    case WatchedRole: {
        QVariantList out;
        for (qsizetype i = from; i < end; ++i)
            out.append(m_watched[i]);
        return out;
    }
    case FirstRole:
        // The visible index of the row's first title: row 2 at 4 per row gives 8.
        return int(from);
    default:
        return {};
    }
}

QHash<int, QByteArray> CollectionTitlesModel::roleNames() const
{
    return {{TitlesRole, "titles"}, {WatchedRole, "watched"}, {FirstRole, "first"}};
}

} // namespace qv
