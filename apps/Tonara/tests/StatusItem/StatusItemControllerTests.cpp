// StatusItemControllerTests: the items beside the main one: one per source shown in the menu bar, made before stale
// ones go and left alone otherwise; a drag out turning the source's option off for good; a press toggling mute only
// where the source's mute can be controlled; the Vedid Uvazods item by its option and by there being any, not made
// again when they change, gone when dragged out; one remembered place for two sources of one name; where a source's
// item is on screen, none while it is hidden or parked; each item a tray entry of its own on a session bus, told of
// the source's new tool tip and icon, gone with the item.
#include "StatusItemController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/UserDefaultsChangeNotice.h"
#include "platform/AppKit/testing/TrayTesting.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"

#include "ModelsList.h"
#include "StatusButton.h"
#include "StatusItemInteraction.h"
#include "StatusItemTesting.h"
#include "TNApplicationMarkup.h"
#include "TNDeviceModelSource.h"
#include "TNPreferences.h"
#include "TNPresetGroup.h"
#include "TNQXMenuMeterModel.h"
#include "TNQuickConfig.h"
#include "VolumeController.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;
using namespace std::chrono_literals;

namespace {

// An output that notes which items are in the bar when its own item's model first reads it.
class WitnessSource : public TNOutputDeviceModelSource {
public:
    // The controller may ask more than once, so the first answer's view of the bar is kept and
    // later reads leave it alone. A test resets barWhenFirstRead just before the update it wants
    // to watch. The members are mutable because the method is const.
    bool shouldEnableMeter() const override
    {
        if (!barWhenFirstRead)
            barWhenFirstRead = platform::appkit::StatusBar::systemStatusBar().items();
        // The answer is still the base class's, so watching does not change whether the source has
        // a meter.
        return TNOutputDeviceModelSource::shouldEnableMeter();
    }
    mutable std::optional<std::vector<std::shared_ptr<platform::appkit::StatusItem>>> barWhenFirstRead;
};

// Tests list their sources with shown(), call start(), and then change a source or the list and
// call models->modelChanged() to have the controller look again. The controller reads the list
// through a closure, so nothing has to be handed to it anew.
class SourceItems : public MainModelTest {
protected:
    SourceItems()
    {
        static const bool installed = [] {
            TNInstallApplicationMarkup();
            return true;
        }();
        (void)installed;
        // The items need a screen to stand on, and the option is turned off so that the source
        // items are alone in the bar unless a test asks for more.
        platform::appkit::Screen::setScene(status_item_testing::scene(1));
        (void)TNPreferences::shared()->showQuickConfigsInMenuBar.set(false);
    }
    ~SourceItems() override
    {
        // The order matters: the controller goes first, while the models and sources it uses still
        // exist, then the work it left on the queue runs, and the screen goes last.
        controller.reset();
        system.world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    // The sources all sit on the same speakers and differ by name. Adding one to the list
    // announces nothing, so a source shown after start() is not picked up until the models report
    // a change.
    std::shared_ptr<TNOutputDeviceModelSource> shown(const std::string& name)
    {
        auto source = deviceSource<TNOutputDeviceModelSource>(system.speakers(), name);
        source->setSourceImageBuilder([] { return SourceImage::empty(16); });
        source->setMenuBar(true);
        listed.push_back(source);
        return source;
    }
    void start()
    {
        // The closure reads listed at each call and leaves out sources that are not to be shown,
        // so a test can replace the whole list later. It captures the fixture, which is why the
        // destructor lets go of the controller first.
        controller = StatusItemController::create({models, [this] {
            std::vector<std::shared_ptr<TNModelSource>> menuBar;
            for (const auto& source : listed)
                if (source->showInMenuBar())
                    menuBar.push_back(source);
            return menuBar;
        }, configs});
    }
    // The presets are replaced as a whole list, so the present ones are copied and the new one is
    // appended.
    void addConfig()
    {
        auto presets = configs->presets();
        presets.push_back(TNQuickConfig::create());
        configs->replacePresets(presets);
    }

    // A bare model is enough here, as the tests use it just to announce changes.
    std::shared_ptr<QXModelBase> models = std::make_shared<QXModelBase>();
    std::vector<std::shared_ptr<TNModelSource>> listed;
    std::shared_ptr<TNPresetGroup> configs = TNPresetGroup::make();
    std::shared_ptr<StatusItemController> controller;
    // As the application's start-up does.
    std::shared_ptr<void> defaultsNotices
        = platform::appkit::postUserDefaultsChanges(platform::defaults::standardUserDefaults(), platform::dispatch::Queue::main());
};

} // namespace

TEST_F(SourceItems, EachSourceShownInTheMenuBarHasOneItemUntilItIsExcluded)
{
    auto music = shown("Music");
    auto radio = shown("Radio");
    auto hidden = shown("Hidden");
    // Its menu-bar option is on, set by shown(), so being excluded is what keeps it without an
    // item.
    hidden->setIsExcluded(true);
    start();
    EXPECT_EQ(controller->sourceStatusItemCount(), 2u);
    ASSERT_TRUE(controller->sourceStatusItem(*music));
    EXPECT_FALSE(controller->sourceStatusItem(*hidden)) << "excluded: no item, option or not";
    EXPECT_EQ(controller->sourceStatusItem(*music)->statusItem()->autosaveName(), "Music");
    ASSERT_TRUE(controller->sourceMeterModel(*music));
    EXPECT_EQ(controller->sourceStatusItem(*music)->statusItem()->button()->toolTip(), "Music, Unmuted");
    EXPECT_TRUE(music->menuBar()) << "reported visible at once, the option stays on";

    // The item is held before the update so that the check below compares identity: an item made
    // again with the same name would fail it.
    const auto kept = controller->sourceStatusItem(*radio);
    music->setIsExcluded(true);
    models->modelChanged();
    EXPECT_FALSE(controller->sourceStatusItem(*music));
    EXPECT_EQ(controller->sourceStatusItem(*radio), kept) << "an existing item is left alone";
    EXPECT_EQ(controller->statusItemFor(radio.get()), kept->statusItem());
    EXPECT_EQ(controller->statusItemFor(music.get()), nullptr);
}

TEST_F(SourceItems, ANewItemIsMadeBeforeAStaleOneGoes)
{
    auto music = shown("Music");
    start();
    const auto old = controller->sourceStatusItem(*music)->statusItem();
    // Built by hand because shown() makes plain outputs and this source has to be a witness. It
    // needs the same image and option.
    auto radio = deviceSource<WitnessSource>(system.speakers(), "Radio");
    radio->setSourceImageBuilder([] { return SourceImage::empty(16); });
    radio->setMenuBar(true);
    // The list is swapped in one go, so a single update finds one source without an item and one
    // item without a source.
    listed = {radio};
    // Setting the source up may already have read the meter hook. Forgetting that read makes the
    // next one, during the update, the one recorded.
    radio->barWhenFirstRead.reset();
    models->modelChanged();
    ASSERT_TRUE(radio->barWhenFirstRead);
    EXPECT_EQ(std::count(radio->barWhenFirstRead->begin(), radio->barWhenFirstRead->end(), old), 1)
        << "the stale item was still in the bar while the new one was made";
    EXPECT_FALSE(controller->sourceStatusItem(*music));
    EXPECT_TRUE(controller->sourceStatusItem(*radio));
}

TEST_F(SourceItems, DraggingAnItemOutTurnsTheOptionOffForGood)
{
    auto music = shown("Music");
    start();
    ASSERT_TRUE(controller->sourceStatusItem(*music)->statusItem()->removeByUser());
    EXPECT_FALSE(music->menuBar());
    // The source is still in the list, and two updates follow the drag. An item coming back in
    // either would mean that the removal had not reached the source's option.
    models->modelChanged();
    EXPECT_FALSE(controller->sourceStatusItem(*music));
    models->modelChanged();
    EXPECT_FALSE(controller->sourceStatusItem(*music)) << "and it stays gone";
}

TEST_F(SourceItems, APressTogglesMuteOnlyWhereMuteCanBeControlled)
{
    auto music = shown("Music");
    // The microphone is listed beside the speakers and has the option on, so both have an item to
    // press. Their difference is whether mute can be controlled.
    auto mic = deviceSource<TNInputDeviceModelSource>(system.microphone(), "Mic");
    mic->setSourceImageBuilder([] { return SourceImage::empty(16); });
    mic->setMenuBar(true);
    listed.push_back(mic);
    start();
    for (const auto& source : {std::shared_ptr<TNModelSource>(music), std::shared_ptr<TNModelSource>(mic)}) {
        SCOPED_TRACE(source->name());
        const bool controllable = source == music;
        auto interaction = controller->sourceStatusItem(*source)->interaction();
        status_item_testing::press(*interaction, status_item_testing::Press::Left);
        system.world.runUntilIdle();
        // One expectation serves both: the press mutes the speakers, and the microphone stays
        // unmuted.
        EXPECT_EQ(source->volumeController()->muted(), controllable);
        if (controllable) {
            EXPECT_EQ(controller->sourceStatusItem(*source)->statusItem()->button()->toolTip(), "Music, Muted");
        }
    }
}

TEST_F(SourceItems, TwoSourcesOfOneNameShareOneRememberedPlace)
{
    auto first = shown("Music");
    auto second = shown("Music");
    start();
    // The autosave name is the key to the remembered place, so equal names mean one stored
    // position for two separate items.
    EXPECT_EQ(controller->sourceStatusItem(*first)->statusItem()->autosaveName(),
        controller->sourceStatusItem(*second)->statusItem()->autosaveName());
    EXPECT_NE(controller->sourceStatusItem(*first), controller->sourceStatusItem(*second));
}

TEST_F(SourceItems, TheVedidUvazodsItemShowsWhileItsOptionIsOnAndAnyExist)
{
    start();
    EXPECT_FALSE(controller->quickConfigStatusItem()) << "option off, none saved";
    (void)TNPreferences::shared()->showQuickConfigsInMenuBar.set(true);
    // A change of the defaults is acted on after a delay, and 250 ms outlasts it. Without the wait
    // the check would pass before the option had been looked at.
    system.world.advance(250ms);
    EXPECT_FALSE(controller->quickConfigStatusItem()) << "on, but none saved";

    // No clock advance follows: a change of the presets takes effect at once, unlike a change of
    // the option.
    addConfig();
    const auto item = controller->quickConfigStatusItem();
    ASSERT_TRUE(item);
    const auto& button = item->statusItem()->button();
    EXPECT_EQ(item->statusItem()->autosaveName(), StatusItemController::kQuickConfigsAutosaveName);
    EXPECT_EQ(button->toolTip(), "Vedid Uvazods");
    const auto actions = button->accessibilityCustomActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 1u);
    EXPECT_EQ(actions->front()->name(), "Show Vedid Uvazods menu");
    addConfig();
    EXPECT_EQ(controller->quickConfigStatusItem(), item) << "a change of them does not make it again";

