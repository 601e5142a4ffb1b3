// tonara-windows: the application's three markup windows registered and opened as at launch, the "Create New
// Config" sheet with a name typed, the preset manager over an effect's presets and over the Vedid Uvazods and, when
// asked, the main popover over a fixture of sources, drawn while key and while not key, into one picture and, with
// --x11, into real X11 windows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/AppKit/X11Display.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "MarkupFlexHostView.h"
#include "PictureLooks.h"
#include "QXBuilderRenderer.h"
#include "QXInfo.h"
#include "QXView.h"
#include "PresetManagerWindow.h"
#include "DevicesSidebarWindow.h"
#include "PriorityDeviceSheetWindow.h"
#include "DevicePanesWindow.h"
#include "SaveSheetWindow.h"
#include "QXMarkupClipShapeView.h"
#include "SettingsWindowController.h"
#include "TNEffectKinds.h"
#include "TNQXEffectEditorPopoverSheet.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXSettingsModel.h"
#include "TNDevicesWindowController.h"
#include "TNQXDevicesWindowModel.h"
#include "DeviceLevelMeters.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "TNQXDeviceLevelMeterView.h"
#include "DeviceList.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNOutputGroupsWindowController.h"
#include "TNQXOutputGroupsModel.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverContentPictures.h"
#include "WindowMode.h"
#include "TNSwizzleScan.h"
#include "TNQXEffectNodeHostView.h"
#include "VLAUDescriptor.h"
#include "frmks/Farunit/src/Editor/VLAUEditorResizing.h"

namespace {

using platform::graphics::Bitmap;

const std::string kUsage = std::string(
    "usage: tonara-windows [--x11 [--stay]] [--look LOOK] [--scale N] [--tab TAB] [--latency N] [--accent NAME] [--no-groups]\n"
    "                      [--effect-editor] [--sidebar] [--main-popover compact|expanded] [--device-panes KIND [--pane TAB]]\n"
    "Registers the Audio Devices, Output Groups and Settings window markups as the application does at launch,\n"
    "opens the Audio Devices window on the system input, its sidebar over the devices there are and its level bar fed\n"
    "by a stand-in meter (a level that moves while --x11 --stay keeps the windows open; a person can open the window\n"
    "on their own desktop so, with DISPLAY set),\n"
    "opens each window (Settings on each of its tabs, General, Appearance and Audio, in turn), then the \"Create New Config\" sheet with a name typed, the\n"
    "Preferred Device Order sheet over the Audio Devices window (its rows printed) and the preset manager over an\n"
    "effect's presets and over the Vedid Uvazods, each in a window of its own, and draws\n"
    "each window while key and while not key, saying whether its content was drawn light or dark. The picture\n"
    "goes to markup-windows.png in $TONARA_PICTURE_DIR when it is set (the look and scale after\n"
    "the name unless light and 1: markup-windows-dark@2x.png); with --x11 each window is also shown in an X11\n"
    "window on $DISPLAY (its screens taken from the display) and read back; with --stay as well, the windows stay\n"
    "open for a person to use until each is closed. The settings live in the user's defaults: the run first says\n"
    "which tab Settings opened on and its latency and accent, and ends on the tab it opened on, or on TAB\n"
    "(general, appearance or audio) with --tab; --latency N (0 low, 1 medium, 2 high) and --accent NAME (\"Blue\",\n"
    "\"Pink\", ...) choose those settings as the window's controls do, so the next run opens with them.\n"
    "Output Groups opens at its smallest size on two fixture groups of the outputs there are, the second selected;\n"
    "with --no-groups on none, showing its empty state. The groups live only as long as the run.\n"
    "--effect-editor adds an effect's editor popover (the 10-band equaliser's, pinned), laid out at the size it fits\n"
    "to on the screen, and an Audio Unit's (\"Tonara Tests: Custom Editor\") showing the unit's own editor, and says\n"
    "whether that editor is drawn; with --x11 --stay they stay open with the others.\n"
    "--sidebar adds the Audio Devices window's sidebar column over the devices there are, and prints what VoiceOver\n"
    "reads of it, one element a line.\n"
    "--main-popover adds the main popover at that width, its content over a fixture of sources (the system output,\n"
    "input and sound effects, three applications and an excluded one), the applications' tab of sources hidden above\n"
    "their list showing; with --x11 --stay it stays open too.\n"
    "--device-panes KIND adds the Audio Devices window's detail column (header, tabs and panes) for the first device\n"
    "of KIND the system lists (output, input, dual or bluetooth), on its own pane or on TAB with --pane (input, output,\n"
    "shortcuts or advanced).\n")
    + tools::kPictureLooksUsage;

constexpr int kGap = 16;

// Runs what the main queue holds now, and what that queues in turn.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// Runs the main queue for `duration` of the clock, so that what moves as a pane shows (rows gliding to their places,
// content built on first opening and laid out) comes to rest before it is drawn.
void runMainQueueFor(platform::dispatch::Duration duration)
{
    auto& loop = platform::dispatch::RunLoop::main();
    const auto until = platform::dispatch::MonotonicClock::now() + duration;
    while (platform::dispatch::MonotonicClock::now() < until)
        loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, until, true);
}

