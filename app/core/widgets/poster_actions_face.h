#pragma once
// The still face of the poster buttons. A strip of many cards draws each
// card's buttons as one picture (play circle, watchlist, watched eye and
// download, in the same places, colours and states as PosterActions) and
// builds the live buttons only for the card under the pointer. The picture
// is made once per look and window and shared by every card showing it.
// (Implemented beside PosterActionsState, in poster_actions_state.cpp.)
#include "app_export.h"

#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <functional>

class QJSEngine;
class QQmlEngine;
class QSGNode;
class QSGTexture;

namespace qv {

// The texture of a still face for `key` in `window`, made by `make` the first
// time and shared by every item that asks for the same key there; it goes
// with the window's scene graph. A picture without clear pixels may say so
// (`hasAlpha` false), and is then drawn in the renderer's opaque pass. Call
// from the render thread.
QV_APP_EXPORT QSGTexture *posterFaceTexture(QQuickWindow *window, const QString &key,
                                            const std::function<QImage()> &make, bool hasAlpha = true);

// One part of a face's texture to draw: where, in item coordinates, and
// from which rectangle of the texture, in its pixels.
struct PosterFacePart {
    QRectF target;
    QRectF source;
};

// The nodes that draw `parts` of `texture` (which they do not own), one image
// node each under one root: `old` reused when given, grown or trimmed to the
// parts' count. Call from an item's updatePaintNode.
QV_APP_EXPORT QSGNode *posterFaceNodes(QQuickWindow *window, QSGNode *old, QSGTexture *texture,
                                       const QList<PosterFacePart> &parts);

// The icons the poster buttons draw that have no file of their own.
class QV_APP_EXPORT PosterIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant playCircle READ playCircle CONSTANT)
    Q_PROPERTY(QVariant bookmarkPlus READ bookmarkPlus CONSTANT)
    Q_PROPERTY(QVariant bookmarkCheck READ bookmarkCheck CONSTANT)
public:
    using QObject::QObject;
    static QVariant playCircle();
    static QVariant bookmarkPlus();
    static QVariant bookmarkCheck();
};

class QV_APP_EXPORT PosterActionsFace : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY lookChanged)
    Q_PROPERTY(qreal buttonSize MEMBER m_buttonSize WRITE setButtonSize NOTIFY lookChanged)
    Q_PROPERTY(qreal iconSize MEMBER m_iconSize WRITE setIconSize NOTIFY lookChanged)
    Q_PROPERTY(qreal playSize MEMBER m_playSize WRITE setPlaySize NOTIFY lookChanged)
    Q_PROPERTY(qreal playIconSize MEMBER m_playIconSize WRITE setPlayIconSize NOTIFY lookChanged)
    Q_PROPERTY(qreal inset MEMBER m_inset WRITE setInset NOTIFY lookChanged)
    Q_PROPERTY(qreal spacing MEMBER m_spacing WRITE setSpacing NOTIFY lookChanged)
    Q_PROPERTY(bool showPlay MEMBER m_showPlay WRITE setShowPlay NOTIFY lookChanged)
    // Drawn through the dimming colour matrix (a watched title dimmed in a list).
    Q_PROPERTY(bool desaturated MEMBER m_desaturated WRITE setDesaturated NOTIFY lookChanged)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY lookChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY lookChanged)

public:
    explicit PosterActionsFace(QQuickItem *parent = nullptr);

    qint64 contentId() const { return m_contentId; }
    void setContentId(qint64 id);
    void setButtonSize(qreal v) { setLook(m_buttonSize, v); }
    void setIconSize(qreal v) { setLook(m_iconSize, v); }
    void setPlaySize(qreal v) { setLook(m_playSize, v); }
    void setPlayIconSize(qreal v) { setLook(m_playIconSize, v); }
    void setInset(qreal v) { setLook(m_inset, v); }
    void setSpacing(qreal v) { setLook(m_spacing, v); }
    void setShowPlay(bool v);
    void setDesaturated(bool v);
    bool inWatchlist() const;
    bool watched() const;

    // The picture of the buttons at a device pixel ratio: play at the top
    // left (when shown), the column at the top right of a box `width` wide.
    QImage picture(qreal width, qreal dpr) const;

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void setLook(qreal &field, qreal value);
    QString lookKey(qreal dpr) const;

    qint64 m_contentId = 0;
    qreal m_buttonSize = 34;
    qreal m_iconSize = 16;
    qreal m_playSize = 32;
    qreal m_playIconSize = 15;
    qreal m_inset = 6;
    qreal m_spacing = 6;
    bool m_showPlay = true;
    bool m_desaturated = false;
};

} // namespace qv
