// TNAudioOSDTests: the system display before release 26, the view model and the banner from release 26, chosen by the system's version.
#include "TNAudioOSD.h"

#include "DisplayTestScene.h"
#include "OwnVolumeBannerPresenter.h"
#include "TNAudioSystemBanner.h"
#include "TNBannerUIBannerView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HostingView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::system::OperatingSystemVersion;
using platform::system::OSDFramework;
using platform::system::OSDImageRequest;

namespace {

// The display of this process on a given release, with one screen and the framework as asked.
class OSDTest : public ::testing::Test {
protected:
    // The shared display and banner are dropped here and made again on next use, so they meet the
    // release and framework set by this call. A test may call it more than once: the framework's
    // reset also starts the list of requests from empty.
    void start(int release, OSDFramework::Presence presence)
    {
        OperatingSystemVersion::setCurrent(OperatingSystemVersion{release, 0, 0});
        OSDFramework::reset();
        TNAudioOSD::resetShared();
        TNAudioSystemBanner::resetShared();
        OSDFramework::setPresence(presence);
        installOneScreenScene();
        // The pointer is kept away from the banner, whose rectangle starts at (544, 627).
        platform::appkit::Pointer::moveTo(CGPointMake(10, 10));
        // A fixed origin frees these tests from menu items and full-screen rules; the size asked
        // for is passed through.
        TNAudioSystemBanner::setPlacement([](CGSize size) -> platform::Result<CGRect> {
            return CGRectMake(544, 627, size.width, size.height);
        });
    }
    void TearDown() override
    {
        // The hide comes first and the clock then runs on, so that work the hide has put off is
        // done before the shared objects are dropped.
        TNAudioSystemBanner::shared()->hide();
        world.advance(2s);
        TNAudioSystemBanner::setPlacement(nullptr);
        // Made afresh by the next test, for its own release and framework.
        TNAudioOSD::resetShared();
        TNAudioSystemBanner::resetShared();
    }
    TNAudioOSD& display() { return *TNAudioOSD::shared(); }
    // The cast to a reference throws std::bad_cast if the banner has a presenter of another class,
    // so the test fails there instead of reading through a null pointer.
    const std::optional<TNBannerUI::VolumeSystemBannerContent> bannerContent()
    {
        return dynamic_cast<OwnVolumeBannerPresenter&>(*TNAudioSystemBanner::shared()->presenter()).presenter()->content.get();
    }
    // Fills in the fields that the expected requests have in common. `filled` is counted out of
    // the 64 given here, and `fade` is in milliseconds, as the 1000 for showOSD's one second
    // shows.
    static OSDImageRequest request(int64_t image, int64_t fade, int64_t filled)
    {
        return {image, kTestDisplayID, 500, fade, filled, 64, false};
    }

    // Members are destroyed in reverse order, so the scratch settings outlive the world declared
    // after them.
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
};

} // namespace

TEST_F(OSDTest, BeforeRelease26TheSystemDisplayShowsTheVolumeInSixtyFourthsTruncated)
{
    start(15, OSDFramework::Presence::Installed);
    struct Row { const char* name; bool muted; float volume; OSDImageRequest shown; };
    // The filled count is the volume times 64, cut to a whole number: 0.999 × 64 = 63.9 gives 63,
    // so 64 is reached only at full volume. Muting changes the image from 3 to 4 and sends 0,
    // whatever the volume.
    const Row rows[] = {
        {"half", false, 0.5f, request(3, 1200, 32)},
        {"just short of full", false, 0.999f, request(3, 1200, 63)},
        {"full", false, 1.0f, request(3, 1200, 64)},
        {"silent", false, 0.0f, request(3, 1200, 0)},
        {"muted at any volume", true, 0.8f, request(4, 1200, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Requests pile up over the rows, which share one display, so each row expects exactly one
        // more than it found.
        const size_t before = OSDFramework::requests().size();
        display().show(row.muted, "Speakers", std::nullopt, std::nullopt, row.volume);
        const auto requests = OSDFramework::requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back(), row.shown);
    }
    EXPECT_EQ(OSDFramework::bundleLoads(), 1) << "the framework is resolved once";
    EXPECT_EQ(TNAudioSystemBanner::shared()->panel(), nullptr) << "no banner before release 26";

    display().showOSD();
    display().hideOSD();
    const auto requests = OSDFramework::requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2], request(3, 1000, 0)) << "showOSD: an empty row for a second";
    EXPECT_EQ(requests.back(), request(3, 1, 0)) << "hideOSD: an empty display that fades at once";
}

TEST_F(OSDTest, BeforeRelease26WithoutTheFrameworkNothingIsShownAndNothingRetried)
{
    start(15, OSDFramework::Presence::InstalledWithoutManager);
    display().show(false, "Speakers", std::nullopt, std::nullopt, 0.5f);
    display().hideOSD();
    display().showOSD();
    EXPECT_TRUE(OSDFramework::requests().empty());
    EXPECT_EQ(display().manager(), nullptr);
    // Three calls led to one load, so the failure to get a manager is remembered.
    EXPECT_EQ(OSDFramework::bundleLoads(), 1);

    display().volumeViewController().hideOSD.send(platform::combine::Void{});
    world.runUntilIdle();
    EXPECT_EQ(TNAudioSystemBanner::shared()->panel(), nullptr) << "the model's hide request means nothing before release 26";
}

