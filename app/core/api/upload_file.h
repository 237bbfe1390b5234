#pragma once
// One file part of a multipart upload: form field name, file name, bytes and
// content type, all chosen by the caller.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace qv {

struct UploadFile {
    QString field;
    QString fileName;
    QByteArray bytes;
    QString contentType;
};

} // namespace qv
