// MainModelTesting: a simulated audio system with processes on the virtual clock, scratch defaults, and the
// sources the main model's tests look at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "HDXDeviceManager.h"
#include "MWApplicationReference.h"
#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "SourceList.h"
#include "SystemDeviceSelections.h"
#include "TNAppModelSource.h"
#include "TNAudioProcess.h"
#include "TNDeviceModelSource.h"
#include "TNPresetGroupList.h"
#include "TNSourceRowKeys.h"
#include "TNVoiceOver.h"
#include "TNAudio/tests/Processes/ProcessManagerTestWorld.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Bundle.h"

namespace mainmodeltesting {

inline MWApplicationReferencePtr bundled(const std::string& bundleID, const std::string& name)
{
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + bundleID + ".app"), bundleID, name);
}

// "Speakers" (the system output), "Microphone" (the system input), the process manager of the engine, and
// the application's fixed state put back after each test.
class MainModelTest : public ::testing::Test {
protected:
    MainModelTest()
    {
        MWErrorWindow::shared()->removeAllTokens();
        MWSetVoiceOverActive(false);
        TNVoiceOverState::shared()->active.set(false);
        TNPresetGroupList::setSettingsFolder(defaults.path());
        rebindSystemDeviceSelections();
        TNInstallSourceRowKeys();
        // Where the icon browser of each preset row finds its symbol lists.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    }
    ~MainModelTest() override
    {
        SourceList::main()->removeAllSubModels();
        SourceList::setRootInitialized(false);
        SourceList::setRootLoaded(false);
        MWSetVoiceOverActive(false);
        TNVoiceOverState::shared()->active.set(false);
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        MWErrorWindow::shared()->removeAllTokens();
        system.world.runUntilIdle();
    }

    // A selection that holds `device` from the start; an empty one for none.
    static std::shared_ptr<DeviceSelectionController> selecting(const std::shared_ptr<HDXDevice>& device)
    {
        return DeviceSelectionController::create(std::make_shared<DeviceList>(device && device->isInput()), false,
            [device] { return device; });
    }

    std::shared_ptr<TNAppModelSource> application(const std::string& name)
    {
        auto source = TNAppModelSource::create();
        source->setAppRef(bundled("com.example." + name, name));
        source->setName(name);
        system.world.runUntilIdle();
        return source;
    }

    // A process of the application's that runs.
    static TNAudioProcessPtr process(const TNAppModelSource& source, bool running = true)
    {
        TNAudioProcessPtr made = TNAudioProcess::create(source.appRef(), std::nullopt, false);
        made->setIsRunning(running);
        made->setRecentlyActive(running);
        return made;
    }

    // Playing: its tap hears audio and one of its processes runs.
    void play(TNAppModelSource& source, bool playing)
    {
        auto tracker = TNAudioTapActivityTracker::create(60);
        source.setTapActivity(tracker);
        if (playing)
            tracker->setActive();
        source.setProcesses(playing ? std::vector<TNAudioProcessPtr>{process(source)} : std::vector<TNAudioProcessPtr>{});
        system.world.runUntilIdle();
    }

    template<typename T>
    std::shared_ptr<T> deviceSource(const std::shared_ptr<HDXDevice>& device, const std::string& name)
    {
        auto source = std::make_shared<T>();
        source->setName(name);
        source->setDeviceSelection(selecting(device));
        source->finishBootstrap();
        system.world.runUntilIdle();
        return source;
    }

    ProcessManagerTestWorld system;
    platform::defaults::testing::ScratchDirectory defaults;
};

} // namespace mainmodeltesting
