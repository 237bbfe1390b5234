/*
 * Three reply signals feed one shared state: announced and reported sizes are checked against the
 * cap, and arriving bytes are appended and then checked.
 */
#include "capped_reply_body.h"

#include <QtNetwork/QNetworkReply>

namespace qv {

void CappedReplyBody::State::refuseAbove(qint64 bytes)
{
    if (bytes <= cap || tooLarge || !reply)
        return;
    // Set before abort(), which can emit signals synchronously, so slots run from it see the flag
    // and readArrived() returns early.
    tooLarge = true;
    reply->abort();
}

void CappedReplyBody::State::readArrived()
{
    if (!reply || tooLarge)
        return;
    body += reply->readAll();
    refuseAbove(body.size());
}

CappedReplyBody::CappedReplyBody(QNetworkReply *reply, qint64 cap) : m_state(std::make_shared<State>())
{
    m_state->reply = reply;
    m_state->cap = cap;
    reply->setReadBufferSize(kReadBufferBytes);
    // The lambdas share ownership of the state, so it stays valid when this object goes before the
    // reply.
    const std::shared_ptr<State> state = m_state;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] {
        if (state->reply)
            state->refuseAbove(state->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [state](qint64 received, qint64 total) { state->refuseAbove(qMax(received, total)); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] { state->readArrived(); });
}

QByteArray CappedReplyBody::take()
{
    m_state->readArrived();
    return std::exchange(m_state->body, QByteArray());
}

} // namespace qv
