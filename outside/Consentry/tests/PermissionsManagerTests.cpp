// PermissionsManagerTests: each kind's status from its source, the check's one completion and its window, the
// window focused on a kind, the AirPlay count and the change notice.
#include "CYPermissionsManager.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "KSInstallLayout.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"
#include "platform/System/SystemRoot.h"

using platform::system::AccessibilityTrust;
using platform::system::OperatingSystemVersion;
using platform::system::Privacy;
using platform::system::SystemRoot;

namespace {

// The empty bundle directory is enough for the status to read as installed. Call it after SetUp(),
// which clears the scratch root and makes it the system root.
void installDriver()
{
    std::filesystem::create_directories(KSDriverBundlePath());
}

// The privacy decisions, trust, switches, system root and version are shared by the whole process,
// so the fixture puts them into a known state before a test and resets what a test may have
// changed after it.
class PermissionsManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        Privacy::shared().reset();
        AccessibilityTrust::shared().setTrusted(true);
        CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusGranted);
        CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
        // Also removes a driver installed by an earlier row, so each setup begins without one.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        SystemRoot::setCurrent(m_root.string());
        platform::appkit::Application::shared().reset();
    }
    void TearDown() override
    {
        // Drops a version set by a test, which would otherwise decide the AirPlay count in later
        // ones.
        OperatingSystemVersion::setCurrent(std::nullopt);
        Privacy::shared().reset();
        AccessibilityTrust::shared().setTrusted(true);
        CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusGranted);
        CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
        std::filesystem::remove_all(m_root);
    }

    // Six kinds, of which the driver, system audio and the microphone are required, in that order.
    // The other three are optional, so a check never shows the window because of them.
    static std::shared_ptr<CYPermissionsManager> shellsManager()
    {
        return CYPermissionsManager::withPermissions({
            permissionOfType(6, "driver", true, 1),
            permissionOfType(1, "system audio", true, 2),
            permissionOfType(0, "microphone", true, 3),
            permissionOfType(4, "accessibility", false, 4),
            permissionOfType(7, "local network", false, 5),
            permissionOfType(5, "bluetooth", false, 6),
        }, nullptr);
    }

    // Work queued on the main queue waits until the test calls runUntilIdle(), which lets a test
    // look at the state before and after a completion.
    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_defaults;
    // The process id keeps test programs that run at the same time out of each other's directory.
    const std::filesystem::path m_root = std::filesystem::path(::testing::TempDir()) / ("consentry-root-" + std::to_string(::getpid()));
};

} // namespace

TEST_F(PermissionsManager, StatusPerKindFromItsSource)
{
    // One manager serves all the rows although the state is reset between them, which works
    // because status() reads its source afresh.
    auto manager = shellsManager();
    // One case: the change made to a freshly reset system, the kind asked for and the status
    // expected.
    struct Row {
        const char* name;
        std::function<void()> arrange;
        int type;
        int status;
    };
    const Row rows[] = {
        {"microphone not asked", [] {}, 0, CYPermissionStatusNotAsked},
        {"microphone granted", [] { Privacy::shared().setDecision("soun", Privacy::Decision::Granted); }, 0, CYPermissionStatusGranted},
        {"microphone denied", [] { Privacy::shared().setDecision("soun", Privacy::Decision::Denied); }, 0, CYPermissionStatusDenied},
        {"microphone restricted", [] { Privacy::shared().setDecision("soun", Privacy::Decision::Restricted); }, 0, CYPermissionStatusDenied},
        {"system audio not asked", [] {}, 1, CYPermissionStatusNotAsked},
        {"system audio granted", [] { Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted); }, 1,
            CYPermissionStatusGranted},
        {"system audio denied", [] { Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Denied); }, 1,
            CYPermissionStatusDenied},
        {"accessibility trusted", [] {}, 4, CYPermissionStatusGranted},
        {"accessibility untrusted", [] { AccessibilityTrust::shared().setTrusted(false); }, 4, CYPermissionStatusDenied},
        {"driver missing", [] {}, 6, CYPermissionStatusDenied},
        {"driver installed", [] { installDriver(); }, 6, CYPermissionStatusGranted},
        {"bluetooth by default", [] {}, 5, CYPermissionStatusGranted},
        {"bluetooth switched off", [] { CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusDenied); }, 5, CYPermissionStatusDenied},
        {"local network by default", [] {}, 7, CYPermissionStatusGranted},
        {"local network not asked", [] { CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusNotAsked); }, 7,
            CYPermissionStatusNotAsked},
        {"an unknown kind", [] {}, 3, CYPermissionStatusNotAsked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ends the state left by the framework's own SetUp() or by the previous row, then begins
        // anew. The pairs stay balanced, since the framework's closing TearDown() matches the last
        // SetUp().
        TearDown();
        SetUp();
        row.arrange();
        EXPECT_EQ(manager->status(row.type), row.status);
    }
}

