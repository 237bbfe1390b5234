#include "download_store_file.h"

#include "app_storage.h"
#include "disk_worker.h"
#include "download_files.h"
#include "log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

namespace qv {

std::optional<QString> DownloadStoreFile::path(const QString &fileName)
{
    const std::optional<QString> support = AppStorage::support();
    if (!support)
        return std::nullopt;
    return DownloadFiles::join(*support, fileName);
}

std::optional<QByteArray> DownloadStoreFile::read(const QString &path)
{
    DiskWorker::instance().drain();
    DiskWorker::sweepTemporaries(path);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void DownloadStoreFile::write(const QString &path, const QByteArray &text)
{
    DiskWorker::instance().post<QString>(
        QCoreApplication::instance(),
        [path, text] {
            QString error;
            DiskWorker::writeFileWhole(path, text, &error);
            return error;
        },
        [path](const QString &error) {
            if (!error.isEmpty())
                log(u"download", QStringLiteral("could not save %1: %2").arg(path, error));
        });
}

void DownloadStoreFile::keepAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    QFile::rename(path, aside);
    log(u"download", QStringLiteral("stored %1 unreadable; kept aside").arg(path));
}

} // namespace qv
