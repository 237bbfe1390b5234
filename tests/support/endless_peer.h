#pragma once
// A loopback HTTP peer that answers every request with a head that names no
// length and then sends body bytes for as long as the client keeps reading
// (up to a limit), for tests of clients that must stop reading an answer
// that grows too large.
#include <QtCore/QByteArray>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace qvtest {

class EndlessPeer {
public:
    explicit EndlessPeer(QByteArray contentType, qint64 limit) : m_contentType(std::move(contentType)), m_limit(limit)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool listening() const { return m_server.isListening(); }
    qint64 sent() const { return m_sent; }
    qint64 limit() const { return m_limit; }
    bool hungUp() const { return m_hungUp; }

private:
    void accept()
    {
        QTcpSocket *s = m_server.nextPendingConnection();
        auto more = [this, s] {
            static const QByteArray chunk(1 << 20, '1');
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (4 << 20) && m_sent < m_limit) {
                s->write(chunk);
                m_sent += chunk.size();
            }
            if (m_sent >= m_limit && s->bytesToWrite() == 0)
                s->disconnectFromHost();
        };
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, more] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\nConnection: close\r\n\r\n");
            more();
        });
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { m_hungUp = true; });
    }

    QTcpServer m_server;
    QByteArray m_contentType;
    qint64 m_limit;
    qint64 m_sent = 0;
    bool m_hungUp = false;
};

} // namespace qvtest
