/*
 * Turns failures of the service client into text and into one ApiFailure value. The error classes
 * build their message once, in the constructor, so what() only hands out stored bytes. failureOf
 * takes any caught error, whichever class it has, and sorts it into an ApiFailure, which
 * apiFailureName can then spell out.
 */
#include "api_exception.h"

namespace qv {

QString apiFailureName(ApiFailure failure)
{
    switch (failure) {
    case ApiFailure::none: return QStringLiteral("none");
    case ApiFailure::unknown: return QStringLiteral("unknown");
    case ApiFailure::timeout: return QStringLiteral("timeout");
    case ApiFailure::tls: return QStringLiteral("tls");
    case ApiFailure::offline: return QStringLiteral("offline");
    case ApiFailure::malformed: return QStringLiteral("malformed");
    case ApiFailure::server: return QStringLiteral("server");
    }
    return QStringLiteral("unknown");
}

QString apiFailureText(ApiFailure failure) { return QStringLiteral("ApiFailure.") + apiFailureName(failure); }

// The time is divided by 1000.0, so parts of a second survive: 20000 ms reads "20 s" and 1500 ms
// reads "1.5 s".
ApiTimeoutError::ApiTimeoutError(const QString &phase, qint64 ms)
    : ApiError(QStringLiteral("TimeoutException: no %1 within %2 s").arg(phase).arg(ms / 1000.0))
{
}

ApiIoError::ApiIoError(Kind kind, const QString &detail)
    : ApiError((kind == Tls ? QStringLiteral("TlsException: ")
                            : kind == Socket ? QStringLiteral("SocketException: ") : QStringLiteral("HttpException: "))
               + detail),
      m_kind(kind)
{
}

ApiFormatError::ApiFormatError(const QString &detail) : ApiError(QStringLiteral("FormatException: ") + detail) {}

// m_utf8 is declared last, so message and status are already set when toString() runs here. It is
// not rebuilt when the public fields change later.
ApiException::ApiException(QString msg, std::optional<int> st, std::optional<qint64> retry, ApiFailure f)
    : message(std::move(msg)), status(st), retryAfter(retry), failure(f), m_utf8(toString().toUtf8())
{
}

QString ApiException::toString() const
{
    if (status)
        return QStringLiteral("ApiException(%1, %2)").arg(message).arg(*status);
    return QStringLiteral("ApiException(%1)").arg(message);
}

QString ApiException::faultClass() const
{
    if (status)
        return QStringLiteral("status=%1").arg(*status);
    return QStringLiteral("reason=") + apiFailureName(failure);
}

ApiFailure ApiException::failureOf(const std::exception_ptr &error)
{
    if (!error)
        return ApiFailure::unknown;
    try {
        std::rethrow_exception(error);
    } catch (const ApiTimeoutError &) {
        return ApiFailure::timeout;
    } catch (const ApiIoError &e) {
        return e.kind() == ApiIoError::Tls ? ApiFailure::tls : ApiFailure::offline;
    } catch (const ApiFormatError &) {
        return ApiFailure::malformed;
    } catch (const ApiException &e) {
        // A status of 500 or more decides before the failure field: 503 is server whatever the
        // field says, while a 404 with no failure set ends as unknown.
        if (e.status && *e.status >= 500)
            return ApiFailure::server;
        if (e.failure != ApiFailure::none)
            return e.failure;
        return ApiFailure::unknown;
    } catch (...) {
        return ApiFailure::unknown;
    }
}

} // namespace qv
