#pragma once
// One open panel (file or folder) on screen at a time, whichever feature asks.
// A panel that never answers blocks new ones for at most 10 minutes.
// The panels themselves sit behind FilePicker so that tests never open one.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QQmlEngine;
class QWindow;

namespace qv {

// A picker failure with a code; "already_active" means a panel of the
// system is already open.
class QV_APP_EXPORT FilePickError : public std::runtime_error {
public:
    FilePickError(const QString &code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code) {}
    QString code() const { return m_code; }

private:
    QString m_code;
};

// Opens one panel and answers the chosen path(s), nothing when cancelled.
class QV_APP_EXPORT FilePicker {
public:
    virtual ~FilePicker() = default;
    // nameFilters as Qt writes them: "Subtitles (*.srt *.ass)".
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) = 0;
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QStringList nameFilters) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) = 0;
};

// Qt Quick's file and folder dialogs (native where the platform has them).
QV_APP_EXPORT std::unique_ptr<FilePicker> makeQuickFilePicker(QQmlEngine *engine, QWindow *parent);

class QV_APP_EXPORT FilePick {
public:
    // Runs `run` (one panel) unless another panel is open; then answers
    // nothing at once.
    template<typename T>
    static QCoro::Task<std::optional<T>> once(std::function<QCoro::Task<std::optional<T>>()> run)
    {
        const std::optional<quint64> ticket = begin();
        if (!ticket)
            co_return std::nullopt;
        std::optional<T> result;
        try {
            result = co_await run();
        } catch (const FilePickError &e) {
            end(*ticket);
            if (e.code() == QLatin1String("already_active"))
                co_return std::nullopt;
            throw;
        } catch (...) {
            end(*ticket);
            throw;
        }
        end(*ticket);
        co_return result;
    }

    // The picker the app's panels go through (set by the app at start).
    static FilePicker *picker();
    static void setPicker(std::unique_ptr<FilePicker> picker);

    static bool isBusy();
    static void resetForTest();

    static constexpr qint64 kLockMs = 600000;

private:
    static std::optional<quint64> begin();
    static void end(quint64 ticket);
};

} // namespace qv
