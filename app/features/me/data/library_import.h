#pragma once
// Library import: the outside services a history comes from (one constant
// table), what to bring across, the service's import job and the calls that
// start, read and find it. Every source uploads to the same path; the source
// travels as a form field. Exported files are sent exactly as they are on
// disk, after a size check that reads nothing.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QCoro/QCoroTask>

#include <array>
#include <optional>

namespace qv {

enum class ImportSource { letterboxd, imdb, trakt };

// The name the service receives as "source".
QV_APP_EXPORT QString importSourceName(ImportSource source);
QV_APP_EXPORT std::optional<ImportSource> importSourceFromName(const QString &name);

struct ImportSourceConfig {
    ImportSource source;
    QString label;
    QColor colour;
    // Drawn on the colour: a chosen row's tick, the start button's label.
    QColor onColour;
    // Step texts: "[label](https://...)" links and "**bold**".
    QStringList steps;
    QStringList extensions;
    int mostFiles;
    QString attachLabel;
    QString wrongFileDetail;
    QString watchedNote;
    QString ratingsNote;
    // None: the source has no likes row.
    std::optional<QString> likesNote;
    // None: the source has no review-text row.
    std::optional<QString> reviewsNote;
};

// Letterboxd, IMDb and Trakt, in this order.
QV_APP_EXPORT const std::array<ImportSourceConfig, 3> &importSources();
QV_APP_EXPORT const ImportSourceConfig &importConfig(ImportSource source);

struct ImportOptions {
    bool watched = true;
    bool watchlist = true;
    bool liked = true;
    bool ratings = true;
    bool reviews = false;

    ImportOptions copyWith(std::optional<bool> watched = std::nullopt, std::optional<bool> watchlist = std::nullopt,
                           std::optional<bool> liked = std::nullopt, std::optional<bool> ratings = std::nullopt,
                           std::optional<bool> reviews = std::nullopt) const;
    bool any() const { return watched || watchlist || liked || ratings || reviews; }
    // {"watched", "watchlist", "liked", "ratings", "reviews"} in that order.
    QByteArray toJson() const;
    bool operator==(const ImportOptions &) const = default;
};

struct ImportJob {
    QString id;
    QString state = QStringLiteral("queued");
    qint64 totalItems = 0;
    qint64 processedItems = 0;
    qint64 importedItems = 0;
    qint64 addedNow = 0;
    qint64 pendingMatch = 0;
    qint64 unmatchedCount = 0;
    std::optional<QString> error;

    bool running() const { return state == u"queued" || state == u"processing"; }
    bool done() const { return state == u"completed"; }
    bool failed() const { return state == u"failed"; }

    static ImportJob fromJson(const QJsonValue &value);
    // The "job" object of an answer, or none.
    static std::optional<ImportJob> fromAnswer(const QJsonValue &answer);

    // The job panel's texts and its bar (processed ÷ total within 0.04 … 1).
    QString panelTitle() const;
    QString panelDetail() const;
    double barFraction() const;
};

// One attached export: its bytes as they are on disk and its name.
struct ImportFile {
    QByteArray bytes;
    QString name;
};

namespace LibraryImport {

inline constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
inline const QString kPath = QStringLiteral("/api/imports/letterboxd/");

// "text/csv" for a name ending ".csv" (any case), else "application/zip".
QV_APP_EXPORT QString contentTypeOf(const QString &fileName);
// POSTs the form; fails with ApiException "The server did not return the
// import job." when the answer holds no job object.
QV_APP_EXPORT QCoro::Task<ImportJob> start(QList<ImportFile> files, ImportOptions options, ImportSource source);
// Fresh reads: a job's progress is never answered from the client's reuse.
QV_APP_EXPORT QCoro::Task<std::optional<ImportJob>> get(QString jobId);
QV_APP_EXPORT QCoro::Task<std::optional<ImportJob>> latest();

} // namespace LibraryImport

// Reading picked exports: the size on disk is checked before a byte is read,
// and the reading happens on a worker.
struct ImportFileCheck {
    enum Outcome { ok, tooLarge, unreadable };
    Outcome outcome = ok;
    // The file that failed.
    QString name;
    QList<ImportFile> files;
};
// Reads every path (on a worker); stops at the first file over the limit,
// empty or unreadable.
QV_APP_EXPORT QCoro::Task<ImportFileCheck> readImportFiles(QStringList paths, qint64 maxBytes = LibraryImport::kMaxFileBytes);
// The same, on the calling thread.
QV_APP_EXPORT ImportFileCheck readImportFilesNow(const QStringList &paths, qint64 maxBytes = LibraryImport::kMaxFileBytes);

// A step text cut into plain, bold and link runs.
struct StepRun {
    enum Kind { plain, bold, link };
    Kind kind = plain;
    QString text;
    // Links only.
    QString url;
    bool operator==(const StepRun &) const = default;
};
QV_APP_EXPORT QList<StepRun> stepRuns(const QString &step);

} // namespace qv
