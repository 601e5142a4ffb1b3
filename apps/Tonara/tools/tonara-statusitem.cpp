// tonara-statusitem: the application's menu-bar item made as the application makes it, presses on it printed as the
// sessions they become; with --x11 it stands in the top strip of a real X11 display for a person to click.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "QXMarkupColor.h"
#include "QXModelBase.h"
#include "StatusButton.h"
#include "StatusItemController.h"
#include "StatusItemInteraction.h"
#include "StatusItemLookOptions.h"
#include "StatusItemReplicantOverrides.h"
#include "TNQXImageMarkup.h"
#include "TNMeter.h"
#include "TNMeterTargets.h"
#include "TNModelSource.h"
#include "TNPreferences.h"
#include "TNPresetGroup.h"
#include "TNQXMenuMeterModel.h"
#include "TNQuickConfig.h"
#include "TNSwizzleScan.h"
#include "QXClasses.h"
#include "QXMarkupPainter.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXStatusItemModel.h"
#include "TNQXStatusItemSetup.h"
#include "TNUserNotificationCenter.h"
#include "VolumeController.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Bundle.h"

namespace {

const std::string kUsage = std::string(
    "usage: tonara-statusitem [--x11 [--stay]] [--popover] [--source NAME] [--style icon|speaker|device] [--volume V] [--mute]\n"
    "                         [--battery L]\n"
    "Makes the application's menu-bar item (its markup content, its button class and its click handling) and\n"
    "prints what each press becomes: \"primary began\", \"primary ended (animated|not animated)\", \"alternate\n"
    "began\", \"alternate ended\". Without --x11 it presses the item itself: left, left again, right,\n"
    "Control-left, Command-left. With --x11 the item stands in the top strip of the X11 display $DISPLAY names,\n"
    "is read back (\"x11 status item shown as drawn: yes\") and, with --stay, stays there for a person to click\n"
    "until the display goes or the tool is interrupted: a left click opens and closes the primary session, a right\n"
    "or Control click opens the alternate menu, a click elsewhere on the display ends the primary session.\n"
    "Where the session has a bus (DBUS_SESSION_BUS_ADDRESS), the item is also an entry of the desktop's tray\n"
    "while the tool runs: choosing it there is a left press, its menu in the tray a right one.\n"
    "With --popover the item is installed as the application installs its main item, with the main popover (a plain\n"
    "blue body) beneath it: each press is printed with what follows (\"popover shown\", \"popover closed\", \"notices\n"
    "dismissed\", \"window level set\", ...); without --x11 it presses the item twice, with it a click opens and closes\n"
    "the popover on the display.\n"
    "With --source, a source of that name put into the menu bar gets its own item (its icon and a level strip its\n"
    "meter feeds every 0.2 s; a click toggles its mute) and the Vedid Uvazods item stands beside them (its option\n"
    "is turned on in the defaults of $HOME: run it with a HOME of its own); with --x11 each is read back too\n"
    "(\"x11 source item shown as drawn: yes\", \"x11 Vedid Uvazods item shown as drawn: yes\").\n"
    "The item shows the application's icon, volume segments, mute mark and battery gauge as chosen:\n")
    + tools::kStatusItemLookUsage;

// The item's picture under the key its content binds, drawn afresh at whatever scale the button draws it.
class ItemPictureModel : public QXModelBase {
public:
    // Builds the image once and binds it to a key. The look is fixed for the life of the model, so
    // showing another volume or mute state takes a new model.
    explicit ItemPictureModel(StatusItemLook look) : m_look(std::move(look))
    {
        const CGSize size = statusItemPictureSize(m_look);
        // The drawing closure holds its own copy of the look rather than a pointer to the model,
        // so the image does not depend on the model staying alive when it is drawn later.
        auto drawn = platform::graphics::Image::drawn(size, true, [look = m_look](platform::graphics::DrawingContext&, CGRect destination) {
            drawStatusItemPicture(look, destination.origin);
            return true;
        });
        // If no image could be made, m_picture stays null and the key below answers with an empty
        // value instead of a null picture.
        if (drawn)
            m_picture = platform::appkit::SymbolImage::plain(*drawn);
        // The key must stay the same as the name given to the image markup in main(), as that
        // string is what joins the two. The closure reads m_picture through this, so it must not
        // be called after the model is gone.
        registerKey("itemPicture", [this] {
            return m_picture ? platform::observation::AnyValue(platform::foundation::Value(m_picture)) : platform::observation::AnyValue();
        });
    }
    // Measured by the same function as the image itself, so the markup node laid out from it in
    // main() has exactly the picture's size.
    CGSize size() const { return statusItemPictureSize(m_look); }

private:
    StatusItemLook m_look;
    std::shared_ptr<platform::appkit::SymbolImage> m_picture;
};

// A source the user put into the menu bar, metered always.
class ToolSource : public TNModelSource {
public:
    // Name, volume controller, meter strategy and image are all in place before finishBootstrap(),
    // and the source is put into the menu bar last, once it is complete.
    explicit ToolSource(const std::string& name) : TNModelSource(false)
    {
        setName(name);
        setVolumeController(std::make_shared<VolumeController>());
        setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
        setSourceImageBuilder([] { return SourceImage {std::nullopt, platform::graphics::Image::systemSymbol("speaker.wave.3.fill"), 16, true}; });
        finishBootstrap();
        setMenuBar(true);
    }
    // The meter is wanted at all times but capture is refused for every device, so the moving
    // level comes from the feed in main() and not from recorded sound.
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

// Drains the main queue without waiting: the deadline is the present moment and each pass returns
// after one handled source. The loop ends at the first pass that handles nothing, so blocks queued
// by other blocks run too, while a block due later may be left for a later call.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

void say(const char* line)
{
    // Flushed line by line, because output to a pipe is otherwise held back and a reader would not
    // see a press until much later.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Down and up on the button, as the display would deliver them.
void pressItem(platform::appkit::StatusBarButton& button, bool right, platform::appkit::EventModifierFlags flags)
{
    using namespace platform::appkit;
    // A button that is not in a window yet gets window number 0 in its events.
    const uint32_t number = button.window() ? button.window()->windowNumber() : 0;
    const EventType downType = right ? EventType::RightMouseDown : EventType::LeftMouseDown;
    const EventType upType = right ? EventType::RightMouseUp : EventType::LeftMouseUp;
    const Event down = Event::mouseEvent(downType, CGPointMake(4, 4), flags, 0, number, 1, 1);
    const Event up = Event::mouseEvent(upType, CGPointMake(4, 4), flags, 0, number, 1, 1);
    // Each event is also made the application's current event while its handler runs, so code that
    // asks the application for the event, rather than taking it as an argument, sees the same
    // press and modifier flags.
    Application::shared().runWithCurrentEvent(down, [&] { right ? button.rightMouseDown(down) : button.mouseDown(down); });
    Application::shared().runWithCurrentEvent(up, [&] { right ? button.rightMouseUp(up) : button.mouseUp(up); });
    // What the press queued runs here, so its lines are printed before the caller announces the
    // next press.
    runMainQueue();
}

// Makes the callbacks that stand in for the application's own sessions: each prints its line, and
// the primary pair also switches the highlight. They hold the interaction by reference and are
// stored in it, so they own nothing of it and cannot keep it alive in a cycle.
void installPrintedSessions(StatusItemInteraction& interaction, const std::shared_ptr<platform::appkit::X11Display>& display)
{
    interaction.setOnExpandedSessionBegin([&interaction] {
        say("primary began");
        interaction.setIsHighlighted(true);
    });
    interaction.setOnExpandedSessionEnded([&interaction](bool animated) {
        say(animated ? "primary ended (animated)" : "primary ended (not animated)");
        interaction.setIsHighlighted(false);
    });
    interaction.setOnAlternateExpandedSessionBegin([] { say("alternate began"); });
    interaction.setOnAlternateExpandedSessionEnded([](bool) { say("alternate ended"); });
    // The menu is built anew whenever it is asked for. Without a display, the delayed block holds
    // its own reference, so the menu still exists when tracking is cancelled 20 ms later.
    interaction.setAlternateMenu([display] {
        auto menu = platform::appkit::Menu::create("Tonara");
        menu->addItem(platform::appkit::MenuItemObject::create("Settings…"));
        menu->addItem(platform::appkit::MenuItemObject::create("Quit Tonara"));
        // Without a person to close it, the menu closes itself a moment later.
        if (!display)
            platform::dispatch::Queue::main()->after(std::chrono::milliseconds(20), [menu] { menu->cancelTracking(); });
        return menu;
    });
}

// The item installed as the application installs its main item, over a main popover with a plain body; what the
// application is asked, and each show and hide of the popover, printed as it happens.
std::shared_ptr<TNQXMainPopoverController> installItemWithPopover(StatusButton& item, platform::combine::AnyCancellable& shownChanges)
{
    TNQXRegisterMaterialContainerView();
    // The body's size, 300 by 380, is written here and again in the call to make(); change both
    // together.
    const MarkupDictionary body {
        {"nsClass", platform::foundation::Value(QXClass("QXDrawView"))},
        {"qxFlex", platform::foundation::Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(380)}})},
        {"qxBackPainter", platform::foundation::Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0x2E6FD8)).info())},
    };
    auto controller = TNQXMainPopoverController::make(body, std::make_shared<QXModelBase>(), CGSizeMake(300, 380));
    controller->install();
    std::shared_ptr<TNQXMainPopoverWindow> popover = controller->popover();
    // The subscription lasts as long as the cancellable that holds it, so it is handed to the
    // caller; kept in a local here, it would end on return and no show or hide would be printed.
    shownChanges = popover->mainStateShownChanges.publisher().sink([](bool shown) { say(shown ? "  popover shown" : "  popover closed"); });
    // The callbacks through which the item reaches the application. The presentation ones print
    // their line and do nothing else, so the output shows which were asked for and in what order.
    StatusItemSetupApplication application;
    application.mainPopover = [popover] { return popover; };
    application.presentation.markedWindows = [popover] { return std::vector<std::shared_ptr<platform::appkit::Window>> {popover}; };
    application.presentation.applyWindowLevel = [](platform::appkit::Window&) { say("  window level set"); };
    application.presentation.updateWindowLevels = [] { say("  windows re-levelled"); };
    application.presentation.dismissAllNotifications = [] { say("  notices dismissed"); };
    application.presentation.deviceUIDidShow = [] { say("  device lists shown"); };
    application.presentation.deviceUIDidHide = [] { say("  device lists gone"); };
    // The launch count and the earlier version are constants, so these two answers are the same on
    // every run, whatever has been launched before on this machine.
    application.launchCount = [] { return int64_t(10); };
    application.versionHighestLaunchedBefore = [] { return std::string("6.0"); };
    application.model = TNQXStatusItemModel::create({std::make_shared<VolumeController>(), TNUserNotificationCenter::make(), nullptr});
    // Done last, when every callback has been filled in, since the struct is passed on as it
    // stands at this moment.
    installStatusItemInteraction(item.interaction(), item.statusItem(), application);
    // The caller keeps the controller for as long as the item is in use; main() holds it to its
    // end.
    return controller;
}

} // namespace

