// TNQXStatusItemModelTests: the volume segments at the quarter marks, the icon for each style, mute and volume and
// its object kept while its inputs stay, rendered afresh when the output's icon, the network outputs or the Vedid
// Uvazods change, the tool tip and spoken value, and the Bluetooth battery on the virtual clock:
// shown only for a Bluetooth output in the device style, refreshed every minute and three times after a device change,
// small changes ignored, and no harm when the model is gone before the answer.
#include "TNQXStatusItemModel.h"

#include <thread>

#include "MenuIcon+Styles.h"
#include "RLYDeviceList.h"
#include "TNPresetGroupList.h"
#include "StatusItemModelTesting.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Bundle.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

using namespace status_item_model_testing;
using namespace std::chrono_literals;
using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;

namespace {

// The icon drawn tinted black into 18 × 18 pixels: its strongest alpha.
int strongestAlpha(const SymbolImage& image)
{
    // Small as it is, the bitmap starts out blank, so an icon that draws nothing gives 0.
    Bitmap bitmap = Bitmap::create(18, 18).value();
    {
        // The context has a block of its own, so that it is closed and its drawing is finished
        // before the pixels are read.
        platform::graphics::CairoDrawingContext context(bitmap, 1);
        image.draw(context, CGRectMake(0, 0, 18, 18), platform::graphics::CompositeOperation::SourceOver, 1,
            platform::graphics::Color::black());
    }
    // The maximum is taken over all the pixels and not at a fixed point, because an icon's shape
    // may leave any given pixel empty or only partly covered by an edge.
    int strongest = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            strongest = std::max<int>(strongest, bitmap.pixel(x, y).alpha);
    return strongest;
}

} // namespace

// The expected counts equal the volume times four, rounded up and held at 4: 0.25 gives exactly 1,
// while 0.2501 gives 1.0004 and so lights a second segment. Mute puts out all of them, whatever
// the level.
TEST_F(StatusItemModelTest, SegmentsFillAtEachQuarterPassedAndAllFourInTheBoostRange)
{
    makeModel();
    struct Case {
        double volume;
        bool muted;
        int segments;
    };
    const Case cases[] = {
        {0, false, 0}, {0.01, false, 1}, {0.25, false, 1}, {0.2501, false, 2}, {0.5, false, 2}, {0.5001, false, 3},
        {0.75, false, 3}, {0.7501, false, 4}, {1, false, 4}, {1.6, false, 4}, {0.6, true, 0}, {1.6, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << (c.muted ? " muted" : ""));
        // The case before may have left the mute on. It is cleared first and the case's own flag
        // goes last, so that the mute always meets the case's volume already in place.
        volume->setMuted(false);
        volume->setVolume(c.volume);
        volume->setMuted(c.muted);
        EXPECT_EQ(model->volumeSegmentsFilled(), c.segments);
    }
}

