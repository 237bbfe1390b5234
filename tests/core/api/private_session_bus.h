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

#include <dlfcn.h>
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
        keepProcessWhenTheBusGoes();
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
    // GLib's shared session-bus connection, which the keychain library opens,
    // ends the whole process with SIGTERM once its bus goes away: tell it not
    // to before the bus is stopped. (Looked up at run time: only when GLib's
    // D-Bus code is loaded at all.)
    static void keepProcessWhenTheBusGoes()
    {
        void *gio = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!gio)
            return;
        using BusGet = void *(*)(int, void *, void **);
        using SetExitOnClose = void (*)(void *, int);
        using Unref = void (*)(void *);
        const auto busGet = reinterpret_cast<BusGet>(dlsym(gio, "g_bus_get_sync"));
        const auto setExitOnClose = reinterpret_cast<SetExitOnClose>(dlsym(gio, "g_dbus_connection_set_exit_on_close"));
        const auto unref = reinterpret_cast<Unref>(dlsym(gio, "g_object_unref"));
        const auto freeError = reinterpret_cast<Unref>(dlsym(gio, "g_error_free"));
        if (busGet && setExitOnClose && unref) {
            void *error = nullptr;
            constexpr int kSessionBus = 2; // G_BUS_TYPE_SESSION
            if (void *connection = busGet(kSessionBus, nullptr, &error)) {
                setExitOnClose(connection, 0);
                unref(connection);
            }
            if (error && freeError)
                freeError(error);
        }
        dlclose(gio);
    }

    bool m_hadAddress;
    QByteArray m_oldAddress;
    QByteArray m_address;
    bool m_connected = false;
    std::list<QProcess> m_processes;
};

} // namespace qvtest
