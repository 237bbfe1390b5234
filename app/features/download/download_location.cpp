/*
 * Decides which folder downloads belong in, makes names fit for it, and moves finished files when
 * it changes. resolveRoot gives the chosen folder or a default, and resolveFor adds a subfolder
 * for a series. A new choice passes through choose, which stores it and then runs
 * migrateCompletedDownloads; migrateIfNeeded runs the same pass once per object, after sweeping up
 * half copies. A move tries a rename first and copies only between devices, and a copied source is
 * deleted after its record is updated. The choice is loaded on first use, so methods call load()
 * before reading it.
 */
#include "download_location.h"

#include "app_storage.h"
#include "clock.h"
#include "file_pick.h"
#include "desktop_download_engine.h"
#include "download_files.h"
#include "download_queue.h"
#include "log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlEngine>

#include <stdexcept>

#include <unistd.h>
#include <QCoro/QCoroFuture>


namespace qv {

namespace {

DownloadLocation *&locationSlot()
{
    static DownloadLocation *location = nullptr;
    return location;
}

// Control characters and the Unicode line breaks, which could split or hide part of a shown name.
// boundName turns them into "_", sanitizeFolderName into spaces.
bool locationUnsafeChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85;
}

// Copies on a worker: to a temporary name beside the target, flushed, then
// renamed without replacing. The source stays: the caller deletes it once
// the record names the copy.
bool locationCopyAcross(const QString &from, const QString &to)
{
    // Beside the target, so that the last rename stays on one file system. The suffix must keep
    // matching the pattern in locationSweepHalfCopies (eight lowercase hex digits), or leftovers
    // would never be swept.
    const QString temp = to + QStringLiteral(".moving-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString error;
    const int fd = DownloadFiles::openPart(temp, false, &error);
    if (fd < 0)
        return false;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    bool ok = true;
    while (ok) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        // Below 0 is a read error and fails the copy; 0 is the end of the file and keeps ok as it
        // was.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = DownloadFiles::writeAll(fd, buffer.constData(), n, &error);
    }
    // The call stands before "&& ok" on purpose: the other way round, a failed copy would skip it
    // and leave the descriptor open.
    ok = DownloadFiles::syncAndClose(fd, &error) && ok;
    bool taken = false;
    if (!ok || !DownloadFiles::renameNoReplace(temp, to, &taken, &error)) {
        DownloadFiles::removeQuietly(temp);
        return false;
    }
    // The caller deletes the source after this, so the new name has to be on the disk first.
    DownloadFiles::syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// True when both files hold the same bytes (a copy that was made before the
// process ended, its record not yet updated).
bool locationSameBytes(const QString &a, const QString &b)
{
    QFile one(a);
    QFile two(b);
    // The cheap size test comes first and settles most mismatches without reading. A missing file
    // fails to open and so never counts as equal.
    if (one.size() != two.size() || !one.open(QIODevice::ReadOnly) || !two.open(QIODevice::ReadOnly))
        return false;
    while (!one.atEnd()) {
        const QByteArray x = one.read(1 << 20);
        // Nothing read before the end means a read error, which must not pass for equality, as the
        // caller may delete the source on a yes.
        if (x.isEmpty() || x != two.read(x.size()))
            return false;
    }
    return true;
}

// Half copies ("<name>.moving-<8 characters>") a process that ended left in
// the download folders.
void locationSweepHalfCopies(const QString &root, int depth)
{
    // Started with depth 2, the sweep covers the root and two levels of folders below it; the call
    // at -1 returns here.
    if (depth < 0)
        return;
    static const QRegularExpression half(QStringLiteral("\\.moving-[0-9a-f]{8}$"));
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Links are passed over, so the sweep cannot wander out of the download folders and delete
        // files elsewhere.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            locationSweepHalfCopies(entry.absoluteFilePath(), depth - 1);
        else if (entry.isFile() && half.match(entry.fileName()).hasMatch())
            DownloadFiles::removeQuietly(entry.absoluteFilePath());
    }
}

} // namespace

DownloadLocation &DownloadLocation::instance()
{
    if (!locationSlot())
        locationSlot() = new DownloadLocation;
    return *locationSlot();
}

void DownloadLocation::resetForTest()
{
    delete locationSlot();
    locationSlot() = nullptr;
}

void DownloadLocation::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const std::optional<QString> before = m_chosen;
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        const std::optional<QString> root = prefs->string(QString::fromLatin1(kRootKey));
        if (root && !root->isEmpty())
            m_chosen = *root;
    }
    // The getters load on first use, inside a view's binding as well: the
    // notice comes after that read, never within it (a binding that read the
    // path was told to read it again while reading it: a binding loop).
    if (m_chosen != before)
        QMetaObject::invokeMethod(this, &DownloadLocation::changed, Qt::QueuedConnection);
}

