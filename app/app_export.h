/*
 * Exports marked classes while the library is built, imports them otherwise.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(QV_BUILDING_APP)
#  define QV_APP_EXPORT Q_DECL_EXPORT
#else
#  define QV_APP_EXPORT Q_DECL_IMPORT
#endif
