#pragma once
// Catalogue subtitles: the subtitle files the service keeps for a title or an
// episode. Their listing and WebVTT text, their order and names, the rules
// that drop tracks too long for the video and pick an English one, and the
// per-title memory of the catalogue language chosen last.
#include "app_export.h"

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT CatalogueSubTrack {
    QString key;                    // the file key on the service, never empty
    QString language = QStringLiteral("und"); // "eng", "en", "eng-2", ...
    QString label;                  // the service's label, else the language
    std::optional<qint64> lastCueMs;

    bool operator==(const CatalogueSubTrack &other) const = default;
};

// The ordered tracks of a film (no numbers) or of one episode; an empty list
// on any failure.
QV_APP_EXPORT QCoro::Task<QList<CatalogueSubTrack>> fetchCatalogueSubTracks(qint64 contentId,
                                                                           std::optional<int> season,
                                                                           std::optional<int> episode);
// The WebVTT text of one track as received, or nothing (also for a text
// that is not WebVTT).
QV_APP_EXPORT QCoro::Task<std::optional<QString>> fetchCatalogueSubVtt(qint64 contentId, QString key);
// Reads a listing answer; nothing when one member has the wrong kind.
QV_APP_EXPORT std::optional<QList<CatalogueSubTrack>> readCatalogueSubTracks(const QJsonValue &answer);

QV_APP_EXPORT QList<CatalogueSubTrack> orderCatalogueSubs(const QList<CatalogueSubTrack> &tracks);
QV_APP_EXPORT QString catalogueSubName(const QString &code);
QV_APP_EXPORT std::optional<CatalogueSubTrack> pickCatalogueSub(const QList<CatalogueSubTrack> &tracks);
// durationUs: the video's duration in microseconds (0 or less: unknown).
QV_APP_EXPORT QList<CatalogueSubTrack> catalogueSubsThatFit(const QList<CatalogueSubTrack> &tracks, qint64 durationUs);
QV_APP_EXPORT bool sameCatalogueLanguage(const QString &a, const QString &b);

class QV_APP_EXPORT CatalogueSubChoice {
public:
    static QCoro::Task<std::optional<QString>> load(qint64 contentId);
    static QCoro::Task<> save(qint64 contentId, std::optional<QString> language);
};

} // namespace qv

Q_DECLARE_METATYPE(qv::CatalogueSubTrack)
