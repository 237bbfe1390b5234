/*
 * Sends one asynchronous D-Bus call and keeps a heap-allocated watcher until the reply tells
 * whether the folder has to be opened instead.
 */
#include "download_reveal.h"

#include "url_opener.h"

#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace qv {

namespace {

void revealOpenFolder(const QString &path)
{
    openExternalUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void revealDownload(const QString &path)
{
    // A relative path would be resolved against the process's working directory, so it is dropped
    // like an empty one.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        revealOpenFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here; full encoding turns a
    // space into %20.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The path is captured by value because this runs after revealDownload has returned. The
    // watcher frees itself once answered.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            revealOpenFolder(path);
        w->deleteLater();
    });
}

} // namespace qv
