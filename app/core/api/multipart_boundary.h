#pragma once
// The boundary of ApiClient::postMultipart's forms: "----quorvane" and 32
// random hex digits, drawn again while any field or file of the form holds it
// (a part holding the boundary would end early at the service).
#include "api_client.h"

#include <QtCore/QByteArray>

#include <functional>

namespace qv {

QV_APP_EXPORT QByteArray multipartBoundary(const ApiFields &fields, const QList<UploadFile> &files);
// The same with the random part drawn by `draw` (32 hex digits each call).
QV_APP_EXPORT QByteArray multipartBoundary(const ApiFields &fields, const QList<UploadFile> &files,
                                           const std::function<QByteArray()> &draw);

} // namespace qv
