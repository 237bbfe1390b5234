#pragma once
// Shared set-up of the self-update tests: the test service as the web site,
// fake AppImages (the small program qv-fake-appimage with the AppImage mark
// written into its ELF identification), and this test program posing as a
// running AppImage (APPDIR: the folder holding it; APPIMAGE: a fake in a
// temporary folder).
#include "error_box.h"
#include "log.h"
#include "silent_update.h"
#include "test_service.h"
#include "test_support.h"
#include "update_check.h"
#include "update_download.h"
#include "app_image_installer.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace qvupdate {

inline QString fakeAppImageProgram()
{
    return QStringLiteral(QV_BIN_DIR "/qv-fake-appimage");
}

// The fake program's bytes with the AppImage mark (unless `mark` is false)
// and a trailing payload that tells builds apart.
inline QByteArray fakeAppImageBytes(const QByteArray &payload, bool mark = true)
{
    QFile program(fakeAppImageProgram());
    if (!program.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = program.readAll();
    if (mark && bytes.size() > 16)
        bytes.replace(8, 3, QByteArray("AI\x02", 3));
    return bytes + payload;
}

inline bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode =
                                                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                        | QFileDevice::ExeOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(mode);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Collects the log lines of the process.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = qv::setLogSink([this](const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    ~LogCapture() { qv::setLogSink(m_previous); }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool has(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    qv::LogSink m_previous;
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        qunsetenv("APPIMAGE");
        qunsetenv("APPDIR");
        resetAll();
    }
    void TearDown() override
    {
        qv::UpdateDownload::cancel();
        resetAll();
        qunsetenv("QUORVANE_SITE");
        qunsetenv("APPIMAGE");
        qunsetenv("APPDIR");
    }
    static void resetAll()
    {
        qv::UpdateCheck::resetForTest();
        qv::UpdateDownload::resetForTest();
        qv::UpdateDownload::setQuitHandler(nullptr);
        qv::UpdateDownload::setClientPid(std::nullopt);
        qv::SilentUpdate::resetForTest();
        qv::AppImageInstaller::setProbe(nullptr);
    }

    // This program poses as a running AppImage installed at `appImage`.
    void runAsAppImage(const QByteArray &payload = "build-2555",
                       QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                       | QFileDevice::ExeGroup | QFileDevice::ExeOther)
    {
        ASSERT_TRUE(appFolder.isValid());
        appImage = appFolder.filePath(QStringLiteral("Quorvane.AppImage"));
        installed = fakeAppImageBytes(payload);
        ASSERT_FALSE(installed.isEmpty()) << "qv-fake-appimage is not built";
        ASSERT_TRUE(writeFile(appImage, installed, mode));
        qputenv("APPIMAGE", QFile::encodeName(appImage));
        qputenv("APPDIR", QV_BIN_DIR);
        ASSERT_TRUE(qv::UpdateDownload::canInstall());
    }

    // An offer of `build` whose image is served at /app/updates/... with the
    // given bytes (digest of those bytes unless given).
    qv::UpdateInfo offer(qint64 build, const QByteArray &bytes, std::optional<QString> digest = std::nullopt)
    {
        qv::UpdateInfo info;
        info.latestVersionCode = build;
        info.latestVersionName = QStringLiteral("2.0.0");
        info.url = service.origin() + imagePath(build);
        info.sha256 = digest.value_or(sha256Hex(bytes));
        return info;
    }
    static QString imagePath(qint64 build)
    {
        return QStringLiteral("/app/updates/quorvane-%1.AppImage").arg(build);
    }
    static QString staging()
    {
        return qv::UpdateDownload::stagingDir().value_or(QString());
    }
    // Downloads and stages an offer served from bytes; true when ready.
    bool stage(const qv::UpdateInfo &info, const QByteArray &bytes)
    {
        service.serveBytes(imagePath(info.latestVersionCode), bytes);
        QCoro::waitFor(qv::UpdateDownload::start(info));
        return qv::UpdateDownload::state().stage == qv::UpdateStage::ready;
    }

    qvtest::TestService service;
    QTemporaryDir appFolder;
    QString appImage;
    QByteArray installed;
};

} // namespace qvupdate
