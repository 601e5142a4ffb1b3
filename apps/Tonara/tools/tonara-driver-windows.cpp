// tonara-driver-windows: the driver manager's flows run against a scripted installer, printing each page, bridge
// call, button, spinner and completion, with each window state and the onboarding tour's window drawn to PNG and,
// with --x11, shown in real X11 windows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Base64.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/URL.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "GWWindowController.h"
#include "HDXAudioPolicies.h"
#include "ORBManager.h"
#include "ORBManagerWindow.h"
#include "ScriptedInstallerSide.h"
#include "X11WindowShowing.h"

namespace {

namespace fs = std::filesystem;
using platform::appkit::Application;
using orbmanager::testing::ScriptedInstallerSide;

constexpr const char* kProgram = "tonara-driver-windows";
const char* const kUsage =
    "usage: tonara-driver-windows [--x11 [--seconds N]]\n"
    "Runs the driver manager's windows against a scripted installer: an uninstall that other applications stand in\n"
    "the way of, then one that goes through; a reinstall; a repair that fails, then succeeds; an update left with\n"
    "Cancel (the warning answered \"Continue\"); the background-item repair before and after the item is enabled.\n"
    "Prints each page loaded, each call staged into the page (icons as <png W x H>), the buttons, the spinner, the\n"
    "alerts and the completions. Writes each staged icon and each window state (driver-<step>.png) and the\n"
    "onboarding tour's window with its marker row (tour.png) to $TONARA_PICTURE_DIR when it is set. With --x11 the\n"
    "last driver window and the tour are also shown on $DISPLAY until closed (or for N seconds).\n";

std::optional<fs::path> pictureDir()
{
    const char* dir = std::getenv("TONARA_PICTURE_DIR");
    return dir && *dir ? std::optional<fs::path>(dir) : std::nullopt;
}

// Serves the main queue until `done` holds (the installer's actions answer from their own thread), at most 5 s.
bool runUntil(const std::function<bool()>& done)
{
    auto& loop = platform::dispatch::RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
            == platform::dispatch::RunLoop::Result::HandledSource) {
        }
        if (!done || done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class Harness {
public:
    explicit Harness(fs::path apps) : m_apps(std::move(apps)) { }

    ORBManagerWindow& window() { return *ORBManager::shared().window(); }

    ORBManager::WindowCompletion completion(const std::string& flow)
    {
        return [this, flow](ORBManagerState state, const ORBError& error) {
            ++m_completions;
            std::printf("  completion: %s%s\n", state == ORBManagerState::completed ? "completed" : "closed",
                error ? (", error: " + error->description).c_str() : "");
            (void)flow;
        };
    }

    // What the window shows now: the page, the calls staged into it since the last look, buttons and spinner.
    void report(const std::string& step)
    {
        ORBManagerWindow& shown = window();
        for (size_t i = m_loadsSeen; i < shown.loads().size(); ++i)
            std::printf("  page %s/%s\n", shown.loads()[i].parent_path().filename().c_str(), shown.loads()[i].filename().c_str());
        m_loadsSeen = shown.loads().size();
        for (size_t i = m_callsSeen; i < shown.stagedCalls().size(); ++i) {
            const auto& call = shown.stagedCalls()[i];
            std::string arguments;
            for (const std::string& argument : call.arguments)
                arguments += (arguments.empty() ? "" : ", ") + describe(argument, step, i);
            std::printf("  staged %s(%s)\n", call.method.c_str(), arguments.c_str());
        }
        m_callsSeen = shown.stagedCalls().size();
        const auto button = [](const platform::appkit::Button& b) {
            return b.isHidden() ? std::string("hidden") : "\"" + b.title() + "\"" + (b.isEnabled() ? "" : " disabled");
        };
        std::printf("  %s: title \"%s\", left %s, right %s, spinner %s, can close %s\n", step.c_str(),
            shown.window()->title().c_str(), button(*shown.leftButton()).c_str(), button(*shown.rightButton()).c_str(),
            shown.progressSpinner()->isShown() ? "turning" : "hidden", shown.windowCanClose() ? "yes" : "no");
        const auto alerts = Application::shared().alerts();
        for (size_t i = m_alertsSeen; i < alerts.size(); ++i)
            std::printf("  alert (%s) \"%s\": \"%s\"\n", alerts[i].style.c_str(), alerts[i].messageText.c_str(),
                alerts[i].informativeText.c_str());
        m_alertsSeen = alerts.size();
        if (shown.window()->isVisible())
            savePicture("driver-" + step, *shown.window());
    }

    void savePicture(const std::string& name, const platform::appkit::Window& shown)
    {
        const auto dir = pictureDir();
        if (!dir)
            return;
        const platform::graphics::Bitmap picture = platform::appkit::pictureOfWindow(shown, platform::graphics::Color::white());
        if (auto written = picture.writePNG(*dir / (name + ".png")); !written.ok())
            std::fprintf(stderr, "%s: %s\n", kProgram, written.error().message.c_str());
    }

    std::string app(const std::string& name)
    {
        const fs::path path = m_apps / (name + ".app");
        fs::create_directories(path / "Contents");
        return platform::foundation::URL::fileURL(path.string()).absoluteString();
    }

    int completions() const { return m_completions; }
    void resetSeen()
    {
        m_loadsSeen = window().loads().size();
        m_callsSeen = window().stagedCalls().size();
    }

private:
    // Long arguments are icons: decoded, written as PNG, described by their size.
    std::string describe(const std::string& argument, const std::string& step, size_t index)
    {
        if (argument.size() < 64)
            return "\"" + argument + "\"";
        const auto bytes = platform::foundation::Base64::decode(argument);
        auto image = bytes ? platform::graphics::Bitmap::fromPNGData(*bytes) : platform::Result<platform::graphics::Bitmap>(platform::Error {"tool", 1, "no PNG"});
        if (!image.ok())
            return "<not a PNG>";
        if (const auto dir = pictureDir()) {
            const fs::path file = *dir / ("icon-" + step + "-" + std::to_string(index) + "-" + std::to_string(image.value().width()) + ".png");
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        }
        return "<png " + std::to_string(image.value().width()) + " x " + std::to_string(image.value().height()) + ">";
    }

    fs::path m_apps;
    size_t m_loadsSeen = 0;
    size_t m_callsSeen = 0;
    size_t m_alertsSeen = 0;
    int m_completions = 0;
};

} // namespace

int main(int argc, char** argv)
{
    bool x11 = false;
    std::optional<double> seconds;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--x11") {
            x11 = true;
            continue;
        }
        if (argument == "--seconds" && index + 1 < argc) {
            char* end = nullptr;
            const double value = std::strtod(argv[++index], &end);
            if (end == argv[index] || *end != '\0' || !(value >= 0)) {
                std::fprintf(stderr, "%s: seconds \"%s\" is no number\n%s", kProgram, argv[index], kUsage);
                return 2;
            }
            seconds = value;
            continue;
        }
        std::fprintf(stderr, "%s: unknown argument \"%s\"\n%s", kProgram, argv[index], kUsage);
        return 2;
    }
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    tools::installApplicationDrawing();
    int terminations = 0;
    Application::shared().setTerminateHook([&] { ++terminations; });

    const fs::path scratch = fs::temp_directory_path() / ("tonara-driver-windows." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    auto installer = std::make_shared<ScriptedInstallerSide>();
    ORBManager::shared().setInstallerSide(installer);
    ORBManager::shared().setAudioPolicies(HDXAudioPolicies::policies());
    Harness harness(scratch);
    const auto click = [&](const std::shared_ptr<platform::appkit::Button>& button) {
        button->performClick();
        runUntil([&] { return harness.window().windowCanClose(); });
    };

    std::printf("uninstall, Mixer and Recorder using the driver\n");
    installer->clientURLs = {harness.app("Recorder"), harness.app("Mixer")};
    ORBManager::shared().showUninstallWindow(false, harness.completion("uninstall"));
    harness.window().setConflictedApps(installer->clientURLs);
    harness.window().loadRelativeURL("ORBWindows/uninstall1.html");
    harness.report("uninstall-page1");
    click(harness.window().rightButton());
    harness.report("uninstall-refused");
    installer->clientURLs.clear();
    harness.window().setConflictedApps({});
    click(harness.window().rightButton());
    harness.report("uninstall-page2");
    harness.window().rightButton()->performClick();
    std::printf("  registry removals %d, quits asked %d\n", installer->registryRemovals(), terminations);

    std::printf("reinstall\n");
    harness.resetSeen();
    ORBManager::shared().showReinstallWindow(harness.completion("reinstall"));
    harness.report("reinstall-page1");
    installer->failNextAction(KSInstallerError::cancelled());
    click(harness.window().rightButton());
    harness.report("reinstall-cancelled-authorisation");
    click(harness.window().rightButton());
    harness.report("reinstall-page2");
    harness.window().rightButton()->performClick();

    std::printf("repair\n");
    harness.resetSeen();
    ORBManager::shared().showRepairWindow(harness.completion("repair"));
    harness.report("repair-page1");
    installer->failNextAction(KSInstallerError::failed("the tool stopped"));
    click(harness.window().rightButton());
    harness.report("repair-failed");
    click(harness.window().rightButton());
    harness.report("repair-page2");
    harness.window().rightButton()->performClick();

    std::printf("update, Cancel answered \"Continue\"\n");
    harness.resetSeen();
    ORBManager::shared().showUpdateWindow(harness.completion("update"));
    harness.report("update-page1");
    Application::shared().setAlertResponse(0);
    harness.window().leftButton()->performClick();
    harness.report("update-cancel-warned");
    harness.window().close();

    std::printf("background item\n");
    harness.resetSeen();
    installer->brokenByLoginItems = true;
    ORBManager::shared().showBackgroundRepairWindow(harness.completion("background"));
    harness.report("background-page");
    const bool handled = harness.window().activateLink("x-vl://openSystemSettingsLoginItems");
    std::printf("  login-items link handled %s, settings opened %d\n", handled ? "yes" : "no", installer->loginItemsOpened());
    harness.window().rightButton()->performClick();
    harness.report("background-still-disabled");
    installer->brokenByLoginItems = false;
    harness.window().rightButton()->performClick();
    harness.report("background-enabled");
    runUntil([&] { return !harness.window().window()->isVisible(); });

    // The tour: three steps of one page, its markers in the tour's own colours.
    const fs::path tourBundle = scratch / "Tour.app";
    fs::create_directories(tourBundle / "Contents" / "Resources" / "Tour");
    std::ofstream(tourBundle / "Contents" / "Resources" / "Tour" / "steps.html")
        << "<html><body><h1>Everything in one place</h1><p>Click the menu bar item to see what is playing, and drag a "
           "source's volume to change it.</p></body></html>";
    platform::foundation::Bundle::setMainBundlePath(tourBundle);
    auto tour = GWWindowController::initWithJSONConfig(R"({"path": "Tour/steps.html", "css-states": ["welcome", "popover", "permissions"],
        "blip-active-color": [0.2, 0.4, 1, 1], "blip-inactive-color": [0.6, 0.6, 0.6, 1], "size": "{630, 520}"})");
    bool tourEnded = false;
    tour->beginTourWithCompletion([&] { tourEnded = true; });
    tour->rightNavButton()->performClick();
    std::printf("tour: step %zu of %zu, markers %zu, right \"%s\", back %s, body class calls:", tour->tourIndex() + 1,
        tour->tourStates().size(), tour->tourCounterView()->blips().size(), tour->rightNavButton()->title().c_str(),
        tour->leftNavButton()->isHidden() ? "hidden" : "shown");
    for (const std::string& script : tour->evaluatedScripts())
        std::printf(" %s", script.c_str());
    std::printf("\n");
    harness.savePicture("tour", *tour->window());

    tour->close();
    std::printf("tour ended %s\n", tourEnded ? "once" : "not");
    int status = 0;
    if (x11) {
        // The flows above answer their alerts by script; on a display an alert would wait for a person. So the display
        // opens only now, and the windows shown are made on it.
        auto opened = platform::appkit::X11Display::open("");
        if (!opened) {
            std::fprintf(stderr, "%s: %s\n", kProgram, opened.error().message.c_str());
            return 1;
        }
        ORBManager::shared().reset();
        ORBManager::shared().setInstallerSide(installer);
        ORBManager::shared().setAudioPolicies(HDXAudioPolicies::policies());
        ORBManager::shared().showRepairWindow(nullptr);
        runUntil(nullptr);
        status |= tools::showUntilClosed(**opened, *harness.window().window(), seconds, kProgram);
        auto shownTour = GWWindowController::initWithJSONConfig(R"({"path": "Tour/steps.html", "css-states": ["welcome", "popover", "permissions"],
            "blip-active-color": [0.2, 0.4, 1, 1], "blip-inactive-color": [0.6, 0.6, 0.6, 1], "size": "{630, 520}"})");
        shownTour->beginTourWithCompletion(nullptr);
        status |= tools::showUntilClosed(**opened, *shownTour->window(), seconds, kProgram);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
