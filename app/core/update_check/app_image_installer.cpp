/*
 * Finds the AppImage this process runs from, tests whether its folder allows a swap, and starts a
 * detached shell script with the staged file, the image and a checksum. launch() copies the script
 * out of the resources into a new private folder, which has to outlast the call because the shell
 * reads it afterwards; sweepScriptFolders() clears such folders, and sweepLeftovers() clears files
 * next to the image. The checks answer with a bool or an empty optional, whereas launch() reports
 * failure by throwing std::runtime_error.
 */
#include "app_image_installer.h"

#include "app_storage.h"
#include "log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Empty until setProbe() fills it; while it is empty, cannotSwapIn() tries a real write.
AppImageInstaller::Probe &appImageProbeOverride()
{
    static AppImageInstaller::Probe probe;
    return probe;
}

// Gives fewer bytes for a short file and none for one that cannot be opened, so callers check the
// size before indexing.
QByteArray appImageHeadOf(const QString &path, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}

bool appImageIsBelow(const QString &path, const QString &folder)
{
    // The separator added below keeps siblings apart: "/mnt/app" covers "/mnt/app/bin/x" but not
    // "/mnt/app2/x". Cleaning first drops a trailing slash, which would otherwise be doubled.
    const QString base = QDir::cleanPath(folder);
    return !base.isEmpty() && (path == base || path.startsWith(base + u'/'));
}

// Creates a randomly named file exclusively, writes it and removes it.
bool appImageWriteProbe(const QString &folder)
{
    const QString name = QStringLiteral("%1/.qv-update-probe-%2")
                             .arg(folder)
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    QFile probe(name);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // The flush matters because a full disk may show only once the bytes leave Qt's buffer.
    const bool written = probe.write("probe", 5) == 5 && probe.flush();
    probe.close();
    // Removal is tried before the results are combined, so a failed write does not leave the probe
    // file behind.
    const bool removed = QFile::remove(name);
    return written && removed;
}

} // namespace

std::optional<QString> AppImageInstaller::detect()
{
    const QString appDir = qEnvironmentVariable("APPDIR");
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (appDir.isEmpty() || appImage.isEmpty())
        return std::nullopt;
    // Child processes inherit both variables, so a program started from another AppImage sees them
    // too. Only an executable inside the mount shows that they describe this process; both paths
    // are canonical so that links cannot upset the comparison.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString mount = QFileInfo(appDir).canonicalFilePath();
    if (exe.isEmpty() || mount.isEmpty() || !appImageIsBelow(exe, mount))
        return std::nullopt;
    // The link test has to come before canonicalFilePath(), which would resolve the link. Links
    // among the parent folders are accepted and resolved.
    const QFileInfo image(appImage);
    if (!image.isAbsolute() || image.isSymLink() || !image.isFile())
        return std::nullopt;
    const QString canonical = image.canonicalFilePath();
    if (canonical.isEmpty() || !hasAppImageMark(canonical))
        return std::nullopt;
    return canonical;
}

bool AppImageInstaller::hasAppImageMark(const QString &path)
{
    const QByteArray head = appImageHeadOf(path, 16);
    return head.size() == 16 && head.startsWith("\x7f" "ELF") && head.mid(8, 3) == QByteArray("AI\x02", 3);
}

// The machine number is the two bytes at offsets 18 and 19, hence the 20 bytes read. In a
// little-endian file, 0x3E followed by 0x00 gives 0x003E; a big-endian file stores the same number
// as 0x00, 0x3E.
std::optional<quint16> AppImageInstaller::elfMachine(const QString &path)
{
    const QByteArray head = appImageHeadOf(path, 20);
    if (head.size() < 20 || !head.startsWith("\x7f" "ELF"))
        return std::nullopt;
    const auto lo = quint16(quint8(head.at(18)));
    const auto hi = quint16(quint8(head.at(19)));
    // EI_DATA: 1 little-endian, 2 big-endian.
    return head.at(5) == 2 ? quint16((lo << 8) | hi) : quint16((hi << 8) | lo);
}

quint16 AppImageInstaller::runningMachine()
{
    // Read once per process; 0 means that the program's own header could not be read.
    static const quint16 machine = elfMachine(QStringLiteral("/proc/self/exe")).value_or(0);
    return machine;
}

