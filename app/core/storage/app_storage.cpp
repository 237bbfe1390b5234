/*
 * Gives the client its preferences and its folders, and reports when the system refuses either.
 * Preferences live in one shared QSettings object, and Prefs escapes key names on the way in and
 * out of it. Folders are created on demand: those below the client's own roots for the owner
 * alone, others with the system's default permissions. Failures come back as an empty optional and
 * pass through one place, which logs each of them but reports a kind only once.
 */
#include "app_storage.h"

#include "log.h"
#include "site.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace qv {

// ---- Prefs ----

Prefs::Prefs(std::shared_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

// QSettings reads "/" as a group separator and does not keep "\" as it is, so both are encoded.
// "%" is encoded too, which keeps the mapping reversible: "a/b%2F" becomes "a%2Fb%252F" and comes
// back unchanged.
QString Prefs::escapeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString Prefs::unescapeKey(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Needs two characters after the "%". Any code other than the three that escapeKey()
        // writes is copied as it stands, so "%41" stays "%41".
        if (stored[i] == QLatin1Char('%') && i + 2 < stored.size()) {
            const QStringView code = QStringView(stored).mid(i + 1, 2);
            if (code == QLatin1String("25")) {
                out += QLatin1Char('%');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("2F"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('/');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("5C"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('\\');
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

bool Prefs::contains(const QString &key) const { return m_settings->contains(escapeKey(key)); }

QVariant Prefs::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(escapeKey(key), fallback);
}

std::optional<QString> Prefs::string(const QString &key) const
{
    const QVariant v = m_settings->value(escapeKey(key));
    // Tells a missing key from a stored empty text, which value() with a default text would blur.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void Prefs::setValue(const QString &key, const QVariant &value) { m_settings->setValue(escapeKey(key), value); }

void Prefs::remove(const QString &key) { m_settings->remove(escapeKey(key)); }

QStringList Prefs::keys() const
{
    QStringList out;
    // childKeys() lists only the top level. That covers the keys stored through Prefs, since
    // escapeKey() leaves no "/" in them to open a group.
    const QStringList stored = m_settings->childKeys();
    out.reserve(stored.size());
    for (const QString &k : stored)
        out.append(unescapeKey(k));
    return out;
}

bool Prefs::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

// ---- AppStorage ----

namespace {

QSet<QString> &reportedKinds()
{
    static QSet<QString> kinds;
    return kinds;
}

AppStorage::RefusalReporter &reporter()
{
    static AppStorage::RefusalReporter r;
    return r;
}

std::shared_ptr<QSettings> &sharedSettings()
{
    static std::shared_ptr<QSettings> settings;
    return settings;
}

// Folders get 0700 and files 0600; the third mask finds entries that give the group or others any
// access.
constexpr QFileDevice::Permissions kStorageOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kStorageOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions kStorageGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool storageIsInside(const QString &path, const QString &folder)
{
    // The added "/" keeps "/data/app2" from counting as inside "/data/app". Both paths must be
    // cleaned beforehand, as this compares plain text.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Creates the missing part of an own folder, each new level 0700.
bool storageMakeOwnPath(const QString &path)
{
    QStringList missing;
    QString at = path;
    // Walks up to the nearest existing folder. Prepending puts parents before children: for
    // "/a/b/c" with only "/a" there, the list is "/a/b", "/a/b/c".
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Made one level at a time so that each has its permissions from creation on. A failed
        // mkdir is accepted when the folder exists by now, for example made by another process
        // meanwhile.
        if (!QDir().mkdir(folder, kStorageOwnerOnlyFolder) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

void storageTightenTree(const QString &folder)
{
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        // Changing permissions through a link would change its target, which may lie outside the
        // client's folders.
        if (info.isSymLink())
            continue;
        if (info.permissions() & kStorageGroupOrOther)
            QFile::setPermissions(path, info.isDir() ? kStorageOwnerOnlyFolder : kStorageOwnerOnlyFile);
    }
}

} // namespace

QStringList AppStorage::ownFolders()
{
    QStringList folders;
    // This object serves only to learn where the preferences file lies; the settings in use are
    // made in prefs().
    const QString prefsFile = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                        QCoreApplication::applicationName())
                                  .fileName();
    for (const QString &folder : {QFileInfo(prefsFile).absolutePath(),
                                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::CacheLocation)}) {
        // Cleaned paths make duplicates comparable and are what storageIsInside() needs. An empty
        // location is left out.
        if (!folder.isEmpty() && !folders.contains(QDir::cleanPath(folder)))
            folders.append(QDir::cleanPath(folder));
    }
    return folders;
}

void AppStorage::tightenOwnFolders()
{
    for (const QString &folder : ownFolders()) {
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink())
            continue;
        // A folder that was already private has only ever held private things.
        if (!(info.permissions() & kStorageGroupOrOther))
            continue;
        // The top folder comes first, so others can no longer enter it while the walk below goes
        // on.
        QFile::setPermissions(folder, kStorageOwnerOnlyFolder);
        storageTightenTree(folder);
    }
}

void AppStorage::setRefusalReporter(RefusalReporter r) { reporter() = std::move(r); }

void AppStorage::resetReportedKinds() { reportedKinds().clear(); }

void AppStorage::forgetPreferencesObject() { sharedSettings().reset(); }

void AppStorage::noteRefusal(const QString &kind, const QString &error)
{
    log(u"storage", kind + QStringLiteral(": ") + error);
    if (reportedKinds().contains(kind))
        return;
    // Marked before the reporter is called, so a reporter that meets the same refusal itself is
    // not called again. The kind is marked even when no reporter is set.
    reportedKinds().insert(kind);
    if (reporter())
        reporter()(QStringLiteral("storage_refused/") + kind + QStringLiteral(": ") + error,
                   QStringLiteral("storage"));
}

std::optional<Prefs> AppStorage::prefs()
{
    auto &settings = sharedSettings();
    if (!settings) {
        settings = std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                               QCoreApplication::organizationName(),
                                               QCoreApplication::applicationName());
        // Without this, QSettings would also answer from organization-wide and system-wide files,
        // and their keys would show up in keys().
        settings->setFallbacksEnabled(false);
        // Its folder is one of the client's own: private from the start.
        const QString folder = QFileInfo(settings->fileName()).absolutePath();
        // A failure here is not handled on the spot; the status and isWritable() checks below
        // decide.
        if (!QFileInfo::exists(folder))
            storageMakeOwnPath(folder);
    }
    QString error;
    if (settings->status() == QSettings::AccessError)
        error = QStringLiteral("cannot access ") + settings->fileName();
    else if (settings->status() == QSettings::FormatError)
        error = QStringLiteral("unreadable preferences file ") + settings->fileName();
    else if (!settings->isWritable())
        error = QStringLiteral("cannot write ") + settings->fileName();
    if (!error.isEmpty()) {
        // Try afresh next time: the folder may become usable.
        settings.reset();
        noteRefusal(QStringLiteral("prefs"), error);
        return std::nullopt;
    }
    // All Prefs handed out share this QSettings, so a change made through one is seen by the
    // others. After a reset, earlier ones keep the object they hold.
    return Prefs(settings);
}

std::optional<QString> AppStorage::ensureAs(const QString &folder, const QString &kind)
{
    if (folder.isEmpty()) {
        noteRefusal(kind, QStringLiteral("empty folder path"));
        return std::nullopt;
    }
    QDir dir(folder);
    // An existing folder is returned as it is; its permissions are not touched here.
    if (dir.exists())
        return dir.absolutePath();
    const QString path = QDir::cleanPath(dir.absolutePath());
    bool own = false;
    for (const QString &root : ownFolders())
        own = own || storageIsInside(path, root);
    // Documents, downloads and other folders outside the client's own roots are not narrowed to
    // the owner.
    const bool made = own ? storageMakeOwnPath(path) : QDir().mkpath(path);
    if (!made || !QFileInfo(path).isDir()) {
        noteRefusal(kind, QStringLiteral("cannot create ") + dir.absolutePath());
        return std::nullopt;
    }
    return dir.absolutePath();
}

std::optional<QString> AppStorage::ensureSync(const QString &folder)
{
    return ensureAs(folder, QStringLiteral("directory"));
}

QCoro::Task<std::optional<QString>> AppStorage::ensure(QString folder) { co_return ensureSync(folder); }

std::optional<QString> AppStorage::resolveStandard(int location, const QString &name)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::StandardLocation(location));
    // A system without such a location gives none without a note; only a folder that cannot be
    // made is reported, under "root/" and its name.
    if (path.isEmpty())
        return std::nullopt;
    return ensureAs(path, QStringLiteral("root/") + name);
}

std::optional<QString> AppStorage::support()
{
    return resolveStandard(QStandardPaths::AppDataLocation, QStringLiteral("support"));
}

std::optional<QString> AppStorage::temporary()
{
    // Uses the cache location, which is one of ownFolders(), so it is created for the owner alone.
    return resolveStandard(QStandardPaths::CacheLocation, QStringLiteral("temporary"));
}

std::optional<QString> AppStorage::documents()
{
    return resolveStandard(QStandardPaths::DocumentsLocation, QStringLiteral("documents"));
}

std::optional<QString> AppStorage::downloads()
{
    return resolveStandard(QStandardPaths::DownloadLocation, QStringLiteral("downloads"));
}

std::optional<QString> AppStorage::supportDir()
{
    const auto root = support();
    if (!root)
        return std::nullopt;
    return ensureSync(*root + QStringLiteral("/resume_cache"));
}

bool AppStorage::isSiteHost(const QString &host)
{
    QString h = host.toLower();
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    if (h.startsWith(QLatin1String("www.")))
        h.remove(0, 4);
    if (h.isEmpty())
        return false;
    // siteHost() is already in lower case, but the alternate host is compared as built, so
    // QV_SITE_ALT_HOST must be given in lower case.
    return h == site::siteHost() || site::alternateHosts().contains(h);
}

} // namespace qv
