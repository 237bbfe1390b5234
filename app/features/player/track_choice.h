#pragma once
// Audio and subtitle entries of the player's track list as the track choice
// sees them, and the pure rules over them: which subtitle the viewer
// prefers, how cycling moves, when an added file has landed, how the tracks
// are named in the panel, and how a subtitle file picked from disk is read
// and vetted.
//
// Each list starts with the pseudo-entries "auto" (libmpv chooses) and "no"
// (no track), then libmpv's tracks of that kind in its order. Added tracks
// (a user file or catalogue text) are recognised by their title, never by
// their id: libmpv gives them a new id once it has loaded them.
#include "app_export.h"
#include "player_backend.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT TrackEntry {
    QString id;                 // libmpv's id, or "auto" / "no"
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    bool addedFromPath = false; // a file on disk ("location" is its path)
    bool addedFromText = false; // subtitle text held in memory ("text")
    QString location;
    QString text;

    bool isReal() const { return id != u"auto" && id != u"no"; }
    bool isAdded() const { return addedFromPath || addedFromText; }
    bool operator==(const TrackEntry &other) const = default;

    static TrackEntry autoEntry() { return withId(QStringLiteral("auto")); }
    static TrackEntry noEntry() { return withId(QStringLiteral("no")); }
    static TrackEntry withId(const QString &id)
    {
        TrackEntry e;
        e.id = id;
        return e;
    }
};

// "auto", "no", then the player's tracks of the type ("audio" or "sub").
QV_APP_EXPORT QList<TrackEntry> trackEntries(const QList<PlayerTrack> &tracks, const QString &type);

QV_APP_EXPORT bool isPictureSubtitle(const TrackEntry &entry);
// Same id; or `selected` is an added track with a title the row shares.
QV_APP_EXPORT bool subtitleRowSelected(const TrackEntry &row, const TrackEntry &selected);
QV_APP_EXPORT std::optional<TrackEntry> preferredSubtitle(const QList<TrackEntry> &tracks, const QStringList &languages);
// The entry after `currentId` in the cycle (Off, first, second, ..., Off);
// an unknown id gives Off; nothing without a real text track.
QV_APP_EXPORT std::optional<TrackEntry> nextSubtitleInCycle(const QList<TrackEntry> &tracks, const QString &currentId);
QV_APP_EXPORT bool addedSubtitleLanded(const QList<TrackEntry> &list, const TrackEntry &track, qsizetype earlierLength);
QV_APP_EXPORT std::optional<TrackEntry> subtitleRestoreTarget(const TrackEntry &previous, const QList<TrackEntry> &earlier);
QV_APP_EXPORT std::optional<TrackEntry> externalSubtitleAfterPick(const std::optional<TrackEntry> &added,
                                                                  const TrackEntry &picked);

// ---- labels

QV_APP_EXPORT QString trackLabel(const QString &id, const std::optional<QString> &title,
                                 const std::optional<QString> &language);
QV_APP_EXPORT std::optional<QString> trackTitleAttribute(const std::optional<QString> &title);
QV_APP_EXPORT QStringList disambiguateTrackLabels(const QStringList &labels,
                                                  const QList<std::optional<QString>> &titles);
QV_APP_EXPORT std::optional<TrackEntry> resolveAutoSubtitle(const QList<TrackEntry> &tracks, const QStringList &languages);
QV_APP_EXPORT QString timingDelayLabel(double seconds);
// Whether a title reads as an advert (a web address, a handle, "join", ...).
QV_APP_EXPORT bool isAdvertText(const QString &text);

// ---- subtitle files

struct QV_APP_EXPORT PickedSubtitleFile {
    QByteArray bytes;
    QString name;
    std::optional<QString> path;
    qint64 size = 0;
};

inline constexpr qint64 kSubtitleFileMaxBytes = 16777216;
inline constexpr qint64 kSubtitleSniffBytes = 65536;

QV_APP_EXPORT QString subtitleExtensionOf(const QString &name);
QV_APP_EXPORT std::optional<QString> subtitleFileProblem(const QString &name, const QByteArray &bytes, qint64 size);
QV_APP_EXPORT TrackEntry subtitleTrackFor(const PickedSubtitleFile &file);
// Reads a chosen file as the picker would (a path: the first 64 KiB).
QV_APP_EXPORT PickedSubtitleFile readSubtitleFile(const QString &path);
// The open panel (through FilePick), then readSubtitleFile. Nothing when
// cancelled or when another panel is open; other failures are thrown.
QV_APP_EXPORT QCoro::Task<std::optional<PickedSubtitleFile>> pickSubtitleFile();

} // namespace qv

Q_DECLARE_METATYPE(qv::TrackEntry)
