#pragma once
// Helpers of the image cache tests: generated image bytes and a way to run a
// task to its end on the event loop.
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace qvtest {

inline QByteArray encodedImage(QSize size, QColor color, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    QString error;
};

namespace detail {
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    } catch (...) {
        outcome->error = QStringLiteral("unknown error");
    }
    outcome->done = true;
}
} // namespace detail

// Starts the task at once; the outcome fills in as the event loop runs.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    detail::settle(std::move(task), outcome);
    return outcome;
}

// Spins the event loop until pred holds or capMs passed; answers pred().
template <typename Pred>
bool spinUntil(Pred pred, int capMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < capMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return pred();
}

// Runs the task to its end (with a generous cap).
template <typename T>
Outcome<T> run(QCoro::Task<T> task, int capMs = 15000)
{
    auto outcome = start(std::move(task));
    spinUntil([&] { return outcome->done; }, capMs);
    return *outcome;
}

struct VoidOutcome {
    bool done = false;
    QString error;
};

namespace detail {
inline QCoro::Task<> settleVoid(QCoro::Task<> task, std::shared_ptr<VoidOutcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    } catch (...) {
        outcome->error = QStringLiteral("unknown error");
    }
    outcome->done = true;
}
} // namespace detail

inline VoidOutcome run(QCoro::Task<> task, int capMs = 15000)
{
    auto outcome = std::make_shared<VoidOutcome>();
    detail::settleVoid(std::move(task), outcome);
    spinUntil([&] { return outcome->done; }, capMs);
    return *outcome;
}

// Image.status once it settled: 1 Ready, 3 Error.
inline int settledImageStatus(QObject *image)
{
    spinUntil([&] {
        const int status = image->property("status").toInt();
        return status == 1 || status == 3;
    });
    return image->property("status").toInt();
}

} // namespace qvtest
