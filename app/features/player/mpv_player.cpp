/*
 * Drives one libmpv core and presents it as awaitable commands and Qt signals. The handle is
 * created in the constructor or, if libmpv is not open yet, after its load, which commands wait
 * for in awaitStart(). libmpv's wakeup callback only queues drainEvents(); handleEvent() then
 * turns property changes into cached state and signals, and replies into completed MpvReply
 * objects found by id in m_pending. open() waits a second time, in m_open, until its playlist
 * entry has loaded or ended. dispose() fails whatever still waits and drops the handle, which
 * destroyHandle() ends once its last owner has let go.
 */
#include "mpv_player.h"

#include "core/utils/log.h"
#include "mpv_library.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <mpv/client.h>

#include <atomic>
#include <clocale>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

constexpr auto kMpvPlayerArea = u"player";
const QString kDisposed = QStringLiteral("Player has been disposed");

// libmpv's functions; only called where a handle exists, so the library is open.
const MpvApi &mpvPlayerLib()
{
    return *MpvLibrary::api();
}

// Properties every player observes; they feed the typed signals.
const char *const kObserved[] = {
    "time-pos", "duration", "pause", "eof-reached", "idle-active", "paused-for-cache",
    "seeking", "track-list", "video-params", "demuxer-cache-time",
};

// Copies a node and all its children into Qt values, so that the result outlives libmpv's memory:
// the data of an event is good only until the next mpv_wait_event(). MPV_FORMAT_NONE and other
// formats without a case give an invalid QVariant, which onProperty() reads as "no value".
QVariant nodeToVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return bool(node.u.flag);
    case MPV_FORMAT_INT64:
        return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        const mpv_node_list *l = node.u.list;
        list.reserve(l->num);
        for (int i = 0; i < l->num; ++i)
            list.append(nodeToVariant(l->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        const mpv_node_list *l = node.u.list;
        for (int i = 0; i < l->num; ++i)
            map.insert(QString::fromUtf8(l->keys[i]), nodeToVariant(l->values[i]));
        return map;
    }
    case MPV_FORMAT_BYTE_ARRAY:
        return QByteArray(static_cast<const char *>(node.u.ba->data), int(node.u.ba->size));
    default:
        return {};
    }
}

// Builds an mpv_node tree from a QVariant; owns every buffer it points to.
class NodeBuilder {
public:
    // The tree points into this object, so the builder must stay alive while libmpv reads node(),
    // and a copy of it would still point into the original's buffers.
    explicit NodeBuilder(const QVariant &value) { fill(m_root, value); }
    mpv_node *node() { return &m_root; }

private:
    // Fills dst in place and calls itself for children. A map {"start": 5} becomes a MAP node with
    // num 1, keys[0] "start" and values[0] an INT64 node of 5. Types without a case, QString among
    // them, go out as text through toString().
    void fill(mpv_node &dst, const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            dst.format = MPV_FORMAT_NONE;
            return;
        case QMetaType::Bool:
            dst.format = MPV_FORMAT_FLAG;
            dst.u.flag = v.toBool() ? 1 : 0;
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            dst.format = MPV_FORMAT_INT64;
            dst.u.int64 = v.toLongLong();
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            dst.format = MPV_FORMAT_DOUBLE;
            dst.u.double_ = v.toDouble();
            return;
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList items = v.toList();
            // Sized in full before the children are filled and never resized after, so that the
            // references handed to fill() and the later values.data() stay valid.
            auto &values = m_values.emplace_back(items.size());
            for (int i = 0; i < items.size(); ++i)
                fill(values[i], items[i]);
            auto &list = m_lists.emplace_back();
            list.num = int(items.size());
            list.values = values.data();
            list.keys = nullptr;
            dst.format = MPV_FORMAT_NODE_ARRAY;
            dst.u.list = &list;
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap items = v.toMap();
            auto &values = m_values.emplace_back(items.size());
            auto &keys = m_keys.emplace_back();
            int i = 0;
            for (auto it = items.begin(); it != items.end(); ++it, ++i) {
                // The bytes of the key live in m_strings; keys holds only pointers to them. The
                // pointer array may move while it grows, which is why keys.data() is taken after
                // the loop.
                keys.push_back(m_strings.emplace_back(it.key().toUtf8()).data());
                fill(values[i], it.value());
            }
            auto &list = m_lists.emplace_back();
            list.num = int(items.size());
            list.values = values.data();
            list.keys = keys.data();
            dst.format = MPV_FORMAT_NODE_MAP;
            dst.u.list = &list;
            return;
        }
        default:
            dst.format = MPV_FORMAT_STRING;
            dst.u.string = m_strings.emplace_back(v.toString().toUtf8()).data();
            return;
        }
    }

    mpv_node m_root{};
    // Deques and not vectors: nested fill() calls append while outer ones still hold references,
    // and a deque leaves its elements in place when it grows at the end.
    std::deque<QByteArray> m_strings;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char *>> m_keys;
    std::deque<mpv_node_list> m_lists;
};

