/*
 * Finds two C functions in a shared library at run time and calls them, leaving a readable reason
 * in m_error when that fails. prepare() and run() both go through load(), which may be repeated:
 * it clears the old error and reuses the one QLibrary. A missing preparation function is no
 * failure, a missing entry is.
 */
#include "app_loader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

namespace qv {

QString AppLoader::defaultLibraryPath()
{
#if defined(Q_OS_MACOS)
    const QString file = QStringLiteral("libApp.dylib");
#elif defined(Q_OS_WIN)
    const QString file = QStringLiteral("App.dll");
#else
    const QString file = QStringLiteral("libApp.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

AppLoader::AppLoader(QString libraryPath) : m_path(std::move(libraryPath)) {}

AppLoader::~AppLoader()
{
    // Never unloaded: App's code and QML types stay in use until the process ends.
    delete m_library;
}

bool AppLoader::load()
{
    m_error.clear();
    // QLibrary may also try variants of the file name; this check insists on the exact path and
    // gives a clearer message.
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("App library not found: %1").arg(m_path);
        return false;
    }
    if (!m_library) {
        m_library = new QLibrary(m_path);
        // The hint has to be set before load() to take effect.
        m_library->setLoadHints(QLibrary::PreventUnloadHint);
    }
    if (!m_library->load()) {
        m_error = QStringLiteral("cannot load the App library: %1").arg(m_library->errorString());
        return false;
    }
    return true;
}

bool AppLoader::prepare()
{
    if (!load())
        return false;
    if (auto prepareApp = reinterpret_cast<QuorvaneAppPrepare>(m_library->resolve(kPrepareName)))
        prepareApp();
    return true;
}

bool AppLoader::run(const QuorvaneAppContext &context)
{
    if (!load())
        return false;
    auto entry = reinterpret_cast<QuorvaneAppMain>(m_library->resolve(kEntryName));
    if (!entry) {
        m_error = QStringLiteral("the App library %1 has no entry %2")
                      .arg(m_path, QString::fromLatin1(kEntryName));
        return false;
    }
    const int status = entry(&context);
    if (status != 0) {
        m_error = QStringLiteral("App failed to start (status %1)").arg(status);
        return false;
    }
    return true;
}

} // namespace qv
