/*
 * Draws a player's video in a Qt Quick item, through OpenGL into a framebuffer object or in
 * software into an image. The view holds the player's handle and a generation number on the UI
 * thread; the scene graph's sync step copies both into a RenderContext, which creates, uses and
 * frees libmpv's render context. Context and frame reports return through VideoRenderRelay as
 * queued calls carrying that generation, so reports about an earlier player are dropped. The
 * handle must outlive its render context, so RenderContext keeps a reference of its own.
 */
#include "video_view.h"

#include "core/utils/log.h"
#include "mpv_library.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>
#include <QtQuick/QSGSimpleTextureNode>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <mutex>

namespace {
constexpr auto kVideoViewArea = u"player";
// Into a framebuffer object libmpv draws the right way up for Qt Quick's FBO
// texture; only a window's default framebuffer would need flipping.
constexpr int kFlipY = 0;

// libmpv's functions; only called for a player's handle, so the library is open.
const MpvApi &videoViewLib()
{
    return *MpvLibrary::api();
}
} // namespace

// Hands notices from the render thread and from libmpv's threads to the view
// on the UI thread, for as long as the view exists.
struct VideoRenderRelay {
    // Guards the view pointer. It is held during posting as well, so the view cannot detach
    // between the null test and the queued call.
    std::mutex mutex;
    VideoView *view = nullptr;
    // Set when the view wants to hear of the next drawn frame.
    std::atomic<bool> wantFrame{true};

    void detach()
    {
        // Waits for a post in progress; after this no new call is queued for the view.
        std::lock_guard lock(mutex);
        view = nullptr;
    }

    template<typename Fn>
    void post(Fn fn)
    {
        // The view is also the receiver of the queued call, so Qt discards calls still waiting
        // when it is destroyed.
        std::lock_guard lock(mutex);
        if (view)
            QMetaObject::invokeMethod(view, [v = view, fn] { fn(v); }, Qt::QueuedConnection);
    }

    void requestUpdate()
    {
        // Runs inside libmpv's update callback, where libmpv's functions must not be called, so it
        // only queues a repaint.
        std::lock_guard lock(mutex);
        if (view)
            QMetaObject::invokeMethod(view, &QQuickItem::update, Qt::QueuedConnection);
    }

    // libmpv gets the relay as a bare pointer. The RenderContext's shared pointer keeps it alive
    // until release() has removed the callback.
    static void onMpvUpdate(void *self) { static_cast<VideoRenderRelay *>(self)->requestUpdate(); }

    void contextCreated(quint64 gen) { post([gen](VideoView *v) { v->onContextCreated(gen); }); }
    void contextFailed(quint64 gen, const QString &text)
    {
        post([gen, text](VideoView *v) { v->onContextFailed(gen, text); });
    }
    void frameRendered(quint64 gen) { post([gen](VideoView *v) { v->onFrameRendered(gen); }); }
    void contextReleased(quint64 gen) { post([gen](VideoView *v) { v->onContextReleased(gen); }); }
};

namespace {

// One libmpv render context, owned and used by the render thread. It keeps
// the mpv handle alive until the context is freed.
class RenderContext {
public:
    explicit RenderContext(bool software) : m_software(software) {}
    ~RenderContext() { release(); }

    // Picks up the view's current player; frees the context when it changed.
    void sync(const MpvHandlePtr &handle, quint64 generation, const std::shared_ptr<VideoRenderRelay> &relay,
              QQuickWindow *window)
    {
        // The release comes before the new values are stored, because it reports under the old
        // generation and needs the old handle alive. The generation counts as well as the handle:
        // if a player is removed and set again between two frames, the handle is equal, yet a new
        // context is needed to report ready under the new number.
        if (handle != m_handle || generation != m_generation)
            release();
        m_handle = handle;
        m_generation = generation;
        m_relay = relay;
        if (window != m_window) {
            QObject::disconnect(m_swapConnection);
            m_window = window;
            if (window) {
                // The direct connection runs the lambda on the thread that swaps, the one that
                // renders. Its receiver is the window and not this object, so disconnectWindow()
                // must cut it before the object goes.
                m_swapConnection = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                                    [this] { reportSwap(); }, Qt::DirectConnection);
            }
        }
    }

