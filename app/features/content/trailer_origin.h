#pragma once
// Where the embedded trailer player comes from: an origin that is a build
// setting (QV_TRAILER_ORIGIN). The environment variable QUORVANE_TRAILER (an
// http or https origin such as "http://127.0.0.1:8787") replaces it at run
// time, for tests and for trying the client against the local service.
#include "app_export.h"

#include <QtCore/QString>

namespace qv {

// "https://www.youtube.com" as built, or the override when it is a valid origin.
QV_APP_EXPORT QString trailerOrigin();

} // namespace qv
