#pragma once
// The service calls of the profile edit sheet: saving the account's fields,
// asking whether a username is free and uploading a portrait.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT ProfileEditApi {
public:
    ProfileEditApi() = delete;
    // POST "/api/auth/update-user" with the body; nothing is sent for an
    // empty body. Fails with the client's error.
    static QCoro::Task<> update(QJsonObject body);
    // POST "/api/auth/is-username-available" {"username"}: true free, false
    // taken, none for any failure or an answer without a flag.
    static QCoro::Task<std::optional<bool>> isUsernameAvailable(QString username);
    // The portrait as a multipart upload to "/api/profile/avatar" (field
    // "file"): the address under "url". An answer without one fails with
    // ApiException("The image uploaded, but no url came back").
    static QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString contentType, QString filename);
};

// "available" of the answer's "data" object (the answer itself when "data"
// is missing or null); none when it is not a flag.
QV_APP_EXPORT std::optional<bool> readUsernameAnswer(const QJsonValue &answer);
// The portrait's content type by the file name's extension (after the last
// ".", lower-cased; the whole name without a "."): JPEG, PNG, WebP or GIF;
// none for anything else.
QV_APP_EXPORT std::optional<QString> portraitContentType(const QString &fileName);

} // namespace qv