TEST_F(PermissionsManager, PermissionsKeepTheirOrder)
{
    // Given in the wrong order and with a null at the end: the null must vanish and the entry with
    // order 1 must come first.
    auto manager = CYPermissionsManager::withPermissions(
        {permissionOfType(4, "b", false, 2), permissionOfType(6, "a", true, 1), nullptr}, nullptr);
    ASSERT_EQ(manager->permissions().size(), 2u);
    EXPECT_EQ(manager->permissions()[0]->labelText, "a");
    EXPECT_TRUE(manager->permissions()[0]->required);
    EXPECT_EQ(manager->permissions()[1]->type, 4);
}

TEST_F(PermissionsManager, CheckCompletesOnceAndShowsTheFirstMissingRequiredPermission)
{
    struct Row {
        const char* name;
        bool driver;
        bool systemAudio;
        std::optional<int> focused;   // none: no window
    };
    // In the second row both the driver and system audio are missing; the driver has order 1 and
    // system audio order 2, so the window must focus on kind 6.
    const Row rows[] = {
        {"all granted", true, true, std::nullopt},
        {"driver missing comes first", false, false, 6},
        {"system audio not asked", true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // The microphone is required too and is undecided after SetUp(). Granting it leaves the
        // row's two flags to decide the outcome.
        Privacy::shared().setDecision("soun", Privacy::Decision::Granted);
        if (row.driver)
            installDriver();
        if (row.systemAudio)
            Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted);
        auto manager = shellsManager();
        int completions = 0;
        manager->checkPermissions([&] { ++completions; });
        EXPECT_EQ(completions, 0) << "the completion runs after the call returns";
        m_world.runUntilIdle();
        EXPECT_EQ(completions, 1);
        // A second run would bring out a completion that had been queued twice.
        m_world.runUntilIdle();
        EXPECT_EQ(completions, 1);
        // The window is made on first showing, so its absence proves that the check had no reason
        // to show one.
        EXPECT_EQ(manager->window() != nullptr, row.focused.has_value());
        if (row.focused) {
            EXPECT_EQ(manager->window()->focusedType(), row.focused);
            EXPECT_TRUE(manager->window()->isVisible());
        }
    }
}

TEST_F(PermissionsManager, WindowFocusedOnAKind)
{
    auto manager = shellsManager();
    // Bluetooth is granted at this point: showing the window on a kind does not depend on that
    // kind being missing.
    auto window = manager->showWindow(true, 5);
    ASSERT_TRUE(window);
    EXPECT_NE(window->className().find("CYPermissionsWindow"), std::string::npos);
    EXPECT_EQ(window->focusedType(), 5);
    EXPECT_TRUE(window->isVisible());
    // SetUp() resets the application, so an activation counted here comes from this test.
    EXPECT_TRUE(platform::appkit::Application::shared().activationCount() > 0);
    EXPECT_EQ(manager->showWindow(false), window) << "one window, shown again";
    // The earlier pointer sees the change because the plain call cleared the focus on that same
    // window.
    EXPECT_EQ(window->focusedType(), std::nullopt);
}

