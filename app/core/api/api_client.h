#pragma once
// ApiClient: the client's only road to the service's REST API. It adds the
// fixed headers and the session cookies, bounds every phase of a request
// with a time-out, retries transient failures, reuses recent GET answers,
// shares identical GETs in flight, serves catalogue reads from the catalogue
// cache while it revalidates them, and decodes large bodies on a worker.
//
// Every operation fails with ApiException (postMultipart lets transport
// errors through as they are). A decoded answer is a QJsonValue; "nothing"
// (an empty body) is QJsonValue::Undefined. Readers that follow the order in
// which the service wrote an object's members ask getOrderedJson, which hands
// the answer out with that order, whichever way the answer came.
#include "api_exception.h"
#include "app_export.h"
#include "json_member_order.h"
#include "shared_result.h"
#include "upload_file.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace qv {

// Query parameters in the order they are written.
using ApiQuery = QList<std::pair<QString, QString>>;
// Extra request headers, in order.
using ApiHeaders = QList<std::pair<QByteArray, QByteArray>>;
// Text fields of a multipart form, in order.
using ApiFields = QList<std::pair<QString, QString>>;

// How one GET is read.
struct ApiRead {
    // Transient failures are asked again (three attempts in all). Without,
    // the read also skips every reuse, as `fresh` does, and stores nothing.
    bool retry = true;
    // Skips the reuse map, the catalogue cache and any identical read in
    // flight: the request goes to the service. Its answer is kept for later
    // readers like any other, and identical reads started after it join it.
    bool fresh = false;
    // Without, the request goes to the service, as with `fresh`, and its
    // answer to this read's caller only: it is neither remembered for later
    // readers nor joined by other reads. For reads that are always fresh,
    // whose answers nobody reads back.
    bool keep = true;
};

class QV_APP_EXPORT ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 20000;
    static constexpr qint64 kResponseTimeoutMs = 20000;
    static constexpr qint64 kBodyTimeoutMs = 20000;
    static constexpr qint64 kMultipartResponseTimeoutMs = 300000;
    static constexpr int kIdleSeconds = 5;
    static constexpr qint64 kReuseMs = 120000;
    static constexpr int kReuseEntries = 64;
    static constexpr qsizetype kWorkerDecodeBytes = 65536;
    // No real answer comes near this; a larger one is refused unread.
    static constexpr qint64 kMaxBodyBytes = 32LL * 1024 * 1024;

    static ApiClient &instance();
    // Drops the process-wide client (tests).
    static void resetInstance();

    QCoro::Task<QJsonValue> getJson(QString path, ApiQuery query, ApiRead read);
    QCoro::Task<QJsonValue> getJson(QString path, ApiQuery query = {}, bool retry = true);
    // getJson, with the member order of the answer's text. The order is read
    // only for callers of this (on a worker from 65,536 bytes up) and kept
    // with the answer while it is reused.
    QCoro::Task<OrderedJson> getOrderedJson(QString path, ApiQuery query, ApiRead read);
    QCoro::Task<OrderedJson> getOrderedJson(QString path, ApiQuery query = {}, bool retry = true);
    QCoro::Task<QString> getText(QString path, ApiQuery query = {});
    QCoro::Task<QJsonValue> postJson(QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined),
                                     bool retry = true);
    QCoro::Task<QJsonValue> postJsonQuiet(QString path, QJsonValue body, ApiHeaders headers = {});
    // postJson with a body already written as JSON text (members in the caller's order).
    QCoro::Task<QJsonValue> postJsonText(QString path, QByteArray jsonText, bool retry = true);
    QCoro::Task<QJsonValue> putJson(QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined));
    // putJson with a body already written as JSON text (members in the caller's order).
    QCoro::Task<QJsonValue> putJsonText(QString path, QByteArray jsonText);
    QCoro::Task<QJsonValue> patchJson(QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined));
    // DELETE.
    QCoro::Task<QJsonValue> deleteJson(QString path);
    QCoro::Task<QJsonValue> postMultipart(QString path, ApiFields fields, QList<UploadFile> files);
    // Empties the reuse map and stops the catalogue cache serving what it holds now.
    // Reads in flight are detached: later callers do not join them and their
    // answers are neither reused nor stored.
    void clearCache();
    // clearCache without the catalogue cache: only the reuse map and the
    // reads in flight.
    void forgetAnswers();

    // The request step shared by the operations above; it neither reads nor
    // drops the reuse map. An Undefined body sends no body.
    QCoro::Task<QJsonValue> send(QByteArray method, QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined),
                                 ApiHeaders headers = {}, bool retry = true);

    // The service base joined with the path; a non-empty query replaces any
    // query the path carries. Throws ApiException for a path with a "." or
    // ".." segment (encoded or not).
    static QUrl uri(const QString &path, const ApiQuery &query = {});
    // Decodes a body: nothing when empty; on a worker from 65,536 bytes up.
    // Throws ApiFormatError when it is not JSON.
    static QCoro::Task<QJsonValue> decode(QByteArray body);
    static QCoro::Task<QJsonValue> decodeStored(QString text);
    // The service's own message of an error body, or nothing.
    static std::optional<QString> errorMessage(const QString &body);

    int reuseCount() const { return int(m_reuseOrder.size()); }

