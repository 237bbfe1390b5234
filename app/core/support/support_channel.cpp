/*
 * Holds the support link for the whole process and, when asked, checks it and passes it to the
 * client's shared URL opener.
 */
#include "support_channel.h"

#include "error_box.h"
#include "format.h"
#include "url_opener.h"

#include <stdexcept>

// The support contact of this build; builds for other services override it
// with -DQV_SUPPORT_LINK="...".
#ifndef QV_SUPPORT_LINK
#define QV_SUPPORT_LINK "https://t.me/quorvane_support"
#endif

namespace qv {

namespace {
struct SupportChannelState {
    QString link = QStringLiteral(QV_SUPPORT_LINK);
};

// Built at first use, so it does not depend on the order in which static objects are set up.
SupportChannelState &supportChannelState()
{
    static SupportChannelState s;
    return s;
}
} // namespace

bool SupportChannel::offeredHere() { return ErrorBox::surface() != QLatin1String("tv"); }

QString SupportChannel::link() { return supportChannelState().link; }

void SupportChannel::setLink(const QString &link) { supportChannelState().link = link; }

void SupportChannel::setUrlOpener(UrlOpener opener) { qv::setUrlOpener(std::move(opener)); }

QCoro::Task<> SupportChannel::open()
{
    const QString link = supportChannelState().link;
    if (!isLaunchableUrl(link))
        co_return;
    const QUrl url(link, QUrl::StrictMode);
    const bool opened = openExternalUrl(url);
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not when calling
    // open().
    if (!opened)
        throw std::runtime_error("the system could not open the support link");
}

} // namespace qv
