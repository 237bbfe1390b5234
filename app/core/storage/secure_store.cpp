#include "secure_store.h"

#include "clock.h"
#include "shared_result.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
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

// The keychain speaks over the session bus. Without one (no address in the
// environment and no socket at the standard place of the user's runtime
// folder) the D-Bus libraries would try to launch a bus of their own, which
// takes long and leaves a daemon behind: the store gives up at once instead.
bool secureStoreHasSessionBus()
{
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").trimmed().isEmpty())
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString secureStoreNoBusText()
{
    return QStringLiteral("no session bus, so no keychain");
}

QString describeSecureStoreError(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    return text.isEmpty() ? QStringLiteral("keychain error %1").arg(int(job.error())) : text;
}

} // namespace

QCoro::Task<SecureStore::ReadResult> KeychainSecureStore::read(QString key)
{
    if (!secureStoreHasSessionBus())
        co_return ReadResult{ReadResult::Failed, QString(), secureStoreNoBusText()};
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
    if (!secureStoreHasSessionBus())
        co_return secureStoreNoBusText();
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
    if (!secureStoreHasSessionBus())
        co_return secureStoreNoBusText();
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
