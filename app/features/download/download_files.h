#pragma once
// File steps of downloads that must not lose or mix up bytes: partial files
// created without following a link or reusing a name, flushed to the disk
// before they take their final name, and final names that are never replaced.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace qv {

class QV_APP_EXPORT DownloadFiles {
public:
    DownloadFiles() = delete;

    // "<folder>/<name>", with no doubled "/" when the folder ends in one.
    static QString join(const QString &folder, const QString &name);
    // "<folder>/<name>" when the folder is an absolute path and the name is
    // one path part (not empty, ".", "..", and without "/" or NUL); else
    // none, so that no stored value can point outside its folder.
    static std::optional<QString> pathIn(const QString &folder, const QString &name);

    // Opens the partial file for writing: kept and positioned at its end when
    // `append`, else emptied. A missing file is created; the last path part
    // is never followed when it is a link, and creating fails when some
    // other file appears meanwhile. Answers the descriptor, or -1 with `error`.
    static int openPart(const QString &path, bool append, QString *error);
    // Writes all of `size` bytes; false with `error` on failure.
    static bool writeAll(int fd, const char *data, qint64 size, QString *error);
    // Flushes the file's data to the disk, then closes it.
    static bool syncAndClose(int fd, QString *error);

    // Renames `from` to `to` unless `to` exists; false with `error` (and
    // `taken` set when the name was held) otherwise. Never replaces a file.
    static bool renameNoReplace(const QString &from, const QString &to, bool *taken, QString *error,
                                bool *crossDevice = nullptr);
    // Gives `from` the first free name of `folder` among `name`,
    // "stem (2).ext", "stem (3).ext", ...; answers the name used.
    static std::optional<QString> moveToFreeName(const QString &from, const QString &folder, const QString &name,
                                                 QString *error);

    // The n-th name of a file: `name` itself for 1, else "stem (n).ext".
    static QString numberedName(const QString &name, int n);
    // The first numbered name of `name` for which `isFree` holds.
    static QString firstFreeName(const QString &name, const std::function<bool(const QString &)> &isFree);

    // Flushes a folder's entries (after a rename) so the new name survives a crash.
    static void syncFolder(const QString &folder);

    static qint64 sizeOf(const QString &path); // -1 when missing
    static bool exists(const QString &path);
    static void removeQuietly(const QString &path);
};

} // namespace qv
