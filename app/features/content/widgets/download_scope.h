#pragma once
// The title a download sheet serves, published to everything inside it: an
// object placed as a plain child of the sheet's root item, found from any item
// below through DownloadScope::of.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT DownloadScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString posterUrl READ posterUrl WRITE setPosterUrl NOTIFY changed)
    Q_PROPERTY(bool isSeries READ isSeries WRITE setIsSeries NOTIFY changed)

public:
    explicit DownloadScope(QObject *parent = nullptr);

    qint64 contentId() const { return m_contentId; }
    QString title() const { return m_title; }
    QString posterUrl() const { return m_posterUrl; }
    bool isSeries() const { return m_isSeries; }
    void setContentId(qint64 id);
    void setTitle(const QString &title);
    void setPosterUrl(const QString &url);
    void setIsSeries(bool series);

    // The nearest scope at or above `item` (a DownloadScope among the QObject
    // children of the item or of one of its parent items), or nothing.
    static DownloadScope *of(QQuickItem *item);

Q_SIGNALS:
    // Any of the four values changed.
    void changed();

private:
    qint64 m_contentId = 0;
    QString m_title;
    QString m_posterUrl;
    bool m_isSeries = false;
};

} // namespace qv
