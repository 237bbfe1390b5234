/*
 * Reads and writes whole files through the disk worker, and keeps the side stores in memory as one
 * JSON object on top of that. A side store's read takes over any value left in the preferences,
 * and its write changes the memory copy and posts a snapshot of all stores. Without a support
 * folder both fall back to the preferences. The memory copy is shared by all callers and has no
 * lock, so they have to stay on one thread.
 */
#include "download_store_file.h"

#include "app_storage.h"
#include "disk_worker.h"
#include "download_files.h"
#include "log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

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
    // Without the drain, a read right after a write could return the older text.
    DiskWorker::instance().drain();
    DiskWorker::sweepTemporaries(path);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void DownloadStoreFile::write(const QString &path, const QByteArray &text)
{
    writeMade(path, [text] { return text; });
}

void DownloadStoreFile::writeMade(const QString &path, std::function<QByteArray()> make)
{
    // The first function returns the error text, empty on success, and the second logs it when
    // there is one.
    DiskWorker::instance().post<QString>(
        QCoreApplication::instance(),
        [path, make = std::move(make)] {
            QString error;
            DiskWorker::writeFileWhole(path, make(), &error);
            return error;
        },
        [path](const QString &error) {
            if (!error.isEmpty())
                log(u"download", QStringLiteral("could not save %1: %2").arg(path, error));
        });
}

void DownloadStoreFile::keepAside(const QString &path)
{
    // QFile::rename does not overwrite an existing file, so an earlier copy is removed first; only
    // the latest unreadable one is kept.
    const QString aside = path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    QFile::rename(path, aside);
    log(u"download", QStringLiteral("stored %1 unreadable; kept aside").arg(path));
}

namespace {

// The side stores as last written, for the support folder they were read from.
struct SideStores {
    bool loaded = false;
    QString path;
    QJsonObject all;
};

SideStores &sideStores()
{
    static SideStores stores;
    return stores;
}

// Loaded once per support folder; nothing without one.
SideStores *loadedSideStores()
{
    const std::optional<QString> path = DownloadStoreFile::path(QString::fromLatin1(DownloadSideStore::kFileName));
    if (!path)
        return nullptr;
    SideStores &stores = sideStores();
    if (stores.loaded && stores.path == *path)
        return &stores;
    // Marked as loaded before the file is read, so a missing or unreadable file leaves an empty
    // store that is not read again for the same path.
    stores = SideStores{true, *path, {}};
    if (const std::optional<QByteArray> text = DownloadStoreFile::read(*path)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*text);
        if (doc.isObject())
            stores.all = doc.object();
        else
            DownloadStoreFile::keepAside(*path);
    }
    return &stores;
}

// Empty text counts as an empty object. Other text has to parse to an object, so "[]" or broken
// JSON answers nothing.
std::optional<QJsonObject> sideObjectFromText(const QString &text)
{
    if (text.isEmpty())
        return QJsonObject();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void storeSideStores(const SideStores &stores)
{
    // A copy of the object goes to the worker; the next change here detaches from it.
    DownloadStoreFile::writeMade(stores.path, [all = stores.all] {
        return QJsonDocument(all).toJson(QJsonDocument::Compact);
    });
}

} // namespace

std::optional<QJsonObject> DownloadSideStore::read(const QString &name)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    SideStores *stores = loadedSideStores();
    const std::optional<QString> kept = prefs ? prefs->string(name) : std::nullopt;
    if (!stores) {
        // No support folder: the preferences keep it, as they did.
        return kept ? sideObjectFromText(*kept) : QJsonObject();
    }
    // A value found in the preferences replaces the entry of the same name from the file. The key
    // is then removed, so the next read comes from memory.
    if (kept) {
        const std::optional<QJsonObject> object = sideObjectFromText(*kept);
        if (!object)
            return std::nullopt; // left alone, never overwritten unseen
        stores->all.insert(name, *object);
        storeSideStores(*stores);
        prefs->remove(name);
        prefs->sync();
        return object;
    }
    const QJsonValue value = stores->all.value(name);
    if (value.isUndefined() || value.isNull())
        return QJsonObject();
    // A member of another type answers nothing, which lets the caller tell it from an absent or
    // null one, answered as an empty object.
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// Replaces the whole object under the name, so a caller changing one member has to read the
// object, change it and write all of it back.
void DownloadSideStore::write(const QString &name, const QJsonObject &object)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    SideStores *stores = loadedSideStores();
    if (!stores) {
        if (prefs) {
            prefs->setValue(name, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
            prefs->sync();
        }
        return;
    }
    // The memory copy changes at once, so a read straight after sees the new object while the file
    // write is still queued.
    stores->all.insert(name, object);
    storeSideStores(*stores);
    // What an earlier build left under the key is replaced by this.
    if (prefs && prefs->contains(name)) {
        prefs->remove(name);
        prefs->sync();
    }
}

} // namespace qv
