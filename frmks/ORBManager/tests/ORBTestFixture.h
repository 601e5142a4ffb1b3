// The scripted installer behind the shared manager, the debug centre's gate open, and a virtual clock.
#pragma once

#include "HDXAudioPolicies.h"
#include "MWDebugCenter.h"
#include "ORBManager.h"
#include "ORBManagerWindow.h"
#include "ScriptedInstallerSide.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Each test gets a freshly reset manager and application. The world is declared first, so it is
// built before the other members and destroyed after them. The constructor resets the manager
// before handing it the installer and the policies.
class ORBTest : public ::testing::Test {
protected:
    ORBTest()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Application", MWDebuggerState::Active);
        MWDebugCenter::sharedCenter()->setDebuggerState("ORB Manager", MWDebuggerState::Inactive);
        platform::appkit::Application::shared().reset();
        // The hook captures this fixture, so a test can count termination requests in terminated.
        platform::appkit::Application::shared().setTerminateHook([this] { ++terminated; });
        ORBManager::shared().reset();
        ORBManager::shared().setInstallerSide(installer);
        ORBManager::shared().setAudioPolicies(HDXAudioPolicies::policies());
    }
    ~ORBTest() override
    {
        // Work still queued runs while the manager is set up; the second run takes up whatever the
        // resets queue.
        world.runUntilIdle();
        ORBManager::shared().reset();
        platform::appkit::Application::shared().reset();
        world.runUntilIdle();
    }

    std::vector<std::string> logLines() const { return MWDebugCenter::sharedCenter()->debuggerNamed("ORB Manager")->lines(); }
    size_t logCount(const std::string& line) const
    {
        // Only whole, exact lines count, so a partial match adds nothing.
        const auto lines = logLines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    platform::testing::World world;
    std::shared_ptr<orbmanager::testing::ScriptedInstallerSide> installer = std::make_shared<orbmanager::testing::ScriptedInstallerSide>();
    int terminated = 0;
};