// Exit codes: 0 for a finished run, 1 when the display cannot be opened or an item does not read
// back as drawn, 2 for bad arguments.
int main(int argc, char** argv)
{
    bool x11 = false;
    bool stay = false;
    bool withPopover = false;
    std::string sourceName;
    tools::StatusItemLookOptions lookOptions;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        bool failed = false;
        if (lookOptions.take(argc, argv, index, failed)) {
            if (failed)
                return 2;
        } else if (argument == "--x11") {
            x11 = true;
        } else if (argument == "--stay") {
            stay = true;
        } else if (argument == "--popover") {
            withPopover = true;
        } else if (argument == "--source" && index + 1 < argc && *argv[index + 1]) {
            // Reached for a name that is not empty; an empty one goes to the unknown-argument
            // branch, because an empty sourceName later means that no source was asked for.
            sourceName = argv[++index];
        } else {
            std::fprintf(stderr, "tonara-statusitem: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
            return 2;
        }
    }
    // Checked after the loop, so --stay and --x11 may come in either order.
    if (stay && !x11) {
        std::fprintf(stderr, "tonara-statusitem: --stay needs --x11\n%s", kUsage.c_str());
        return 2;
    }
    // One fixed screen, so a run without a display does not depend on the machine. The visible
    // frame is 24 points shorter than the screen (900 - 876), which leaves the strip at the top
    // for the menu bar.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    std::shared_ptr<platform::appkit::X11Display> display;
    if (x11) {
        auto opened = platform::appkit::X11Display::open("");
        if (!opened) {
            std::fprintf(stderr, "tonara-statusitem: %s\n", opened.error().message.c_str());
            return 1;
        }
        display = *opened;
    }
    tools::installApplicationDrawing();
    registerReplicantOverrides();
    installOverrideCategories();

    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    // As the application does, the items beside the main one come first.
    std::shared_ptr<ToolSource> source;
    std::shared_ptr<TNPresetGroup> configs;
    std::shared_ptr<StatusItemController> sourceItems;
    if (!sourceName.empty()) {
        // The source's item and the preset item need a source, a group with at least one preset
        // and the preference turned on; all three are ready before the controller is created. The
        // preference is written to the user's defaults and is not set back afterwards.
        source = std::make_shared<ToolSource>(sourceName);
        configs = TNPresetGroup::make();
        auto config = TNQuickConfig::create();
        config->setName("Evening");
        configs->replacePresets({config});
        (void)TNPreferences::shared()->showQuickConfigsInMenuBar.set(true);
        sourceItems = StatusItemController::create({std::make_shared<QXModelBase>(),
            [source] { return std::vector<std::shared_ptr<TNModelSource>> {source}; }, configs});
    }
    // The mute mark is drawn at rest, whole or absent; this tool shows no glide.
    auto picture = std::make_shared<ItemPictureModel>(lookOptions.look(lookOptions.muted ? 1 : 0));
    // The model goes in twice: in the list, where the markup finds its key, and in the content
    // closure, which takes the node's size from it. The closure ignores its argument, so the item
    // keeps the picture's size whatever is passed.
    auto item = StatusButton::create(false, false, [](bool) {}, "TNStatusItemTool", {picture}, [picture](CGFloat) {
        const CGSize size = picture->size();
        return std::vector<QXMarkupNode> {
            TNQXImageMarkup::makeTemplateImageMarkup("itemPicture", std::nullopt, true, TNQXImageMarkup::kTemplateImagePainter, 1)
                .size(size.width, size.height)};
    });
    // A plain reference into the item, valid because item lives until main() returns.
    StatusItemInteraction& interaction = *item->interaction();
    interaction.setToolTip("Tonara");
    std::shared_ptr<TNQXMainPopoverController> popoverController;
    // Declared after the controller and so destroyed before it: the subscription ends first, and
    // letting go of the popover prints nothing.
    platform::combine::AnyCancellable shownChanges;
    // One or the other: with the popover, the printed sessions are not installed, so the "primary"
    // and "alternate" lines do not appear.
    if (withPopover)
        popoverController = installItemWithPopover(*item, shownChanges);
    else
        installPrintedSessions(interaction, display);
    runMainQueue();
    auto& button = *item->statusItem()->button();

    if (!display) {
        using namespace platform::appkit;
        // Without the popover all five presses are made. With it, the loop stops at the first
        // right press, after the two left ones.
        for (auto [name, right, flags] : {std::tuple {"left", false, EventModifierFlags(0)}, {"left", false, EventModifierFlags(0)},
                 {"right", true, EventModifierFlags(0)}, {"Control-left", false, kEventModifierFlagControl},
                 {"Command-left", false, kEventModifierFlagCommand}}) {
            // The popover's run is two presses: open, then close.
            if (withPopover && right)
                break;
            std::printf("press %s\n", name);
            pressItem(button, right, flags);
        }
        std::printf("menu-bar lock held by the item: %s\n", interaction.statusBarLocked() ? "yes" : "no");
        if (sourceItems) {
            const auto& sourceButton = *sourceItems->sourceStatusItem(*source)->statusItem()->button();
            // The tool tip is read here and again after the press, so the two printed lines show
            // whether the click reached both the source's mute and the item's text.
            std::printf("source item \"%s\": %s\n", source->name().c_str(), sourceButton.toolTip().value_or("").c_str());
            pressItem(const_cast<platform::appkit::StatusBarButton&>(sourceButton), false, 0);
            std::printf("pressed, source muted: %s; tool tip %s\n", source->volumeController()->muted() ? "yes" : "no",
                sourceButton.toolTip().value_or("").c_str());
            std::printf("Vedid Uvazods item: %s\n", sourceItems->quickConfigStatusItem() ? "shown" : "none");
        }
        // The result of this run is its printed lines; the exit code is 0 whatever the presses led
        // to.
        return 0;
    }

    // Read back from the display until what it shows of the window is what was drawn for it.
    auto shownAsDrawn = [&](const std::shared_ptr<platform::appkit::Window>& window) {
        // Brought to the front first, since a window covering this one could end up in what is
        // read back.
        window->orderFrontRegardless();
        // Up to 50 tries with 40 ms before each but the first, so the display has about 2 seconds
        // (49 × 40 ms = 1.96 s) of waiting before the answer is no.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            // The order matters: queued work may change the window, the frame brings the display
            // up to date, and after that the capture is compared with the bitmap drawn for it.
            runMainQueue();
            display->frame();
            auto back = display->capture(window->windowNumber());
            const platform::graphics::Bitmap* drawn = display->drawnBitmap(window->windowNumber());
            if (!back || !drawn) {
                // A missing capture or bitmap is normal while the window is still coming up, so
                // the reason is printed on the last try alone.
                if (attempt == 49)
                    std::fprintf(stderr, "tonara-statusitem: %s\n", back ? "nothing drawn for the item's window" : back.error().message.c_str());
                continue;
            }
            // Two pixels at half height stand for the whole window: for a capture 40 wide and 24
            // high, (20, 12) and (1, 12). A difference elsewhere does not count, so a yes means
            // those two points agree.
            const int y = back->height() / 2;
            if (back->pixel(back->width() / 2, y) == drawn->pixel(back->width() / 2, y) && back->pixel(1, y) == drawn->pixel(1, y))
                return true;
        }
        return false;
    };
    bool same = shownAsDrawn(button.window());
    std::printf("x11 status item shown as drawn: %s\n", same ? "yes" : "no");
    if (sourceItems) {
        const bool sourceShown = shownAsDrawn(sourceItems->sourceStatusItem(*source)->statusItem()->button()->window());
        std::printf("x11 source item shown as drawn: %s\n", sourceShown ? "yes" : "no");
        // With no such item the second half is not evaluated, so nothing is dereferenced and the
        // answer is no.
        const bool configsShown = sourceItems->quickConfigStatusItem()
            && shownAsDrawn(sourceItems->quickConfigStatusItem()->statusItem()->button()->window());
        std::printf("x11 Vedid Uvazods item shown as drawn: %s\n", configsShown ? "yes" : "no");
        // All the items must match for exit code 0.
        same = same && sourceShown && configsShown;
        // The strip moves while a person looks: a new level every 0.2 s, rising and falling.
        if (stay) {
            // A function that schedules its own next call. It holds itself weakly, as a strong
            // reference would be a cycle that is never freed, but it holds the source and the
            // items strongly, so they last as long as the feed.
            auto feed = std::make_shared<std::function<void(int)>>();
            *feed = [source, sourceItems, weakFeed = std::weak_ptr<std::function<void(int)>>(feed)](int step) {
                const std::shared_ptr<TNQXMenuMeterModel> model = sourceItems->sourceMeterModel(*source);
                if (model && model->meter()) {
                    // The product of sine and cosine stays within -1 and 1, so the level stays
                    // between 0.05 and 0.95. Step 0 gives 0.5, and the levels applied are 0, 0.5
                    // and 0.25.
                    const float level = float(0.5 + 0.45 * std::sin(step * 0.7) * std::cos(step * 0.13));
                    model->meter()->applyLevels(TNMeterAddress::forSource(*source), {0, level, level / 2});
                }
                // Scheduled even when there was no meter this time, so the strip starts moving
                // once one appears. If the feed has been freed, the lock fails and the chain ends.
                platform::dispatch::Queue::main()->after(std::chrono::milliseconds(200), [weakFeed, step] {
                    if (auto next = weakFeed.lock())
                        (*next)(step + 1);
                });
            };
            (*feed)(0);
            // The local feed goes out of scope before the run loop starts, and the scheduled
            // blocks hold it weakly; without this static reference the strip would stop after step
            // 0.
            static std::shared_ptr<std::function<void(int)>> keptFeed;
            keptFeed = feed;
        }
    }
    // The run loop below may go on for hours, so the results are pushed out before it starts.
    std::fflush(stdout);
    if (stay) {
        // Stopping the loop is what lets run() return when the display goes; set before run(),
        // because nothing after that call happens until the loop ends.
        display->setClosedHandler([](const std::string& message) {
            std::fprintf(stderr, "tonara-statusitem: %s\n", message.c_str());
            platform::dispatch::RunLoop::main().stop();
        });
        platform::dispatch::RunLoop::main().run();
    }
    // The code tells whether the read-back matched, also after a long stay; how the stay ended
    // does not change it.
    return same ? 0 : 1;
}
