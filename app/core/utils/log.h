#pragma once
// One line per event, prefixed by its area in brackets: qv::log("api", "...")
// prints "[api] ...". Tests may install a sink to read the lines.
#include "app_export.h"

#include <QtCore/QString>

#include <functional>

namespace qv {

QV_APP_EXPORT void log(QStringView area, const QString &text);

using LogSink = std::function<void(const QString &line)>;
// Replaces where lines go (nullptr: standard error). Returns the previous sink.
QV_APP_EXPORT LogSink setLogSink(LogSink sink);

} // namespace qv
