#pragma once
// One image asked for by QML from an asynchronous provider. Created on the
// image loader's thread and settled once, from any thread, with the image or
// an error; the engine deletes it after finished().
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageProvider>

#include <atomic>
#include <exception>

namespace qv {

class SettledImageResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory *textureFactory() const override
    {
        QMutexLocker lock(&m_mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

    void cancel() override { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    void settle(const QImage &image, const QString &error)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_image = image;
            m_error = error;
        }
        // finished() is sent from the response's own thread. The loader
        // deletes the response as soon as it hears finished(), so a settling
        // thread that sent the signal itself could still be inside the send
        // when the response is gone. Posted, the settling thread is done with
        // the response once the post is made.
        QMetaObject::invokeMethod(this, &SettledImageResponse::announceSettled, Qt::QueuedConnection);
    }

private:
    void announceSettled() { Q_EMIT finished(); }

    mutable QMutex m_mutex;
    QImage m_image;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
};

// The text a settled response carries for an error thrown while its image
// was made.
inline QString imageErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("image not loaded");
    }
}

} // namespace qv
