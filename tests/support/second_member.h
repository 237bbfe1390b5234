#pragma once
// A second member of the test service's circles: signs in over HTTP with an
// account of its own (Ren, "u-11", unless told otherwise) and posts, reacts,
// edits and deletes through the same routes the client uses, as another
// person's device would.
#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <memory>

class QNetworkAccessManager;

namespace qvtest {

class TestService;

class SecondMember {
public:
    explicit SecondMember(const TestService &service, QString email = QStringLiteral("ren@quorvane.test"),
                          QString password = QStringLiteral("ren-password"));
    ~SecondMember();

    // Signs in; false when the service refused or did not answer.
    bool signIn();

    struct Reply {
        int status = 0; // 0: no answer
        QJsonValue json;
    };
    // One request under "/svc" (e.g. "/api/social/circles/1/messages").
    Reply request(const QByteArray &method, const QString &apiPath, const QJsonObject &body = {}, bool withBody = false);

    Reply post(qint64 circleId, const QString &text);
    Reply react(qint64 messageId, const QString &emoji, bool on);
    Reply edit(qint64 messageId, const QString &text);
    Reply deleteMessage(qint64 messageId);

private:
    QString m_origin;
    QString m_email;
    QString m_password;
    QByteArray m_cookie;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qvtest