    // The option is still on here, so the empty list alone removes the item, and the next preset
    // brings it back.
    configs->replacePresets({});
    EXPECT_FALSE(controller->quickConfigStatusItem()) << "the last one deleted";
    addConfig();
    ASSERT_TRUE(controller->quickConfigStatusItem()) << "saved again";

    ASSERT_TRUE(controller->quickConfigStatusItem()->statusItem()->removeByUser());
    EXPECT_FALSE(TNPreferences::shared()->showQuickConfigsInMenuBar.get()) << "dragged out, the option goes off";
    // The delay is bracketed: the item is still held at 150 ms and is gone at 150 + 100 = 250 ms.
    // The option itself is off at once, as checked above.
    system.world.advance(150ms);
    EXPECT_TRUE(controller->quickConfigStatusItem()) << "not before the burst of defaults changes settles";
    system.world.advance(100ms);
    EXPECT_FALSE(controller->quickConfigStatusItem());
}

TEST_F(SourceItems, AnItemHiddenOrParkedOffScreenIsNoTarget)
{
    auto music = shown("Music");
    start();
    // The queue is drained so that the item has its place in the bar before its target is asked
    // for.
    system.world.runUntilIdle();
    const auto item = controller->sourceStatusItem(*music)->statusItem();
    const std::optional<TNGenieTarget> target = controller->genieTarget(*music);
    ASSERT_TRUE(target);
    // The target holds its view weakly, so it has to be locked before it is compared.
    EXPECT_EQ(target->view.lock(), item->button());

    const CGPoint at = item->button()->window()->frame().origin;
    // Moving the window left by its own width puts its right edge at 0. A window 30 wide would
    // span -30 to 0, so no part of it is on the screen, though it touches the edge.
    item->button()->window()->setFrameOrigin(CGPointMake(-item->button()->window()->frame().size.width, at.y));
    EXPECT_FALSE(controller->genieTarget(*music)) << "parked off screen";
    item->button()->window()->setFrameOrigin(at);
    ASSERT_TRUE(controller->genieTarget(*music));
    // The item is back in its place here, so being hidden is the sole reason for the missing
    // target.
    item->setVisible(false);
    EXPECT_FALSE(controller->genieTarget(*music)) << "hidden";
    music->setMenuBar(false);
    EXPECT_FALSE(controller->genieTarget(*music));
}

