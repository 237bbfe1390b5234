// Replaced by the channel and loader sources.
#include "engine_export.h"
QV_ENGINE_EXPORT int qvEnginePlaceholder() { return 0; }
