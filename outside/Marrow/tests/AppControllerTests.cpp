// AppControllerTests: the application's controller as the framework's delegate base: the welcome flow and the launch
// record, the interface lock, the framework's windows, the factory and debugging resets, and the debuggers offered.
#include "MWAppController.h"
#include "MWApplicationInfo.h"
#include "MWConditionalAlert.h"
#include "MWDebugCenter.h"
#include "MWPreferences.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::appkit::Application;
using platform::foundation::Value;

namespace {

// Records each hook as it runs, with what the launch record says then.
class RecordingController : public MWAppController {
public:
    // Hook names in the order they were entered: each launch override appends before it calls the
    // base, so whatever the base sets off is listed after it.
    std::vector<std::string> calls;
    // Starts at -1, which no launch count is, so a welcome hook that never ran cannot pass for a
    // count of 0.
    int64_t countWhenWelcoming = -1;
    std::optional<bool> launchedBeforeWhenWelcoming;
    bool lockedWhenWelcoming = false;
    int locks = 0;
    int unlocks = 0;
    std::vector<std::filesystem::path> resetPaths;
    std::vector<std::shared_ptr<MWDebugger>> offered;
    // What the factory reset left for the application's part to see.
    std::optional<bool> storedKeysWhenReset;
    // Both reset fields stay empty until didPerformFactoryReset runs, which lets a test tell "did
    // not run" from "ran and found false".
    std::optional<bool> alertShownWhenReset;

    void applicationWillFinishLaunching() override
    {
        calls.push_back("willFinishLaunching");
        MWAppController::applicationWillFinishLaunching();
    }
    void applicationDidFinishLaunching() override
    {
        calls.push_back("didFinishLaunching");
        MWAppController::applicationDidFinishLaunching();
    }
    // The launch record and the lock are sampled before the base is called, because the base goes
    // on to finish the welcome within that call. The entry added afterwards shows where the base
    // returned.
    void applicationWillBeginWelcoming() override
    {
        calls.push_back("willBeginWelcoming");
        countWhenWelcoming = MWPreferences::sharedPrefs()->launchCount();
        launchedBeforeWhenWelcoming = MWApplicationInfo::applicationInfo()->hasThisVersionLaunchedBefore();
        lockedWhenWelcoming = userInterfaceLocked();
        MWAppController::applicationWillBeginWelcoming();
        calls.push_back("base welcome returned");
    }
    void applicationDidFinishWelcoming() override { calls.push_back("didFinishWelcoming"); }

    // Counts the calls that arrive through the virtual, then lets the base do the locking, so
    // userInterfaceLocked() still tells the real state.
    void lockUserInterface() override
    {
        ++locks;
        MWAppController::lockUserInterface();
    }
    void unlockUserInterface() override
    {
        ++unlocks;
        MWAppController::unlockUserInterface();
    }

    std::vector<std::filesystem::path> debuggingPersistenceResetPaths() const override { return resetPaths; }
    // Runs inside performFactoryReset, so what it reads is the state the framework's own part of
    // the reset left behind.
    void didPerformFactoryReset() override
    {
        storedKeysWhenReset = !platform::defaults::standardUserDefaults()->dictionaryRepresentation().empty();
        alertShownWhenReset = MWConditionalAlertIsShown("ResetTestAlert");
    }
    std::vector<std::shared_ptr<MWDebugger>> debuggers() const override { return offered; }
};

// The shared application with a recording controller as its delegate, taken away again.
class ControllerInstalled : public ::testing::Test {
protected:
    // The body runs once all members exist, so m_controller is already made although it is
    // declared last. The reset comes first, so that nothing an earlier test left on the shared
    // application remains.
    ControllerInstalled()
    {
        Application::shared().reset();
        Application::shared().setDelegate(m_controller);
    }
    // Runs before the members are destroyed, so the application lets go of the controller while
    // the world and the scratch settings are still there.
    ~ControllerInstalled() override { Application::shared().reset(); }

    RecordingController& controller() { return *m_controller; }

