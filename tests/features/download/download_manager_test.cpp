#include "download_count.h"
#include "download_manager.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

TEST(DownloadManager, EveryCallerAwaitsTheOneStart)
{
    int finished = 0;
    auto caller = [&]() -> QCoro::Task<> {
        co_await DownloadManager::ensureReady();
        ++finished;
    };
    auto first = caller();
    auto second = caller();
    auto third = caller();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 3);
}

TEST(DownloadCount, CountsUnfinishedDownloadsAndNotifiesOnlyOnChange)
{
    QSignalSpy changed(&DownloadCount::instance(), &DownloadCount::countChanged);
    auto refresh = DownloadCount::instance().refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(DownloadCount::instance().count(), DownloadManager::unfinishedCount());
    EXPECT_EQ(changed.count(), 0);
}
