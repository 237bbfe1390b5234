/*
 * Backs the action buttons of a poster with a state object that carries out the clicks and an item
 * that draws the buttons as one still picture. Clicks run as coroutines that catch their own
 * errors; the calls that start a stream or open the download sheet come from process-wide slots.
 * The picture is painted once for a given look, kept as a texture per window, and drawn through
 * image nodes that only borrow it. Both halves look up the watchlist and watched flags in
 * InteractionsStore and pass on its change signal.
 */
#include "poster_actions_state.h"

#include "app_colors.h"
#include "app_icon.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "desaturated_images.h"
#include "download_sheet.h"
#include "interactions_store.h"
#include "log.h"
#include "poster_actions_face.h"
#include "stream_launcher.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QQuickItem>
#include <QtQuick/QSGTexture>

namespace qv {

namespace {

// One slot for the whole process, so a replacement reaches every state object; an empty function
// means the real call is used.
PosterActionsState::StreamStarter &posterStreamStarterSlot()
{
    static PosterActionsState::StreamStarter slot;
    return slot;
}

PosterActionsState::DownloadOpener &posterDownloadOpenerSlot()
{
    static PosterActionsState::DownloadOpener slot;
    return slot;
}

} // namespace

void PosterActionsState::setStreamStarter(StreamStarter starter)
{
    posterStreamStarterSlot() = std::move(starter);
}

void PosterActionsState::setDownloadOpener(DownloadOpener opener)
{
    posterDownloadOpenerSlot() = std::move(opener);
}

// Returns a copy, so a launch already under way keeps the starter it took even if the slot is set
// again.
PosterActionsState::StreamStarter PosterActionsState::streamStarter()
{
    if (posterStreamStarterSlot())
        return posterStreamStarterSlot();
    return [](QQuickItem *context, qint64 contentId, QString imageUrl, QString title,
              std::function<void()> onSettled) {
        return startStream(context, contentId, std::move(imageUrl), std::move(title), std::nullopt, std::nullopt,
                           std::move(onSettled));
    };
}

PosterActionsState::PosterActionsState(QObject *parent) : QObject(parent)
{
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this,
            &PosterActionsState::interactionsChanged);
}

PosterActionsState::~PosterActionsState() = default;

void PosterActionsState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void PosterActionsState::setContentId(qint64 id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT contentIdChanged();
    // Both flags are looked up by id, so a new id can change them without any change in the store.
    Q_EMIT interactionsChanged();
}

void PosterActionsState::setContentType(const QString &type)
{
    if (m_contentType == type)
        return;
    m_contentType = type;
    Q_EMIT contentTypeChanged();
}

void PosterActionsState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void PosterActionsState::setPosterUrl(const QString &url)
{
    if (m_posterUrl == url)
        return;
    m_posterUrl = url;
    Q_EMIT posterUrlChanged();
}

void PosterActionsState::setRuntimeMinutes(const QVariant &minutes)
{
    if (m_runtimeMinutes == minutes)
        return;
    m_runtimeMinutes = minutes;
    Q_EMIT runtimeMinutesChanged();
}

bool PosterActionsState::inWatchlist() const
{
    return InteractionsStore::instance().has(Interaction::watchlist, m_contentId);
}

bool PosterActionsState::watched() const
{
    return InteractionsStore::instance().has(Interaction::watched, m_contentId);
}

// The comparison is exact and case-sensitive: "" and "MOVIE" give false, while "SERIES" or even
// "movie" gives true.
bool PosterActionsState::isSeries() const
{
    const QString type = m_contentType.isEmpty() ? QStringLiteral("MOVIE") : m_contentType;
    return type != u"MOVIE";
}

void PosterActionsState::setStreaming(bool on)
{
    if (m_streaming == on)
        return;
    m_streaming = on;
    Q_EMIT streamingChanged();
}

void PosterActionsState::setLaunching(bool on)
{
    if (m_launching == on)
        return;
    m_launching = on;
    Q_EMIT launchingChanged();
}