// The window drawn as it is now, at `scale`, over the window background of its look (the window's own background is
// clear: a desktop of that look shows through).
Bitmap pictureOf(const platform::appkit::Window& window, int scale)
{
    if (window.contentView())
        tools::displayMarkedLayers(*window.contentView());
    const CGRect frame = window.frame();
    auto bitmap = Bitmap::create(int(frame.size.width) * scale, int(frame.size.height) * scale);
    if (!bitmap) {
        std::fprintf(stderr, "tonara-windows: %s\n", bitmap.error().message.c_str());
        std::exit(1);
    }
    platform::graphics::CairoDrawingContext context(*bitmap, scale);
    platform::graphics::Color backdrop;
    const auto look = window.appearance() ? window.appearance() : platform::appkit::Application::shared().effectiveAppearance();
    look->performAsCurrentDrawingAppearance(
        [&] { backdrop = platform::appkit::SystemColors::windowBackgroundColor().resolved(); });
    context.setFillColor(backdrop);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    context.fillPath();
    platform::appkit::drawWindow(window, context, frame);
    return std::move(*bitmap);
}

struct Shown {
    std::string key;
    // None for the windows the tool builds from markup itself.
    std::shared_ptr<TNQXWindowController> controller;
    std::shared_ptr<platform::appkit::Window> window;
    std::optional<Bitmap> asKey;
    std::optional<Bitmap> notKey;
    // The Settings tab shown while it is drawn; empty for the other windows.
    std::string tab;
};

// The key picture left of the not-key one, `gap` pixels apart.
Bitmap sideBySide(const Shown& shown, int gap)
{
    const Bitmap& asKey = *shown.asKey;
    const Bitmap& notKey = *shown.notKey;
    auto pair = Bitmap::create(asKey.width() * 2 + gap, asKey.height());
    platform::graphics::CairoDrawingContext context(*pair);
    context.setFillColor(platform::graphics::Color::white());
    context.beginPath();
    context.addRect(CGRectMake(0, 0, pair->width(), pair->height()));
    context.fillPath();
    context.drawImage(asKey, CGRectMake(0, 0, asKey.width(), asKey.height()));
    context.drawImage(notKey, CGRectMake(asKey.width() + gap, 0, notKey.width(), notKey.height()));
    return std::move(*pair);
}

// Whether the unit's own editor is in its container at its size, and drawn: its dark face covers most of that area.
void printAudioUnitEditor(const TNQXEffectEditorPopoverSheet& sheet, int scale)
{
    const auto container = std::dynamic_pointer_cast<platform::appkit::View>(sheet.host->remoteContainer());
    if (!container) {
        std::printf("TNAudioUnitEditorPopover editor: not shown\n");
        return;
    }
    const CGSize size = sheet.host->remoteContainer()->audioUnitViewFrameSize();
    const Bitmap picture = pictureOf(*sheet.window, scale);
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const auto pixel = picture.pixel(x, y);
            dark += pixel.red < 80 && pixel.green < 80 && pixel.blue < 90;
        }
    const bool drawn = dark >= 0.8 * size.width * size.height * scale * scale;
    std::printf("TNAudioUnitEditorPopover editor: the unit's own, %g × %g, %s\n", size.width, size.height,
        drawn ? "drawn" : "not drawn");
}

} // namespace

