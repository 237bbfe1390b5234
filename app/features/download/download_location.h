#pragma once
// DownloadLocation: where downloaded files live. The chosen root, else the
// Downloads folder followed by "/Quorvane"; a series in a folder of its own;
// names made safe for any common file system.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

// How a folder pick ended: chosen (picked, tested and stored), cancelled
// (the panel gave nothing), unusable (picked but refused).
enum class FolderPickOutcome { chosen, cancelled, unusable };

class QV_APP_EXPORT DownloadLocation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The chosen root, else the folder the default root uses.
    Q_PROPERTY(QString displayPath READ displayPath NOTIFY changed)
    Q_PROPERTY(QString displayLabel READ displayLabel NOTIFY changed)
    Q_PROPERTY(QString defaultLabel READ defaultLabel NOTIFY changed)
public:
    static constexpr const char *kRootKey = "qv:downloadRoot:v2";
    static constexpr const char *kMigratedKey = "qv:downloadMigrated:v2";
    // Longest file name the file systems here take, in UTF-8 bytes.
    static constexpr int kMaxNameBytes = 255;
    // Room kept for " (nnnn)" and ".part" added to a name later.
    static constexpr int kNameReserveBytes = 12;

    static DownloadLocation &instance();
    static DownloadLocation *create(QQmlEngine *, QJSEngine *);
    static void resetForTest();

    QString displayPath();
    QString displayLabel() { return shortLabel(displayPath()); }
    QString defaultLabel() const { return shortLabel(defaultRootSync()); }
    // The last two parts of a path ("Downloads/Quorvane"), "/" and "\" alike;
    // "Quorvane" for a path without parts.
    Q_INVOKABLE static QString shortLabel(const QString &path);
    // The folder the default root uses, named without creating anything:
    // the user's download folder + "/Quorvane"; "Quorvane" without a HOME.
    static QString defaultRootSync();
    // Opens the folder panel; a pick that is not an absolute local folder
    // other than "/", or one where no file can be created, is unusable.
    QCoro::Task<FolderPickOutcome> pickFolder();
    // Whether a file can be created (and flushed) in the folder; leaves no probe.
    static QCoro::Task<bool> canCreateFilesIn(QString folder);

    void load();
    std::optional<QString> chosenRoot() const { return m_chosen; }
    QString resolveRoot();
    QString resolveFor(bool isSeries, const std::optional<QString> &title);
    bool ensureAccess() const { return true; }
    // Sets (or with none clears) the chosen root; moves finished downloads
    // when the root in use changed. When the choice cannot be stored, the old
    // one is put back and it throws; nothing moves.
    QCoro::Task<> choose(std::optional<QString> path);

    QCoro::Task<> migrateIfNeeded();
    // Moves finished downloads into their current folders; answers how many.
    QCoro::Task<int> migrateCompletedDownloads(std::optional<QString> fromHint = std::nullopt);

    static std::optional<QString> sanitizeFolderName(const std::optional<QString> &name);
    static QString sanitizeFileName(const QString &name, const QString &fallback = QStringLiteral("subtitles.vtt"));
    static bool isWindowsReservedName(const QString &name);
    static bool folderReady(const QString &path);

    // Removes control and line-separator characters and cuts a name to the
    // byte limit, keeping its extension.
    static QString boundName(const QString &name);

    // Moves a file without ever replacing one; across file systems it copies
    // to a temporary name first and the source stays (`copied`: the caller
    // deletes it once the record names the copy). A file already at `to`
    // with the same bytes counts as such a copy. Nothing is left behind on
    // failure.
    enum class FileMove { failed, moved, copied };
    static QCoro::Task<FileMove> moveFile(QString from, QString to);

Q_SIGNALS:
    void changed();

private:
    DownloadLocation() = default;
    static QString defaultRoot();
    static bool ensureDir(const QString &path);
    static void dropEmptyOldRoot(const std::optional<QString> &oldRoot, const QString &newRoot);

    std::optional<QString> m_chosen;
    bool m_loaded = false;
    bool m_migrationStarted = false;
};

} // namespace qv
