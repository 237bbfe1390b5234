#pragma once
// Links to a title on the service's web site ("/content/<id>"), delivered by
// the host on the "quorvane/links" channel, become content ids for the shell.
// A host without that channel is tolerated: nothing is ever delivered.
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace qv {

class QV_APP_EXPORT DeepLinks {
public:
    static inline const QString kChannel = QStringLiteral("quorvane/links");

    using LinkHandler = std::function<void(qint64 contentId)>;
    // Set by the shell before start(); `owner` lets it clear only its own.
    static void setLinkHandler(const QObject *owner, LinkHandler handler);
    static const QObject *linkHandlerOwner();

    // Installs the channel's handler, asks "initial" and delivers the answer.
    // Never fails.
    static QCoro::Task<> start();
    // Removes the channel's handler and clears the link handler.
    static void stop();

    // The content id a link points to when it is a title page of the
    // service's web site.
    static std::optional<qint64> contentIdOf(const QString &link);

private:
    static void deliver(const QString &link);
};

} // namespace qv