    // Creates the context when there is a player and none exists yet. With
    // OpenGL the GL context must be current.
    bool ensure()
    {
        // Called before each draw, so an existing context is the usual case and returns at once.
        if (m_ctx)
            return true;
        // After a failure the creation is not tried again at every frame; release() clears the
        // flag, for instance when the player changes.
        if (!m_handle || m_failed)
            return false;
        mpv_opengl_init_params gl{};
        // libmpv looks up its OpenGL functions here, which works only while a context is current
        // on the calling thread.
        gl.get_proc_address = [](void *, const char *name) -> void * {
            QOpenGLContext *c = QOpenGLContext::currentContext();
            return c ? reinterpret_cast<void *>(c->getProcAddress(name)) : nullptr;
        };
        char apiGl[] = MPV_RENDER_API_TYPE_OPENGL;
        char apiSw[] = MPV_RENDER_API_TYPE_SW;
        // The third entry is a spare terminator that the X11 display can replace; the fourth then
        // still ends the list.
        mpv_render_param glParams[] = {
            {MPV_RENDER_PARAM_API_TYPE, apiGl},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
#if QT_CONFIG(xcb)
        // Lets hardware decoding hand frames to OpenGL directly on X11.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (x11->display())
                glParams[2] = {MPV_RENDER_PARAM_X11_DISPLAY, x11->display()};
        }
#endif
        mpv_render_param swParams[] = {
            {MPV_RENDER_PARAM_API_TYPE, apiSw},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int err = videoViewLib().mpv_render_context_create(&m_ctx, m_handle.get(), m_software ? swParams : glParams);
        if (err < 0) {
            m_ctx = nullptr;
            m_failed = true;
            const QString text = QStringLiteral("The video output could not start: %1")
                                     .arg(QString::fromUtf8(videoViewLib().mpv_error_string(err)));
            if (m_relay)
                m_relay->contextFailed(m_generation, text);
            return false;
        }
        // From here on libmpv can ask for repaints from its own threads.
        videoViewLib().mpv_render_context_set_update_callback(m_ctx, &VideoRenderRelay::onMpvUpdate, m_relay.get());
        m_relay->contextCreated(m_generation);
        return true;
    }

    // After a render call: tell the view about the first frame it wants.
    void noteRendered(uint64_t flags)
    {
        // Set for redraws of an old frame too, since each of them leads to a swap that libmpv
        // should hear of.
        m_renderedSinceSwap = true;
        // The flag tells a new video frame from a mere redraw and is tested first, so a redraw
        // does not use up the request. The exchange then answers each request once, however many
        // frames follow.
        if ((flags & MPV_RENDER_UPDATE_FRAME) && m_relay && m_relay->wantFrame.exchange(false)) {
            m_relay->frameRendered(m_generation);
        }
    }

    mpv_render_context *get() const { return m_ctx; }

    void release()
    {
        if (m_ctx) {
            // The callback is removed before the context is freed, so libmpv cannot call into the
            // relay halfway through. For an OpenGL context this must run with its GL context
            // current.
            videoViewLib().mpv_render_context_set_update_callback(m_ctx, nullptr, nullptr);
            videoViewLib().mpv_render_context_free(m_ctx);
            m_ctx = nullptr;
            if (m_relay)
                m_relay->contextReleased(m_generation);
        }
        // Lets the next player try to create a context even if the last one failed.
        m_failed = false;
        // The handle goes only after its render context.
        m_handle.reset();
    }

    void disconnectWindow()
    {
        QObject::disconnect(m_swapConnection);
        m_window = nullptr;
    }

private:
    void reportSwap()
    {
        // The window also swaps when only other items changed; such swaps are not reported,
        // because no video was drawn for them.
        if (m_ctx && std::exchange(m_renderedSinceSwap, false))
            videoViewLib().mpv_render_context_report_swap(m_ctx);
    }

    bool m_software;
    bool m_failed = false;
    bool m_renderedSinceSwap = false;
    mpv_render_context *m_ctx = nullptr;
    MpvHandlePtr m_handle;
    // The view's generation at the last sync, sent along with every report from this context.
    quint64 m_generation = 0;
    std::shared_ptr<VideoRenderRelay> m_relay;
    QQuickWindow *m_window = nullptr;
    QMetaObject::Connection m_swapConnection;
};

// The software path: libmpv draws into an image that becomes the node's texture.
class SoftwareVideoNode : public QSGSimpleTextureNode {
public:
    SoftwareVideoNode() : m_context(true) {}
    ~SoftwareVideoNode() override
    {
        // The swap connection holds a pointer to m_context, so it is cut before the context is
        // torn down.
        m_context.disconnectWindow();
        m_context.release();
    }

    RenderContext &context() { return m_context; }

