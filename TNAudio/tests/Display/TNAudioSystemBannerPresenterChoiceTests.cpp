// TNAudioSystemBannerPresenterChoiceTests: who draws the banner, decided once per process from the setting and the framework's members.
#include "TNAudioSystemBanner.h"

#include "DisplayTestScene.h"
#include "OwnVolumeBannerPresenter.h"
#include "SystemVolumeBannerPresenter.h"
#include "TNAudioStandardDefaults.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HostingView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace systembannerui = platform::appkit::systembannerui;

namespace {

// Compared as a whole line, so it has to match the logged text character for character.
constexpr const char* kMissingLine = "TNAudioSystemBanner - SystemBannerUI core methods missing, using TNBannerUI";

// One row: installed, members and disabledByUser are the inputs, system and logged the expected
// outcome. members counts only when installed is true.
struct Choice {
    const char* name;
    bool installed;
    systembannerui::Members members;
    // False leaves the setting unwritten instead of storing false, so those rows also cover the
    // default.
    bool disabledByUser;
    bool system;
    // A user's own choice is expected to stay quiet: DisabledByTheUser has system and logged both
    // false, while the rows with something missing log.
    bool logged;
};

class PresenterChoice : public ::testing::TestWithParam<Choice> { };

// Takes a pointer to member so that one helper can clear whichever flag a row names, leaving the
// others at their defaults.
systembannerui::Members without(bool systembannerui::Members::*member)
{
    systembannerui::Members members;
    members.*member = false;
    return members;
}

// Leaves volumeWithEditingFactory as the one volume factory and clears the mute factory too, so
// the row also shows that muting support is not required.
systembannerui::Members withOnlyOneVolumeFactory()
{
    systembannerui::Members members;
    members.volumeFactory = false;
    members.muteFactory = false;
    return members;
}

} // namespace

TEST_P(PresenterChoice, IsDecidedOnceFromTheSettingAndTheFrameworksMembers)
{
    const Choice& choice = GetParam();
    // Decided afresh for this row, as at a launch, and forgotten after it.
    TNAudioSystemBanner::resetShared();
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    // Captured before the first question below, because that question makes the decision and may
    // log at once.
    auto log = capturedDebugLog();
    // The framework and the setting must both be in place before usesSystemBanner() is first
    // called; after that call they no longer count.
    if (choice.installed)
        systembannerui::install(choice.members);
    if (choice.disabledByUser)
        TNAudioDefaultsSet("TNDisableSystemVolumeBanner", platform::foundation::Value(true));

    EXPECT_EQ(TNAudioSystemBanner::usesSystemBanner(), choice.system);
    const auto banner = TNAudioSystemBanner::shared();
    const auto& presenter = banner->presenter();
    // Both casts are checked, so a presenter of some third type would fail one of them.
    EXPECT_EQ(dynamic_cast<SystemVolumeBannerPresenter*>(presenter.get()) != nullptr, choice.system);
    EXPECT_EQ(dynamic_cast<OwnVolumeBannerPresenter*>(presenter.get()) != nullptr, !choice.system);
    // By now the choice has been asked for and the banner made, yet the reason may appear only
    // once.
    const auto lines = log->lines();
    EXPECT_EQ(lines, choice.logged ? std::vector<std::string>{kMissingLine} : std::vector<std::string>{});

    // Later changes of the setting or the framework take effect at the next launch only.
    systembannerui::uninstall();
    // Turns the setting round after the framework is gone. In the Complete row the answer was true
    // and must stay true, although both inputs now speak against it.
    TNAudioDefaultsSet("TNDisableSystemVolumeBanner", platform::foundation::Value(!choice.disabledByUser));
    EXPECT_EQ(TNAudioSystemBanner::usesSystemBanner(), choice.system);
    TNAudioSystemBanner::resetShared();
}

