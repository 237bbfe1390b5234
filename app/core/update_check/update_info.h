#pragma once
// One build offered by the version feed, and the result of one feed read.
#include "app_export.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qv {

struct QV_APP_EXPORT UpdateInfo {
    qint64 latestVersionCode = 0;
    QString latestVersionName;
    QString url;
    // 64 lower-case hexadecimal digits, or "".
    QString sha256;
    QString notes;
    // Ready-made bullet lines, already cleaned.
    QStringList notesList;

    // notesList when it has lines, else the notes split into lines.
    QStringList bullets() const;
    // True when this build is newer than the running one.
    bool isNewer() const;
    // The download link for a processor; the feed has one link for all.
    QString urlFor(const QString &architecture) const;

    bool operator==(const UpdateInfo &) const = default;

    // The block `blockName` of a feed document, or nothing when the document,
    // the block or one of its required members is not as expected. The link
    // must be https; a plain-http link is taken only below
    // `plainHttpOrigin` ("http://host:port", the service's own origin when
    // that is plain http itself).
    static std::optional<UpdateInfo> parse(const QString &documentText, const QString &blockName,
                                           const QString &plainHttpOrigin = {});
    // Bullet lines from free text: its lines, or the sentences of a single line.
    static QStringList splitNotes(const QString &text);
    // One leading bullet mark removed and the rest trimmed.
    static QString stripBullet(const QString &line);

    // The build number after the last "+" of a version text, 0 when there is none.
    static qint64 buildNumberOf(const QString &versionText);
    // The running build (2555 for "1.9.9+2555").
    static qint64 runningBuild();
    static QString runningVersion();

private:
    static std::optional<UpdateInfo> parseBlock(const QString &documentText, const QString &blockName,
                                                const QString &plainHttpOrigin);
};

struct UpdateFetch {
    std::optional<UpdateInfo> info;
    bool ok = false;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::UpdateInfo)
