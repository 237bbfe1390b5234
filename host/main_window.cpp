#include "main_window.h"

#include "binary_messenger.h"
#include "help_links.h"
#include "host_window_channel.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace {
const QUrl kWindowQml(QStringLiteral("qrc:/host/MainWindow.qml"));
}

MainWindow::MainWindow(QObject *parent) : QObject(parent) {}

MainWindow::~MainWindow()
{
    delete m_windowChannel;
    delete m_window.data();
    delete m_link;
}

QRect MainWindow::defaultFrame(const QRect &available)
{
    if (!available.isValid())
        return QRect(QPoint(0, 0), kPreferredSize);
    const QSize size(qMin(available.width(), kPreferredSize.width()),
                     qMin(available.height(), kPreferredSize.height()));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    return frame;
}

bool MainWindow::start(const QString &appLibrary)
{
    m_error.clear();
    if (m_window) {
        m_error = QStringLiteral("the main window already exists");
        return false;
    }
    // App settles application-wide settings (fonts, the controls' style)
    // before the window's own QML imports the controls.
    m_loader = std::make_unique<qv::AppLoader>(appLibrary);
    if (!m_loader->prepare()) {
        m_error = m_loader->errorString();
        return false;
    }
    m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get(), kWindowQml);
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        delete object;
        m_error = QStringLiteral("cannot create the main window: %1").arg(component.errorString());
        return false;
    }
    m_window = window;

    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    window->setGeometry(defaultFrame(screen ? screen->availableGeometry() : QRect()));
    window->setMinimumSize(kMinimumSize);
    connect(window, SIGNAL(helpRequested(QString)), this, SLOT(openHelp(QString)));

    m_link = new qv::MessengerLink;
    m_windowChannel = new HostWindowChannel(window, m_link->host());
    connect(m_windowChannel, &HostWindowChannel::willCloseAnswered, this, &MainWindow::finished);

    const QuorvaneAppContext context{sizeof(QuorvaneAppContext), window, m_engine.get(), m_link->app()};
    if (!m_loader->run(context)) {
        m_error = m_loader->errorString();
        return false;
    }
    window->show();
    return true;
}

void MainWindow::openHelp(const QString &page)
{
    const QUrl url = HelpLinks::urlFor(page);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