TEST_F(SourceItems, EachItemIsATrayEntryOfItsOwnToldOfNewToolTipsAndIconsAndGoneWithIt)
{
    // The bus and the watcher come before start(), so they are there when the items are made and
    // register. Without a bus daemon the test is skipped, not failed.
    auto bus = platform::appkit::traytesting::PrivateSessionBus::start();
    if (!bus)
        GTEST_SKIP() << "no dbus-daemon to start a session bus with";
    platform::appkit::traytesting::TrayWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    auto music = shown("Music");
    (void)TNPreferences::shared()->showQuickConfigsInMenuBar.set(true);
    addConfig();
    start();
    ASSERT_TRUE(controller->quickConfigStatusItem());
    const auto* entry = platform::appkit::StatusBar::trayEntry(*controller->sourceStatusItem(*music)->statusItem());
    ASSERT_NE(entry, nullptr);
    // The name is copied while the entry exists; it is needed at the end, when the item and its
    // entry are gone.
    const std::string name = entry->busName();
    // Two registrations are awaited, one for the source's item and one for the presets' item,
    // since each is an entry of its own.
    system.world.runUntil([&] { return watcher.registered.size() == 2; });
    EXPECT_EQ(watcher.stringProperty(name, "Id"), "Music");
    EXPECT_EQ(watcher.stringProperty(name, "ToolTip"), "Music, Unmuted");

    // Signals sent while the items were being set up are dropped, so those awaited below come from
    // the mute.
    watcher.signals.clear();
    music->volumeController()->setMuted(true);
    // The watcher is pumped inside the condition, so it takes in bus traffic as the world runs.
    // The two signals may arrive in either order, and both are needed before the tool tip is read
    // again.
    system.world.runUntil([&] {
        watcher.pump();
        return std::count(watcher.signals.begin(), watcher.signals.end(), "NewIcon") > 0
            && std::count(watcher.signals.begin(), watcher.signals.end(), "NewToolTip") > 0;
    });
    EXPECT_EQ(watcher.stringProperty(name, "ToolTip"), "Music, Muted");

    music->setIsExcluded(true);
    models->modelChanged();
    // The entry's departure is seen from the bus side, by its name disappearing, and not from the
    // controller's own account.
    system.world.runUntil([&] {
        watcher.pump();
        return std::count(watcher.namesGone.begin(), watcher.namesGone.end(), name) > 0;
    });
    EXPECT_TRUE(controller->quickConfigStatusItem()) << "the other item stays on the bus";
}
