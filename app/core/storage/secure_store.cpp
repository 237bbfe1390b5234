#include "secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace qv {

namespace {

const QString kService = QStringLiteral("Quorvane");

// Jobs finish inside their own signal, so they are deleted from the event loop.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};
template <typename JobT>
using JobPtr = std::unique_ptr<JobT, DeleteLater>;

template <typename JobT>
QCoro::Task<> runJob(JobT *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

QString describe(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    return text.isEmpty() ? QStringLiteral("keychain error %1").arg(int(job.error())) : text;
}

} // namespace

QCoro::Task<SecureStore::ReadResult> KeychainSecureStore::read(QString key)
{
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kService));
    job->setKey(key);
    co_await runJob(job.get());
    ReadResult result;
    if (job->error() == QKeychain::NoError) {
        result.status = ReadResult::Found;
        result.text = job->textData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        result.status = ReadResult::Missing;
    } else {
        result.status = ReadResult::Failed;
        result.error = describe(*job);
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::write(QString key, QString text)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(kService));
    job->setKey(key);
    job->setTextData(text);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError)
        co_return std::nullopt;
    co_return describe(*job);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::remove(QString key)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kService));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return describe(*job);
}

} // namespace qv
