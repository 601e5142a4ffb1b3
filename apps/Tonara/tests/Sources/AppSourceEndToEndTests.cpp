// AppSourceEndToEndTests: applications of the simulated audio system start playing and stop; their source rows follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "AppSourceProcessRefresh.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudio/tests/Processes/ProcessManagerTestWorld.h"

using namespace std::chrono_literals;

namespace {

// The cast skips sources that are not application sources. The first match wins, and null means
// that the application has no row.
std::shared_ptr<TNAppModelSource> listedSourceOf(const std::string& bundleID)
{
    for (const auto& source : SourceList::main()->appSources()) {
        auto app = std::dynamic_pointer_cast<TNAppModelSource>(source);
        if (app && app->appRef()->bundleID() == bundleID)
            return app;
    }
    return nullptr;
}

TEST(AppSourceEndToEnd, SourcesAppearFollowTheirProcessesAndGoQuietWhenTheirApplicationStops)
{
    ProcessManagerTestWorld world;
    TNModelSource::registerStorableClasses();
    // The subscription lasts only as long as this object is held, hence the named local.
    platform::combine::AnyCancellable following = followApplicationProcesses(*world.manager);
    // The process numbers are the ones the audio processes below are added with, which ties each
    // of them to its application.
    world.setRunningApplications({{1200, "com.example.music"}, {1300, "com.example.radio"}});
    world.addAudioProcess(1200, "Music", "com.example.music", {}, {"Speakers"}, false, true);
    AudioObjectID radio = world.addAudioProcess(1300, "Radio", "com.example.radio", {}, {"Speakers"}, false, true);
    world.world.advance(1s);

    std::shared_ptr<TNAppModelSource> music = listedSourceOf("com.example.music");
    std::shared_ptr<TNAppModelSource> radioSource = listedSourceOf("com.example.radio");
    ASSERT_TRUE(music && radioSource) << "each playing application has its row";
    std::vector<std::shared_ptr<TNModelSource>> seenElsewhere;
    // Joining at once means the vector is filled before the main thread reads it, so the two never
    // touch it together.
    std::thread([&] { seenElsewhere = SourceList::main()->sources(); }).join();
    EXPECT_NE(std::find(seenElsewhere.begin(), seenElsewhere.end(), music), seenElsewhere.end())
        << "graph control's queue, off the main thread, sees the new row too";
    ASSERT_EQ(music->processes().size(), 1u);
    EXPECT_EQ(music->processes()[0]->name(), "Music");
    ASSERT_EQ(radioSource->processes().size(), 1u);
    EXPECT_EQ(radioSource->processes()[0]->name(), "Radio");
    // A running process alone does not make a source active; its tap must have been active too, so
    // that is set by hand here.
    for (const auto& source : {music, radioSource}) {
        auto tracker = TNAudioTapActivityTracker::create(60);
        source->setTapActivity(tracker);
        tracker->setActive();
    }
    world.world.runUntilIdle();
    EXPECT_TRUE(music->isActive());
    EXPECT_TRUE(radioSource->isActive());
    EXPECT_TRUE(radioSource->shouldEnableCaptureWithDevice(world.speakers()));

    // Radio disappears both from the audio system and from the running applications. Music stays
    // in both, as the control that the refresh clears only what has stopped.
    world.hal->removeProcess(radio);
    world.setRunningApplications({{1200, "com.example.music"}});
    world.world.advance(1s);
    EXPECT_TRUE(radioSource->isActive()) << "recently active for a while after it stopped";
    world.world.advance(61s);
    refreshApplicationSources(world.manager->processes());
    EXPECT_TRUE(radioSource->processes().empty()) << "its processes are gone";
    EXPECT_FALSE(radioSource->isActive());
    EXPECT_EQ(music->processes().size(), 1u);
    EXPECT_TRUE(music->processes()[0]->isRunning());

    // Cancelled before the list is emptied, so that no late process change can add rows again. The
    // list is shared by the whole program and must not carry sources into another test.
    following.cancel();
    SourceList::main()->removeAllSubModels();
    world.world.runUntilIdle();
}

} // namespace
