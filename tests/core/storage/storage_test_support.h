#pragma once
// Gives each test its own home folder, so that preferences and standard
// folders (QStandardPaths test mode puts them under $HOME/.qttest) never meet
// those of tests running at the same time in other processes.
#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

namespace qvtest {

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