    void draw(QQuickWindow *window, const QSize &size)
    {
        // The image is kept between frames and replaced only when the size changes.
        if (m_image.size() != size)
            m_image = QImage(size, QImage::Format_RGBX8888);
        if (m_context.ensure()) {
            // Has to come before the render call; its flags say whether a new frame is waiting.
            const uint64_t flags = videoViewLib().mpv_render_context_update(m_context.get());
            int wh[2] = {size.width(), size.height()};
            // Matches Format_RGBX8888 of the image: red, green, blue and one unused byte per
            // pixel.
            char format[] = "rgb0";
            size_t stride = size_t(m_image.bytesPerLine());
            // Zero keeps libmpv from waiting for the frame's display time, which would hold up the
            // whole scene.
            int block = 0;
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SW_SIZE, wh},
                {MPV_RENDER_PARAM_SW_FORMAT, format},
                {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
                {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            // A failed draw shows black, as the image may still hold an old frame or, after a
            // resize, undefined pixels.
            if (videoViewLib().mpv_render_context_render(m_context.get(), params) >= 0)
                m_context.noteRendered(flags);
            else
                m_image.fill(Qt::black);
        } else {
            m_image.fill(Qt::black);
        }
        // The old texture is deleted only after the node has the new one, so the node never points
        // at a freed texture.
        QSGTexture *previous = texture();
        setTexture(window->createTextureFromImage(m_image));
        delete previous;
    }

private:
    RenderContext m_context;
    QImage m_image;
};

} // namespace

// The OpenGL path: libmpv draws into the item's framebuffer object.
class MpvGlRenderer : public QQuickFramebufferObject::Renderer {
public:
    MpvGlRenderer() : m_context(false) {}
    ~MpvGlRenderer() override
    {
        m_context.disconnectWindow();
        m_context.release();
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *view = static_cast<VideoView *>(item);
        // Qt blocks the UI thread during this call, so the view's members can be read without a
        // lock.
        m_context.sync(view->m_handle, view->m_generation, view->m_relay, view->window());
    }

