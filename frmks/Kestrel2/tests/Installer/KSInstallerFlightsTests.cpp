// KSInstallerFlights: the snapshot restored after the tool, the notices around it, and VoiceOver restarted after anything but a hot swap.
#include "KSInstallerFlights.h"

#include "ZLLogCapture.h"
#include "platform/Foundation/Dictionary.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class FlightsTest : public ::testing::Test {
protected:
    KSInstallerFlights flights()
    {
        KSInstallerFlights::Services services;
        services.deviceSettings = [] { return platform::foundation::Value(platform::foundation::Dictionary {{"device", "snapshot"}}); };
        services.restoreDeviceSettings = [this](const platform::foundation::Value&) { steps.push_back("restore settings"); };
        services.isVoiceOverRunning = [this] { return voiceOverRunning; };
        services.launchTask = [this](const std::string& path, const std::vector<std::string>& arguments) {
            steps.push_back("run " + path + (arguments.empty() ? "" : " " + arguments.front()));
            return launches;
        };
        services.audiodStatusDidChange = [this] { steps.push_back("daemon status"); };
        services.postNotification = [this](const std::string& name) { steps.push_back("post " + name); };
        services.pause = [this](platform::dispatch::Duration duration) {
            steps.push_back("pause " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + "s");
        };
        return KSInstallerFlights(services);
    }

    bool voiceOverRunning = true;
    bool launches = true;
    std::vector<std::string> steps;
};

TEST_F(FlightsTest, VoiceOverIsRestartedAfterTheToolUnlessTheActionWasAHotSwap)
{
    const std::string starter = KSInstallerFlights::kVoiceOverStarter;
    const struct {
        const char* name;
        KSInstallerAction action;
        bool voiceOverRunning, hotSwapping;
        std::vector<std::string> expected;
    } cases[] = {
        {"an update while VoiceOver runs", KSInstallerActionUpdate, true, false,
            {"post com.velmora.orbaudiod.update.will", "daemon status", "pause 2s", "restore settings", "run /usr/bin/killall VoiceOver",
                "pause 2s", "run " + starter, "post com.velmora.orbaudiod.update.did"}},
        {"a hot-swap update", KSInstallerActionUpdate, true, true,
            {"post com.velmora.orbaudiod.update.will", "daemon status", "restore settings", "post com.velmora.orbaudiod.update.did"}},
        {"an uninstall without VoiceOver", KSInstallerActionUninstall, false, false,
            {"post com.velmora.orbaudiod.uninstall.will", "daemon status", "pause 2s", "restore settings",
                "post com.velmora.orbaudiod.uninstall.did"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        steps.clear();
        voiceOverRunning = row.voiceOverRunning;
        auto flight = flights();
        flight.preflight(row.action);
        flight.postflight(row.action, true, row.hotSwapping);
        EXPECT_EQ(steps, row.expected);
    }
}

TEST_F(FlightsTest, ARestartThatCannotBeLaunchedIsLoggedAndTheFlightGoesOn)
{
    launches = false;
    ZLLogCapture log;
    auto flight = flights();
    flight.preflight(KSInstallerActionReinstall);
    flight.postflight(KSInstallerActionReinstall, false, false);
    EXPECT_TRUE(log.contains("VoiceOver is active\n"));
    EXPECT_TRUE(log.contains("Postflight starting... (no action was taken)\n"));
    EXPECT_TRUE(log.contains("Check failed: [self _launchTaskWithPath:@\"/usr/bin/killall\" arguments:@[@\"VoiceOver\"]]  "));
    EXPECT_TRUE(log.contains(
        "Check failed: [self _launchTaskWithPath:@\"/System/Library/CoreServices/VoiceOver.app/Contents/MacOS/VoiceOverStarter\" arguments:nil]  "));
    EXPECT_EQ(steps.back(), "post com.velmora.orbaudiod.update.did");
}

} // namespace
