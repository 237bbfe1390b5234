/*
 * Exports marked symbols while building the engine, imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(QV_BUILDING_ENGINE)
#  define QV_ENGINE_EXPORT Q_DECL_EXPORT
#else
#  define QV_ENGINE_EXPORT Q_DECL_IMPORT
#endif