TEST_F(StatusItemModelTest, TheIconFollowsStyleMuteAndVolume)
{
    // The menu-bar image is looked up in the main bundle, which has to be the built application
    // for the styles that draw an image.
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    // The controller's reads are the test's: a volume at the silence threshold without the mute flag is possible.
    double level = 0.5;
    bool muted = false;
    // Both lambdas capture by reference, so an assignment to the two locals in the loop below
    // changes what the next read returns.
    volume->getVolume = [&] { return level; };
    volume->getMute = [&] { return muted; };
    makeModel();
    // This controller is never muted and serves only as the reference for an icon at full opacity.
    auto unmuted = std::make_shared<VolumeController>();
    struct Case {
        MenuIcon style;
        double level;
        bool muted;
        const char* symbol;   // the symbol shown, or "" for an image
        std::optional<double> variableValue;
        bool halfOpacity;
        bool chrome;
        bool overlay;
    };
    // The speaker style is the only one here whose icon depends on the level: 0.001 still counts
    // as silence and gets the slash, 0.0011 gets the waves, and 1.7 is held at 1.0. The image
    // styles keep full opacity at level 0 and fade only for the mute flag.
    const Case cases[] = {
        {MenuIcon::icon, 0.5, false, "", std::nullopt, false, true, false},
        {MenuIcon::icon, 0.5, true, "", std::nullopt, true, true, true},
        {MenuIcon::icon, 0, false, "", std::nullopt, false, true, false},
        {MenuIcon::device, 0.5, false, "", std::nullopt, false, true, false},
        {MenuIcon::device, 0.5, true, "", std::nullopt, true, true, true},
        {MenuIcon::speaker, 0.5, false, "speaker.wave.3.fill", 0.5, false, false, false},
        {MenuIcon::speaker, 1.7, false, "speaker.wave.3.fill", 1.0, false, false, false},
        {MenuIcon::speaker, 0.0011, false, "speaker.wave.3.fill", 0.0011, false, false, false},
        {MenuIcon::speaker, 0.001, false, "speaker.slash.fill", 1.0, false, false, false},
        {MenuIcon::speaker, 0.5, true, "speaker.slash.fill", 1.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << menuIconRawValue(c.style) << " at " << c.level << (c.muted ? " muted" : ""));
        setStyle(c.style);
        level = c.level;
        muted = c.muted;
        // Assigning the locals tells nobody of a change, so the icon has to be refreshed by hand.
        model->refreshIcon();
        const auto& icon = model->iconImage();
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->isTemplate());
        EXPECT_EQ(icon->name(), c.symbol);
        EXPECT_EQ(icon->variableValue(), c.variableValue);
        // An image has no symbol name to compare, so its opacity is measured against the same
        // style rendered unmuted. With a full alpha of 255 a muted icon must reach 127, give or
        // take 2.
        if (!*c.symbol) {
            const int fullOpacity = strongestAlpha(*TNQXStatusItemModel::renderIcon(c.style, *unmuted));
            // Without a strong reference the half and the full value would lie too close together
            // for the next check to tell them apart.
            ASSERT_GT(fullOpacity, 200);
            EXPECT_NEAR(strongestAlpha(*icon), c.halfOpacity ? fullOpacity / 2 : fullOpacity, 2);
        }
        EXPECT_EQ(model->volumeChromeVisible(), c.chrome);
        EXPECT_EQ(model->muteOverlayVisible(), c.overlay);
    }
}

