#pragma once
// QJsonObject keeps its members sorted by name. Where the written order of an
// object matters (cookies, the catalogue index, answers whose readers follow
// the service's order), these read the member names in the order they stand
// in the text.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace qv {

// Names of the members of the objects nested `depth` levels deep (1: the
// top-level object), in text order. The text must already parse as JSON.
QV_APP_EXPORT QStringList jsonMemberOrder(const QString &text, int depth = 1);

// A JSON text without the spacing between its tokens (the text of strings
// and the order of members are kept as written).
QV_APP_EXPORT QByteArray compactJsonText(QByteArrayView utf8);

// The member names of every object of a JSON text, in text order, keyed by
// the object's JSON pointer ("" for the top level, "/rows/3/byType" for the
// member "byType" of the fourth element of "rows"; "~" and "/" in names are
// written "~0" and "~1"). Where a name repeats, the later object wins, as it
// does when the text is decoded.
class QV_APP_EXPORT JsonMemberOrders {
public:
    // One pass over a text that already parses as JSON (UTF-8).
    static JsonMemberOrders scan(QByteArrayView utf8);

    // The names of the object at this pointer, or nullptr when the text had none there.
    const QStringList *namesAt(const QString &pointer) const;
    qsizetype objectCount() const { return m_names.size(); }

private:
    QHash<QString, QStringList> m_names;
};

// The pointer of a member of the object at `pointer`, or of an element of the list there.
QV_APP_EXPORT QString jsonPointerChild(const QString &pointer, QStringView name);
QV_APP_EXPORT QString jsonPointerChild(const QString &pointer, qsizetype index);

// The names of `object` (found at `pointer`) in text order. Names the orders
// do not know follow in name order, so every member is listed exactly once;
// without orders this is object.keys().
QV_APP_EXPORT QStringList orderedKeys(const QJsonObject &object, const JsonMemberOrders *orders,
                                      const QString &pointer);

// A decoded answer together with the member order of its text.
struct QV_APP_EXPORT OrderedJson {
    QJsonValue value = QJsonValue(QJsonValue::Undefined);
    std::shared_ptr<const JsonMemberOrders> order;

    // The names of the object at this pointer in the answer's order; empty
    // when no object is there.
    QStringList keysAt(const QString &pointer) const;
    // The names of an object of this answer found at `pointer`, in the answer's order.
    QStringList keysOf(const QJsonObject &object, const QString &pointer) const
    {
        return orderedKeys(object, order.get(), pointer);
    }
};

} // namespace qv