TNQXDeviceLevelMeterView* levelMeterIn(platform::appkit::View& root)
{
    if (auto* meter = dynamic_cast<TNQXDeviceLevelMeterView*>(&root))
        return meter;
    for (const auto& subview : root.subviews())
        if (auto* meter = subview ? levelMeterIn(*subview) : nullptr)
            return meter;
    return nullptr;
}

// The input's meter fed a level, and the segments the window's bar lights for it.
void printDevicesWindowLevel(platform::appkit::Window& window, const FedDeviceLevelMeters& levels, const std::shared_ptr<HDXDevice>& input)
{
    auto fed = input ? levels.meterFor(input->reference().string()) : nullptr;
    TNQXDeviceLevelMeterView* meter = window.contentView() ? levelMeterIn(*window.contentView()) : nullptr;
    if (!fed || !meter) {
        std::printf("TNDevicesWindow level: no input metered\n");
        return;
    }
    fed->level = 0.6f;
    meter->updateBar();
    std::printf("TNDevicesWindow level: %d of %d segments lit on \"%s\"\n", meter->shownSegments().value_or(0),
        TNQXDeviceLevelMeterView::kSegmentCount, input->name().c_str());
}

// While the windows stay open, the input's level rises and falls, as a voice would move it.
std::shared_ptr<platform::dispatch::RunLoopTimer> feedLevels(const FedDeviceLevelMeters& levels, const std::shared_ptr<HDXDevice>& input)
{
    const auto start = platform::dispatch::MonotonicClock::now();
    auto timer = platform::dispatch::RunLoopTimer::create(start, std::chrono::milliseconds(50), [&levels, input, start](platform::dispatch::RunLoopTimer&) {
        const double seconds = std::chrono::duration<double>(platform::dispatch::MonotonicClock::now() - start).count();
        if (auto fed = input ? levels.meterFor(input->reference().string()) : nullptr)
            fed->level = float(0.5 + 0.45 * std::sin(seconds * 2.1) * std::abs(std::sin(seconds * 0.7)));
    });
    platform::dispatch::RunLoop::main().addTimer(timer, platform::dispatch::RunLoop::kCommonModes);
    return timer;
}

