#pragma once
// PosterActionsState: the behaviour behind the buttons laid over a poster
// (PosterActions.qml): play starts a stream at once, the watchlist and
// watched toggles go through InteractionsStore, download opens the picker.
// The interaction flags are read from the store on every change, never kept.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

enum class Interaction;

class QV_APP_EXPORT PosterActionsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item the actions belong to (the sheet and the stream open from it).
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY contentIdChanged)
    // None (empty) counts as "MOVIE".
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY contentTypeChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl WRITE setPosterUrl NOTIFY posterUrlChanged)
    // An integer or undefined.
    Q_PROPERTY(QVariant runtimeMinutes READ runtimeMinutes WRITE setRuntimeMinutes NOTIFY runtimeMinutesChanged)
    // A stream start begun here is under way (until it has decided what to
    // play or ended without playing).
    Q_PROPERTY(bool streaming READ streaming NOTIFY streamingChanged)
    // A launch begun here is not over: from play until the player it opened
    // closes or the start fails. What builds the buttons on demand keeps
    // them while it holds, since the launch runs from them.
    Q_PROPERTY(bool launching READ launching NOTIFY launchingChanged)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY interactionsChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY interactionsChanged)

public:
    static inline const QString kSignInFirst = QStringLiteral("Sign in first");
    static inline const QString kSignInDetail = QStringLiteral("Your watchlist lives with your account.");
    static inline const QString kNotSaved = QStringLiteral("That didn't save");
    static inline const QString kNotSavedDetail = QStringLiteral("Check your connection and try again.");

    // What play and download call; tests put their own in place (nullptr
    // restores the real ones: startStream and showDownloadSheet).
    using StreamStarter = std::function<QCoro::Task<>(QQuickItem *context, qint64 contentId, QString imageUrl,
                                                      QString title, std::function<void()> onSettled)>;
    using DownloadOpener = std::function<QCoro::Task<>(QQuickItem *context, qint64 contentId, bool isSeries,
                                                       QString imageUrl, std::optional<int> runtimeMinutes,
                                                       QString title)>;
    static void setStreamStarter(StreamStarter starter);
    static void setDownloadOpener(DownloadOpener opener);
    // The seams as set (or the real calls), for other play buttons of the
    // client that share them.
    static StreamStarter streamStarter();

    explicit PosterActionsState(QObject *parent = nullptr);
    ~PosterActionsState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    qint64 contentId() const { return m_contentId; }
    void setContentId(qint64 id);
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &type);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString posterUrl() const { return m_posterUrl; }
    void setPosterUrl(const QString &url);
    QVariant runtimeMinutes() const { return m_runtimeMinutes; }
    void setRuntimeMinutes(const QVariant &minutes);
    bool streaming() const { return m_streaming; }
    bool launching() const { return m_launching; }
    bool inWatchlist() const;
    bool watched() const;
    // True for every content type but "MOVIE" (none counting as "MOVIE").
    bool isSeries() const;

    // The buttons. Play does nothing while a launch it began is not over.
    Q_INVOKABLE void play();
    Q_INVOKABLE void toggleWatchlist();
    Q_INVOKABLE void toggleWatched();
    Q_INVOKABLE void download();

    QCoro::Task<> playTask();
    QCoro::Task<> toggleTask(Interaction kind);
    QCoro::Task<> downloadTask();

Q_SIGNALS:
    void viewChanged();
    void contentIdChanged();
    void contentTypeChanged();
    void titleChanged();
    void posterUrlChanged();
    void runtimeMinutesChanged();
    void streamingChanged();
    void launchingChanged();
    void interactionsChanged();

private:
    void setStreaming(bool on);
    void setLaunching(bool on);

    QPointer<QQuickItem> m_view;
    qint64 m_contentId = 0;
    QString m_contentType;
    QString m_title;
    QString m_posterUrl;
    QVariant m_runtimeMinutes;
    bool m_streaming = false;
    bool m_launching = false;
};

} // namespace qv
