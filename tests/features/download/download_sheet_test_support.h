#pragma once
// Shared set-up of the download sheet tests: the test service with the client
// pointed at it, fresh download stores in a private folder, the snack bars
// that were shown, and a way to wait for a sheet's loaders.
#include "../auth/auth_test_support.h"

#include "app_snack_bar.h"
#include "desktop_download_engine.h"
#include "download_feedback.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "download_sheet_state.h"
#include "qoe_fault.h"
#include "app_storage.h"

#include <QtCore/QTemporaryDir>

namespace dlsheet {

inline void resetDownloadStores()
{
    qv::DownloadManager::resetForTest();
    qv::DesktopDownloadEngine::resetForTest();
    qv::DownloadQueue::resetForTest();
    qv::DownloadLocation::resetForTest();
    qv::DownloadPrefs::resetForTest();
    qv::DownloadFeedback::resetForTest();
    qv::DownloadDevice::resetSources();
    qv::setMeteredDialogPresenter({});
    qv::QoeFault::resetForTest();
}

class SheetFixture : public qvtest::ServiceFixture {
protected:
    void SetUp() override
    {
        qvtest::ServiceFixture::SetUp();
        resetDownloadStores();
        root = folder.path() + QStringLiteral("/Downloads/Quorvane");
        qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey), root);
        snackWatch = QObject::connect(qv::AppSnackMessenger::instance(), &qv::AppSnackMessenger::currentChanged, [this] {
            auto *m = qv::AppSnackMessenger::instance();
            if (m->active() && !m->leaving())
                snacks.append(m->message() + QStringLiteral(" / ") + m->detail());
        });
    }
    void TearDown() override
    {
        QObject::disconnect(snackWatch);
        resetDownloadStores();
        qvtest::ServiceFixture::TearDown();
    }
    // A sheet for `contentId` whose loaders have run.
    std::unique_ptr<qv::DownloadSheetState> loadedSheet(qint64 contentId, bool series, std::optional<int> runtime = {})
    {
        auto sheet = std::make_unique<qv::DownloadSheetState>();
        sheet->setContentId(contentId);
        sheet->setRequestedSeries(series);
        sheet->setRuntimeMinutes(runtime);
        finish(sheet->load());
        return sheet;
    }
    // Waits until the snack bars have shown `n` messages (they follow each other).
    bool snacksReach(int n)
    {
        return qvtest::spinUntil([&] {
            auto *m = qv::AppSnackMessenger::instance();
            if (snacks.size() < n && m->active() && !m->leaving())
                m->hideCurrent();
            return snacks.size() >= n;
        });
    }

    QTemporaryDir folder;
    QString root;
    QStringList snacks;
    QMetaObject::Connection snackWatch;
};

} // namespace dlsheet
