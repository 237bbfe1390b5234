#include "secure_store.h"

#include "clock.h"
#include "shared_result.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace qv {

namespace {

const QString kService = QStringLiteral("Quorvane");

// Jobs finish inside their own signal, so they are deleted from the event loop.
struct SecureJobDeleteLater {
    void operator()(QObject *o) const
    {
        if (o)
            o->deleteLater();
    }
};
template <typename JobT>
using JobPtr = std::unique_ptr<JobT, SecureJobDeleteLater>;

// Runs the job; false when the keychain did not answer in time.
QCoro::Task<bool> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // The outcome is settled from the event loop, never from inside the
    // job's or the timer's own signal.
    QObject scope;
    SharedResult<bool> outcome;
    auto settle = [outcome](bool answered) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [outcome, answered]() mutable {
                if (!outcome.isDone())
                    outcome.resolve(answered);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(job, &QKeychain::Job::finished, &scope, [settle] { settle(true); });
    singleShot(KeychainSecureStore::kAnswerMs, &scope, [settle] { settle(false); });
    job->start();
    const bool answered = co_await outcome;
    co_return answered;
}

// A job that never answered cannot be stopped: it is let go, and deletes
// itself should it ever finish.
template <typename JobT>
void keychainLetGo(JobPtr<JobT> &job)
{
    job->setAutoDelete(true);
    job.release();
}

QString keychainTimedOutText()
{
    return QStringLiteral("the keychain did not answer within %1 seconds").arg(KeychainSecureStore::kAnswerMs / 1000);
}

QString describeSecureStoreError(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    return text.isEmpty() ? QStringLiteral("keychain error %1").arg(int(job.error())) : text;
}

} // namespace

QCoro::Task<SecureStore::ReadResult> KeychainSecureStore::read(QString key)
{
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kService));
    job->setKey(key);
    ReadResult result;
    auto run = runJob(job.get());
    if (!co_await run) {
        keychainLetGo(job);
        result.status = ReadResult::TimedOut;
        result.error = keychainTimedOutText();
        co_return result;
    }
    if (job->error() == QKeychain::NoError) {
        result.status = ReadResult::Found;
        result.text = job->textData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        result.status = ReadResult::Missing;
    } else {
        result.status = ReadResult::Failed;
        result.error = describeSecureStoreError(*job);
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::write(QString key, QString text)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(kService));
    job->setKey(key);
    job->setTextData(text);
    auto run = runJob(job.get());
    if (!co_await run) {
        keychainLetGo(job);
        co_return keychainTimedOutText();
    }
    if (job->error() == QKeychain::NoError)
        co_return std::nullopt;
    co_return describeSecureStoreError(*job);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::remove(QString key)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kService));
    job->setKey(key);
    auto run = runJob(job.get());
    if (!co_await run) {
        keychainLetGo(job);
        co_return keychainTimedOutText();
    }
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return describeSecureStoreError(*job);
}

} // namespace qv
