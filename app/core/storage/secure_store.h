#pragma once
// A small secret store of key -> text. The real one is the desktop keychain
// (Secret Service through qtkeychain, with its insecure plain-file fallback
// off); tests put an in-memory store in its place because no Secret Service
// runs in CI.
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT SecureStore {
public:
    struct ReadResult {
        // TimedOut: the keychain did not answer in time; what it holds is unknown.
        enum Status { Found, Missing, Failed, TimedOut };
        Status status = Missing;
        QString text;
        QString error; // set when Failed
    };

    virtual ~SecureStore() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    // Nothing on success, else the error text.
    virtual QCoro::Task<std::optional<QString>> write(QString key, QString text) = 0;
    // Nothing on success (or when there was no such item), else the error text.
    virtual QCoro::Task<std::optional<QString>> remove(QString key) = 0;
};

// The desktop keychain under the service name "Quorvane". A keychain that
// does not answer within kAnswerMs fails the call (reads: TimedOut); with no
// session bus to reach one, every call fails at once (reads: Failed).
class QV_APP_EXPORT KeychainSecureStore : public SecureStore {
public:
    static constexpr qint64 kAnswerMs = 30000;

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<std::optional<QString>> write(QString key, QString text) override;
    QCoro::Task<std::optional<QString>> remove(QString key) override;
};

} // namespace qv