DownloadLocation *DownloadLocation::create(QQmlEngine *, QJSEngine *)
{
    // The object belongs to locationSlot(); without this the QML engine could take ownership and
    // delete it while C++ code still uses it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

// Shows the last two parts of a path: "/home/me/Videos/Films" gives "Videos/Films". Backslashes
// count as separators too, and a path without parts, such as "/", gives the fixed name.
QString DownloadLocation::shortLabel(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("Quorvane");
    if (parts.size() == 1)
        return parts.first();
    return parts[parts.size() - 2] + u'/' + parts.last();
}

// Default for display only: it works out a path but creates no folder, unlike resolveRoot, so a
// view can read it freely. Without a home or download folder it is a bare relative name.
QString DownloadLocation::defaultRootSync()
{
    if (qEnvironmentVariable("HOME").isEmpty())
        return QStringLiteral("Quorvane");
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        return QStringLiteral("Quorvane");
    return DownloadFiles::join(downloads, QStringLiteral("Quorvane"));
}

QString DownloadLocation::displayPath()
{
    load();
    return m_chosen && !m_chosen->isEmpty() ? *m_chosen : defaultRootSync();
}

// Checks the folder before storing it: the path's form first, then whether a file can be created
// there. No picker, a dismissed panel and an empty answer all count as cancelled. When choose
// cannot store the folder it throws, and the exception leaves this coroutine too instead of
// becoming an outcome.
QCoro::Task<FolderPickOutcome> DownloadLocation::pickFolder()
{
    FilePicker *picker = FilePick::picker();
    if (!picker)
        co_return FolderPickOutcome::cancelled;
    const QString start = displayPath();
    auto picking = FilePick::once<QString>([picker, start]() {
        return picker->pickFolder(QStringLiteral("Choose download folder"), start);
    });
    const std::optional<QString> picked = co_await picking;
    if (!picked || picked->isEmpty())
        co_return FolderPickOutcome::cancelled;
    // Only an absolute local folder; the panel answers anything else as its URL text.
    if (*picked == QLatin1String("/") || !picked->startsWith(u'/') || picked->contains(QChar(0)))
        co_return FolderPickOutcome::unusable;
    auto testing = canCreateFilesIn(*picked);
    if (!co_await testing)
        co_return FolderPickOutcome::unusable;
    auto storing = choose(*picked);
    co_await storing;
    co_return FolderPickOutcome::chosen;
}

// Tests by really creating a file, because permissions alone do not reveal, for instance, a
// read-only mount. The flush and fsync must succeed as well. The inner block ends the file's life
// before the probe is removed.
QCoro::Task<bool> DownloadLocation::canCreateFilesIn(QString folder)
{
    const QString probe = DownloadFiles::join(
        folder, QStringLiteral(".quorvane-write-test-%1").arg(Clock::instance().nowMs() * 1000));
    bool written = false;
    {
        QFile file(probe);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            written = file.write("", 0) == 0 && file.flush() && ::fsync(file.handle()) == 0;
            file.close();
        }
    }
    if (QFileInfo::exists(probe))
        QFile::remove(probe);
    co_return written;
}

// Prefers the downloads folder, then documents. The last resort is a relative name, which other
// methods recognise by its missing leading "/" and do not create or move files into.
QString DownloadLocation::defaultRoot()
{
    if (std::optional<QString> downloads = AppStorage::downloads())
        return DownloadFiles::join(*downloads, QStringLiteral("Quorvane"));
    if (std::optional<QString> documents = AppStorage::documents())
        return DownloadFiles::join(*documents, QStringLiteral("Quorvane"));
    return QStringLiteral("Quorvane");
}

bool DownloadLocation::ensureDir(const QString &path)
{
    return AppStorage::ensureSync(path).has_value();
}

// Creates the folder when the path is absolute, but returns it even if that failed. Code about to
// write there must check for itself, as migrateCompletedDownloads does with ensureDir.
QString DownloadLocation::resolveRoot()
{
    load();
    const QString root = m_chosen && !m_chosen->isEmpty() ? *m_chosen : defaultRoot();
    if (root.startsWith(u'/'))
        ensureDir(root);
    return root;
}

// Films go straight into the root, a series into its own folder: root "/d" and title "Show: One"
// give "/d/Show One". A title with nothing usable in it falls back to the root.
QString DownloadLocation::resolveFor(bool isSeries, const std::optional<QString> &title)
{
    const QString root = resolveRoot();
    if (!isSeries)
        return root;
    const std::optional<QString> name = sanitizeFolderName(title);
    if (!name)
        return root;
    const QString folder = DownloadFiles::join(root, *name);
    if (folder.startsWith(u'/'))
        ensureDir(folder);
    return folder;
}