TEST_F(OSDTest, FromRelease26AShowWritesTheModelAndShowsTheBannerWithTheSameValues)
{
    start(26, OSDFramework::Presence::Absent);
    auto icon = platform::graphics::Image::bitmap(nullptr);
    display().show(false, "AirPods Pro", "airpodspro", icon, 0.25f);
    auto& model = display().volumeViewController();
    EXPECT_EQ(model.deviceName.get(), "AirPods Pro");
    EXPECT_EQ(model.deviceSymbolName.get(), "airpodspro");
    EXPECT_EQ(model.deviceIcon.get(), icon);
    EXPECT_FALSE(model.isMuted.get());
    EXPECT_EQ(model.volume.get(), 0.25);
    EXPECT_TRUE(TNAudioSystemBanner::shared()->isShowing());
    EXPECT_TRUE(OSDFramework::requests().empty());
    auto content = bannerContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->value, 0.25);
    EXPECT_EQ(content->displayName, "AirPods Pro");

    // The model's own changes refresh a banner that is up, later, on the main queue.
    model.volume.set(0.75);
    EXPECT_EQ(bannerContent()->value, 0.25);
    world.runUntilIdle();
    EXPECT_EQ(bannerContent()->value, 0.75);
    model.isMuted.set(true);
    world.runUntilIdle();
    EXPECT_TRUE(bannerContent()->isMuted);
    // Only the mute was changed, yet the level falls from 0.75 to 0: a muted banner shows none.
    EXPECT_EQ(bannerContent()->value, 0.0);
}

TEST_F(OSDTest, FromRelease26ASliderChangeSetsTheModelThenCallsTheInstalledSetter)
{
    start(26, OSDFramework::Presence::Absent);
    auto& model = display().volumeViewController();
    // Goes through the panel at every call, so the test never keeps a view from an earlier show.
    auto bannerView = [] {
        auto hosting = std::dynamic_pointer_cast<platform::appkit::HostingView>(TNAudioSystemBanner::shared()->panel()->contentView());
        return std::dynamic_pointer_cast<TNBannerUI::BannerView>(hosting->rootView());
    };

    display().show(false, "Speakers", std::nullopt, std::nullopt, 0.5f);
    ASSERT_TRUE(bannerView());
    bannerView()->pressLouder();   // With the default setter only the model follows.
    world.runUntilIdle();
    // One press adds a sixteenth: 0.5 + 0.0625 = 0.5625.
    EXPECT_DOUBLE_EQ(model.volume.get(), 0.5625);

    std::vector<std::pair<double, double>> calls;   // (value given, the model's volume at that moment)
    model.setSetVolume([&](double value) { calls.push_back({value, model.volume.get()}); });
    // Showing 0.5 again undoes the first press, so the second one also ends at 0.5625.
    display().show(false, "Speakers", std::nullopt, std::nullopt, 0.5f);
    bannerView()->pressLouder();
    world.runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_DOUBLE_EQ(calls[0].first, 0.5625);
    EXPECT_DOUBLE_EQ(calls[0].second, 0.5625) << "the model is set before the setter is called";
}

TEST_F(OSDTest, FromRelease26HidingTakesTheBannerDownAndClearsTheSystemDisplayWhenThereIsOne)
{
    struct Row { const char* name; OSDFramework::Presence presence; size_t systemRequests; };
    const Row rows[] = {
        {"with the framework", OSDFramework::Presence::Installed, 1},
        {"without it", OSDFramework::Presence::Absent, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start(26, row.presence);
        // The manager is set by hand, so the row alone decides whether there is a system display
        // to clear. The count covers the show as well as the hide: the single request with a
        // manager is the hide's, and the show adds none.
        display().setManager(row.presence == OSDFramework::Presence::Installed ? std::make_shared<platform::system::OSDManager>() : nullptr);
        display().show(false, "Speakers", std::nullopt, std::nullopt, 0.5f);
        display().hideOSD();
        EXPECT_FALSE(TNAudioSystemBanner::shared()->isShowing());
        const auto requests = OSDFramework::requests();
        ASSERT_EQ(requests.size(), row.systemRequests);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0], request(3, 1, 0));
        }
        // Lets the hide run its course before the next row's start drops the shared banner.
        world.advance(2s);
    }

    // Carries on in the last row's state, release 26 without a manager, so only the banner is at
    // stake.
    display().show(false, "Speakers", std::nullopt, std::nullopt, 0.5f);
    display().volumeViewController().hideOSD.send(platform::combine::Void{});
    EXPECT_TRUE(TNAudioSystemBanner::shared()->isShowing()) << "the request is served on the main queue";
    world.runUntilIdle();
    EXPECT_FALSE(TNAudioSystemBanner::shared()->isShowing());
}
