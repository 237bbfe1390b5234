/*
 * Turns an avatar address into a cached image source, or an empty URL when avatarSource() yields
 * nothing or the size isn't positive.
 */
#include "round_avatar.h"

#include "cdn_image.h"
#include "cdn_images.h"

namespace qv {

RoundAvatarPictures::RoundAvatarPictures(QObject *parent) : QObject(parent) {}

QUrl RoundAvatarPictures::source(const QString &url, int pixels)
{
    const QString address = avatarSource(url);
    if (address.isEmpty() || pixels <= 0)
        return {};
    return CdnImages().source(address, pixels);
}

} // namespace qv