// Each row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(TNAudioSystemBanner, PresenterChoice,
    ::testing::Values(
        Choice{"Complete", true, {}, false, true, false},
        Choice{"OneVolumeFactoryIsEnough", true, withOnlyOneVolumeFactory(), false, true, false},
        Choice{"DisabledByTheUser", true, {}, true, false, false},
        Choice{"NotInstalled", false, {}, false, false, true},
        Choice{"WithoutThePresenterClass", true, without(&systembannerui::Members::presenterClass), false, false, true},
        Choice{"WithoutDismiss", true, without(&systembannerui::Members::dismiss), false, false, true},
        Choice{"WithoutMakeBannerView", true, without(&systembannerui::Members::makeBannerView), false, false, true},
        Choice{"WithoutAnyVolumeFactory", true, [] {
            systembannerui::Members members;
            // The mute factory stays, which shows that it cannot stand in for a volume factory.
            members.volumeFactory = members.volumeWithEditingFactory = false;
            return members;
        }(), false, false, true}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

namespace {

// The system presenter behind the banner, with one screen under it.
class SystemPresenterBanner : public ::testing::Test {
protected:
    // Does not touch shared(), since that would choose the presenter. Each test installs its
    // framework first and then asks for the banner. The pointer is parked away from the frame at
    // (500, 600) so that it cannot keep the banner up.
    void SetUp() override
    {
        TNAudioSystemBanner::resetShared();
        installOneScreenScene();
        platform::appkit::Pointer::moveTo(CGPointMake(10, 10));
        // Passes the requested size back unchanged at a fixed origin and records it, so a test can
        // see which size the banner asked for.
        TNAudioSystemBanner::setPlacement([this](CGSize size) -> platform::Result<CGRect> {
            placedSize = size;
            return CGRectMake(500, 600, size.width, size.height);
        });
    }
    void TearDown() override
    {
        // Hides and lets two seconds of test time pass while the fixture still exists, so that
        // pending work runs out here. The placement captures this fixture and must be removed
        // before the fixture goes.
        TNAudioSystemBanner::shared()->hide();
        world.advance(2s);
        TNAudioSystemBanner::setPlacement(nullptr);
        // Made afresh by the next test, for its own release and framework.
        TNAudioSystemBanner::resetShared();
        systembannerui::uninstall();
    }
    // Works only after install(): the cast to a reference throws std::bad_cast if the banner chose
    // its own presenter.
    systembannerui::SystemBannerPresenter& framework()
    {
        return *dynamic_cast<SystemVolumeBannerPresenter&>(*TNAudioSystemBanner::shared()->presenter()).presenter();
    }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    // The size from the latest placement, zero until a show asks for one.
    CGSize placedSize{};
};

} // namespace

TEST_F(SystemPresenterBanner, MutedContentComesFromTheMuteFactoryAndTheViewsFittingSizePlacesThePanel)
{
    systembannerui::install();
    auto& banner = *TNAudioSystemBanner::shared();
    // Set before show(), which takes the panel's size from it: 300 by 90 must arrive at the
    // placement.
    framework().setBannerViewFittingSize(CGSizeMake(300, 90));
    banner.show(true, "Speakers", "hifispeaker.fill", std::nullopt, 0.8, [](double) { });
    EXPECT_EQ(placedSize, CGSizeMake(300, 90));
    auto hosting = std::dynamic_pointer_cast<platform::appkit::HostingView>(banner.panel()->contentView());
    ASSERT_TRUE(hosting);
    auto view = std::dynamic_pointer_cast<systembannerui::BannerContentView>(hosting->rootView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->displayID(), kTestDisplayID) << "the main screen's number";
    EXPECT_EQ(hosting->sizingOptions(), 0u);

    banner.show(false, "Speakers", "hifispeaker.fill", std::nullopt, 0.8, [](double) { });
    const auto& presented = framework().presented();
    // The second show came without a hide between, and is still presented as new content: index 0
    // is the muted one, index 1 the audible one.
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].factory, systembannerui::ContentFactory::Mute);
    // The call passed 0.8 and a symbol, but muted content carries zero and no image.
    EXPECT_EQ(presented[0].value, 0.0);
    EXPECT_FALSE(presented[0].deviceImage);
    EXPECT_EQ(presented[1].factory, systembannerui::ContentFactory::VolumeWithEditing);
    EXPECT_FALSE(presented[1].hasEditingChangedCallback);
    EXPECT_EQ(presented[1].value, 0.8);
    EXPECT_EQ(presented[1].deviceImage, platform::graphics::Image::systemSymbol("hifispeaker.fill"));
    EXPECT_EQ(presented[1].displayName, "Speakers");
}

TEST_F(SystemPresenterBanner, WithoutTheMuteFactoryAMutedBannerIsAVolumeOfZeroAndAnEmptyViewFallsBackToTheOwnSize)
{
    // Only the plain volume factory is left to make content, for muted and audible banners alike.
    systembannerui::Members members;
    members.muteFactory = false;
    members.volumeWithEditingFactory = false;
    systembannerui::install(members);
    auto& banner = *TNAudioSystemBanner::shared();
    // A width of zero is enough to make the size unusable, even with a height of 90; the panel
    // then gets 352 by 149.
    framework().setBannerViewFittingSize(CGSizeMake(0, 90));
    banner.show(true, "Speakers", std::nullopt, std::nullopt, 0.8, [](double) { });
    EXPECT_EQ(placedSize, CGSizeMake(352, 149));
    ASSERT_EQ(framework().presented().size(), 1u);
    EXPECT_EQ(framework().presented()[0].factory, systembannerui::ContentFactory::Volume);
    EXPECT_EQ(framework().presented()[0].value, 0.0);
}

TEST_F(SystemPresenterBanner, ThePanelGoesWhenTheFrameworksDismissalEndsOrAtOnceWhenItHadNothing)
{
    systembannerui::install();
    auto& banner = *TNAudioSystemBanner::shared();
    banner.show(false, "Speakers", std::nullopt, std::nullopt, 0.5, [](double) { });
    banner.hide();
    // Runs what hide() queued, to show that this alone does not remove the panel.
    world.runUntilIdle();
    EXPECT_TRUE(banner.panel()->isVisible()) << "until the framework reports its dismissal";
    framework().finishDismissals();
    world.runUntilIdle();
    EXPECT_FALSE(banner.panel()->isVisible());
    EXPECT_EQ(framework().dismissals(), 1);

    banner.show(false, "Speakers", std::nullopt, std::nullopt, 0.5, [](double) { });
    // Set after the show and before the hide it is meant for. The world is not run between that
    // hide and the check, so the panel has to go within the call itself.
    framework().setDismissAnswer(false);
    banner.hide();
    EXPECT_FALSE(banner.panel()->isVisible()) << "nothing to dismiss: ordered out at once";
}
