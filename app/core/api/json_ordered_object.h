#pragma once
// A JSON object that is written with its members in the order they were
// added (QJsonObject writes them sorted by name). For stored forms whose key
// order is part of the format.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

namespace qv {

class QV_APP_EXPORT JsonOrderedObject {
public:
    // Adding a name again replaces its value where it first stood.
    JsonOrderedObject &add(const QString &name, const QJsonValue &value);
    JsonOrderedObject &add(const QString &name, const JsonOrderedObject &object);
    JsonOrderedObject &add(const QString &name, const QList<JsonOrderedObject> &list);

    QStringList names() const;
    bool isEmpty() const { return m_members.isEmpty(); }

    // Compact UTF-8 JSON text, members in the order added.
    QByteArray text() const;
    // The same object decoded (members sorted, as QJsonObject keeps them).
    QJsonObject object() const;

    // Compact text of a list of such objects.
    static QByteArray listText(const QList<JsonOrderedObject> &list);

private:
    JsonOrderedObject &addText(const QString &name, QByteArray json);

    // Each member's value as compact JSON text.
    QList<std::pair<QString, QByteArray>> m_members;
};

} // namespace qv