// True means no swap, including when the folder cannot be examined. The checks that only read come
// first, since the last one creates a file.
bool AppImageInstaller::cannotSwapIn(const QString &folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    if (info.st_uid != ::getuid())
        return true;
    // Where group or others may write, they could rename or remove the files unless the sticky bit
    // is set: mode 0775 is refused here, 1777 passes.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
        return true;
    if (const Probe &probe = appImageProbeOverride())
        return !probe(folder);
    return !appImageWriteProbe(folder);
}

void AppImageInstaller::setProbe(Probe probe)
{
    appImageProbeOverride() = std::move(probe);
}

QByteArray AppImageInstaller::scriptText()
{
    QFile file(QStringLiteral(":/qt/qml/Quorvane/core/update_check/replace.sh"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QProcessEnvironment AppImageInstaller::scriptEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Starts empty, so whatever is not copied below, APPDIR and APPIMAGE included, does not reach
    // the script.
    QProcessEnvironment env;
    // The reopened client reads the same folders, desktop and language as this one.
    for (const char *name : {"PATH", "HOME", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_TYPE", "LANG"}) {
        const QString key = QString::fromLatin1(name);
        // A variable that is not set stays unset instead of being passed on as an empty string.
        if (system.contains(key))
            env.insert(key, system.value(key));
    }
    for (const QString &key : system.keys()) {
        if (key.startsWith(QStringLiteral("LC_")))
            env.insert(key, system.value(key));
    }
    if (!env.contains(QStringLiteral("PATH")))
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    return env;
}

void AppImageInstaller::launch(qint64 pid, const QString &staged, const QString &appImage, const QString &sha256,
                               bool relaunch)
{
    const QByteArray script = scriptText();
    if (script.isEmpty())
        throw std::runtime_error("the installer script is missing");
    const std::optional<QString> cache = AppStorage::temporary();
    if (!cache)
        throw std::runtime_error("no private folder for the installer script");
    // mkdtemp: a new folder only this user can enter.
    QTemporaryDir folder(*cache + QStringLiteral("/qv-update-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("could not create a folder for the installer script");
    // The destructor would otherwise delete the folder on return, while the shell may still have
    // to read the script. From here on, each failure path removes it explicitly.
    folder.setAutoRemove(false);
    const QString path = folder.path() + QStringLiteral("/replace.sh");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(script) != script.size()
        || !file.flush()) {
        folder.remove();
        throw std::runtime_error("could not write the installer script");
    }
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // The script receives these by position, so their order must match what it expects. They are
    // separate arguments, not a command line, so spaces in a path need no quoting.
    process.setArguments({path, QString::number(pid), staged, appImage, sha256,
                          relaunch ? QStringLiteral("1") : QStringLiteral("0")});
    process.setProcessEnvironment(scriptEnvironment());
    // Keeps the script from holding the caller's current folder, which may lie inside the mounted
    // image.
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // Success means only that the shell was started; what the script does later is not reported
    // here.
    if (!process.startDetached()) {
        folder.remove();
        throw std::runtime_error("could not start the installer script");
    }
}

void AppImageInstaller::sweepLeftovers(const QString &appImage, bool keepOld)
{
    const QFileInfo image(appImage);
    const QString old = appImage + QStringLiteral(".qvold");
    // isFile() follows links and is false for a dangling one, hence the separate link test.
    // Removing a link leaves its target alone.
    if (!keepOld && (QFileInfo(old).isSymLink() || QFileInfo(old).isFile()))
        QFile::remove(old);
    QDir folder = image.absoluteDir();
    // For "App.AppImage" this matches names such as ".App.AppImage.qvnew.1"; the leading dot makes
    // the Hidden filter necessary.
    const QStringList copies = folder.entryList({u'.' + image.fileName() + QStringLiteral(".qvnew.*")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : copies) {
        struct stat info {};
        const QString path = folder.filePath(name);
        // lstat() looks at the entry itself, so a link is judged by its own owner and not by its
        // target's.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::getuid())
            QFile::remove(path);
    }
}

void AppImageInstaller::sweepScriptFolders()
{
    const std::optional<QString> cache = AppStorage::temporary();
    if (!cache)
        return;
    QDir folder(*cache);
    // Age is not considered: a folder that launch() has just made matches as well.
    for (const QString &name : folder.entryList({QStringLiteral("qv-update-*")}, QDir::Dirs | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        struct stat info {};
        // Only real folders of this user: a link is never followed.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::getuid())
            QDir(path).removeRecursively();
    }
}

} // namespace qv
