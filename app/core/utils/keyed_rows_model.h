#pragma once
// A list model whose rows carry keys and follow a target list in place:
// rows that go are removed, rows that come are inserted, rows that stay are
// moved and changed where they are. A view over it keeps its place and the
// delegates of rows that stay.
#include "app_export.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    // Makes `rows` (this model's own list) hold `target`. An Entry has a
    // QString `key` and an ==.
    template <class Entry>
    void applyKeyed(QList<Entry> &rows, const QList<Entry> &target);
};

template <class Entry>
void KeyedRowsModel::applyKeyed(QList<Entry> &rows, const QList<Entry> &target)
{
    const qsizetype before = rows.size();
    QSet<QString> wanted;
    for (const Entry &e : target)
        wanted.insert(e.key);
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(rows[i].key)) {
            beginRemoveRows({}, i, i);
            rows.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < target.size(); ++i) {
        const Entry &want = target[i];
        if (i >= rows.size() || rows[i].key != want.key) {
            int from = -1;
            for (int j = i + 1; j < rows.size(); ++j) {
                if (rows[j].key == want.key) {
                    from = j;
                    break;
                }
            }
            if (from < 0) {
                beginInsertRows({}, i, i);
                rows.insert(i, want);
                endInsertRows();
                continue;
            }
            beginMoveRows({}, from, from, {}, i);
            rows.move(from, i);
            endMoveRows();
        }
        // The row takes the target's entry even when it shows the same, so
        // that an entry pointing into the data it was made from points into
        // the current data.
        const bool changed = !(rows[i] == want);
        rows[i] = want;
        if (changed)
            Q_EMIT dataChanged(index(i), index(i));
    }
    if (rows.size() != before)
        Q_EMIT countChanged();
}

} // namespace qv
