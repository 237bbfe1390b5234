#pragma once
// AppStorage: the one guarded way to the preferences store and the standard
// folders. Nothing here throws: a store or folder that cannot be used is an
// absent answer, logged every time ("[storage] <kind>: <error>") and handed
// once per kind and process to the refusal reporter (the error box sets it).
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace qv {

// The per-user key-value preferences store (an INI file through QSettings).
// Keys are taken as they are: "/", "\" and "%" are escaped so that a key
// never turns into a group and every key round-trips.
class QV_APP_EXPORT Prefs {
public:
    explicit Prefs(std::shared_ptr<QSettings> settings);

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    std::optional<QString> string(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Every key in the store, unescaped.
    QStringList keys() const;
    // Writes pending changes to disk; false when the file could not be written.
    bool sync();

    static QString escapeKey(const QString &key);
    static QString unescapeKey(const QString &stored);

private:
    std::shared_ptr<QSettings> m_settings;
};

class QV_APP_EXPORT AppStorage {
public:
    AppStorage() = delete;

    // The preferences store, or nothing when it cannot be opened or written
    // (refusal kind "prefs").
    static std::optional<Prefs> prefs();

    // Standard folders, created with their parents when missing, or nothing.
    // A folder the platform names but that cannot be created is a refusal of
    // kind "root/<name>".
    static std::optional<QString> support();    // application data
    static std::optional<QString> temporary();  // private per-user cache folder
    static std::optional<QString> documents();
    static std::optional<QString> downloads();
    // "resume_cache" inside the support folder.
    static std::optional<QString> supportDir();

    // The folder, created with its parents when missing; nothing when it still
    // does not exist afterwards (refusal kind "directory").
    static std::optional<QString> ensureSync(const QString &folder);
    static QCoro::Task<std::optional<QString>> ensure(QString folder);

    // The client's own folders: the preferences folder, the application data
    // and the cache. They and everything in them are for this user alone:
    // folders this class creates inside them are made 0700.
    static QStringList ownFolders();
    // Takes group and other access away from the own folders and, where a
    // folder had any, from every folder (0700) and file (0600) inside it.
    // Run once at start.
    static void tightenOwnFolders();

    // True when the host is one of the service's own: compared in lower case,
    // one trailing dot and one leading "www." dropped.
    static bool isSiteHost(const QString &host);

    // Receives (text, context) once per refusal kind; the error box installs
    // it. Nothing is reported while it is empty.
    using RefusalReporter = std::function<void(const QString &text, const QString &context)>;
    static void setRefusalReporter(RefusalReporter reporter);

    // Forgets which kinds were already reported (tests).
    static void resetReportedKinds();
    // Drops the shared preferences object, so that the next prefs() opens the
    // file where the settings path now points (tests that change home).
    static void forgetPreferencesObject();

private:
    static void noteRefusal(const QString &kind, const QString &error);
    static std::optional<QString> resolveStandard(int location, const QString &name);
    static std::optional<QString> ensureAs(const QString &folder, const QString &kind);
};

} // namespace qv
