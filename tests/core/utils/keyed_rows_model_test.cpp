/*
 * Turns one list of keyed rows into another through KeyedRowsModel and counts the signals sent on
 * the way. A string describes a list, one row per character, and a small concrete model passes its
 * own storage and the target list to the shared helper. The starting list is applied before the
 * spies are attached, so only the second change is counted.
 */
#include "keyed_rows_model.h"

#include <QtCore/QPersistentModelIndex>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Row {
    QString key;
    int value = 0;
    // Compares key and value together, so rows with the same key but different values are unequal;
    // the comparison of whole lists in the test needs this.
    bool operator==(const Row &) const = default;
};

// The smallest model over the shared helper: a key and a value per row.
class KeyedTestRows : public KeyedRowsModel {
public:
    using KeyedRowsModel::KeyedRowsModel;
    // The list is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        // Any role other than DisplayRole gives the value.
        return role == Qt::DisplayRole ? QVariant(rows[index.row()].key) : QVariant(rows[index.row()].value);
    }
    void apply(const QList<Row> &target) { applyKeyed(rows, target); }
    QList<Row> rows;
};

QList<Row> keyedRows(const QString &keys, int value = 0)
{
    QList<Row> out;
    for (const QChar c : keys)
        out.append(Row{QString(c), value});
    return out;
}

} // namespace

// Every change of order, membership and value ends with the model holding
// the target, never through a reset; a row that stays keeps its identity
// (a persistent index follows it) and only changed rows report a change.
TEST(KeyedRowsModel, FollowsTheTargetInPlace)
{
    struct Case {
        const char *from;
        const char *to;
        int changedValue; // index in `to` whose value changes, or -1
        int removed, inserted, moved;
    };
    // In "abcde" to "ebxd", a and c go, e moves to the front and x comes in: 2 removed, 1
    // inserted, 1 moved. Reversing "abcd" takes 3 moves, since the fourth row is then already in
    // place.
    for (const Case &c : {Case{"", "abc", -1, 0, 3, 0}, Case{"abc", "", -1, 3, 0, 0}, Case{"abc", "abc", -1, 0, 0, 0},
                          Case{"abc", "abc", 1, 0, 0, 0}, Case{"abc", "cab", -1, 0, 0, 1},
                          Case{"abcd", "dcba", -1, 0, 0, 3}, Case{"abcd", "axd", 2, 2, 1, 0},
                          Case{"abcde", "ebxd", 0, 2, 1, 1}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        KeyedTestRows model;
        // Checks the model's consistency as its signals arrive and logs a broken rule as a
        // warning.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.apply(keyedRows(QString::fromLatin1(c.from)));
        // Taken after the first apply and before the second, so each index has to live through the
        // change under test.
        QHash<QString, QPersistentModelIndex> kept;
        for (int i = 0; i < model.rowCount(); ++i)
            kept.insert(model.rows[i].key, QPersistentModelIndex(model.index(i)));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counted(&model, &KeyedRowsModel::countChanged);
        QList<Row> target = keyedRows(QString::fromLatin1(c.to));
        // keyedRows gives every row the value 0, so 7 is a real change.
        if (c.changedValue >= 0)
            target[c.changedValue].value = 7;
        model.apply(target);
        EXPECT_EQ(model.rows, target);
        EXPECT_EQ(model.count(), target.size());
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(moved.size(), c.moved);
        EXPECT_EQ(reset.size(), 0);
        EXPECT_EQ(changed.size(), c.changedValue >= 0 ? 1 : 0);
        // One notice covers the whole change: "abcd" to "axd" removes two rows and inserts one,
        // yet counts once. Equal lengths give none.
        EXPECT_EQ(counted.size(), std::strlen(c.from) == std::strlen(c.to) ? 0 : 1);
        for (int i = 0; i < target.size(); ++i) {
            const auto it = kept.constFind(target[i].key);
            if (it != kept.constEnd()) {
                EXPECT_EQ(it->row(), i) << "row " << target[i].key.toStdString() << " kept its identity";
            }
        }
        // An index whose row was removed must turn invalid instead of pointing at a neighbour.
        // Keys are single characters, so a substring search is an exact lookup.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            if (!QString::fromLatin1(c.to).contains(it.key())) {
                EXPECT_FALSE(it->isValid());
            }
        }
    }
}