int main(int argc, char** argv)
{
    bool x11 = false;
    bool stay = false;
    bool noGroups = false;
    bool effectEditor = false;
    bool sidebarColumn = false;
    std::optional<bool> mainPopoverExpanded;
    std::optional<std::string> panesKind;
    std::string panesTab;
    std::optional<std::string> finalTab;
    std::optional<float> latency;
    std::optional<std::string> accent;
    tools::PictureLooks looks;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        std::string error;
        if (looks.take(argc, argv, index, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "tonara-windows: %s\n%s", error.c_str(), kUsage.c_str());
                return 2;
            }
            continue;
        }
        if (argument == "--x11") {
            x11 = true;
            continue;
        }
        if (argument == "--stay") {
            stay = true;
            continue;
        }
        if (argument == "--no-groups") {
            noGroups = true;
            continue;
        }
        if (argument == "--sidebar") {
            sidebarColumn = true;
            continue;
        }
        if ((argument == "--device-panes" || argument == "--pane") && index + 1 < argc) {
            const std::string value = argv[++index];
            if (argument == "--device-panes" ? !tools::isDevicePanesKind(value) : (value.empty() || !tools::isDevicePanesTab(value))) {
                std::fprintf(stderr, "tonara-windows: %s takes no \"%s\"\n%s", argv[index - 1], value.c_str(), kUsage.c_str());
                return 2;
            }
            if (argument == "--device-panes")
                panesKind = value;
            else
                panesTab = value;
            continue;
        }
        if (argument == "--effect-editor") {
            effectEditor = true;
            continue;
        }
        if (argument == "--main-popover" && index + 1 < argc) {
            const std::string_view width = argv[++index];
            if (width != "compact" && width != "expanded") {
                std::fprintf(stderr, "tonara-windows: no popover width \"%s\"\n%s", argv[index], kUsage.c_str());
                return 2;
            }
            mainPopoverExpanded = width == "expanded";
            continue;
        }
        if ((argument == "--tab" || argument == "--latency" || argument == "--accent") && index + 1 < argc) {
            const std::string value = argv[++index];
            if (argument == "--tab" && value != "general" && value != "appearance" && value != "audio") {
                std::fprintf(stderr, "tonara-windows: no tab \"%s\"\n%s", value.c_str(), kUsage.c_str());
                return 2;
            }
            if (argument == "--accent" && std::find(TNQXSettingsModel::accentColorNames().begin(),
                                              TNQXSettingsModel::accentColorNames().end(), value)
                    == TNQXSettingsModel::accentColorNames().end()) {
                std::fprintf(stderr, "tonara-windows: no accent \"%s\"\n%s", value.c_str(), kUsage.c_str());
                return 2;
            }
            char* end = nullptr;
            const float number = std::strtof(value.c_str(), &end);
            if (argument == "--latency" && (end == value.c_str() || *end != '\0')) {
                std::fprintf(stderr, "tonara-windows: latency \"%s\" is no number\n%s", value.c_str(), kUsage.c_str());
                return 2;
            }
            if (argument == "--tab")
                finalTab = value;
            else if (argument == "--accent")
                accent = value;
            else
                latency = number;
            continue;
        }
        std::fprintf(stderr, "tonara-windows: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
        return 2;
    }

    // One screen to place the windows on, as a laptop has.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1, )" + looks.sceneScale()
        + "}]}");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    if (stay && !x11) {
        std::fprintf(stderr, "tonara-windows: --stay needs --x11\n%s", kUsage.c_str());
        return 2;
    }
    // The real display's screens replace the laptop's.
    std::shared_ptr<platform::appkit::X11Display> display;
    if (x11) {
        auto opened = platform::appkit::X11Display::open("");
        if (!opened) {
            std::fprintf(stderr, "tonara-windows: %s\n", opened.error().message.c_str());
            return 1;
        }
        display = *opened;
    }
    // The markup's classes, palette, assets and windows, by the application's own start-up step in the system's
    // look; the window behaviours as its overrides install them.
    looks.applyToSystem();
    tools::installApplicationDrawing();
    runSwizzleScan();

    // The Output Groups window's fixture: two groups over the outputs there are, the second shown.
    if (!noGroups) {
        const auto outputs = DeviceList::systemOutput()->displayDevices(true, false, true, {}, {});
        const auto& groups = TNOutputGroupList::shared();
        const auto living = groups->createGroup("Living Room");
        living->setDevices({outputs.begin(), outputs.begin() + std::min<size_t>(2, outputs.size())});
        const auto studio = groups->createGroup("Studio");
        studio->setDevices({outputs.begin(), outputs.begin() + std::min<size_t>(1, outputs.size())});
        TNQXOutputGroupsModel::shared()->select(studio);
        runMainQueue();
        std::printf("Output groups: %s (%zu), %s (%zu)\n", living->name().c_str(), living->devices().size(), studio->name().c_str(),
            studio->devices().size());
    } else {
        std::printf("Output groups: none\n");
    }

    const auto settings = TNQXSettingsModel::shared();
    const std::string openedOn = settings->selectedTab();
    std::printf("Settings open on \"%s\", latency \"%s\", accent \"%s\"\n", openedOn.c_str(), settings->latencyLabel().c_str(),
        settings->accentColorValue().c_str());
    if (latency)
        settings->setLatencyValue(*latency);
    if (accent)
        settings->setAccentColorValue(*accent);

    // The Audio Devices window on the system input, its level bar fed by a stand-in meter.
    const std::shared_ptr<FedDeviceLevelMeters> levels = FedDeviceLevelMeters::install();
    const std::shared_ptr<HDXDevice> input = currentSystemInput(*HDXDeviceManager::sharedDeviceManager());
    if (input)
        TNQXDevicesWindowModel::shared()->setSelectedDeviceID(input->reference().string());
    runMainQueue();

    std::vector<Shown> shown;
    const std::vector<std::pair<std::string, std::shared_ptr<TNQXWindowController>>> controllers = {
        {"TNDevicesWindow", TNDevicesWindowController::create(TNQXDevicesWindowModel::shared())},
        {"TNOutputGroupsWindow", TNOutputGroupsWindowController::create()},
        {"TNSettingsWindow", std::make_shared<SettingsWindowController>()},
    };
    for (const auto& [key, controller] : controllers) {
        auto loaded = controller->loadWindowFromInfo(QXInfo::infoForKey(key));
        if (!loaded) {
            std::fprintf(stderr, "tonara-windows: %s: %s\n", key.c_str(), loaded.error().message.c_str());
            return 1;
        }
        controller->showWindow(nullptr);
        runMainQueue();
        if (key == "TNDevicesWindow")
            printDevicesWindowLevel(*controller->window(), *levels, input);
        if (key != "TNSettingsWindow") {
            shown.push_back({key, controller, controller->window(), std::nullopt, std::nullopt, {}});
            continue;
        }
        for (const char* tab : {TNQXSettingsModel::kGeneralTab, TNQXSettingsModel::kAppearanceTab, TNQXSettingsModel::kAudioTab})
            shown.push_back({key + " " + tab, controller, controller->window(), std::nullopt, std::nullopt, tab});
    }
    auto sheet = tools::saveSheetWindow("Podcast");
    if (!sheet) {
        std::fprintf(stderr, "tonara-windows: %s\n", sheet.error().message.c_str());
        return 1;
    }
    sheet->window->makeKeyAndOrderFront();
    runMainQueue();
    shown.push_back({"TNSaveQuickConfigSheet", nullptr, sheet->window, std::nullopt, std::nullopt, {}});
    // The preferred device order sheet over the Audio Devices window, as its sidebar button opens it.
    auto order = tools::priorityDeviceSheetWindow(shown.front().window->frame());
    if (!order) {
        std::fprintf(stderr, "tonara-windows: %s\n", order.error().message.c_str());
        return 1;
    }
    // The sheet has a window of its own here: attached to the Audio Devices window it would cover what is read back.
    TNQXDevicesWindowModel::shared()->setPriorityDeviceSheetPresented(false);
    order->window->makeKeyAndOrderFront();
    runMainQueue();
    shown.push_back({"TNPriorityDeviceSheet", nullptr, order->window, std::nullopt, std::nullopt, {}});
    for (const std::string& row : tools::priorityDeviceSheetRows())
        std::printf("TNPriorityDeviceSheet row: %s\n", row.c_str());
    // The Audio Devices window's sidebar column over the devices there are, and what VoiceOver reads of it.
    std::optional<tools::DevicesSidebarWindow> sidebar;
    if (sidebarColumn) {
        auto made = tools::devicesSidebarWindow(shown.front().window->frame());
        if (!made) {
            std::fprintf(stderr, "tonara-windows: %s\n", made.error().message.c_str());
            return 1;
        }
        sidebar = std::move(*made);
        sidebar->window->makeKeyAndOrderFront();
        runMainQueue();
        shown.push_back({"TNDevicesSidebar", nullptr, sidebar->window, std::nullopt, std::nullopt, {}});
        tools::printDevicesSidebarTree(*sidebar);
    }
    // The detail column of the Audio Devices window for one kind of device, beside the window.
    std::optional<tools::DevicePanesWindow> panes;
    if (panesKind) {
        auto made = tools::devicePanesWindow(*panesKind, panesTab, shown.front().window->frame());
        if (!made) {
            std::fprintf(stderr, "tonara-windows: %s\n", made.error().message.c_str());
            return 1;
        }
        panes = std::move(*made);
        panes->window->makeKeyAndOrderFront();
        runMainQueue();
        shown.push_back({"TNDevicePanes " + *panesKind, nullptr, panes->window, std::nullopt, std::nullopt, {}});
        std::printf("TNDevicePanes: %s \"%s\" on \"%s\"\n", panesKind->c_str(), panes->deviceName.c_str(), panes->pane.c_str());
    }
    // The two managers over fixture groups: an effect's presets, and the Vedid Uvazods.
    std::vector<tools::PresetManagerWindow> managers;
    for (const auto& [key, kind] : {std::pair{"TNPresetManager", tools::ManagedPresets::EffectPresets},
             std::pair{"TNQuickConfigManager", tools::ManagedPresets::QuickConfigs}}) {
        auto manager = tools::presetManagerWindow(kind);
        if (!manager) {
            std::fprintf(stderr, "tonara-windows: %s\n", manager.error().message.c_str());
            return 1;
        }
        manager->window->makeKeyAndOrderFront();
        runMainQueue();
        shown.push_back({key, nullptr, manager->window, std::nullopt, std::nullopt, {}});
        std::string rows;
        for (const std::string& name : tools::shownRowNames(*manager))
            rows += (rows.empty() ? "" : ", ") + name;
        std::printf("%s rows: %s\n", key, rows.c_str());
        managers.push_back(std::move(*manager));
    }
    // An effect's editor, as its row opens it, fitted to the screen; and an Audio Unit's, showing the unit's own
    // editor in its container, the unit meant for a unit host as the application's units are by default.
    std::vector<TNQXEffectEditorPopoverSheet> editors;
    if (effectEditor) {
        VLAUDescriptor::setEnableFarunitHosting(true);
        for (const auto& [key, uid, name] : {std::tuple {"TNEffectEditorPopover", kEqualizer10NodeUID, "Equalizer"},
                 std::tuple {"TNAudioUnitEditorPopover", "aufx.TnTs.edit", "Custom Editor"}}) {
            auto made = TNQXEffectEditorPopoverSheet::make(uid, name);
            if (!made) {
                std::fprintf(stderr, "tonara-windows: %s\n", made.error().message.c_str());
                return 1;
            }
            made->settle([] { runMainQueueFor(std::chrono::milliseconds(300)); });
            shown.push_back({key, nullptr, made->window, std::nullopt, std::nullopt, {}});
            editors.push_back(std::move(*made));
        }
        printAudioUnitEditor(editors.back(), looks.scale());
    }
    // The main popover over the fixture's sources, at the width asked for, as the status item shows it.
    std::shared_ptr<TNQXMainPopoverController> mainPopover;
    if (mainPopoverExpanded) {
        WindowMode::shared().setWindowExpanded(*mainPopoverExpanded);
        mainPopover = TNQXMainPopoverController::make(TNQXPopoverContentPictures::compiledContent(),
            TNQXPopoverContentPicturesModel::make({.expanded = *mainPopoverExpanded, .hiddenAbove = true}),
            TNQXPopoverContentPictures::bodySize());
        mainPopover->install();
        mainPopover->popover()->show(false);
        runMainQueueFor(std::chrono::milliseconds(500));
        const CGRect visible = platform::appkit::Screen::mainScreen()->visibleFrame();
        const CGRect frame = mainPopover->popover()->frame();
        mainPopover->popover()->setFrameOrigin(CGPointMake(CGRectGetMidX(visible) - frame.size.width / 2, CGRectGetMaxY(visible) - frame.size.height));
        shown.push_back({"TNMainPopover", nullptr, mainPopover->popover(), std::nullopt, std::nullopt, {}});
    }
    // Each window drawn while it is key, then while the next one is.
    for (size_t index = 0; index < shown.size(); ++index) {
        auto window = shown[index].window;
        if (!shown[index].tab.empty()) {
            settings->selectTab(shown[index].tab);
            runMainQueueFor(std::chrono::milliseconds(600));
        }
        window->makeKeyWindow();
        runMainQueue();
        shown[index].asKey = pictureOf(*window, looks.scale());
        shown[(index + 1) % shown.size()].window->makeKeyWindow();
        runMainQueue();
        shown[index].notKey = pictureOf(*window, looks.scale());
        const CGRect frame = window->frame();
        // Near the top left, inside the content's card and clear of its text.
        const int probe = 6 * looks.scale();
        const bool tinted = shown[index].asKey->pixel(probe, probe) != shown[index].notKey->pixel(probe, probe);
        // The content below the title bar, as the window shows it when not key (without the key window's accent tint).
        const Bitmap& notKey = *shown[index].notKey;
        const int content = int(window->contentRectForFrameRect(CGRectMake(0, 0, frame.size.width, frame.size.height)).size.height)
            * looks.scale();
        std::printf("%s \"%s\" %g × %g at (%g, %g), %s, drawn %s\n", shown[index].key.c_str(), window->title().c_str(),
            frame.size.width, frame.size.height, frame.origin.x, frame.origin.y, tinted ? "tinted while key" : "the same key or not",
            tools::lightnessOf(notKey, 0, notKey.height() - content, notKey.width(), content));
    }

    // The tab a person sees now, and the next run opens on.
    settings->selectTab(finalTab.value_or(openedOn));
    runMainQueue();

    int exitCode = 0;
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        const int gap = kGap * looks.scale();
        int width = 0, height = gap;
        std::vector<Bitmap> rows;
        for (const Shown& entry : shown) {
            rows.push_back(sideBySide(entry, gap));
            width = std::max(width, rows.back().width());
            height += rows.back().height() + gap;
        }
        auto picture = Bitmap::create(width + 2 * gap, height);
        platform::graphics::CairoDrawingContext context(*picture);
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        context.fillPath();
        int y = gap;
        for (const Bitmap& row : rows) {
            context.drawImage(row, CGRectMake(gap, y, row.width(), row.height()));
            y += row.height() + gap;
        }
        const std::filesystem::path path = std::filesystem::path(folder) / looks.fileName("markup-windows");
        if (auto written = picture->writePNG(path); !written) {
            std::fprintf(stderr, "tonara-windows: %s\n", written.error().message.c_str());
            exitCode = 1;
        } else {
            std::printf("picture %s %d × %d\n", path.filename().c_str(), picture->width(), picture->height());
        }
    }
    // Settings is one window, whichever tab it shows: placed, shown and closed once.
    std::erase_if(shown, [](const Shown& entry) { return !entry.tab.empty() && entry.tab != TNQXSettingsModel::kGeneralTab; });
    if (display) {
        // Side by side from the top left of the main screen, each shown front in turn and read back.
        const CGRect visible = platform::appkit::Screen::mainScreen()->visibleFrame();
        CGFloat left = visible.origin.x + kGap;
        for (const Shown& entry : shown) {
            auto window = entry.window;
            const CGRect frame = window->frame();
            // Each within the screen, where the server can read it back, however far the row has come.
            const CGFloat x = std::max(visible.origin.x, std::min(left, CGRectGetMaxX(visible) - frame.size.width - kGap));
            window->setFrameOrigin(CGPointMake(x, visible.origin.y + visible.size.height - frame.size.height - kGap));
            left += frame.size.width / 3;
        }
        for (const Shown& entry : shown) {
            auto window = entry.window;
            window->makeKeyAndOrderFront();
            // The server shows a window in its own time (mapped, exposed, then painted): on a loaded machine the
            // first read-back can come before it, so the comparison is given a couple of seconds to hold.
            bool same = false;
            for (int attempt = 0; attempt < 50 && !same; ++attempt) {
                if (attempt > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                runMainQueue();
                display->frame();
                auto back = display->capture(window->windowNumber());
                if (!back) {
                    std::fprintf(stderr, "tonara-windows: %s\n", back.error().message.c_str());
                    return 1;
                }
                const Bitmap* drawn = display->drawnBitmap(window->windowNumber());
                const int y = back->height() / 2;
                same = drawn && back->pixel(back->width() / 4, y) == drawn->pixel(back->width() / 4, y)
                    && back->pixel(back->width() * 3 / 4, y) == drawn->pixel(back->width() * 3 / 4, y);
            }
            std::printf("x11 \"%s\" shown as drawn: %s\n", window->title().c_str(), same ? "yes" : "no");
            if (!same)
                exitCode = 1;
        }
        std::fflush(stdout);
        if (stay) {
            // Until the person closed every window, or the display went.
            auto watch = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now(),
                std::chrono::milliseconds(100), [&](platform::dispatch::RunLoopTimer&) {
                    const bool open = std::any_of(shown.begin(), shown.end(),
                        [](const Shown& entry) { return entry.window->isVisible(); });
                    if (!open || !display->isOpen())
                        platform::dispatch::RunLoop::main().stop();
                });
            platform::dispatch::RunLoop::main().addTimer(watch, platform::dispatch::RunLoop::kCommonModes);
            const auto feeding = feedLevels(*levels, input);
            display->setClosedHandler([](const std::string& message) { std::fprintf(stderr, "tonara-windows: %s\n", message.c_str()); });
            platform::dispatch::RunLoop::main().run();
            watch->invalidate();
            feeding->invalidate();
        }
    }
    for (const Shown& entry : shown) {
        if (entry.controller)
            entry.controller->teardown();
        else
            entry.window->close();
    }
    return exitCode;
}