QCoro::Task<> DownloadLocation::choose(std::optional<QString> path)
{
    // Taken before m_chosen changes, since it is both the folder to compare with and the one to
    // clear out afterwards.
    const QString before = resolveRoot();
    const std::optional<QString> previous = m_chosen;
    // An empty path means the same as none: back to the default folder.
    m_chosen = path && !path->isEmpty() ? path : std::nullopt;
    Q_EMIT changed();
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (prefs) {
        if (m_chosen)
            prefs->setValue(QString::fromLatin1(kRootKey), *m_chosen);
        else
            prefs->remove(QString::fromLatin1(kRootKey));
    }
    if (!prefs || !prefs->sync()) {
        // Not stored (no store, or it could not be written): the old choice
        // stands and no file moves.
        if (prefs) {
            if (previous)
                prefs->setValue(QString::fromLatin1(kRootKey), *previous);
            else
                prefs->remove(QString::fromLatin1(kRootKey));
        }
        m_chosen = previous;
        Q_EMIT changed();
        throw std::runtime_error("the download folder could not be stored");
    }
    // Compares the resolved folders, not the choices: picking the default folder by hand changes
    // the choice but moves nothing.
    if (resolveRoot() != before) {
        auto pass = migrateCompletedDownloads(before);
        co_await pass;
    }
}

// Windows reserves these device names whatever the extension, so only the part before the first
// dot counts, without trailing spaces: "con .txt" is reserved, "console.txt" is not.
bool DownloadLocation::isWindowsReservedName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const qsizetype dot = name.indexOf(u'.');
    QString stem = dot < 0 ? name : name.left(dot);
    while (!stem.isEmpty() && stem.back().isSpace())
        stem.chop(1);
    return reserved.match(stem).hasMatch();
}

QString DownloadLocation::boundName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (locationUnsafeChar(c))
            out.append(u'_');
        else
            out.append(c);
    }
    // The limit is in UTF-8 bytes, as file systems commonly count, not in characters: "é" takes
    // two.
    const int limit = kMaxNameBytes - kNameReserveBytes;
    if (out.toUtf8().size() <= limit)
        return out;
    const qsizetype dot = out.lastIndexOf(u'.');
    // Kept whole while the stem shrinks, so a shortened file keeps its type. A dot at the start,
    // or one with more than 15 characters after it, begins no extension.
    QString ext = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
    QString stem = ext.isEmpty() ? out : out.left(dot);
    // Measures the whole name again after each cut, because characters differ in bytes. It stops
    // at an empty stem, even if the extension alone is over the limit.
    while (!stem.isEmpty() && (stem + ext).toUtf8().size() > limit) {
        stem.chop(1);
        // Never leave half of a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ext;
}

// Gives one folder name, or none when nothing usable is left. Unlike in sanitizeFileName, bad
// characters become spaces, and runs of spaces shrink to one.
std::optional<QString> DownloadLocation::sanitizeFolderName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    QString s = name->trimmed();
    if (s.isEmpty())
        return std::nullopt;
    static const QRegularExpression bad(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression tail(QStringLiteral("[.\\s]+$"));
    s.replace(bad, QStringLiteral(" "));
    for (QChar &c : s) {
        if (locationUnsafeChar(c))
            c = u' ';
    }
    s = s.replace(spaces, QStringLiteral(" ")).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() > 80)
        s = s.left(80).trimmed();
    // Comes after the cut to 80, which can leave a dot at the end, and before the reserved test,
    // so that "CON..." is seen as "CON" and becomes "_CON". A title of dots alone ends up empty
    // and gives none.
    s.remove(tail);
    if (isWindowsReservedName(s))
        s.prepend(u'_');
    if (s.isEmpty() || s == u"." || s == u"..")
        return std::nullopt;
    return s;
}

// "a/b?.mp4" becomes "a_b_.mp4" and "CON.txt" becomes "_CON.txt". A name of dots alone ends up
// empty and gives the fallback, which is returned as it is and so must already be a usable name.
QString DownloadLocation::sanitizeFileName(const QString &name, const QString &fallback)
{
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|]"));
    static const QRegularExpression tail(QStringLiteral("[.\\s]+$"));
    QString s = name;
    s.replace(bad, QStringLiteral("_"));
    s = boundName(s.trimmed());
    s.remove(tail);
    if (isWindowsReservedName(s))
        s.prepend(u'_');
    if (s.isEmpty())
        return fallback;
    return s;
}

bool DownloadLocation::folderReady(const QString &path)
{
    // Only "/" begins an absolute path here.
    if (!path.startsWith(u'/'))
        return false;
    return ensureDir(path);
}

