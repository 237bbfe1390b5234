#pragma once
// Opens the App library and runs its entry.
//
// App exports   extern "C" int quorvane_app_main(const QuorvaneAppContext *context);
// which answers 0 when it started. The context lives as long as the window.
#include "engine_export.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>

class QQuickWindow;
class QQmlEngine;
class QLibrary;

namespace qv {
class BinaryMessenger;
}

extern "C" {

struct QuorvaneAppContext {
    // sizeof(QuorvaneAppContext) as the host was built; fields are only added at the end.
    quint32 size;
    QQuickWindow *window;
    QQmlEngine *qmlEngine;
    // App's end of the messenger.
    qv::BinaryMessenger *messenger;
};

typedef int (*QuorvaneAppMain)(const QuorvaneAppContext *context);
// Optional second export, run before the host loads any QML of its own:
//   extern "C" void quorvane_app_prepare();
typedef void (*QuorvaneAppPrepare)();
}

namespace qv {

class QV_ENGINE_EXPORT AppLoader {
public:
    static constexpr const char *kEntryName = "quorvane_app_main";
    static constexpr const char *kPrepareName = "quorvane_app_prepare";

    // libApp.so (or the platform's name) beside the running executable.
    static QString defaultLibraryPath();

    explicit AppLoader(QString libraryPath = defaultLibraryPath());
    ~AppLoader();

    AppLoader(const AppLoader &) = delete;
    AppLoader &operator=(const AppLoader &) = delete;

    // Loads the library and runs its preparation (application-wide settings
    // such as fonts and the controls' style, which must precede any QML),
    // when it exports one. False (with errorString() set) when the library is
    // missing or cannot be loaded.
    bool prepare();

    // Loads the library and runs its entry with `context`. False (with
    // errorString() set) when the library or the entry is missing or the
    // entry answers non-zero. The library stays loaded for the process.
    bool run(const QuorvaneAppContext &context);

    QString errorString() const { return m_error; }
    const QString &libraryPath() const { return m_path; }

private:
    bool load();

    QString m_path;
    QString m_error;
    QLibrary *m_library = nullptr;
};

} // namespace qv