// libmpv cores made and not yet ended.
std::atomic<int> g_coresAlive{0};

// Ends a libmpv core and gives back what its threads freed. A playback's
// demuxer cache, decoded frames and packets are allocated from the heaps of
// libmpv's own threads; once those threads are gone, the allocator keeps the
// freed pages resident until asked to return them, and each playback would
// leave megabytes behind.
void terminateMpvHandle(mpv_handle *h)
{
    // Waits until the core has shut down, so the count falls and the heap is trimmed only after
    // its threads are gone.
    mpvPlayerLib().mpv_terminate_destroy(h);
    --g_coresAlive;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Cores whose last owner let go of them on another thread, waiting for
// their end on the application's thread. The application may be on its way
// out by then (its scene torn down last, no event handled after it): what
// still waits when it goes is ended as it goes, so that no core's threads
// outlive it into the process's exit.
struct WaitingCores {
    // Guards the two fields below: handles are put in on whichever thread let go of them and taken
    // out on the application's.
    QMutex mutex;
    // Whoever takes a handle out of this set ends it. That rule keeps the queued call and the post
    // routine from ending the same core twice.
    QSet<mpv_handle *> handles;
    // True while endWaitingCores() is registered with Qt, so that one registration serves however
    // many handles come to wait.
    bool endsWithTheApplication = false;
};

WaitingCores &waitingCores()
{
    static WaitingCores cores;
    return cores;
}

// Post routine, run by Qt while the application object is being destroyed. The flag is cleared
// along with the set, so that a handle arriving later registers the routine again.
void endWaitingCores()
{
    QSet<mpv_handle *> left;
    {
        WaitingCores &cores = waitingCores();
        QMutexLocker lock(&cores.mutex);
        // Swapped out under the lock but ended after it is released: ending a core blocks, and
        // another thread may want to add a handle meanwhile.
        left.swap(cores.handles);
        cores.endsWithTheApplication = false;
    }
    for (mpv_handle *h : std::as_const(left))
        terminateMpvHandle(h);
}

// The queued end of one waiting core. If endWaitingCores() ran first, remove() finds nothing and
// h, which is already destroyed by then, is not touched.
void endWaitingCore(mpv_handle *h)
{
    {
        WaitingCores &cores = waitingCores();
        QMutexLocker lock(&cores.mutex);
        if (!cores.handles.remove(h))
            return; // ended with the application already
    }
    terminateMpvHandle(h);
}

// The last owner may be a render thread: the handle is always destroyed on
// the application's thread.
void destroyHandle(mpv_handle *h)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no thread to hand the core to, so it ends on the
    // current one.
    if (app && QThread::currentThread() != app->thread()) {
        {
            WaitingCores &cores = waitingCores();
            QMutexLocker lock(&cores.mutex);
            // Entered before the call is queued. The other way round, endWaitingCore() could run
            // first, find no entry and return, and the core would live on until the application
            // goes.
            cores.handles.insert(h);
            if (!cores.endsWithTheApplication) {
                qAddPostRoutine(endWaitingCores);
                cores.endsWithTheApplication = true;
            }
        }
        QMetaObject::invokeMethod(app, [h] { endWaitingCore(h); }, Qt::QueuedConnection);
        return;
    }
    terminateMpvHandle(h);
}

QString mpvErrorText(int code)
{
    return QString::fromUtf8(mpvPlayerLib().mpv_error_string(code));
}

QString endReason(mpv_end_file_reason reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF: return QStringLiteral("eof");
    case MPV_END_FILE_REASON_STOP: return QStringLiteral("stop");
    case MPV_END_FILE_REASON_QUIT: return QStringLiteral("quit");
    case MPV_END_FILE_REASON_ERROR: return QStringLiteral("error");
    case MPV_END_FILE_REASON_REDIRECT: return QStringLiteral("redirect");
    }
    // Reached for a reason this enum does not list, as a newer libmpv might send.
    return QStringLiteral("unknown");
}

