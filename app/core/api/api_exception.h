#pragma once
// Failures of the service client. ApiException is what callers see; the
// transport errors below are what an attempt can end with before the client
// wraps them (postMultipart lets them through as they are).
#include "app_export.h"

#include <QtCore/QString>

#include <exception>
#include <optional>

namespace qv {

enum class ApiFailure { none, unknown, timeout, tls, offline, malformed, server };

// "none", "unknown", ...
QV_APP_EXPORT QString apiFailureName(ApiFailure failure);
// "ApiFailure.none", ...
QV_APP_EXPORT QString apiFailureText(ApiFailure failure);

// Base of the client's own errors: what() holds the text form.
class QV_APP_EXPORT ApiError : public std::exception {
public:
    explicit ApiError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString text() const { return m_text; }

private:
    QString m_text;
    QByteArray m_utf8;
};

// A phase (connect, response, body) took longer than its time-out.
class QV_APP_EXPORT ApiTimeoutError : public ApiError {
public:
    ApiTimeoutError(const QString &phase, qint64 ms);
};

// A socket, TLS or HTTP-protocol error.
class QV_APP_EXPORT ApiIoError : public ApiError {
public:
    enum Kind { Socket, Tls, Protocol };
    ApiIoError(Kind kind, const QString &detail);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A body that is not valid JSON.
class QV_APP_EXPORT ApiFormatError : public ApiError {
public:
    explicit ApiFormatError(const QString &detail);
};

class QV_APP_EXPORT ApiException : public std::exception {
public:
    ApiException(QString message, std::optional<int> status = std::nullopt,
                 std::optional<qint64> retryAfterSeconds = std::nullopt, ApiFailure failure = ApiFailure::none);

    QString message;
    std::optional<int> status;
    // Seconds.
    std::optional<qint64> retryAfter;
    ApiFailure failure;

    // "ApiException(<message>)" or "ApiException(<message>, <status>)".
    QString toString() const;
    // "status=<status>" when a status is present, else "reason=<failure name>".
    QString faultClass() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Classifies any caught error (a null pointer is `unknown`).
    static ApiFailure failureOf(const std::exception_ptr &error);

private:
    QByteArray m_utf8;
};

} // namespace qv