    platform::testing::World m_world;
    // Keeps the defaults in a scratch folder for the length of the test; a test that points them
    // elsewhere has to point them back to this path.
    platform::defaults::testing::ScratchDirectory m_settings;

private:
    std::shared_ptr<RecordingController> m_controller = std::make_shared<RecordingController>();
};

// Runs the body in a child process through a death test. The "threadsafe" style starts the test
// binary anew for it, so process-wide state begins unset. Failures recorded in the child do not
// reach the parent, so they travel as the exit code: one failed expectation exits with 1, and the
// parent's EXPECT_EXIT fails. An ASSERT in the body leaves only the body, and the exit line still
// reports it.
template<class Body> void inAFreshProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Makes the parent folders first, so writing Folder/inside also creates Folder.
void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

// A file that cannot be opened reads as an empty string, so comparing it with expected contents
// fails rather than throws.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(ControllerInstalled, IsTheSharedControllerAndReceivesTheEnginesCalls)
{
    // The shared controller is the application's delegate, so the calls made through it below
    // reach the recording overrides.
    ASSERT_EQ(MWAppController::sharedController(), &controller());
    MWAppController::sharedController()->lockUserInterface();
    EXPECT_EQ(controller().locks, 1) << "the engine's lock reaches the application's override";
    EXPECT_TRUE(controller().userInterfaceLocked());
    EXPECT_TRUE(MWAppController::sharedController()->isUserInterfaceLocked());
    MWAppController::sharedController()->unlockUserInterface();
    EXPECT_EQ(controller().unlocks, 1);
    EXPECT_FALSE(controller().userInterfaceLocked());

    // Once the delegate is gone, the shared controller has to be another object, and not null.
    Application::shared().setDelegate(nullptr);
    EXPECT_NE(MWAppController::sharedController(), &controller()) << "without the delegate, the process's own";
    EXPECT_NE(MWAppController::sharedController(), nullptr);
}

TEST(AppControllerWelcome, RunsAfterLaunchingWithTheLaunchAlreadyCounted)
{
    struct Row {
        const char* name;
        // An empty optional leaves the key unstored, as on a first launch.
        std::optional<int64_t> storedCount;
        std::optional<std::string> storedVersion;
        int64_t countWhenWelcoming;
        bool launchedBefore;
    };
    // The running version is 4.2 in each row. A stored count of 5 is seen as 6 while welcoming,
    // since the launch is counted first, and a missing one is seen as 1. Only a stored 4.2 counts
    // as launched before: with 4.1.9 the count still goes on from 5, but the version is new.
    const Row rows[] = {
        {"the first launch", std::nullopt, std::nullopt, 1, false},
        {"a known version's launch", 5, "4.2", 6, true},
        {"a new version's launch", 5, "4.1.9", 6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own process because the main bundle path and the launch's answer about
        // its version last as long as the process; a second row would otherwise meet the first
        // row's.
        inAFreshProcess([&] {
            platform::foundation::testing::ScratchFolder bundle("welcome-bundle");
            writeFile(bundle.path() / "Contents" / "Info.plist",
                R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleVersion</key><string>4.2</string></dict></plist>)");
            // Set before the controller is made and launched, so the launch finds 4.2 as its
            // version.
            platform::foundation::Bundle::setMainBundlePath(bundle.path());
            platform::testing::World world;
            platform::defaults::testing::ScratchDirectory settings;
            auto standard = platform::defaults::standardUserDefaults();
            // The stored values go in before finishLaunching, which is what reads and updates
            // them.
            if (row.storedCount) {
                ASSERT_TRUE(standard->setObject(MWPreferences::kLaunchCountKey, Value(*row.storedCount)));
            }
            if (row.storedVersion) {
                ASSERT_TRUE(standard->setObject(MWPreferences::kVersionHighestLaunchedKey, Value(*row.storedVersion)));
            }
            auto controller = std::make_shared<RecordingController>();
            Application::shared().setDelegate(controller);

            Application::shared().finishLaunching();
            // Both launch hooks run inside finishLaunching, while the welcome is only queued; it
            // must not appear until the world runs the queue.
            EXPECT_EQ(controller->calls, (std::vector<std::string>{"willFinishLaunching", "didFinishLaunching"}))
                << "welcoming waits for the main queue's next turn";
            world.runUntilIdle();

            // didFinishWelcoming stands before "base welcome returned" because the base's
            // applicationWillBeginWelcoming calls it before returning.
            EXPECT_EQ(controller->calls, (std::vector<std::string>{"willFinishLaunching", "didFinishLaunching",
                                             "willBeginWelcoming", "didFinishWelcoming", "base welcome returned"}));
            EXPECT_EQ(controller->countWhenWelcoming, row.countWhenWelcoming);
            EXPECT_EQ(controller->launchedBeforeWhenWelcoming, row.launchedBefore);
            EXPECT_TRUE(controller->lockedWhenWelcoming) << "until the application unlocks it";
            EXPECT_EQ(standard->objectForKey(MWPreferences::kLaunchCountKey), Value(row.countWhenWelcoming));
            EXPECT_EQ(standard->objectForKey(MWPreferences::kVersionHighestLaunchedKey), Value("4.2"));
            // By now the stored version is 4.2 in each row, yet the 4.1.9 row must still answer
            // false: the answer is settled at launch and not read again from the defaults.
            EXPECT_EQ(MWApplicationInfo::applicationInfo()->hasThisVersionLaunchedBefore(), row.launchedBefore)
                << "the answer holds for the whole launch";
            Application::shared().reset();
        });
    }
}

TEST_F(ControllerInstalled, WindowActionsAreRecordedAndOrderTheFrameworksWindows)
{
    struct Row {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the rows capture nothing.
        void (*act)(MWAppController&);
        MWAppController::WindowAction recorded;
        const char* controllerType;
    };
    // The order matters: "about" and "secret about" share a window type, as do the two release
    // notes rows, so the second of each pair finds the window the first one made.
    const Row rows[] = {
        {"about", [](MWAppController& c) { c.showAbout(nullptr); }, {"showAbout:", ""}, "MWAboutWindow"},
        {"secret about", [](MWAppController& c) { c.showSecretAbout(nullptr); }, {"showSecretAbout:", ""}, "MWAboutWindow"},
        {"help", [](MWAppController& c) { c.showHelp(nullptr); }, {"showHelp:", ""}, "MWSupportWindow"},
        {"release notes", [](MWAppController& c) { c.showReleaseNotes(nullptr); }, {"showReleaseNotes:", ""},
            "MWReleaseNotesWindow"},
        {"release notes for a context", [](MWAppController& c) { c.showReleaseNotesForContext("launch-experience"); },
            {"showReleaseNotesForContext:", "launch-experience"}, "MWReleaseNotesWindow"},
        {"alerts", [](MWAppController& c) { c.showAlertsWindow(nullptr); }, {"showAlertsWindow:", ""}, "MWErrorWindow"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the action, to compare with the window found after it; it is set when an
        // earlier row has already opened this type.
        const auto before = controller().frameworkWindow(row.controllerType);
        row.act(controller());
        ASSERT_FALSE(controller().windowActions().empty());
        EXPECT_EQ(controller().windowActions().back(), row.recorded);
        const auto window = controller().frameworkWindow(row.controllerType);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowControllerTypeName(), row.controllerType);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->orderedIndex(), 0) << "in front";
        if (before) {
            EXPECT_EQ(window, before) << "one window per type, kept";
        }
        // Ordered out so that a later row sharing this window has to bring it back, instead of
        // passing because it was still visible.
        window->orderOut();
    }
    // One record per row, so no action was recorded twice or set off another.
    EXPECT_EQ(controller().windowActions().size(), std::size(rows));
}

TEST_F(ControllerInstalled, FactoryResetClearsTheFrameworksStateBeforeTheApplicationsPart)
{
    auto standard = platform::defaults::standardUserDefaults();
    ASSERT_TRUE(standard->setObject(MWPreferences::kLaunchCountKey, Value(4)));
    ASSERT_TRUE(standard->setObject("AppSetting", Value(true)));
    // Marks the alert as not to be shown, so that finding it shown after the reset proves the
    // choice was cleared.
    MWConditionalAlertSetIsShown("ResetTestAlert", false);

    ASSERT_TRUE(controller().performFactoryReset());
    // False is a real answer here: the hook ran and found no stored keys. Had it not run, the
    // optional would be empty and would not equal false.
    EXPECT_EQ(controller().storedKeysWhenReset, false);
    EXPECT_EQ(controller().alertShownWhenReset, true);
    EXPECT_EQ(MWPreferences::sharedPrefs()->launchCount(), 0);
}

TEST_F(ControllerInstalled, FactoryResetThatCannotClearTheSettingsLeavesTheApplicationsPartOut)
{
    platform::foundation::testing::ScratchFolder scratch("reset-blocked");
    // A file where the settings folder would go: nothing can be written there.
    writeFile(scratch.path() / "settings", "not a folder");
    // The parent of this path is a regular file, so the folder cannot be created and clearing the
    // settings fails.
    platform::defaults::UserDefaults::setDirectory(scratch.path() / "settings" / "defaults");
    const auto reset = controller().performFactoryReset();
    // Pointed back before the expectations, so that nothing after the reset works on the blocked
    // path.
    platform::defaults::UserDefaults::setDirectory(m_settings.path());
    EXPECT_FALSE(reset);
    EXPECT_EQ(controller().storedKeysWhenReset, std::nullopt) << "the application's part did not run";
}

// The link's target lies in a second scratch folder, so a reset that followed the link would show
// as a change there.
TEST_F(ControllerInstalled, DebuggingResetDeletesRegularFilesOnlyAndFollowsNoLink)
{
    platform::foundation::testing::ScratchFolder scratch("debugging-reset");
    platform::foundation::testing::ScratchFolder elsewhere("debugging-reset-target");
    const auto models = scratch.path() / "Models";
    const auto linked = scratch.path() / "Presets";
    const auto target = elsewhere.path() / "kept";
    const auto folder = scratch.path() / "Folder";
    writeFile(models, "models");
    writeFile(target, "the user's own file");
    std::filesystem::create_symlink(target, linked);
    writeFile(folder / "inside", "inside");
    // Five entries of which one may go: a regular file, a link, the same file again, a folder with
    // contents and a path that does not exist.
    controller().resetPaths = {models, linked, models, folder, scratch.path() / "Missing"};

    // The answer lists what was deleted. Models is named twice but listed once, because it is gone
    // by its second turn; the link, the folder and the missing path are passed over.
    EXPECT_EQ(controller().performDebuggingPersistenceReset(), std::vector<std::filesystem::path>{models});
    EXPECT_FALSE(std::filesystem::exists(models));
    EXPECT_TRUE(std::filesystem::is_symlink(linked)) << "a link is left";
    EXPECT_EQ(readFile(target), "the user's own file") << "and so is its target";
    EXPECT_EQ(readFile(folder / "inside"), "inside");
}

namespace {

// Counts activations, so that being activated twice can be told from being activated once.
class ProbeDebugger : public MWDebugger {
public:
    std::string debuggerName() const override { return "Probe"; }
    void activate() override { ++activations; }
    int activations = 0;
};

} // namespace

TEST_F(ControllerInstalled, OffersItsDebuggersToTheCentreWhenLaunching)
{
    auto* center = MWDebugCenter::sharedCenter();
    // The name is given before any debugger called Probe is registered, so the centre has to
    // remember it and activate the probe on registration.
    center->activateDebuggersNamed("Probe");
    auto probe = std::make_shared<ProbeDebugger>();
    // This logger already belongs to the centre, so offering it tests that a debugger the centre
    // knows is not listed again.
    auto tonara = MWDebugLogger::loggerWithName("Tonara");
    EXPECT_EQ(tonara, center->debuggerNamed("Tonara")) << "the centre's own logger of that name";
    controller().offered = {probe, tonara};

    // Called twice on purpose: the second call offers the same two debuggers, and must neither
    // activate the probe again nor add a second entry for either.
    controller().applicationWillFinishLaunching();
    controller().applicationWillFinishLaunching();
    EXPECT_EQ(probe->activations, 1) << "named in the list, activated when registered";
    const auto registered = center->registeredDebuggers();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), probe), 1) << "listed once";
    EXPECT_EQ(std::count(registered.begin(), registered.end(), tonara), 1);
}
