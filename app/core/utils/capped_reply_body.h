#pragma once
// Reads a network reply's body while it arrives, a bounded amount at a time,
// and stops the reply as soon as its size passes a cap: from the announced
// Content-Length, from progress, or from the bytes read. Qt's network thread
// stops taking bytes off the socket while the reply's small buffer is full, so
// however slowly this thread runs, no more than the cap and one buffer are
// ever held.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>

#include <memory>

class QNetworkReply;

namespace qv {

class QV_APP_EXPORT CappedReplyBody {
public:
    // Bytes the reply may hold before they are read.
    static constexpr qint64 kReadBufferBytes = 1 << 20;

    // Connect before anything else listens to the reply's head, so that
    // those listeners already see tooLarge().
    CappedReplyBody(QNetworkReply *reply, qint64 cap);

    bool tooLarge() const { return m_state->tooLarge; }
    // Everything that arrived: what was read on the way and what is left.
    QByteArray take();

private:
    struct State {
        QPointer<QNetworkReply> reply;
        qint64 cap = 0;
        bool tooLarge = false;
        QByteArray body;
        void refuseAbove(qint64 bytes);
        void readArrived();
    };
    std::shared_ptr<State> m_state;
};

} // namespace qv
