// Shared main of every test program: one Qt application object for the
// whole run, created after GoogleTest has read its flags.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <optional>
#include <string>

#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// With QV_TEST_DISPLAY=private (scripts/test sets it) every test process
// draws on an X server of its own, so the windows of tests running side by
// side never take each other's keyboard focus or move each other's pointer.
// Children the test starts share it. Without Xvfb the inherited display stays.
class TestMainPrivateDisplay
{
public:
    TestMainPrivateDisplay() = default;
    TestMainPrivateDisplay(const TestMainPrivateDisplay &) = delete;
    TestMainPrivateDisplay &operator=(const TestMainPrivateDisplay &) = delete;
    ~TestMainPrivateDisplay()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

    bool start()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The server goes with this process, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (fds[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(fds[1], 3);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            return false;
        }
        m_pid = pid;
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return false;
        }
        qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
        qunsetenv("XAUTHORITY");
        return true;
    }

private:
    pid_t m_pid = -1;
};

// scripts/test starts one X server per parallel job and hands them out through
// CTest's resource allocation ("displays"): a test then borrows a server no
// other running test holds instead of starting its own, which costs as much
// processor time as a small test does. The display number is the slot's id.
QByteArray pooledDisplay()
{
    const int groups = qEnvironmentVariableIntValue("CTEST_RESOURCE_GROUP_COUNT");
    for (int i = 0; i < groups; ++i) {
        const QByteArray prefix = "CTEST_RESOURCE_GROUP_" + QByteArray::number(i);
        if (qgetenv(prefix.constData()) != "displays")
            continue;
        // "id:<number>,slots:1"
        for (const QByteArray &field : qgetenv(prefix + "_DISPLAYS").split(',')) {
            if (field.startsWith("id:")) {
                bool ok = false;
                const int number = field.mid(3).toInt(&ok);
                if (ok && number >= 0)
                    return ":" + QByteArray::number(number);
            }
        }
    }
    return {};
}

// A crash prints its stack to stderr before the process dies of it, so that
// a crash seen once in a loaded run (often at exit, after the test passed)
// says where it happened.
void testMainCrashed(int signal)
{
    static const char heading[] = "\n*** test process crashed by a signal; stack:\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    void *frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void testMainPrintCrashes()
{
    // backtrace() loads what it needs on its first call: not inside a handler.
    void *frame = nullptr;
    ::backtrace(&frame, 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, testMainCrashed);
}

} // namespace

int main(int argc, char **argv)
{
    testMainPrintCrashes();
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Preferences, caches and support folders go to a throw-away home of this
    // process's own: test processes run in parallel. Fonts installed for the
    // user stay reachable.
    const QByteArray realHome = qgetenv("HOME");
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && !realHome.isEmpty())
        qputenv("XDG_DATA_HOME", realHome + "/.local/share");
    // A test that runs this program again as a child shares its parent's home
    // and makes none of its own: a child may end without unwinding (a kill
    // trial), which would leave its unused folder behind.
    std::optional<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("QV_TEST_HOME")) {
        home.emplace();
        if (home->isValid()) {
            qputenv("HOME", QFile::encodeName(home->path()));
            qputenv("QV_TEST_HOME", QFile::encodeName(home->path()));
        }
    }
    TestMainPrivateDisplay display;
    bool borrowed = false;
    if (qgetenv("QV_TEST_DISPLAY") == "private") {
        qunsetenv("QV_TEST_DISPLAY");
        const QByteArray pooled = pooledDisplay();
        if (!pooled.isEmpty()) {
            qputenv("DISPLAY", pooled);
            qunsetenv("XAUTHORITY");
            borrowed = true;
        } else {
            display.start();
        }
    }

    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // As in the host: web views (the trailer) share the window's OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // libmpv needs the C numeric locale; Qt may have changed it.
    std::setlocale(LC_NUMERIC, "C");
    // A borrowed server keeps the pointer where the last test left it; put it
    // where a new server has it, so windows open under the same pointer.
    if (borrowed && QGuiApplication::primaryScreen())
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    return RUN_ALL_TESTS();
}