// Tells the caller what is left to do: after "moved" the source is gone, after "copied" both files
// exist and the source is the caller's to delete, after "failed" the source stays where it was.
// The paths are taken by value because the coroutine and its workers use them after a suspension.
QCoro::Task<DownloadLocation::FileMove> DownloadLocation::moveFile(QString from, QString to)
{
    bool taken = false;
    bool crossDevice = false;
    QString error;
    if (DownloadFiles::renameNoReplace(from, to, &taken, &error, &crossDevice))
        co_return FileMove::moved;
    // Also looks for the target itself, as a rename between devices may fail for that reason
    // without reporting the held name. A target with other bytes is a different file, so the move
    // fails and both stay.
    if (taken || DownloadFiles::exists(to)) {
        // The copy of an earlier pass whose record was not updated yet.
        QFuture<bool> comparing = QtConcurrent::run([from, to] { return locationSameBytes(from, to); });
        const bool same = co_await comparing;
        co_return same ? FileMove::copied : FileMove::failed;
    }
    // Copying helps only between devices; other rename errors end the move here.
    if (!crossDevice)
        co_return FileMove::failed;
    QFuture<bool> copy = QtConcurrent::run([from, to] { return locationCopyAcross(from, to); });
    const bool ok = co_await copy;
    co_return ok ? FileMove::copied : FileMove::failed;
}

// Removes the old root only when nothing at all is in it, hidden and system entries included, so
// the user's own files keep the folder alive. The pass at start gives no old root and removes
// none.
void DownloadLocation::dropEmptyOldRoot(const std::optional<QString> &oldRoot, const QString &newRoot)
{
    if (!oldRoot || *oldRoot == newRoot)
        return;
    QDir dir(*oldRoot);
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        dir.rmdir(dir.absolutePath());
}

QCoro::Task<> DownloadLocation::migrateIfNeeded()
{
    if (m_migrationStarted)
        co_return;
    // Set before the first suspension, so a second call during the pass returns at once. A failed
    // pass is not tried again by this object.
    m_migrationStarted = true;
    try {
        load();
        // Runs before the pass below begins, so it cannot delete that pass's own temporary copies.
        locationSweepHalfCopies(resolveRoot(), 2);
        auto pass = migrateCompletedDownloads();
        co_await pass;
        if (std::optional<Prefs> prefs = AppStorage::prefs()) {
            if (!prefs->value(QString::fromLatin1(kMigratedKey)).toBool()) {
                prefs->setValue(QString::fromLatin1(kMigratedKey), true);
                prefs->sync();
            }
        }
    } catch (...) {
        log(u"download", QStringLiteral("moving finished downloads failed"));
    }
}

QCoro::Task<int> DownloadLocation::migrateCompletedDownloads(std::optional<QString> fromHint)
{
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    auto loading = engine.loadTasks();
    const QList<DownloadRecord> tasks = co_await loading;
    const QString root = resolveRoot();
    int moved = 0;
    // Without readable metadata a series' episodes would leave their folder.
    if (!tasks.isEmpty() && DownloadMetaStore::readable()) {
        const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
        for (const DownloadRecord &task : tasks) {
            if (task.status != DownloadStatus::complete || !task.fileName || task.fileName->isEmpty())
                continue;
            const DownloadMeta meta = metas.value(task.id);
            const QString target = resolveFor(meta.series, meta.title);
            // Already in its place, which makes repeated passes cheap and harmless to files moved
            // before.
            if (task.folder == target)
                continue;
            // A stored name that is not one path part, or a relative folder, names no file of ours.
            const std::optional<QString> from = DownloadFiles::pathIn(task.folder, *task.fileName);
            // The target is tested too: with a relative default root pathIn gives none, and the
            // file stays where it is.
            if (!from || !DownloadFiles::pathIn(target, *task.fileName))
                continue;
            const QString source = *from;
            if (!QFile::exists(source))
                continue;
            if (!ensureDir(target))
                continue;
            // Files move one at a time under their own names. If a different file holds the name
            // in the target, this one stays in its old folder and its record is unchanged.
            auto move = moveFile(source, DownloadFiles::join(target, *task.fileName));
            const FileMove outcome = co_await move;
            if (outcome == FileMove::failed)
                continue;
            // The record names the new place before the source goes: a process
            // that ends between the two leaves a spare source, never a record
            // without its file.
            auto update = engine.updateSavedDir(task.id, target);
            co_await update;
            // If the process ends before this line, a later pass finds equal bytes at the target,
            // gets "copied" again and finishes the removal, provided the record still names the
            // old folder.
            if (outcome == FileMove::copied)
                DownloadFiles::removeQuietly(source);
            ++moved;
        }
    }
    // Last, since the old root can only be empty once its files have left.
    dropEmptyOldRoot(fromHint, root);
    co_return moved;
}

} // namespace qv
