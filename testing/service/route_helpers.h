#pragma once
// Small answers and readers that several route files share.
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qvtest {

// A 200 answer with `value` as its JSON body.
inline ScriptedResponse ok(const QJsonValue &value) { return ScriptedResponse::json(200, value); }

// The service's plain acknowledgement: {"ok": true}.
inline ScriptedResponse done() { return ok(QJsonObject{{QStringLiteral("ok"), true}}); }

// The JSON object in the file at `path`; an empty object when it cannot be read.
inline QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace qvtest
