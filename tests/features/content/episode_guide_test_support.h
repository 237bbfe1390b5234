#pragma once
// The test service standing in for the service, the image CDN and both
// outside episode-guide hosts, with the episode metadata lookups reset
// around each test.
#include "../auth/auth_test_support.h"

#include "episode_meta_resolver.h"
#include "quorvane_episode_api.h"
#include "tvmaze_api.h"

namespace qvtest {

class EpisodeGuideServiceFixture : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        for (const char *name : {"QUORVANE_GUIDE", "QUORVANE_TVMAZE", "QUORVANE_CDN"})
            qputenv(name, service.origin().toUtf8());
    }
    void TearDown() override
    {
        for (const char *name : {"QUORVANE_GUIDE", "QUORVANE_TVMAZE", "QUORVANE_CDN"})
            qunsetenv(name);
        ServiceFixture::TearDown();
    }
    void resetAll() override
    {
        qv::EpisodeMetaResolver::resetInstance();
        qv::QuorvaneEpisodeApi::resetInstance();
        qv::TvMazeApi::resetInstance();
        ServiceFixture::resetAll();
    }
};

} // namespace qvtest
