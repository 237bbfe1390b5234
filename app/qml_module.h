#pragma once
// Makes the "Quorvane" QML module (C++ types and compiled QML files) known to
// a QML engine. App's entry calls it; tests that load screens call it too.
#include "app_export.h"

class QQmlEngine;

namespace qv {
QV_APP_EXPORT void registerQmlModule(QQmlEngine &engine);
}
