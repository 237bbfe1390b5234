#pragma once
// Values carried between the host and App: a method call (name and one
// argument) and the answer to it.
#include "engine_export.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace qv {

struct QV_ENGINE_EXPORT MethodCall {
    QString method;
    QVariant arguments; // invalid QVariant = no argument (null)
};

struct QV_ENGINE_EXPORT MethodResponse {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant result;       // Success only
    QString errorCode;     // Error only
    QString errorMessage;  // Error only; may be empty
    QVariant errorDetails; // Error only; may be null

    static MethodResponse success(const QVariant &value = {});
    static MethodResponse error(const QString &code, const QString &message = {},
                                const QVariant &details = {});
    static MethodResponse notImplemented();

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

} // namespace qv
