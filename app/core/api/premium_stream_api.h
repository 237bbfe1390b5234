#pragma once
// The stream catalogue of a title: a film's candidate files, or a series'
// season variants and the episodes of one variant.
#include "app_export.h"
#include "stream_records.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT PremiumStreamApi {
public:
    // GET "/api/premium/stream/<contentId>".
    static QCoro::Task<StreamCatalogue> catalogue(qint64 contentId);
    // GET "/api/premium/stream/<contentId>/season/<seasonKey>", the key as one
    // percent-encoded segment.
    static QCoro::Task<QList<StreamEpisode>> episodes(qint64 contentId, QString seasonKey);
};

} // namespace qv
