#pragma once
// How this copy of the client replaces itself: the Linux release is an
// AppImage, whose runtime sets APPIMAGE to the running file and APPDIR to
// its mount. Only such a copy can update itself; any other install (a
// package, a build tree, a program started from another AppImage that
// inherited its APPIMAGE) has no installer and is told to update the way it
// was installed.
#include "app_export.h"

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace qv {

class QV_APP_EXPORT AppImageInstaller {
public:
    AppImageInstaller() = delete;

    // The running AppImage when this copy can replace itself: APPDIR is set,
    // the running executable lies inside it, and APPIMAGE names a regular file
    // (not a symbolic link) that carries the AppImage mark.
    static std::optional<QString> detect();

    // An ELF file with the AppImage mark ("AI" and type 2 in its identification padding).
    static bool hasAppImageMark(const QString &path);
    // The ELF machine of a file, or nothing when it is not ELF.
    static std::optional<quint16> elfMachine(const QString &path);
    // The ELF machine of the running program.
    static quint16 runningMachine();

    // True when the folder holding the AppImage must not be written: not the
    // user's own, writable by group or others without the sticky bit, or an
    // exclusively created probe file cannot be written there.
    static bool cannotSwapIn(const QString &folder);
    // Replaces the write probe (tests); nullptr restores it.
    using Probe = std::function<bool(const QString &folder)>;
    static void setProbe(Probe probe);

    // The replace script, as shipped in the resources.
    static QByteArray scriptText();
    // The environment the script runs with: only what it and a reopened
    // client need (no library paths, no AppImage variables, nothing of Qt).
    static QProcessEnvironment scriptEnvironment();
    // Writes the script into a new private folder under the cache folder and
    // starts it detached: /bin/sh replace.sh <pid> <staged> <appimage> <sha256> <1|0>.
    // Throws std::runtime_error when it cannot be written or started.
    static void launch(qint64 pid, const QString &staged, const QString &appImage, const QString &sha256,
                       bool relaunch);

    // Removes what a swap leaves beside the AppImage: copies that never took
    // its place and, unless `keepOld`, the "<path>.qvold" link to the
    // previous build (kept until the new build has drawn its first frame).
    static void sweepLeftovers(const QString &appImage, bool keepOld = false);
    // Removes the script folders ("qv-update-*") earlier installs left in
    // the cache folder.
    static void sweepScriptFolders();
};

} // namespace qv
