/*
 * Builds a JSON object as text, keeping members in insertion order. The add overloads turn their
 * value into compact JSON at once and hand it to addText, and text() joins the stored pieces
 * without parsing them again. Nested objects and lists are therefore snapshots: changing them
 * after the add has no effect here.
 */
#include "json_ordered_object.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace qv {

namespace {

QByteArray valueText(const QJsonValue &value)
{
    // A document holds only lists and objects: write the value as the one
    // element of a list and take the brackets off.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

} // namespace

JsonOrderedObject &JsonOrderedObject::addText(const QString &name, QByteArray json)
{
    // Replacing in place keeps the order stable: adding a, b and a again gives the new a, then b.
    for (auto &member : m_members) {
        if (member.first == name) {
            member.second = std::move(json);
            return *this;
        }
    }
    m_members.append({name, std::move(json)});
    return *this;
}

JsonOrderedObject &JsonOrderedObject::add(const QString &name, const QJsonValue &value)
{
    return addText(name, valueText(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value));
}

JsonOrderedObject &JsonOrderedObject::add(const QString &name, const JsonOrderedObject &object)
{
    return addText(name, object.text());
}

JsonOrderedObject &JsonOrderedObject::add(const QString &name, const QList<JsonOrderedObject> &list)
{
    return addText(name, listText(list));
}

QStringList JsonOrderedObject::names() const
{
    QStringList out;
    out.reserve(m_members.size());
    for (const auto &member : m_members)
        out.append(member.first);
    return out;
}

QByteArray JsonOrderedObject::text() const
{
    QByteArray out("{");
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        // The name goes through valueText as well, which quotes it and escapes what JSON requires.
        out += valueText(QJsonValue(m_members[i].first));
        out += ':';
        out += m_members[i].second;
    }
    out += '}';
    return out;
}

QJsonObject JsonOrderedObject::object() const
{
    return QJsonDocument::fromJson(text()).object();
}

QByteArray JsonOrderedObject::listText(const QList<JsonOrderedObject> &list)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        out += list[i].text();
    }
    out += ']';
    return out;
}

} // namespace qv
