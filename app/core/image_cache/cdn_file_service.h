#pragma once
// HTTP fetches of image files for the disk cache: its own network access
// manager, at most a fixed number of fetches at a time (the rest wait in
// order), and the image Accept header on every request. Only http and https
// addresses are fetched. UI thread only.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace qv {

// A failed image fetch or an answer that is no image.
class QV_APP_EXPORT ImageFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QV_APP_EXPORT CdnFileService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxConcurrent = 10;
    // No real image comes near this; a larger answer is refused unread.
    static constexpr qint64 kMaxImageBytes = 16LL * 1024 * 1024;
    static constexpr const char *kAccept = "image/webp,image/jpeg;q=0.9,*/*;q=0.5";

    explicit CdnFileService(int maxConcurrent = kDefaultMaxConcurrent, QObject *parent = nullptr);
    ~CdnFileService() override;

    // The whole body of a 2xx answer; throws ImageFetchError otherwise (also for
    // a body above kMaxImageBytes or shorter than its Content-Length).
    QCoro::Task<QByteArray> get(QUrl url);

    int maxConcurrent() const { return m_maxConcurrent; }
    int activeFetches() const { return m_active; }
    int waitingFetches() const { return int(m_waiting.size()); }

private:
    QCoro::Task<> acquire();
    void release();

    QNetworkAccessManager *m_network;
    int m_maxConcurrent;
    int m_active = 0;
    // Fetches waiting for a slot, first come first served.
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};

} // namespace qv
