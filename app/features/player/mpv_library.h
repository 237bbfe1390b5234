#pragma once
// MpvLibrary: libmpv, opened at run time instead of linked.
//
// Opening libmpv pulls in a couple of hundred libraries and takes tens of
// milliseconds, so App does not link it: the library is opened once, on a
// worker thread, the first time something needs it (the start-up asks for it
// right after the first frame). MpvPlayer and VideoView call libmpv only
// through the table of functions api() answers.
//
// load() opens the library once for the whole process; callers that ask while
// it is being opened share that one attempt. A failure is final for the
// process: it is logged once and every later load() answers false at once,
// with errorString() telling why ("media engine unavailable: ...").
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <mpv/client.h>
#include <mpv/render.h>

// The libmpv functions App uses, by their own names and with their own types.
#define QV_MPV_FUNCTIONS(X)                                                                        \
    X(mpv_create)                                                                                  \
    X(mpv_initialize)                                                                              \
    X(mpv_terminate_destroy)                                                                       \
    X(mpv_error_string)                                                                            \
    X(mpv_free)                                                                                    \
    X(mpv_free_node_contents)                                                                      \
    X(mpv_set_option_string)                                                                       \
    X(mpv_request_log_messages)                                                                    \
    X(mpv_observe_property)                                                                        \
    X(mpv_set_wakeup_callback)                                                                     \
    X(mpv_wait_event)                                                                              \
    X(mpv_command)                                                                                 \
    X(mpv_command_node_async)                                                                      \
    X(mpv_get_property)                                                                            \
    X(mpv_set_property)                                                                            \
    X(mpv_set_property_async)                                                                      \
    X(mpv_render_context_create)                                                                   \
    X(mpv_render_context_free)                                                                     \
    X(mpv_render_context_render)                                                                   \
    X(mpv_render_context_report_swap)                                                              \
    X(mpv_render_context_set_update_callback)                                                      \
    X(mpv_render_context_update)

struct MpvApi {
#define QV_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    QV_MPV_FUNCTIONS(QV_MPV_MEMBER)
#undef QV_MPV_MEMBER
};

class QV_APP_EXPORT MpvLibrary {
public:
    // The library is open and every function of the table was found.
    static bool isLoaded();
    // The table; nullptr until the library is loaded.
    static const MpvApi *api();
    // Why the library could not be opened; empty unless a load failed.
    static QString errorString();

    // Opens the library unless that happened already; answers whether it is
    // usable. Never throws. Call it on the application's thread.
    static QCoro::Task<bool> load();

    // Tests: the file to open instead of libmpv ("mpv", version 2). Takes
    // effect only before the first load.
    static void setLibraryNameForTesting(const QString &name, int version);
};
