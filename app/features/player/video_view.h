#pragma once
// VideoView: shows the picture of an MpvPlayer in the Qt Quick scene through
// libmpv's render API, with OpenGL (the scene graph must run on OpenGL: choose
// it before the first window exists) or, with softwareRender set, on the
// processor into an image (also used when the scene graph is not OpenGL).
//
// A player still waiting for libmpv to be opened is drawn black until its
// handle exists; a player that failed to start leaves its error in
// errorString.
//
// Open media only after `ready`: the render context must exist when libmpv
// sets up its video output, or the file plays without picture and without an
// error. `ready` is emitted once the render context of the current player
// exists (renderReady turns true); a new player brings a new `ready`.
//
// softwareRender is read when the view first draws; later changes apply to a
// new view only. Rendering never waits for the frame's target time, and every
// frame shown is reported back to libmpv, so the UI keeps its own frame rate.
#include "app_export.h"
#include "mpv_player.h"

#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickFramebufferObject>

#include <memory>

struct VideoRenderRelay;

class QV_APP_EXPORT VideoView : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool softwareRender READ softwareRender WRITE setSoftwareRender NOTIFY softwareRenderChanged)
    Q_PROPERTY(bool renderReady READ isRenderReady NOTIFY renderReadyChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
public:
    explicit VideoView(QQuickItem *parent = nullptr);
    ~VideoView() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    bool softwareRender() const { return m_softwareRender; }
    void setSoftwareRender(bool on);
    bool isRenderReady() const { return m_renderReady; }
    // A frame of the current media was drawn and the media has a picture.
    bool hasPicture() const { return m_hasPicture; }
    QString errorString() const { return m_error; }

    Renderer *createRenderer() const override;

Q_SIGNALS:
    void playerChanged();
    void softwareRenderChanged();
    void renderReadyChanged();
    void hasPictureChanged();
    void errorStringChanged();
    // The render context of the current player exists: media may be opened.
    void ready();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    friend class MpvGlRenderer;
    friend struct VideoRenderRelay;

    void dropPlayer();
    void onContextCreated(quint64 generation);
    void onContextFailed(quint64 generation, const QString &error);
    void onContextReleased(quint64 generation);
    void onFrameRendered(quint64 generation);
    void refreshHasPicture();
    void setRenderReady(bool on);

    QPointer<MpvPlayer> m_player;
    QList<QMetaObject::Connection> m_playerConnections;
    bool m_softwareRender = false;
    bool m_renderReady = false;
    bool m_hasPicture = false;
    bool m_frameSeen = false;
    QString m_error;

    // Read by the render thread while the UI thread is blocked (sync phase).
    MpvHandlePtr m_handle;
    quint64 m_generation = 0;
    std::shared_ptr<VideoRenderRelay> m_relay;
    int m_mode = 0;   // 0 until the first draw, then 1 OpenGL, 2 software
};
