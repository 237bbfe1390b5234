#pragma once
// The main window of the host: builds the window with its menus, connects the
// window channel and loads App into it.
#include "app_loader.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <memory>

class HostWindowChannel;

namespace qv {
class MessengerLink;
}

class MainWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kPreferredSize{1440, 900};
    static constexpr QSize kMinimumSize{900, 600};

    explicit MainWindow(QObject *parent = nullptr);
    ~MainWindow() override;

    // Creates the window, loads App from `appLibrary` and shows the window.
    // False (errorString() says why) when the window or App cannot start.
    bool start(const QString &appLibrary = qv::AppLoader::defaultLibraryPath());
    QString errorString() const { return m_error; }

    QQuickWindow *window() const { return m_window.data(); }
    QQmlEngine *qmlEngine() const { return m_engine.get(); }
    qv::MessengerLink *messengers() const { return m_link; }
    HostWindowChannel *windowChannel() const { return m_windowChannel; }

    // The first frame: the preferred size within `available` (the screen's
    // area without panels), centred on it; at the origin with no screen.
    static QRect defaultFrame(const QRect &available);

Q_SIGNALS:
    // The window closed and App has handled "willClose": time to quit.
    void finished();

private Q_SLOTS:
    void openHelp(const QString &page);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    qv::MessengerLink *m_link = nullptr;
    HostWindowChannel *m_windowChannel = nullptr;
    std::unique_ptr<qv::AppLoader> m_loader;
    QString m_error;
};
