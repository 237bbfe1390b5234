#pragma once
// The HTTP client of one outside host of episode metadata (the episode guide,
// TVmaze). It is a network manager of its own: no cookie jar of the service
// (its jar keeps and sends nothing), none of the service's headers, its own
// user agent. Connecting and the response head are each limited to 8 seconds,
// the whole transfer to 20 seconds, all on the clock seam, and bodies to
// 8 MiB.
#include "app_export.h"

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <stdexcept>

class QNetworkAccessManager;

namespace qv {

// A failed outside request: transport, time-out, status, size or decoding.
class QV_APP_EXPORT OutsideFetchError : public std::runtime_error {
public:
    explicit OutsideFetchError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

class QV_APP_EXPORT OutsideJsonClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 8000;
    static constexpr qint64 kHeadTimeoutMs = 8000;
    static constexpr qint64 kTransferTimeoutMs = 20000;
    static constexpr qint64 kMaxBodyBytes = 8LL * 1024 * 1024;
    static constexpr int kIdleSeconds = 20;

    explicit OutsideJsonClient(QByteArray userAgent, QObject *parent = nullptr);

    // GETs the address with "accept: application/json". Status 200: the body
    // decoded as strict UTF-8 and parsed as JSON. Throws OutsideFetchError
    // for any other status ("HTTP <status>"), a time-out, a body over the cap,
    // malformed UTF-8 or JSON, and transport errors.
    QCoro::Task<QJsonValue> getJson(QUrl url);

private:
    QNetworkAccessManager *manager();

    QByteArray m_userAgent;
    QNetworkAccessManager *m_manager = nullptr;
};

} // namespace qv
