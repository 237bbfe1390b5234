#pragma once
// The studio page: logo, name, a "STUDIO" badge, description and share
// action over the studio's titles.
#include "app_export.h"
#include "home_api.h"
#include "collection_screen.h"

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// One studio as the service describes it.
struct QV_APP_EXPORT StudioPage {
    QString title;
    std::optional<QString> photo;
    std::optional<QString> biography;
    QList<ApiContent> titles;
};

// Reads the answer of GET "/api/studios/<id>": a non-object answer is an
// empty studio; a member of the wrong kind throws JsonTypeError.
QV_APP_EXPORT StudioPage readStudioAnswer(const QJsonValue &answer);
QV_APP_EXPORT QCoro::Task<StudioPage> fetchStudio(qint64 studioId);

// Pushes the studio page onto the navigator nearest to `context`; returns it.
QV_APP_EXPORT QQuickItem *openStudio(QQuickItem *context, const QString &photo, const QString &title,
                                     std::optional<qint64> studioId);

class QV_APP_EXPORT StudioScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString photo READ photo NOTIFY changed)
    Q_PROPERTY(QString biography READ biography NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit StudioScreenState(QObject *parent = nullptr);

    void start(qint64 studioId, const QString &title, const QString &photo);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString title() const { return m_page ? m_page->title : m_title; }
    QString photo() const;
    QString biography() const { return m_page ? m_page->biography.value_or(QString()) : QString(); }
    bool canShare() const;
    bool loaded() const { return m_page.has_value(); }

    Q_INVOKABLE void share();
    QCoro::Task<ApiPage> titles();

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    QCoro::Task<> load(qint64 studioId);

    QPointer<QQuickItem> m_view;
    QString m_title;
    QString m_photo;
    std::optional<StudioPage> m_page;
    PendingCollectionPage m_titles;
};

} // namespace qv