TEST_F(PermissionsManager, AirplayPermissionsMissingByVersionAskingAndStatus)
{
    // A system version, the three facts the count is made from, and the number of permissions
    // expected to be missing.
    struct Case {
        const char* version;
        bool trusted;
        bool asked;
        int localNetwork;
        int missing;
    };
    // In the last row Accessibility is one, and Local Network is one more although it is both
    // never asked for and denied: 1 + 1 = 2. The row before it shows that "not asked" no longer
    // counts once the user has been asked.
    const Case cases[] = {
        {"15.2", true, false, CYPermissionStatusDenied, 0},   // before 15.3 only Accessibility counts
        {"15.2", false, true, CYPermissionStatusGranted, 1},
        {"15.3", true, true, CYPermissionStatusGranted, 0},
        {"15.3", true, false, CYPermissionStatusGranted, 1},   // a fresh installation never asked
        {"15.3", true, true, CYPermissionStatusDenied, 1},
        {"15.3", true, true, CYPermissionStatusNotAsked, 0},
        {"26.0", false, false, CYPermissionStatusDenied, 2},
    };
    // Lists neither Accessibility nor Local Network and is kept across the cases, so its count
    // must come from the current state and not from its list or its creation.
    const auto withoutThem = CYPermissionsManager::withPermissions({permissionOfType(6, "driver", true, 1)}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.trusted ? " trusted" : " untrusted") + (c.asked ? " asked" : " never asked")
            + " local network " + std::to_string(c.localNetwork));
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(c.version));
        AccessibilityTrust::shared().setTrusted(c.trusted);
        CYNetworkPermission::setHasUserRequestedPermissions(c.asked);
        CYPermissionsManager::setSwitchStatus(7, c.localNetwork);
        EXPECT_EQ(shellsManager()->requiredAirplayPermissionsCount(), c.missing);
        EXPECT_EQ(withoutThem->requiredAirplayPermissionsCount(), c.missing) << "the kinds count whether listed or not";
    }
}

TEST_F(PermissionsManager, NoticeAfterAChange)
{
    // Installed before the manager is made, so the driver is part of its starting statuses and not
    // a later change.
    installDriver();
    auto manager = shellsManager();
    int notices = 0;
    // Tied to this manager as the object, which is what the manager posts its notice with.
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(CYPermissionStatusChangedNotification,
        manager.get(), nullptr, [&](const auto&) { ++notices; });
    // An empty completion is allowed. System audio and the microphone are still undecided, so this
    // check shows the window; that alone is not a change of status.
    manager->checkPermissions(nullptr);
    EXPECT_EQ(notices, 0) << "nothing moved since the manager was made";
    // The switch makes the manager read at once, so the notice is counted without running the main
    // queue.
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusDenied);
    EXPECT_EQ(notices, 1);
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusDenied);
    EXPECT_EQ(notices, 1) << "the same status again is no change";
    // Unlike a switch, a privacy decision does not make the manager read. The change is noticed at
    // the next check, hence the call before the count is compared.
    Privacy::shared().setDecision("soun", Privacy::Decision::Granted);
    manager->checkPermissions(nullptr);
    EXPECT_EQ(notices, 2);
}

TEST(NetworkPermission, WhetherTheUserWasAskedIsKeptInTheStandardDefaults)
{
    // A scratch store, because the first expectation needs defaults in which the key was never
    // set.
    platform::defaults::testing::ScratchDirectory scratch;
    EXPECT_FALSE(CYNetworkPermission::hasUserRequestedPermissions());
    CYNetworkPermission::setHasUserRequestedPermissions(true);
    EXPECT_TRUE(CYNetworkPermission::hasUserRequestedPermissions());
    // The key is spelled out here instead of taken from the constant: answers stored by earlier
    // launches are found under this name, so a change to it must fail the test.
    EXPECT_EQ(platform::defaults::standardUserDefaults()->objectForKey("userRequestedNetworkPermissions"), platform::foundation::Value(true));
    // A stored false must read the same as no value at all.
    CYNetworkPermission::setHasUserRequestedPermissions(false);
    EXPECT_FALSE(CYNetworkPermission::hasUserRequestedPermissions());
}