TEST_F(StatusItemModelTest, AMissingIconGivesNoImage)
{
    // With a path that does not exist the lookup itself fails, and the model must answer with a
    // null image.
    platform::foundation::Bundle::setMainBundlePath("/nonexistent/Tonara.app");
    makeModel();
    setStyle(MenuIcon::icon);
    model->refreshIcon();
    EXPECT_FALSE(model->iconImage()) << "no menu-bar icon in the bundle";
    platform::graphics::SystemSymbols::remove("speaker.wave.3.fill");
    setStyle(MenuIcon::speaker);
    model->refreshIcon();
    EXPECT_FALSE(model->iconImage()) << "a symbol the system lacks";
    // The symbols and the bundle path are shared by the whole process, so both are put back for
    // the tests that follow. The checks above are all EXPECTs, which do not leave the test early,
    // so these lines are reached even when one fails.
    platform::graphics::SystemSymbols::reset();
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST_F(StatusItemModelTest, TheIconIsRenderedAgainOnlyWhenStyleMuteOrSpeakerLevelChange)
{
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    volume->setVolume(0.5);
    makeModel();
    setStyle(MenuIcon::icon);
    // Held by value, the first image stays alive for the whole test. A later image can then never
    // turn up at its address, and comparing the pointers really tells one rendering from another.
    const auto first = model->iconImage();
    ASSERT_TRUE(first);
    const int before = counter.changes;
    volume->setVolume(0.6);
    // The notifications are delivered by the virtual loop, so the model is looked at only after
    // the loop has run dry.
    world.runUntilIdle();
    EXPECT_GT(counter.changes, before) << "the gauges hear of it";
    EXPECT_EQ(model->iconImage(), first) << "the same icon object";
    // The move from 0.5 to 0.6 goes from two segments to three (2.4 rounded up), which shows that
    // the model took the new volume although it kept its icon.
    EXPECT_EQ(model->volumeSegmentsFilled(), 3);

    volume->setMuted(true);
    world.runUntilIdle();
    EXPECT_NE(model->iconImage(), first) << "muting renders the half-opacity icon";
    EXPECT_TRUE(model->iconInputs()->userSetMuted);

    setStyle(MenuIcon::speaker);
    volume->setMuted(false);
    world.runUntilIdle();
    const auto speaker = model->iconImage();
    EXPECT_EQ(speaker->name(), "speaker.wave.3.fill") << "the preference's new style, read once it is stored";
    // The level goes into the speaker's image as its variable value, so even a step that keeps the
    // symbol's name needs a new image.
    volume->setVolume(0.7);
    world.runUntilIdle();
    EXPECT_NE(model->iconImage(), speaker) << "the speaker's level is an input of its own";
    EXPECT_EQ(model->iconImage()->variableValue(), std::optional<double>(0.7));
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST_F(StatusItemModelTest, TheIconIsRenderedAgainWhenTheOutputsIconTheNetworkOutputsOrTheVedidUvazodsChange)
{
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    makeModel();
    setStyle(MenuIcon::device);
    // None of these changes touches the style, the mute or the volume, so a new image can only
    // come from the change itself.
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"the output's own icon", [&] { device("BuiltIn")->setDeviceIconName(std::string("hifispeaker.fill")); }},
        {"the network receivers", [] { RLYDeviceList::shared()->clearDiscoveredDevices("another network"); }},
        {"a Vedid Uvazod saved", [] { TNPresetGroupList::quickConfigs()->commitModel(); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.change);
        // Taken anew for each case, since the case before has already replaced the image.
        const auto before = model->iconImage();
        each.make();
        world.runUntilIdle();
        EXPECT_NE(model->iconImage(), before) << "rendered afresh";
    }
    setSystemOutput(device_menu_test::kEarbudsUID);
    const auto before = model->iconImage();
    // Taking back the name set in the first case is a real change to this device, yet the icon
    // must stay the same object now that the earbuds are the output.
    device("BuiltIn")->setDeviceIconName(std::nullopt);
    world.runUntilIdle();
    EXPECT_EQ(model->iconImage(), before) << "an output no longer current is not followed";
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST_F(StatusItemModelTest, TheToolTipAndSpokenValueReadTheVolumeRoundedHalfAwayFromZero)
{
    makeModel();
    struct Case {
        double volume;
        bool muted;
        const char* toolTip;
        const char* spoken;
    };
    // 0.125 gives exactly 12.5 and goes up to 13, where rounding half to even would give 12. 0.285
    // times 100 falls just short of 28.5 in a double and so reads 28.
    const Case cases[] = {
        {0.5, false, "Volume 50%, Tonara", "Volume 50%"},
        {1.5, false, "Volume 150%, Tonara", "Volume 150%"},
        {0.125, false, "Volume 13%, Tonara", "Volume 13%"},
        {0.285, false, "Volume 28%, Tonara", "Volume 28%"},
        // Muted, the output's level still reads, not the silence the gauges show.
        {0.5, true, "Volume 50%, Tonara", "Volume 50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        volume->setMuted(false);
        volume->setVolume(c.volume);
        volume->setMuted(c.muted);
        EXPECT_EQ(model->toolTip(), c.toolTip);
        EXPECT_EQ(model->accessibilityVolume(), c.spoken);
    }
}

// Makes a pair of Bluetooth earbuds the system output before the test body runs, so each test may
// choose the style first and then create the model.
class StatusItemBatteryTest : public StatusItemModelTest {
protected:
    StatusItemBatteryTest()
    {
        // The two sides differ on purpose: the tests expect 0.35, the lower side, and not 0.8 or a
        // mean of 0.575.
        device_menu_test::pairEarbuds({.left = 80, .right = 35});
        setSystemOutput(device_menu_test::kEarbudsUID);
    }
};

TEST_F(StatusItemBatteryTest, ABluetoothOutputInTheDeviceStyleShowsItsLevel)
{
    setStyle(MenuIcon::device);
    makeModel();
    // Reads handed off by the model wait until runReads() runs them, and its result is their
    // number. The start may ask more than once, hence "at least".
    EXPECT_GE(runReads(), 1u) << "read at start";
    EXPECT_DOUBLE_EQ(model->batteryLevel(), 0.35);
    EXPECT_TRUE(model->batteryVisible());

    setStyle(MenuIcon::icon);
    EXPECT_FALSE(model->batteryVisible()) << "another style hides the gauge, even with a level known";
    setStyle(MenuIcon::speaker);
    EXPECT_FALSE(model->batteryVisible());
    // Outside the device style a refresh sets the level back to 0 at once, without handing off a
    // read. That is why returning to the device style below finds 0 until the next refresh.
    model->refreshBatteryLevel();
    EXPECT_EQ(runReads(), 0u) << "no read outside the device style";
    EXPECT_EQ(model->batteryLevel(), 0);

    setStyle(MenuIcon::device);
    EXPECT_EQ(model->batteryLevel(), 0) << "the style alone reads nothing";
    world.advance(60s);
    EXPECT_GE(runReads(), 1u) << "the next minute's refresh";
    EXPECT_DOUBLE_EQ(model->batteryLevel(), 0.35);
    EXPECT_TRUE(model->batteryVisible());

    // The level known for the earbuds must not survive the change to an output without a battery.
    setSystemOutput("BuiltIn");
    runReads();
    EXPECT_EQ(model->batteryLevel(), 0) << "not a Bluetooth output";
    EXPECT_FALSE(model->batteryVisible());
}

TEST_F(StatusItemBatteryTest, NoLevelWithoutAConnectedBluetoothCounterpart)
{
    setStyle(MenuIcon::device);
    makeModel();
    runReads();
    // The level has to be known first, or the 0 expected below would prove nothing.
    ASSERT_GT(model->batteryLevel(), 0);
    TNBluetooth::setPermissionSource([] { return false; });
    model->refreshBatteryLevel();
    EXPECT_EQ(runReads(), 0u) << "no Bluetooth key: decided on the main thread, nothing handed off";
    EXPECT_EQ(model->batteryLevel(), 0);
    // The permission is given back before the next step, so that the empty list of paired devices
    // is the one thing left to stop the read.
    TNBluetooth::setPermissionSource([] { return true; });

    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({});
    model->refreshBatteryLevel();
    EXPECT_EQ(runReads(), 0u) << "unknown to the Bluetooth system";
    EXPECT_EQ(model->batteryLevel(), 0);
}

TEST_F(StatusItemBatteryTest, TheLevelIsReadEveryMinuteAndThreeTimesAfterAnOutputChange)
{
    setStyle(MenuIcon::device);
    makeModel();
    runReads();
    // The retries come 2, 5 and 10 seconds after they are scheduled, so 11 seconds outlast those
    // of the start. Another 48 make 59, still short of the minute's refresh at 60.
    world.advance(11s);
    runReads();   // whatever the start's system output asked for
    world.advance(48s);
    EXPECT_EQ(runReads(), 0u);
    world.advance(1s);
    EXPECT_EQ(runReads(), 1u) << "the minute's refresh";

    // Scheduled at 60 seconds and again at 61, the retries are due at 63, 66 and 71. Had the first
    // set stayed, its read at 62 would show up in the loop's first step, which ends at 62.9 and
    // expects none. The last step ends at 91, well before the next minute's refresh at 120.
    model->scheduleBatteryRetries();
    world.advance(1s);
    model->scheduleBatteryRetries();
    EXPECT_EQ(model->pendingBatteryRetries(), 3u) << "the earlier retries cancelled";
    for (auto [seconds, reads] : {std::pair {1.9, 0u}, {0.1, 1u}, {3.0, 1u}, {5.0, 1u}, {20.0, 0u}}) {
        SCOPED_TRACE(seconds);
        world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds)));
        EXPECT_EQ(runReads(), reads);
    }
}

