#pragma once
// The logic of the update views: UpdateCardState drives one card (the offer
// and its four stages), UpdateBannerState decides what the home feed's banner
// shows and raises the snack bars of a download that finishes in the
// background. The QML views only bind to these.
#include "app_export.h"
#include "update_download.h"
#include "update_info.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace qv {


class QV_APP_EXPORT UpdateCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The offered entry (an UpdateInfo, as UpdateCheck.entry hands it out).
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY entryChanged)
    // The download stage, with "ready" counting as "idle" for another build's image.
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QStringList bullets READ bullets NOTIFY changed)
    Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY changed)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
    // received / total, or -1 when the size is unknown.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
    // This copy cannot update itself: the card says so and "Download" opens the link.
    Q_PROPERTY(QString installNote READ installNote NOTIFY changed)

public:
    static inline const QString kNoInstallerNote =
        QStringLiteral("This copy can't update itself; update it the way you installed it.");

    explicit UpdateCardState(QObject *parent = nullptr);

    QVariant entry() const;
    void setEntry(const QVariant &entry);
    void setInfo(const UpdateInfo &info);
    const std::optional<UpdateInfo> &info() const { return m_info; }

    QString stage() const;
    QString title() const;
    QString iconName() const;
    bool failed() const { return stage() == QLatin1String("failed"); }
    QString versionLine() const;
    QStringList bullets() const;
    QString moreLabel() const;
    QString bodyText() const;
    double fraction() const;
    QString amountText() const;
    QString percentText() const;
    QString primaryLabel() const;
    QString secondaryLabel() const;
    QString installNote() const;

    Q_INVOKABLE void primary();
    Q_INVOKABLE void secondary();
    Q_INVOKABLE void showMore();

    // Opens a link in the browser (tests replace it); nullptr restores it.
    using UrlOpener = std::function<void(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);
    // The install of the card's "Install" and of the banner's ready snack bar.
    static QCoro::Task<> runInstall(QPointer<QObject> asker);

Q_SIGNALS:
    void entryChanged();
    void changed();
    // The card is done with: after "Later", "Skip this version" or "Download in background".
    void done();

private:
    void skip();

    std::optional<UpdateInfo> m_info;
    bool m_showAll = false;
};

class QV_APP_EXPORT UpdateBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "none", "strip" or "card".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QVariant entry READ entry NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString stripLabel READ stripLabel NOTIFY changed)

public:
    explicit UpdateBannerState(QObject *parent = nullptr);

    QString mode() const;
    QVariant entry() const;
    double fraction() const;
    QString percentText() const;
    QString stripLabel() const;

    Q_INVOKABLE void expand();

Q_SIGNALS:
    void changed();

private:
    void onAvailable();
    void onDownload();

    UpdateStage m_lastStage;
};

// Opens the update card in a modal bottom sheet over the window of
// `context`; completes when the sheet closes.
QV_APP_EXPORT QCoro::Task<> showUpdateSheet(QQuickItem *context, UpdateInfo info);

} // namespace qv
