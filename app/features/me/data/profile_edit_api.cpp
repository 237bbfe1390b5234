/*
 * Sends the edit sheet's requests and reads what comes back. The three calls differ in how they
 * fail: update and uploadAvatar let errors through to the caller, while isUsernameAvailable turns
 * them into none. The two free functions need no request; readUsernameAnswer does the reading for
 * the username check.
 */
#include "profile_edit_api.h"

#include "api_client.h"
#include "settings_api.h"

namespace qv {

std::optional<bool> readUsernameAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    QJsonValue data = answer.toObject().value(u"data");
    // {"data":{"available":true}} and {"available":true} both read as free. A "data" of another
    // type, such as a text, gives none and does not fall back to the outer object.
    if (data.isUndefined() || data.isNull())
        data = answer;
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue available = data.toObject().value(u"available");
    if (!available.isBool())
        return std::nullopt;
    return available.toBool();
}

std::optional<QString> portraitContentType(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "me.JPG" gives "jpg" and "a.png.gif" gives "gif". A bare "png" counts as an extension
    // itself, and a name ending in "." has an empty one and gets none.
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (extension == u"jpg" || extension == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (extension == u"png")
        return QStringLiteral("image/png");
    if (extension == u"webp")
        return QStringLiteral("image/webp");
    if (extension == u"gif")
        return QStringLiteral("image/gif");
    return std::nullopt;
}

QCoro::Task<> ProfileEditApi::update(QJsonObject body)
{
    if (body.isEmpty())
        co_return;
    auto request = updateUser(body);
    co_await request;
}

QCoro::Task<std::optional<bool>> ProfileEditApi::isUsernameAvailable(QString username)
{
    // Errors are swallowed, so the caller must take none as "not known" and not as taken.
    try {
        auto request = api().postJson(QStringLiteral("/api/auth/is-username-available"),
                                      QJsonObject{{QStringLiteral("username"), username}});
        const QJsonValue answer = co_await request;
        co_return readUsernameAnswer(answer);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QString> ProfileEditApi::uploadAvatar(QByteArray bytes, QString contentType, QString filename)
{
    auto request = api().postMultipart(QStringLiteral("/api/profile/avatar"), {},
                                       {UploadFile{QStringLiteral("file"), filename, bytes, contentType}});
    const QJsonValue answer = co_await request;
    const QJsonValue url = answer.isObject() ? answer.toObject().value(u"url") : QJsonValue();
    // The upload has gone through by now, but without an address there is nothing to return.
    if (!url.isString() || url.toString().isEmpty())
        throw ApiException(QStringLiteral("The image uploaded, but no url came back"));
    co_return url.toString();
}

} // namespace qv
