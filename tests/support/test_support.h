#pragma once
// Helpers every test program may use.
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>

#include <functional>

namespace qvtest {

// Spins the event loop until cond() holds or capMs of real time pass.
inline bool spinUntil(const std::function<bool()> &cond, int capMs = 20000)
{
    QDeadlineTimer deadline(capMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Gives one test a home folder of its own (preferences and standard folders
// live under $HOME/.qttest in QStandardPaths test mode), for tests that need a
// fresh one within the process.
class PrivateHome {
public:
    PrivateHome()
    {
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_dir.path().toUtf8());
        // XDG variables would win over HOME for some folders.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
    }
    ~PrivateHome() { qputenv("HOME", m_oldHome); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

} // namespace qvtest
