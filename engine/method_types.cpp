/*
 * Builds the three kinds of answer: each factory starts from a default MethodResponse, whose kind
 * is already NotImplemented, and fills in only the fields that belong to its kind.
 */
#include "method_types.h"

namespace qv {

MethodResponse MethodResponse::success(const QVariant &value)
{
    MethodResponse r;
    r.kind = Kind::Success;
    r.result = value;
    return r;
}

MethodResponse MethodResponse::error(const QString &code, const QString &message,
                                     const QVariant &details)
{
    MethodResponse r;
    r.kind = Kind::Error;
    r.errorCode = code;
    r.errorMessage = message;
    r.errorDetails = details;
    return r;
}

MethodResponse MethodResponse::notImplemented()
{
    return MethodResponse{};
}

} // namespace qv