Q_SIGNALS:
    // A response head arrived (diagnostics and tests).
    void responseHead(const QUrl &url, int status);

private:
    struct Phases {
        qint64 connectMs;
        qint64 responseMs;
        qint64 bodyMs;
    };
    struct Raw {
        int status = 0;
        QByteArray body;
        std::optional<qint64> retryAfter;
    };
    struct Outcome {
        QJsonValue json;
        QString text;
        // The body a json outcome was decoded from.
        QByteArray body;
    };
    // The text of a GET answer, kept until its member order is first asked for.
    struct AnswerText {
        QByteArray utf8;
        std::shared_ptr<const JsonMemberOrders> orders;
    };
    struct Answer {
        QJsonValue value;
        std::shared_ptr<AnswerText> text;
    };
    struct ReuseEntry {
        Answer answer;
        qint64 storedAt = 0;
    };

    ApiClient();
    QNetworkAccessManager *newClient();
    QCoro::Task<Raw> exchange(QNetworkAccessManager *client, QByteArray method, QUrl url,
                              std::optional<QByteArray> body, QByteArray contentType, ApiHeaders headers,
                              Phases phases, bool once);
    // `once`: the request reaches the service at most once, on a connection
    // of its own and with a body that cannot be sent again (writes asked
    // without retries).
    QCoro::Task<Outcome> sendImpl(QByteArray method, QUrl url, QJsonValue body, ApiHeaders headers, bool retry,
                                  bool text, bool once = false);
    QCoro::Task<Outcome> sendPayload(QByteArray method, QUrl url, std::optional<QByteArray> payload, ApiHeaders headers,
                                     bool retry, bool text, bool once = false);
    QCoro::Task<Answer> getAnswer(QString path, ApiQuery query, ApiRead read);
    // Sends one shared GET and settles its waiters; answers the answer when
    // it was remembered for reuse (the read is still the one in flight for
    // its key: the cache was not cleared and no fresh read took its place).
    struct Fetched {
        Answer answer;
        QByteArray body;
    };
    QCoro::Task<std::optional<Fetched>> fetchShared(QString key, QUrl url, SharedResult<Answer> shared);
    QCoro::Task<> drive(QString path, QString key, QUrl url, SharedResult<Answer> shared);
    QCoro::Task<> revalidate(QString path, QString key, QUrl url);
    static QCoro::Task<std::shared_ptr<const JsonMemberOrders>> ordersOf(std::shared_ptr<AnswerText> text);
    void remember(const QString &key, const Answer &answer);
    void dropReuse();

    QNetworkAccessManager *m_client = nullptr;
    QHash<QString, ReuseEntry> m_reuse;
    QStringList m_reuseOrder;
    QHash<QString, SharedResult<Answer>> m_inFlight;
    // Moves on at every clearCache(); reads started before it keep their answers to themselves.
    quint64 m_cacheEpoch = 0;
};

// The process-wide client.
inline ApiClient &api() { return ApiClient::instance(); }

} // namespace qv
