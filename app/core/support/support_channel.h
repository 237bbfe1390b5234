#pragma once
// The support contact: a link to a contact on an outside messaging service,
// opened outside the client in the application that handles it.
#include "app_export.h"
#include "url_opener.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class QV_APP_EXPORT SupportChannel {
public:
    // Whether a support contact is offered on this surface (not on "tv").
    static bool offeredHere();

    // Opens the support contact when its link is launchable (https or tg);
    // a link that is not does nothing. Throws when the system cannot open it.
    static QCoro::Task<> open();

    // The link, a build setting (QV_SUPPORT_LINK).
    static QString link();
    static void setLink(const QString &link);

    // How links reach the system: the client's one URL opener (url_opener.h).
    using UrlOpener = qv::UrlOpener;
    static void setUrlOpener(UrlOpener opener);
};

} // namespace qv