TEST_F(StatusItemBatteryTest, SmallChangesAreIgnoredAndAGoneModelTakesNothing)
{
    setStyle(MenuIcon::device);
    makeModel();
    runReads();
    ASSERT_DOUBLE_EQ(model->batteryLevel(), 0.35);
    const int before = counter.changes;
    // Both values are measured against the stored 0.35: 0.3491 differs from it by 0.0009, but from
    // 0.3505 by 0.0014, so it would be taken if the ignored value had been remembered. 0.3515
    // differs by 0.0015 and is accepted.
    model->receiveBatteryLevel(0.3505);
    model->receiveBatteryLevel(0.3491);
    EXPECT_DOUBLE_EQ(model->batteryLevel(), 0.35);
    EXPECT_EQ(counter.changes, before) << "no redraw for a change of 0.001 or less";
    model->receiveBatteryLevel(0.3515);
    EXPECT_DOUBLE_EQ(model->batteryLevel(), 0.3515);

    // The read itself may run on any thread: it touches nothing of the model.
    model->refreshBatteryLevel();
    // The read is taken from the list by hand instead of through runReads(), so that it can run on
    // a real second thread. The count is asserted first because front() needs an entry.
    ASSERT_EQ(reads.size(), 1u);
    std::thread utility(std::move(reads.front()));
    utility.join();
    reads.clear();
    // The thread has only done the read. The answer reaches the model when the loop runs here, and
    // 0.35 replaces the 0.3515 set above.
    world.runUntilIdle();
    EXPECT_DOUBLE_EQ(model->batteryLevel(), 0.35);

    // The order matters: the read is requested while the model lives, the observer is removed
    // through the model, and only then is the model released, so the read runs with nobody left to
    // take its answer.
    model->refreshBatteryLevel();
    model->removeObserver(counter);
    model = nullptr;
    EXPECT_EQ(runReads(), 1u) << "the answer finds no model and does nothing";
    world.advance(60s);
    EXPECT_EQ(runReads(), 0u) << "the minute's timer ended with the model";
}

TEST(StatusItemSpeakerIcon, TheWavesFollowTheVolume)
{
    platform::testing::World world;
    int previous = 0;
    // The levels lie one in each third of the range, so each is expected to ink one wave more than
    // the last.
    for (double level : {0.2, 0.5, 0.9}) {
        SCOPED_TRACE(level);
        VolumeController volume;
        volume.setVolume(level);
        const auto icon = TNQXStatusItemModel::renderIcon(MenuIcon::speaker, volume);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->name(), "speaker.wave.3.fill");
        Bitmap bitmap = Bitmap::create(32, 32).value();
        {
            platform::graphics::CairoDrawingContext context(bitmap, 1);
            icon->draw(context, CGRectMake(0, 0, 32, 32), platform::graphics::CompositeOperation::SourceOver, 1,
                platform::graphics::Color::black());
        }
        int inked = 0;
        // Only pixels above half opacity are counted, which leaves out faint waves and soft edges.
        // As the count starts from 0, the first level must ink something too.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                inked += bitmap.pixel(x, y).alpha > 128;
        EXPECT_GT(inked, previous) << "one more wave";
        previous = inked;
    }
}