    void render() override
    {
        QOpenGLFramebufferObject *fbo = framebufferObject();
        // Until a context exists the framebuffer is cleared to opaque black, since its content
        // would otherwise be undefined.
        if (!m_context.ensure()) {
            QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
            f->glClearColor(0, 0, 0, 1);
            f->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const uint64_t flags = videoViewLib().mpv_render_context_update(m_context.get());
        // Taken anew for each draw, because Qt replaces the framebuffer object when the item is
        // resized. The last 0 tells libmpv that the internal format is unknown.
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = kFlipY;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (videoViewLib().mpv_render_context_render(m_context.get(), params) >= 0)
            m_context.noteRendered(flags);
    }

private:
    RenderContext m_context;
};

VideoView::VideoView(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_relay(std::make_shared<VideoRenderRelay>())
{
    m_relay->view = this;
}

VideoView::~VideoView()
{
    // The renderer can outlive the view and shares the relay, so the relay has to forget the view
    // first.
    m_relay->detach();
    for (const auto &c : std::as_const(m_playerConnections))
        disconnect(c);
}

QQuickFramebufferObject::Renderer *VideoView::createRenderer() const
{
    return new MpvGlRenderer;
}

void VideoView::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    // Runs even if there was no player before, so every change gets a new generation.
    dropPlayer();
    m_player = player;
    if (player) {
        m_handle = player->handle();
        // The view gives up its handle while the player is still shutting down. dropPlayer() also
        // cuts the destroyed connection below, so only one of the two handlers runs for a player.
        m_playerConnections << connect(player, &MpvPlayer::disposing, this, [this] {
            dropPlayer();
            Q_EMIT playerChanged();
        });
        m_playerConnections << connect(player, &QObject::destroyed, this, [this] {
            dropPlayer();
            Q_EMIT playerChanged();
        });
        m_playerConnections << connect(player, &MpvPlayer::fileStarted, this, [this] {
            // The last frame belongs to the previous file, so hasPicture goes false until a frame
            // drawn after this point is reported.
            m_frameSeen = false;
            m_relay->wantFrame = true;
            refreshHasPicture();
        });
        m_playerConnections << connect(player, &PlayerBackend::videoParamsChanged, this,
                                       &VideoView::refreshHasPicture);
        // A player made before libmpv was open gets its handle later.
        m_playerConnections << connect(player, &MpvPlayer::started, this, [this] {
            // The generation stays the same here; the next sync sees that the handle differs and
            // creates the context.
            m_handle = m_player ? m_player->handle() : nullptr;
            update();
        });
        m_playerConnections << connect(player, &PlayerBackend::failed, this, [this](const QString &error) {
            // Once there is a handle, a player failure is not an error of the video output and is
            // left alone here.
            if (!m_handle && m_error != error) {
                m_error = error;
                Q_EMIT errorStringChanged();
            }
        });
        // Picks up a failure from before the view was connected, which the signal can no longer
        // deliver.
        if (!m_handle && !player->errorString().isEmpty() && m_error != player->errorString()) {
            m_error = player->errorString();
            Q_EMIT errorStringChanged();
        }
    }
    Q_EMIT playerChanged();
    update();
}

void VideoView::dropPlayer()
{
    // Leaves playerChanged() to the callers, so setPlayer() emits it once even when it swaps one
    // player for another.
    for (const auto &c : std::as_const(m_playerConnections))
        disconnect(c);
    m_playerConnections.clear();
    m_player = nullptr;
    m_handle.reset();
    // Reports still queued from the old context carry the old number and are ignored when they
    // arrive.
    ++m_generation;
    m_frameSeen = false;
    m_relay->wantFrame = true;
    setRenderReady(false);
    refreshHasPicture();
    // The old context is freed at the next sync, which needs a repaint to happen.
    update();
}

void VideoView::setSoftwareRender(bool on)
{
    if (m_softwareRender == on)
        return;
    // The mode is fixed at the first paint. A later change is still stored and announced, but does
    // not affect the drawing.
    if (m_mode != 0)
        qv::log(kVideoViewArea, QStringLiteral("the render mode of a video view that is already drawing stays as it is"));
    m_softwareRender = on;
    Q_EMIT softwareRenderChanged();
}

void VideoView::setRenderReady(bool on)
{
    if (m_renderReady == on)
        return;
    // The value is set before the signals, so a handler reads the new state. ready() is emitted
    // only on the change from false to true.
    m_renderReady = on;
    Q_EMIT renderReadyChanged();
    if (on)
        Q_EMIT ready();
}

void VideoView::onContextCreated(quint64 generation)
{
    if (generation != m_generation)
        return;
    // A working context ends the error of an earlier attempt.
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT errorStringChanged();
    }
    setRenderReady(true);
}

void VideoView::onContextFailed(quint64 generation, const QString &error)
{
    if (generation != m_generation)
        return;
    qv::log(kVideoViewArea, error);
    setRenderReady(false);
    if (m_error != error) {
        m_error = error;
        Q_EMIT errorStringChanged();
    }
}

void VideoView::onContextReleased(quint64 generation)
{
    // When the player was dropped, dropPlayer() has already cleared the ready state, and this late
    // report must not clear that of a newer context.
    if (generation == m_generation)
        setRenderReady(false);
}

void VideoView::onFrameRendered(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_frameSeen = true;
    refreshHasPicture();
}

void VideoView::refreshHasPicture()
{
    // A drawn frame and a known video size may come in either order, so both paths call this and
    // the picture counts only once both are there.
    const bool has = m_frameSeen && m_player && m_player->videoParams().width > 0
                     && m_player->videoParams().height > 0;
    if (has == m_hasPicture)
        return;
    m_hasPicture = has;
    Q_EMIT hasPictureChanged();
}

QSGNode *VideoView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data)
{
    QQuickWindow *win = window();
    // 0 is undecided, 1 is OpenGL and 2 is software. The choice is made once because the two paths
    // use different node types, and the old node is passed back in at each paint.
    if (m_mode == 0) {
        const bool gl = win->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
        if (!gl && !m_softwareRender)
            qv::log(kVideoViewArea, QStringLiteral("the scene graph does not run on OpenGL: video is drawn in software"));
        m_mode = (gl && !m_softwareRender) ? 1 : 2;
    }
    if (m_mode == 1)
        return QQuickFramebufferObject::updatePaintNode(oldNode, data);

    // The cast holds because a view in software mode creates no other kind of node.
    auto *node = static_cast<SoftwareVideoNode *>(oldNode);
    // The image is sized in device pixels to stay sharp: 640 x 360 at a ratio of 1.5 becomes 960 x
    // 540.
    const QSize size = (QSizeF(width(), height()) * win->effectiveDevicePixelRatio()).toSize();
    if (size.isEmpty()) {
        // Keep the context: freeing it would turn the video of the playing file off.
        if (node)
            node->setRect(QRectF());
        return node;
    }
    if (!node)
        node = new SoftwareVideoNode;
    // The sync comes first, since draw() creates the context from the handle stored here. Both run
    // while the UI thread is blocked, so the members can be read directly.
    node->context().sync(m_handle, m_generation, m_relay, win);
    node->draw(win, size);
    node->setRect(boundingRect());
    return node;
}