// Only network streams and local files are opened: no other protocol or
// pseudo-protocol of libmpv (lavfi graphs, fd://, memory://, ...) can be
// reached through a location handed to the player.
bool isAllowedLocation(const QString &location)
{
    if (location.isEmpty())
        return false;
    if (QDir::isAbsolutePath(location) && !location.contains(QLatin1String("://")))
        return true;
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return url.isLocalFile() && url.host().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

// The first result stays and later ones are dropped. If no coroutine waits yet, the result is only
// stored.
void MpvReply::complete(Result result)
{
    if (m_result)
        return;
    m_result = std::move(result);
    if (m_waiter) {
        // Taken out of m_waiter before the call is queued, so that the coroutine cannot be resumed
        // a second time.
        const std::coroutine_handle<> h = std::exchange(m_waiter, {});
        // Resumed from the event loop: the resumed code may delete the player.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

// Both ways lead to createHandle(): directly if libmpv is open, else through finishStart(). Only
// the second emits started(); after a direct start the player is usable as soon as it is
// constructed. A failure reaches failed() either way, from the event loop.
MpvPlayer::MpvPlayer(QObject *parent, const QVariantMap &extraOptions)
    : PlayerBackend(parent)
{
    // libmpv refuses to start under a locale whose numbers are not C's.
    std::setlocale(LC_NUMERIC, "C");
    // The names are gathered in a list first, so that observeProperty() can add to it while the
    // library loads and createHandle() registers them together.
    for (const char *name : kObserved)
        m_observed.append(QString::fromLatin1(name));
    if (MpvLibrary::isLoaded()) {
        createHandle(extraOptions);
        return;
    }
    // The library is still being opened (or is opened now): the handle
    // follows once it is there.
    m_starting = true;
    m_options = extraOptions;
    // The player is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension. The QPointer then shows whether the player was deleted during the load.
    [](QPointer<MpvPlayer> self) -> QCoro::Task<> {
        co_await MpvLibrary::load();
        if (self)
            self->finishStart();
    }(this);
}

// Reached from the constructor's coroutine and from every awaitStart() that waited for the same
// load, in whatever order they resume. The exchange lets the first one through and turns the
// others into no-ops.
void MpvPlayer::finishStart()
{
    if (!std::exchange(m_starting, false))
        return;
    const QVariantMap options = std::exchange(m_options, {});
    // Disposed while the library was loading: no core is made for it.
    if (m_disposed)
        return;
    if (!MpvLibrary::isLoaded()) {
        // MpvLibrary has logged why, once for all players.
        fail(MpvLibrary::errorString(), false);
        return;
    }
    createHandle(options);
    // createHandle() reports its own failures through fail(), so an empty handle needs no further
    // word here.
    if (m_handle)
        Q_EMIT started();
}

// Lets a command given before libmpv is open wait for it. finishStart() is called here too, as
// this coroutine may resume before the constructor's. Afterwards the start is settled, well or
// badly, and callers must still test m_handle.
QCoro::Task<> MpvPlayer::awaitStart()
{
    if (!m_starting || m_disposed)
        co_return;
    QPointer<MpvPlayer> self(this);
    co_await MpvLibrary::load();
    // The player may be deleted during the wait. Throwing ends the calling command too, before it
    // touches a member.
    if (!self)
        throw PlayerException(kDisposed);
    finishStart();
}

// Makes, configures and starts a core. m_handle is set only at the very end; on each early return
// after mpv_create(), h goes out of scope and destroyHandle() ends the half-configured core.
void MpvPlayer::createHandle(const QVariantMap &extraOptions)
{
    mpv_handle *raw = mpvPlayerLib().mpv_create();
    if (!raw) {
        fail(QStringLiteral("The media engine could not be created."));
        return;
    }
    // Counted before h takes over, because ending the core lowers the count on every path, failed
    // starts included.
    ++g_coresAlive;
    MpvHandlePtr h(raw, destroyHandle);

    struct Option {
        const char *name;
        const char *value;
        bool required;
    };
    // Set before mpv_initialize(), as "config" and "load-scripts" take effect there. "vo=libmpv"
    // leaves the drawing to the render API, "idle" keeps the core running without a file, and
    // "keep-open" holds a finished file at its end instead of unloading it. The two options that
    // are not required may be unknown to a libmpv; their rejection is passed over.
    static const Option fixed[] = {
        {"config", "no", true},
        {"load-scripts", "no", true},
        {"ytdl", "no", true},
        {"input-default-bindings", "no", true},
        {"input-vo-keyboard", "no", true},
        {"osc", "no", true},
        {"vo", "libmpv", true},
        {"idle", "yes", true},
        {"keep-open", "yes", true},
        {"load-stats-overlay", "no", false},
        {"load-auto-profiles", "no", false},
    };
    for (const Option &o : fixed) {
        const int err = mpvPlayerLib().mpv_set_option_string(raw, o.name, o.value);
        if (err < 0 && o.required) {
            fail(QStringLiteral("The media engine rejected %1: %2").arg(QLatin1String(o.name), mpvErrorText(err)));
            return;
        }
    }
    // Applied after the fixed options, so an entry of the same name overrides one of them. Here
    // every rejection stops the start.
    for (auto it = extraOptions.begin(); it != extraOptions.end(); ++it) {
        const int err = mpvPlayerLib().mpv_set_option_string(raw, it.key().toUtf8().constData(),
                                                    it.value().toString().toUtf8().constData());
        if (err < 0) {
            fail(QStringLiteral("The media engine rejected %1: %2").arg(it.key(), mpvErrorText(err)));
            return;
        }
    }

    // Warnings and worse arrive as MPV_EVENT_LOG_MESSAGE.
    mpvPlayerLib().mpv_request_log_messages(raw, "warn");
    // Each property is asked for as a node, so that nodeToVariant() serves them all. The userdata
    // can stay 0 because onProperty() tells them apart by name.
    for (const QString &name : std::as_const(m_observed))
        mpvPlayerLib().mpv_observe_property(raw, 0, name.toUtf8().constData(), MPV_FORMAT_NODE);

    const int err = mpvPlayerLib().mpv_initialize(raw);
    if (err < 0) {
        fail(QStringLiteral("The media engine could not start: %1").arg(mpvErrorText(err)));
        return;
    }
    // Called on libmpv's threads, where no libmpv function may be called, so it only queues a
    // drain. It holds a bare pointer to this player, which dispose() takes back before the player
    // goes.
    mpvPlayerLib().mpv_set_wakeup_callback(raw, [](void *self) { static_cast<MpvPlayer *>(self)->scheduleDrain(); }, this);
    m_handle = std::move(h);
    // Fetches what was queued before the callback was in place.
    scheduleDrain();
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

void MpvPlayer::fail(const QString &error, bool logIt)
{
    // Kept as well as emitted, for throwUnusable() to give to commands that come later.
    m_error = error;
    if (logIt)
        qv::log(kMpvPlayerArea, error);
    // Queued, so that whoever connects right after construction hears it.
    QMetaObject::invokeMethod(this, [this, error] { Q_EMIT failed(error); }, Qt::QueuedConnection);
}

int MpvPlayer::coresAlive()
{
    return g_coresAlive.load();
}

// Ends the player for good; the destructor and a core that stops by itself come through here too.
// m_disposed is set before disposing() goes out, so a slot that calls dispose() again returns at
// once.
void MpvPlayer::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    Q_EMIT disposing();
    if (m_handle) {
        mpv_handle *h = m_handle.get();
        // From here on no libmpv thread calls into this object, which may be in the middle of its
        // destructor.
        mpvPlayerLib().mpv_set_wakeup_callback(h, nullptr, nullptr);
        // A render context may keep the core alive for a moment: silence it now.
        const char *stop[] = {"stop", nullptr};
        mpvPlayerLib().mpv_command(h, stop);
        // Gives up this player's share only. The core ends with the last copy of the pointer, such
        // as the one drainEvents() holds while it handles an event.
        m_handle.reset();
    }
    // Without this, coroutines waiting for a reply would never resume, since no further event is
    // read.
    failPending(kDisposed);
    m_loaded = false;
    updatePlaying(false);
    refreshBuffering();
}

void MpvPlayer::throwUnusable() const
{
    if (m_disposed)
        throw PlayerException(kDisposed);
    throw PlayerException(m_error.isEmpty() ? QStringLiteral("The media engine is not available.") : m_error);
}

// Called on any thread. Ten wakeups before the drain runs find the flag set nine times and queue a
// single call.
void MpvPlayer::scheduleDrain()
{
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    // Cleared before the events are read, so that a wakeup during the loop queues another drain.
    // Cleared after it, a wakeup between the last read and the clearing would be lost, and its
    // event would lie there until the next one.
    m_drainQueued = false;
    // An own share of the core: a slot may dispose the player while an event is handled, and the
    // event's memory belongs to the handle.
    const MpvHandlePtr h = m_handle;
    if (!h)
        return;
    QPointer<MpvPlayer> self(this);
    // Tested anew for each event, since handling the previous one may have deleted or disposed the
    // player.
    while (self && m_handle == h) {
        // With a timeout of 0 it does not wait; MPV_EVENT_NONE says that the queue is empty.
        const mpv_event *event = mpvPlayerLib().mpv_wait_event(h.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *p = static_cast<const mpv_event_property *>(event.data);
        QVariant value;
        // A property without a value comes in another format and is passed on as an invalid
        // QVariant.
        if (p->format == MPV_FORMAT_NODE)
            value = nodeToVariant(*static_cast<const mpv_node *>(p->data));
        onProperty(QString::fromUtf8(p->name), value);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        // take() removes the reply from the table, so it is answered once. Null means that nobody
        // waits for this id any more.
        const std::shared_ptr<MpvReply> reply = m_pending.take(event.reply_userdata);
        if (!reply)
            break;
        MpvReply::Result r;
        r.error = event.error;
        if (event.error < 0)
            r.message = mpvErrorText(event.error);
        else if (event.event_id == MPV_EVENT_COMMAND_REPLY)
            r.value = nodeToVariant(static_cast<const mpv_event_command *>(event.data)->result);
        reply->complete(std::move(r));
        break;
    }
    case MPV_EVENT_START_FILE:
        // Remembered because MPV_EVENT_FILE_LOADED does not say which entry it is about.
        m_startedEntry = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        updateCompleted(false);
        Q_EMIT fileStarted();
        break;
    case MPV_EVENT_FILE_LOADED: {
        m_loaded = true;
        // The file's tracks are in place when its open completes, so that
        // what selects a track right after finds this file's list.
        QList<PlayerTrack> loadedTracks;
        // Read straight from the core: the change event for "track-list" comes on its own and may
        // still be queued.
        for (const QVariant &entry : playerProperty(QString::fromLatin1("track-list")).toList())
            loadedTracks.append(PlayerTrack::fromNode(entry.toMap()));
        updateTracks(loadedTracks);
        refreshPlaying();
        refreshBuffering();
        m_loadedEntry = m_startedEntry;
        // While an open() has no answer to its command, its entryId is -1 and does not match;
        // open() makes this comparison itself afterwards.
        if (m_open && m_open->entryId == m_loadedEntry)
            finishOpen(0, {});
        Q_EMIT fileLoaded();
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *e = static_cast<const mpv_event_end_file *>(event.data);
        m_loaded = false;
        refreshPlaying();
        refreshBuffering();
        const QString reason = endReason(e->reason);
        QString error;
        if (e->reason == MPV_END_FILE_REASON_ERROR) {
            error = mpvErrorText(e->error);
            qv::log(kMpvPlayerArea, QStringLiteral("playback failed: %1").arg(error));
        } else if (e->reason == MPV_END_FILE_REASON_EOF) {
            updateCompleted(true);
        }
        // Kept for an open() that learns its entry's id only after the entry has ended. An end
        // without an error still counts as a failure to open, with MPV_ERROR_GENERIC and a text of
        // its own.
        m_lastEnd = EndedEntry{e->playlist_entry_id,
                               e->reason == MPV_END_FILE_REASON_ERROR ? e->error : MPV_ERROR_GENERIC,
                               e->reason == MPV_END_FILE_REASON_ERROR
                                   ? error
                                   : QStringLiteral("The media was closed before it opened.")};
        if (m_open && m_open->entryId == e->playlist_entry_id)
            finishOpen(m_lastEnd.error, m_lastEnd.message);
        // A slot of endFile() may delete the player, so the second signal is sent only if it still
        // exists.
        QPointer<MpvPlayer> self(this);
        Q_EMIT endFile(reason, error);
        if (self && !error.isEmpty())
            Q_EMIT errorText(error);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<const mpv_event_log_message *>(event.data);
        const QString prefix = QString::fromUtf8(m->prefix);
        const QString level = QString::fromUtf8(m->level);
        const QString text = QString::fromUtf8(m->text).trimmed();
        QPointer<MpvPlayer> self(this);
        Q_EMIT logMessage(prefix, level, text);
        // libmpv's levels grow with chattiness (fatal 10, error 20, warn 30), so this takes errors
        // and fatal messages but not warnings.
        if (self && m->log_level <= MPV_LOG_LEVEL_ERROR)
            Q_EMIT errorText(QStringLiteral("%1: %2").arg(prefix, text));
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        // The core stopped by itself: the handle is of no further use.
        m_error = QStringLiteral("The media engine stopped.");
        dispose();
        break;
    default:
        break;
    }
}

// Updates the cached state and typed signals of the names it knows, then passes any name on
// through propertyChanged(), the one signal for names added by observeProperty(). self is tested
// again after emissions because a slot may delete the player.
void MpvPlayer::onProperty(const QString &name, const QVariant &value)
{
    QPointer<MpvPlayer> self(this);
    if (name == QLatin1String("time-pos")) {
        // Without a value the last position stands, whereas "duration" and "demuxer-cache-time"
        // fall back to 0.
        if (value.isValid()) {
            updatePosition(value.toDouble());
            if (self)
                Q_EMIT timePosChanged(value.toDouble());
        }
    } else if (name == QLatin1String("duration")) {
        updateDuration(value.isValid() ? value.toDouble() : 0.0);
    } else if (name == QLatin1String("pause")) {
        m_paused = value.toBool();
        Q_EMIT pauseChanged(m_paused);
        if (self)
            refreshPlaying();
    } else if (name == QLatin1String("eof-reached")) {
        m_eof = value.toBool();
        Q_EMIT eofReachedChanged(m_eof);
        // With "keep-open" a finished file stays loaded and sends no MPV_EVENT_END_FILE, so its
        // completion is noticed here.
        if (self && m_eof)
            updateCompleted(true);
        if (self)
            refreshPlaying();
    } else if (name == QLatin1String("idle-active")) {
        m_idle = value.toBool();
        Q_EMIT idleChanged(m_idle);
    } else if (name == QLatin1String("paused-for-cache")) {
        m_pausedForCache = value.toBool();
        Q_EMIT pausedForCacheChanged(m_pausedForCache);
        if (self)
            refreshBuffering();
    } else if (name == QLatin1String("seeking")) {
        m_seeking = value.toBool();
        if (self)
            refreshBuffering();
    } else if (name == QLatin1String("track-list")) {
        const QVariantList list = value.toList();
        QList<PlayerTrack> tracks;
        tracks.reserve(list.size());
        for (const QVariant &entry : list)
            tracks.append(PlayerTrack::fromNode(entry.toMap()));
        Q_EMIT trackListChanged(list);
        if (self)
            updateTracks(tracks);
    } else if (name == QLatin1String("video-params")) {
        updateVideoParams(VideoParams::fromNode(value.toMap()));
    } else if (name == QLatin1String("demuxer-cache-time")) {
        updateBufferEnd(value.isValid() ? value.toDouble() : 0.0);
    }
    if (self)
        Q_EMIT propertyChanged(name, value);
}

// Worked out afresh from the three flags whenever one changes, so the order of the events does not
// matter: a loaded, unpaused file at its end gives false, and true again once "eof-reached" drops.
void MpvPlayer::refreshPlaying()
{
    updatePlaying(m_loaded && !m_paused && !m_eof);
}

// Waiting for data: the cache ran dry while playing, or a loaded file has
// not yet restarted after a seek (a resumed start whose link went silent
// never gets as far as a cache underrun).
void MpvPlayer::refreshBuffering()
{
    updateBuffering(m_pausedForCache || (m_loaded && m_seeking));
}

// The id travels through libmpv as reply_userdata and leads handleEvent() back to this reply. A
// caller whose request libmpv refuses must take the id out again, since no event will follow.
std::shared_ptr<MpvReply> MpvPlayer::newReply(quint64 *id)
{
    *id = m_nextReplyId++;
    auto reply = std::make_shared<MpvReply>();
    m_pending.insert(*id, reply);
    return reply;
}

void MpvPlayer::failPending(const QString &message)
{
    // The table is emptied first. complete() only queues the resumption, so no waiting coroutine
    // runs inside this loop.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &reply : pending)
        reply->complete({MPV_ERROR_GENERIC, message, {}});
    finishOpen(MPV_ERROR_GENERIC, message);
}

// Settles the open() that waits, if there is one; error 0 means that the file is open. Callers
// need not check whether anything waits.
void MpvPlayer::finishOpen(int error, const QString &message)
{
    if (!m_open)
        return;
    const std::shared_ptr<MpvReply> reply = m_open->reply;
    m_open.reset();
    reply->complete({error, message, {}});
}

// Uses the reply and no member of the player, so it can still end properly after the player has
// been deleted. Taking the pointer by value keeps the reply alive for as long.
QCoro::Task<> MpvPlayer::awaitReply(std::shared_ptr<MpvReply> reply)
{
    // The awaiter is a named object: GCC 12 destroys a temporary with a
    // destructor inside a co_await expression twice.
    MpvReply::Awaiter awaiter{reply};
    const MpvReply::Result r = co_await awaiter;
    if (r.error < 0)
        throw PlayerException(r.message, r.error);
}

// The arguments are taken by value because the coroutine outlives the caller's expression. After
// the wait for the reply no member is touched: the player may be gone.
QCoro::Task<QVariant> MpvPlayer::command(QVariantList args)
{
    co_await awaitStart();
    if (!m_handle)
        throwUnusable();
    NodeBuilder node{QVariant(args)};
    quint64 id = 0;
    std::shared_ptr<MpvReply> reply = newReply(&id);
    const int err = mpvPlayerLib().mpv_command_node_async(m_handle.get(), id, node.node());
    if (err < 0) {
        m_pending.remove(id);
        throw PlayerException(mpvErrorText(err), err);
    }
    MpvReply::Awaiter awaiter{reply}; // named: see awaitReply
    // Awaited here and not through awaitReply(), which drops the value that the command returns.
    const MpvReply::Result r = co_await awaiter;
    if (r.error < 0)
        throw PlayerException(r.message, r.error);
    co_return r.value;
}

QCoro::Task<> MpvPlayer::setPlayerProperty(QString name, QVariant value)
{
    co_await awaitStart();
    if (!m_handle)
        throwUnusable();
    NodeBuilder node{value};
    quint64 id = 0;
    std::shared_ptr<MpvReply> reply = newReply(&id);
    const int err = mpvPlayerLib().mpv_set_property_async(m_handle.get(), id, name.toUtf8().constData(),
                                                 MPV_FORMAT_NODE, node.node());
    if (err < 0) {
        m_pending.remove(id);
        throw PlayerException(mpvErrorText(err), err);
    }
    co_await awaitReply(std::move(reply));
}

// Asks the core directly, past the event queue, so the answer can be newer than the cached state.
// Invalid if there is no handle or libmpv has no value to give.
QVariant MpvPlayer::playerProperty(const QString &name) const
{
    if (!m_handle)
        return {};
    mpv_node node{};
    if (mpvPlayerLib().mpv_get_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant v = nodeToVariant(node);
    mpvPlayerLib().mpv_free_node_contents(&node);
    return v;
}

// Completes when the media is open, not when libmpv accepts the command. The answer to "loadfile"
// names the playlist entry; the load or end of that entry then settles the reply in m_open.
QCoro::Task<> MpvPlayer::open(QString location, double startSeconds, bool play)
{
    co_await awaitStart();
    if (!m_handle)
        throwUnusable();
    if (!isAllowedLocation(location)) {
        qv::log(kMpvPlayerArea, QString::fromLatin1("refused to open an unsupported location"));
        throw PlayerException(QString::fromLatin1("This media location is not supported."));
    }
    // A newer open replaces the one still waiting.
    finishOpen(MPV_ERROR_GENERIC, QString::fromLatin1("Replaced by another media."));
    auto reply = std::make_shared<MpvReply>();
    // No entry has the id -1, so events of the previous file cannot settle this open.
    m_open = PendingOpen{reply, -1};

    QStringList options;
    // Starting at 12.5 with play set gives "start=12.500,pause=no"; a start of 0 or less is left
    // out. The fixed notation keeps exponents out of the option.
    if (startSeconds > 0)
        options << QString::fromLatin1("start=%1").arg(startSeconds, 0, 'f', 3);
    options << (play ? QString::fromLatin1("pause=no") : QString::fromLatin1("pause=yes"));

    QPointer<MpvPlayer> self(this);
    QVariantList args;
    args << QString::fromLatin1("loadfile") << location << QString::fromLatin1("replace")
         << options.join(QLatin1Char(','));
    QVariant result;
    try {
        result = co_await command(std::move(args));
    } catch (...) {
        // Only this call's own entry is cleared: a newer open() may have put its reply there
        // during the wait.
        if (self && m_open && m_open->reply == reply)
            m_open.reset();
        throw;
    }
    if (!self)
        throw PlayerException(kDisposed);
    // Otherwise the reply was settled during the wait, by a newer open() or by dispose(), and the
    // await at the end delivers that result.
    if (m_open && m_open->reply == reply) {
        qint64 entryId = result.toMap().value(QString::fromLatin1("playlist_entry_id"), -1).toLongLong();
        // If the answer carries no id, the first playlist entry is asked for its own: "replace"
        // leaves the new file as the only one.
        if (entryId < 0)
            entryId = playerProperty(QString::fromLatin1("playlist/0/id")).toLongLong();
        m_open->entryId = entryId;
        // Should the file's events have come before the command's answer.
        if (m_loadedEntry == entryId)
            finishOpen(0, {});
        else if (m_lastEnd.entryId == entryId)
            finishOpen(m_lastEnd.error, m_lastEnd.message);
    }
    co_await awaitReply(std::move(reply));
}

// Completes when libmpv has taken the value. The player's own state follows separately, once the
// change of "pause" reaches onProperty().
QCoro::Task<> MpvPlayer::play()
{
    return setPlayerProperty(QString::fromLatin1("pause"), false);
}

QCoro::Task<> MpvPlayer::pause()
{
    return setPlayerProperty(QString::fromLatin1("pause"), true);
}

// The core flips its own value, so two quick calls toggle twice even if m_paused has not caught
// up.
QCoro::Task<> MpvPlayer::playOrPause()
{
    QVariantList args;
    args << QString::fromLatin1("cycle") << QString::fromLatin1("pause");
    co_await command(std::move(args));
}

QCoro::Task<> MpvPlayer::seek(double seconds)
{
    QVariantList args;
    args << QString::fromLatin1("seek") << seconds << QString::fromLatin1("absolute");
    co_await command(std::move(args));
}

QCoro::Task<> MpvPlayer::setRate(double rate)
{
    return setPlayerProperty(QString::fromLatin1("speed"), rate);
}

// The id goes out as text, so libmpv's words "no" and "auto" work as well as a number such as "2".
QCoro::Task<> MpvPlayer::selectAudioTrack(QString id)
{
    return setPlayerProperty(QString::fromLatin1("aid"), id);
}

QCoro::Task<> MpvPlayer::selectSubtitleTrack(QString id)
{
    return setPlayerProperty(QString::fromLatin1("sid"), id);
}

// The typed getters read at once and do not wait for the start. nullopt means no handle, an
// unknown property, or one without a value in this format.
std::optional<QString> MpvPlayer::stringProperty(const QString &name) const
{
    if (!m_handle)
        return std::nullopt;
    char *value = nullptr;
    if (mpvPlayerLib().mpv_get_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_STRING, &value) < 0)
        return std::nullopt;
    QString out = QString::fromUtf8(value);
    // The string was allocated by libmpv and has to go back through its own mpv_free().
    mpvPlayerLib().mpv_free(value);
    return out;
}

std::optional<bool> MpvPlayer::flagProperty(const QString &name) const
{
    // MPV_FORMAT_FLAG writes an int, so a bool would be too small to receive it.
    int value = 0;
    if (!m_handle || mpvPlayerLib().mpv_get_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_FLAG, &value) < 0)
        return std::nullopt;
    return value != 0;
}

std::optional<qint64> MpvPlayer::intProperty(const QString &name) const
{
    int64_t value = 0;
    if (!m_handle || mpvPlayerLib().mpv_get_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_INT64, &value) < 0)
        return std::nullopt;
    return qint64(value);
}

std::optional<double> MpvPlayer::doubleProperty(const QString &name) const
{
    double value = 0;
    if (!m_handle || mpvPlayerLib().mpv_get_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value) < 0)
        return std::nullopt;
    return value;
}

// The typed setters work at once and answer with libmpv's code, negative on failure. Unlike
// setPlayerProperty() they neither throw nor wait for the start: before it they return
// MPV_ERROR_UNINITIALIZED.
int MpvPlayer::setStringProperty(const QString &name, const QString &value)
{
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    QByteArray utf8 = value.toUtf8();
    // MPV_FORMAT_STRING wants the address of a char pointer, not the text itself; utf8 owns the
    // bytes until the call is over.
    char *data = utf8.data();
    return mpvPlayerLib().mpv_set_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_STRING, &data);
}

int MpvPlayer::setFlagProperty(const QString &name, bool value)
{
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    int flag = value ? 1 : 0;
    return mpvPlayerLib().mpv_set_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_FLAG, &flag);
}

int MpvPlayer::setIntProperty(const QString &name, qint64 value)
{
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    int64_t v = value;
    return mpvPlayerLib().mpv_set_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_INT64, &v);
}

int MpvPlayer::setDoubleProperty(const QString &name, double value)
{
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    return mpvPlayerLib().mpv_set_property(m_handle.get(), name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayer::observeProperty(const QString &name)
{
    // A second registration of the same name would deliver each change twice.
    if (m_observed.contains(name))
        return;
    if (m_starting && !m_disposed) {
        // Observed from the start, once the handle exists.
        m_observed.append(name);
        return;
    }
    if (!m_handle)
        return;
    // Remembered only if libmpv accepted it, so a refused name can be tried again.
    if (mpvPlayerLib().mpv_observe_property(m_handle.get(), 0, name.toUtf8().constData(), MPV_FORMAT_NODE) >= 0)
        m_observed.append(name);
}
