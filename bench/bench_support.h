#pragma once
// Helpers shared by the benchmark programs: a private home for the client's
// stores (keeping its fonts), spinning the event loop until a condition
// holds, a shown window of a given size, the median of a series and the
// pacing of frame intervals.
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace qvbench {

// The folder of the fonts the client loads at start, as scripts/fonts
// installs them ($QUORVANE_FONT_DIR, else under the data home); empty when
// it holds none.
inline QString clientFontDir()
{
    QString dir = qEnvironmentVariable("QUORVANE_FONT_DIR");
    if (dir.isEmpty()) {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        dir = dataHome + QStringLiteral("/quorvane/fonts");
    }
    return QDir(dir).entryList({QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                               QDir::Files).isEmpty() ? QString() : dir;
}

// Points HOME and the XDG folders into `home`. The client's fonts stay in
// use: what is drawn is what a user sees.
inline void usePrivateHome(const QTemporaryDir &home)
{
    const QString fonts = clientFontDir();
    if (!fonts.isEmpty())
        qputenv("QUORVANE_FONT_DIR", fonts.toUtf8());
    qputenv("HOME", home.path().toUtf8());
    for (const auto &[name, dir] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_CACHE_HOME", "cache"}}) {
        QDir(home.path()).mkpath(QString::fromLatin1(dir));
        qputenv(name, (home.path() + u'/' + QString::fromLatin1(dir)).toUtf8());
    }
}

// Runs the event loop until `done` holds, like the client's own loop: the
// objects handed to deleteLater go too (a bare processEvents() outside exec()
// never deletes them). False after `timeoutMs`.
inline bool spinUntil(const std::function<bool()> &done, qint64 timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline std::unique_ptr<QQuickWindow> shownWindow(int width, int height)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(width, height);
    window->show();
    return window;
}

// The first item named `name` in the tree under `item`, or null.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// A QML snippet created and shown filling a window of its own.
struct ShownQml {
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> object; // goes before its window
    QQuickItem *root = nullptr;
};

inline ShownQml showQml(QQmlEngine &engine, const QByteArray &qml, const QUrl &url, int width, int height)
{
    ShownQml shown;
    QQmlComponent component(&engine);
    component.setData(qml, url);
    shown.object.reset(component.create());
    shown.root = qobject_cast<QQuickItem *>(shown.object.get());
    if (!shown.root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return shown;
    }
    shown.window = std::make_unique<QQuickWindow>();
    shown.window->resize(width, height);
    shown.root->setParentItem(shown.window->contentItem());
    shown.root->setSize(QSizeF(width, height));
    shown.window->show();
    return shown;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Records the intervals between the frames a window swaps, in milliseconds,
// for as long as it lives.
class FrameIntervals {
public:
    explicit FrameIntervals(QQuickWindow &window)
    {
        m_clock.start();
        m_connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                intervals.push_back(double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    ~FrameIntervals() { QObject::disconnect(m_connection); }
    FrameIntervals(const FrameIntervals &) = delete;
    FrameIntervals &operator=(const FrameIntervals &) = delete;

    std::vector<double> intervals;

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    QMetaObject::Connection m_connection;
};

// Frame pacing of a run from its frame intervals in milliseconds.
struct FramePacing {
    double medianFps = 0;
    double p10Fps = 0; // the slowest tenth of frames
    double p95Ms = 0;
    int over33 = 0; // frames that took longer than 33 ms
    int frames = 0;
    double over33Share() const { return frames ? double(over33) / frames : 0; }
};

inline FramePacing framePacing(std::vector<double> intervals)
{
    FramePacing p;
    if (intervals.empty())
        return p;
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&](double q) { return intervals[std::min(intervals.size() - 1, size_t(q * intervals.size()))]; };
    p.frames = int(intervals.size());
    p.medianFps = 1000.0 / at(0.5);
    p.p10Fps = 1000.0 / at(0.9);
    p.p95Ms = at(0.95);
    p.over33 = int(std::count_if(intervals.begin(), intervals.end(), [](double ms) { return ms > 33; }));
    return p;
}

} // namespace qvbench
