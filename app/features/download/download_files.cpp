/*
 * Does the disk work of downloads with plain POSIX calls: checked paths, opening and writing the
 * partial file, and giving it a final name without replacing another file. A download opens its
 * part, writes, syncs and closes it, moves it to a free name and can then sync the folder so that
 * the new name lasts. Functions that can fail report through their result and, where offered, an
 * optional error text; no state is kept between calls.
 */
#include "download_files.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

namespace qv {

namespace {

// Reads errno, so it must be called before any other system call can change it.
QString downloadFilesErrno(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString DownloadFiles::join(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Answers a path only for an absolute folder and a name that is a single path component. A slash
// or ".." could lead out of the folder, and a zero character would cut the path short in the
// system call.
std::optional<QString> DownloadFiles::pathIn(const QString &folder, const QString &name)
{
    if (!folder.startsWith(u'/') || folder.contains(QChar(0)))
        return std::nullopt;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(QChar(0)))
        return std::nullopt;
    return join(folder, name);
}

int DownloadFiles::openPart(const QString &path, bool append, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing file is opened first and created only if there was none. O_NOFOLLOW refuses a
    // symbolic link as the last component, and O_EXCL fails if the name appears between the two
    // calls.
    int fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = downloadFilesErrno("open");
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("open: not a regular file");
        return -1;
    }
    // Appending keeps the bytes and moves to the end, for a resumed download; otherwise the old
    // content is cut to 0 bytes.
    const bool ok = append ? ::lseek(fd, 0, SEEK_END) >= 0 : ::ftruncate(fd, 0) == 0;
    if (!ok) {
        if (error)
            *error = downloadFilesErrno(append ? "seek" : "truncate");
        ::close(fd);
        return -1;
    }
    return fd;
}

// write may take fewer bytes than offered, so the loop goes on with the rest: of 100 bytes with 60
// taken, the next call offers 40. An interrupted call is repeated. After a failure, part of the
// data may already be in the file.
bool DownloadFiles::writeAll(int fd, const char *data, qint64 size, QString *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = downloadFilesErrno("write");
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The descriptor is closed even when the sync failed, so the caller must not use it again. The
// first error is the one reported.
bool DownloadFiles::syncAndClose(int fd, QString *error)
{
    bool ok = ::fsync(fd) == 0;
    if (!ok && error)
        *error = downloadFilesErrno("fsync");
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = downloadFilesErrno("close");
    }
    return ok;
}

// On failure, taken means the target name exists and another may work; crossDevice means the two
// paths are on different file systems, which no other name in that folder cures.
bool DownloadFiles::renameNoReplace(const QString &from, const QString &to, bool *taken, QString *error,
                                    bool *crossDevice)
{
    if (taken)
        *taken = false;
    if (crossDevice)
        *crossDevice = false;
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
#if defined(__linux__) && defined(SYS_renameat2)
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS say that the call or its flag is not supported here, so they go on to the
    // hard link; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        if (taken)
            *taken = errno == EEXIST;
        if (crossDevice)
            *crossDevice = errno == EXDEV;
        if (error)
            *error = downloadFilesErrno("rename");
        return false;
    }
#endif
    // A file system without the no-replace rename: a hard link fails on a
    // taken name just the same.
    if (::link(a.constData(), b.constData()) != 0) {
        if (taken)
            *taken = errno == EEXIST;
        if (crossDevice)
            *crossDevice = errno == EXDEV;
        if (error)
            *error = downloadFilesErrno("rename");
        return false;
    }
    ::unlink(a.constData());
    return true;
}

// The number goes before the last extension: "film.mkv" with 2 gives "film (2).mkv", "a.tar.gz"
// gives "a.tar (2).gz". A leading dot is no extension, so ".profile" gives ".profile (2)".
QString DownloadFiles::numberedName(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QStringLiteral("%1 (%2)").arg(name).arg(n);
    return QStringLiteral("%1 (%2)%3").arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

QString DownloadFiles::firstFreeName(const QString &name, const std::function<bool(const QString &)> &isFree)
{
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = numberedName(name, n);
        if (isFree(candidate))
            return candidate;
    }
    // The last candidate is returned without asking isFree.
    return numberedName(name, 10000);
}

std::optional<QString> DownloadFiles::moveToFreeName(const QString &from, const QString &folder, const QString &name,
                                                     QString *error)
{
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = numberedName(name, n);
        const QString target = join(folder, candidate);
        // A name whose partial file exists belongs to another transfer.
        if (n > 1 && exists(target + QStringLiteral(".part")))
            continue;
        bool taken = false;
        if (renameNoReplace(from, target, &taken, error))
            return candidate;
        // Only a taken name is worth another number; other errors would repeat for each candidate.
        if (!taken)
            return std::nullopt;
    }
    if (error)
        *error = QStringLiteral("rename: no free name");
    return std::nullopt;
}

// A rename is stored in the folder, so syncing the file alone does not secure its new name.
// Failure is ignored.
void DownloadFiles::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// -1 stands for a missing path, a link or a folder; 0 is an empty file.
qint64 DownloadFiles::sizeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

// Looks at the entry itself, so a symbolic link with no target still counts as existing.
bool DownloadFiles::exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void DownloadFiles::removeQuietly(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace qv
