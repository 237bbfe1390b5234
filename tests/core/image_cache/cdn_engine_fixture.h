#pragma once
// A QML engine whose "cdn" image provider loads from the test service through
// a disk cache of its own in a temporary folder.
#include "cdn_image_provider.h"
#include "decoded_image_cache.h"
#include "image_disk_cache.h"
#include "image_test_support.h"
#include "test_service.h"

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

class CdnEngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.start());
        qv::ImageDiskCache::Config config;
        config.folder = dir.path();
        disk = std::make_unique<qv::ImageDiskCache>(config);
        decoded = std::make_shared<qv::DecodedImageCache>();
        engine.addImageProvider(QStringLiteral("cdn"), new qv::CdnImageProvider(disk.get(), decoded));
    }

    QTemporaryDir dir;
    TestService service;
    std::unique_ptr<qv::ImageDiskCache> disk;
    std::shared_ptr<qv::DecodedImageCache> decoded;
    QQmlEngine engine;
};

} // namespace qvtest