void PosterActionsState::play()
{
    if (m_streaming || m_launching)
        return;
    // The returned task is dropped, which does not stop it: a QCoro coroutine starts at once and
    // runs on without its handle. An exception would reach nobody here, so playTask() has to catch
    // them all.
    playTask(); // catches everything itself
}

void PosterActionsState::toggleWatchlist()
{
    toggleTask(Interaction::watchlist); // catches everything itself
}

void PosterActionsState::toggleWatched()
{
    toggleTask(Interaction::watched); // catches everything itself
}

void PosterActionsState::download()
{
    downloadTask(); // catches everything itself
}

QCoro::Task<> PosterActionsState::playTask()
{
    if (m_streaming || m_launching)
        co_return;
    // The object may be destroyed while the coroutine is suspended, so everything after the await
    // goes through this pointer, and members are read only before it.
    QPointer<PosterActionsState> self(this);
    setStreaming(true);
    setLaunching(true);
    try {
        // Handed to the starter to end streaming early, while launching stays on until the awaited
        // task finishes.
        auto settled = [self] {
            if (self)
                self->setStreaming(false);
        };
        StreamStarter starter = streamStarter();
        auto start = starter(m_view, m_contentId, m_posterUrl, m_title, settled);
        co_await start;
    } catch (const std::exception &e) {
        log(u"stream", QStringLiteral("start failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"stream", QStringLiteral("start failed"));
    }
    // Reached after success and failure alike, so a failed start can't leave play locked;
    // streaming is cleared too in case settled was never called.
    if (self) {
        self->setStreaming(false);
        self->setLaunching(false);
    }
}

QCoro::Task<> PosterActionsState::toggleTask(Interaction kind)
{
    if (!AuthService::instance().signedIn()) {
        showAppSnackBar(kSignInFirst, {.detail = kSignInDetail, .kind = AppSnackKind::info});
        co_return;
    }
    QPointer<PosterActionsState> self(this);
    // The id is fixed at the click, so giving the object another title while the save is pending
    // doesn't redirect it.
    const qint64 id = m_contentId;
    try {
        auto toggle = InteractionsStore::instance().toggle(kind, id);
        co_await toggle;
    } catch (...) {
        if (self)
            showAppSnackBar(kNotSaved, {.detail = kNotSavedDetail, .kind = AppSnackKind::error});
    }
}

QCoro::Task<> PosterActionsState::downloadTask()
{
    // Stays unset unless the variant converts to an int: undefined or "abc" gives no value, 95 or
    // "95" gives 95, and 0 is passed on as 0.
    std::optional<int> minutes;
    bool ok = false;
    const int value = m_runtimeMinutes.toInt(&ok);
    if (m_runtimeMinutes.isValid() && !m_runtimeMinutes.isNull() && ok)
        minutes = value;
    try {
        DownloadOpener opener = posterDownloadOpenerSlot();
        if (!opener)
            opener = [](QQuickItem *context, qint64 contentId, bool series, QString imageUrl,
                        std::optional<int> runtime, QString title) {
                return showDownloadSheet(context, contentId, series, std::move(imageUrl), runtime, std::move(title));
            };
        auto sheet = opener(m_view, m_contentId, isSeries(), m_posterUrl, minutes, m_title);
        co_await sheet;
    } catch (const std::exception &e) {
        log(u"download", QStringLiteral("sheet failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"download", QStringLiteral("sheet failed"));
    }
}

} // namespace qv

// ---- PosterActionsFace: the still picture of the buttons ----

namespace qv {

namespace {

// An icon is a list of such pairs, each a tag name and its attributes, in the form handed to
// icons::fromVariant().
QVariantList posterIconElement(const char *tag, QVariantMap attrs)
{
    return {QString::fromLatin1(tag), attrs};
}

const QString kPosterBookmarkPath =
    QStringLiteral("M6.5 4.5C6.5 3.9 7 3.5 7.5 3.5H16.5C17 3.5 17.5 3.9 17.5 4.5V20.5L12 16.5L6.5 20.5Z");

QVariant posterBookmarkWith(const QString &mark)
{
    const QString stroke = QStringLiteral("currentColor");
    return QVariantList{
        posterIconElement("path", {{QStringLiteral("d"), kPosterBookmarkPath}, {QStringLiteral("stroke"), stroke}}),
        posterIconElement("path", {{QStringLiteral("d"), mark}, {QStringLiteral("stroke"), stroke}}),
    };
}

// The textures of the faces, one per look and window, shared by every card
// that shows that look. They go with their window's scene graph.
struct PosterFaceTextures {
    QMutex lock;
    QHash<QQuickWindow *, QHash<QString, QSGTexture *>> byWindow;
};

PosterFaceTextures &posterFaceTextures()
{
    static PosterFaceTextures textures;
    return textures;
}

// Runs when the window's scene graph goes away. take() removes the whole entry, so the next
// request for this window makes a new one and connects again. It locks the mutex itself, so it
// must not be called with it held.
void dropPosterFaceTextures(QQuickWindow *window)
{
    PosterFaceTextures &t = posterFaceTextures();
    QMutexLocker locked(&t.lock);
    const QHash<QString, QSGTexture *> textures = t.byWindow.take(window);
    qDeleteAll(textures);
}

} // namespace

// Returns the window's texture for a look, calling make() only when none is stored. It must be
// called where the scene graph may be used, as from updatePaintNode(). The cache owns the texture,
// so callers must not delete it. make() runs under the lock, which is not recursive, so it must
// not come back into this function.
QSGTexture *posterFaceTexture(QQuickWindow *window, const QString &key, const std::function<QImage()> &make,
                              bool hasAlpha)
{
    PosterFaceTextures &t = posterFaceTextures();
    QMutexLocker locked(&t.lock);
    auto found = t.byWindow.find(window);
    if (found == t.byWindow.end()) {
        found = t.byWindow.insert(window, {});
        // Direct, since the signal can come from the render thread and the textures must be freed
        // there, before the graphics resources are gone; a queued call would come too late.
        QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window,
                         [window] { dropPosterFaceTextures(window); }, Qt::DirectConnection);
    }
    if (QSGTexture *hit = found->value(key))
        return hit;
    QSGTexture *texture = window->createTextureFromImage(
        make(), hasAlpha ? QQuickWindow::TextureHasAlphaChannel : QQuickWindow::CreateTextureOptions());
    found->insert(key, texture);
    return texture;
}

// Brings the tree to one image node per part, reusing those already there. old must be null or a
// root this function returned, because its children are cast to QSGImageNode unchecked. With two
// old nodes and one part, the last node is deleted and the first gets the new rectangles.
QSGNode *posterFaceNodes(QQuickWindow *window, QSGNode *old, QSGTexture *texture, const QList<PosterFacePart> &parts)
{
    QSGNode *root = old ? old : new QSGNode;
    while (root->childCount() > parts.size()) {
        QSGNode *extra = root->lastChild();
        root->removeChildNode(extra);
        delete extra;
    }
    while (root->childCount() < parts.size()) {
        QSGImageNode *node = window->createImageNode();
        // The cache owns the texture and other cards may be drawing it, so deleting a node must
        // not delete it.
        node->setOwnsTexture(false);
        node->setFiltering(QSGTexture::Linear);
        root->appendChildNode(node);
    }
    QSGNode *child = root->firstChild();
    for (const PosterFacePart &part : parts) {
        auto *node = static_cast<QSGImageNode *>(child);
        node->setTexture(texture);
        node->setRect(part.target);
        node->setSourceRect(part.source);
        child = child->nextSibling();
    }
    return root;
}

namespace {

// One round button as OverlayCircleButton draws it: a dark translucent disc
// with a faint rim and the icon in its middle.
void paintPosterButton(QPainter &p, const QRectF &box, const QColor &fill, const QColor &rim, const QVariant &icon,
                       qreal iconSize, const QColor &iconColor, qreal dpr)
{
    // The rim lies inside the disc and the fill inside the rim, as a
    // rounded Rectangle with a border draws them.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setPen(QPen(rim, 1));
    p.setBrush(Qt::NoBrush);
    // A line is centred on its path, so half a unit of inset puts the 1-unit rim between 0 and 1
    // inside the box, just outside the fill, and the two translucent colours don't stack.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const IconData data = icon.typeId() == QMetaType::QString ? icons::named(icon.toString()) : icons::fromVariant(icon);
    const QImage picture = icons::render(data, qRound(iconSize), iconColor, 1.8, dpr);
    const QPointF at(box.center().x() - iconSize / 2, box.center().y() - iconSize / 2);
    p.drawImage(QRectF(at, QSizeF(iconSize, iconSize)), picture);
}

} // namespace

QVariant PosterIcons::playCircle()
{
    const QString stroke = QStringLiteral("currentColor");
    return QVariantList{
        posterIconElement("circle", {{QStringLiteral("cx"), QStringLiteral("12")},
                                     {QStringLiteral("cy"), QStringLiteral("12")},
                                     {QStringLiteral("r"), QStringLiteral("9")},
                                     {QStringLiteral("stroke"), stroke}}),
        posterIconElement("path", {{QStringLiteral("d"), QStringLiteral("M10 8.6V15.4L15.6 12Z")},
                                   {QStringLiteral("stroke"), stroke},
                                   {QStringLiteral("fill"), stroke}}),
    };
}

QVariant PosterIcons::bookmarkPlus()
{
    return posterBookmarkWith(QStringLiteral("M12 7.5V12.9M9.3 10.2H14.7"));
}

QVariant PosterIcons::bookmarkCheck()
{
    return posterBookmarkWith(QStringLiteral("M9.3 10.2L11.3 12.2L14.9 8.4"));
}

PosterActionsFace::PosterActionsFace(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // The handler doesn't look at which title changed, so every face reacts; one whose flags are
    // the same computes the same key and gets its cached texture back.
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this, [this] {
        Q_EMIT lookChanged();
        update();
    });
}

void PosterActionsFace::setContentId(qint64 id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT lookChanged();
    update();
}

void PosterActionsFace::setShowPlay(bool v)
{
    if (m_showPlay == v)
        return;
    m_showPlay = v;
    Q_EMIT lookChanged();
    update();
}

void PosterActionsFace::setDesaturated(bool v)
{
    if (m_desaturated == v)
        return;
    m_desaturated = v;
    Q_EMIT lookChanged();
    update();
}

void PosterActionsFace::setLook(qreal &field, qreal value)
{
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    Q_EMIT lookChanged();
    update();
}

bool PosterActionsFace::inWatchlist() const
{
    return InteractionsStore::instance().has(Interaction::watchlist, m_contentId);
}

bool PosterActionsFace::watched() const
{
    return InteractionsStore::instance().has(Interaction::watched, m_contentId);
}

// Only the width matters: the right-hand column is placed from it, while the picture's height
// comes from the button sizes.
void PosterActionsFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        update();
}

// updatePaintNode() drops the node while the item is hidden, so a repaint is requested both on
// hiding and on showing.
void PosterActionsFace::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged)
        update();
}

