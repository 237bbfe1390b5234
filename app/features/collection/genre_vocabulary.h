#pragma once
// GenreVocabulary: the genre titles the filter panels offer, fetched once per
// run and kept; concurrent callers share one request. A failed fetch answers
// an empty list that is not kept, so the next load asks again.
#include "app_export.h"

#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT GenreVocabulary {
public:
    // Never fails.
    static QCoro::Task<QStringList> load();
    // The kept list, when one was fetched.
    static std::optional<QStringList> kept();
    // Tests: forget the kept list.
    static void reset();
};

} // namespace qv
