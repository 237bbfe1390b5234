#pragma once
// Which picture a round avatar loads (RoundAvatarPictures in QML): only an
// address that begins with "http://" or "https://" (after trimming, any
// case; see avatarSource), through the disk image cache at the painted size.
// Anything else (empty, relative, file:, javascript:, data:, qrc:) loads
// nothing, so a picture address from the service never reaches a local file
// or the client's own resources; the avatar then shows its initial.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT RoundAvatarPictures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RoundAvatarPictures(QObject *parent = nullptr);

    // The image source for a picture painted `pixels` device pixels wide;
    // empty when the address may not load.
    Q_INVOKABLE static QUrl source(const QString &url, int pixels);
};

} // namespace qv