// Faces with equal keys share a texture, so each member that picture() draws from must appear
// here. The content id is left out: two titles with the same flags and sizes look alike.
QString PosterActionsFace::lookKey(qreal dpr) const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12")
        .arg(width())
        .arg(dpr)
        .arg(m_buttonSize)
        .arg(m_iconSize)
        .arg(m_playSize)
        .arg(m_playIconSize)
        .arg(m_inset)
        .arg(m_spacing)
        .arg(m_showPlay)
        .arg(inWatchlist())
        .arg(watched())
        .arg(m_desaturated);
}

QImage PosterActionsFace::picture(qreal width, qreal dpr) const
{
    // The column is three buttons and two gaps, with no inset below. With inset 8, button 36,
    // spacing 6 and play 44 this is 8 + max(44, 120) = 128, or 192 pixels at a ratio of 1.5.
    const qreal height = m_inset + qMax(m_showPlay ? m_playSize : 0.0, 3 * m_buttonSize + 2 * m_spacing);
    QImage image(qMax(1, qCeil(width * dpr)), qMax(1, qCeil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QColor disc = QColor::fromRgbF(0, 0, 0, 0.5);
    const QColor rim = QColor::fromRgbF(1, 1, 1, 0.15);
    if (m_showPlay) {
        paintPosterButton(p, QRectF(m_inset, m_inset, m_playSize, m_playSize), disc, rim, PosterIcons::playCircle(),
                          m_playIconSize, AppColors::instance()->highlight(), dpr);
    }
    // The column hangs from the right edge: watchlist, watched, download from top to bottom.
    // updatePaintNode() cuts out these same boxes, so a change of layout here must be made there
    // too.
    const qreal x = width - m_inset - m_buttonSize;
    qreal y = m_inset;
    const bool listed = inWatchlist();
    paintPosterButton(p, QRectF(x, y, m_buttonSize, m_buttonSize), disc, rim,
                      listed ? PosterIcons::bookmarkCheck() : PosterIcons::bookmarkPlus(), m_iconSize,
                      listed ? AppColors::instance()->highlight() : QColor(Qt::white), dpr);
    y += m_buttonSize + m_spacing;
    if (watched()) {
        paintPosterButton(p, QRectF(x, y, m_buttonSize, m_buttonSize), QColor(0x14, 0xB8, 0xA6, qRound(0.25 * 255)),
                          QColor(0x2D, 0xD4, 0xBF, qRound(0.40 * 255)), QStringLiteral("eye"), m_iconSize,
                          QColor(0x5E, 0xEA, 0xD4), dpr);
    } else {
        paintPosterButton(p, QRectF(x, y, m_buttonSize, m_buttonSize), disc, rim, QStringLiteral("eye"), m_iconSize,
                          QColor(Qt::white), dpr);
    }
    y += m_buttonSize + m_spacing;
    paintPosterButton(p, QRectF(x, y, m_buttonSize, m_buttonSize), disc, rim, QStringLiteral("download"), m_iconSize,
                      QColor::fromRgbF(1, 1, 1, 0.85), dpr);
    p.end();
    return m_desaturated ? DesaturatedImages::desaturated(image) : image;
}

// The GUI thread is blocked during this call when rendering is threaded, so the item's state can
// be read directly. Deleting the old node and returning null takes the face off the screen.
QSGNode *PosterActionsFace::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *w = window();
    if (!w || width() <= 0 || !isVisible()) {
        delete old;
        return nullptr;
    }
    const qreal dpr = w->effectiveDevicePixelRatio();
    const qreal boxWidth = width();
    QSGTexture *texture = posterFaceTexture(w, lookKey(dpr), [this, boxWidth, dpr] { return picture(boxWidth, dpr); });
    // Only the buttons' boxes of the picture are drawn (the play disc and the
    // column): the rest of it is clear, and every clear pixel drawn over a
    // poster still costs a blend.
    const QSize pixels = texture->textureSize();
    // Rounds a logical box outward to whole pixels and clips it to the texture. QRect counts its
    // last pixel as inside, hence the -1: at a ratio of 1.5, left 7 and right 43 become 10.5 and
    // 64.5, so pixels 10 to 64, 55 wide.
    const auto box = [&](const QRectF &logical) {
        const QRect r(QPoint(qFloor(logical.left() * dpr), qFloor(logical.top() * dpr)),
                      QPoint(qCeil(logical.right() * dpr) - 1, qCeil(logical.bottom() * dpr) - 1));
        return r.intersected(QRect(QPoint(0, 0), pixels));
    };
    QList<PosterFacePart> parts;
    // The target is worked back from the rounded pixels, not taken from the logical box, so the
    // texture isn't rescaled: 55 pixels go to 55 / 1.5 = 36.67 units rather than 36.
    const auto part = [&](const QRectF &logical) {
        const QRect r = box(logical);
        parts.append({QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr), QRectF(r)});
    };
    if (m_showPlay)
        part(QRectF(m_inset, m_inset, m_playSize, m_playSize));
    part(QRectF(boxWidth - m_inset - m_buttonSize, m_inset, m_buttonSize, 3 * m_buttonSize + 2 * m_spacing));
    return posterFaceNodes(w, old, texture, parts);
}

} // namespace qv
