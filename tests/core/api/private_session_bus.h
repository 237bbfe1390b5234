#pragma once
// A session bus of the test's own: a dbus-daemon (and any helper daemons)
// in sessions of their own, so that nothing they signal on the way out
// reaches the test process; DBUS_SESSION_BUS_ADDRESS points at it while the
// object lives and is put back afterwards, and the only connection the test
// makes to it is a named one that is closed again.
#include "test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <unistd.h>

#include <list>

namespace qvtest {

class PrivateSessionBus {
public:
    static constexpr const char *kConnection = "qv-test-private-bus";

    PrivateSessionBus() : m_hadAddress(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")),
                          m_oldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {}
    ~PrivateSessionBus()
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess &p = *it;
            if (p.state() != QProcess::NotRunning) {
                p.terminate();
                if (!p.waitForFinished(3000))
                    p.kill();
                p.waitForFinished(3000);
            }
        }
        if (m_hadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Starts the daemon; false when there is none here.
    bool start()
    {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (dbus.isEmpty())
            return false;
        QProcess &bus = spawn(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                     QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(5000) || !spinUntil([&bus] { return bus.canReadLine(); }, 5000))
            return false;
        m_address = bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        return true;
    }

    // Starts a helper daemon on the bus, in a session of its own.
    QProcess &spawn(const QString &program, const QStringList &arguments)
    {
        QProcess &p = m_processes.emplace_back();
        p.setChildProcessModifier([] { ::setsid(); });
        p.start(program, arguments);
        return p;
    }

    // The test's own connection to the bus.
    QDBusConnection connection()
    {
        m_connected = true;
        return QDBusConnection::connectToBus(QString::fromLatin1(m_address), QString::fromLatin1(kConnection));
    }

    bool waitForName(const QString &name, int capMs = 10000)
    {
        QDBusConnection bus = connection();
        return spinUntil([&] { return bus.interface() && bus.interface()->isServiceRegistered(name).value(); }, capMs);
    }

private:
    bool m_hadAddress;
    QByteArray m_oldAddress;
    QByteArray m_address;
    bool m_connected = false;
    std::list<QProcess> m_processes;
};

} // namespace qvtest
