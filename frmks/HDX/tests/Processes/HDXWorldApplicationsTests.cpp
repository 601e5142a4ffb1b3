// HDXWorldApplicationsTests: the simulated audio system's processes become the workspace's running applications.
#include "HDXWorldApplications.h"

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/System/RunningApplications.h"

#include <gtest/gtest.h>

// Fills a simulated audio system with two processes, installs the application list that is drawn
// from it and expects one application per process, in the order they were added.
TEST(HDXWorldApplications, ListsEveryProcessOfTheAudioSystem)
{
    auto hal = platform::coreaudio::HAL::create();
    hal->addProcess({.pid = 4101, .bundleID = "com.example.MusicPlayer"});
    // A process without a bundle identifier must still be listed.
    hal->addProcess({.pid = 4102, .bundleID = ""});
    platform::coreaudio::HAL::setCurrent(hal);
    HDXInstallWorldApplications();
    std::vector<platform::system::RunningApplication> applications
        = platform::system::RunningApplications::shared()->applications();
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].pid, 4101);
    EXPECT_EQ(applications[0].bundleIdentifier, "com.example.MusicPlayer");
    // The expected name is the last part of the identifier: "com.example.MusicPlayer" gives
    // "MusicPlayer".
    EXPECT_EQ(applications[0].localizedName, "MusicPlayer");
    EXPECT_EQ(applications[1].pid, 4102);
    EXPECT_EQ(applications[1].bundleIdentifier, "");
    // Both objects are global, so they are withdrawn for later tests.
    platform::system::RunningApplications::setShared(nullptr);
    platform::coreaudio::HAL::setCurrent(nullptr);
}
