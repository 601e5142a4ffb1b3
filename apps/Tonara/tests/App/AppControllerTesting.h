// AppControllerTesting: a launched controller over a models list of the test's own, on a small device world with
// network receivers, for the quitting and loading tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MWErrorWindow.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPopoverAnchorView.h"
#include "QXWindow.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "MWFileRef.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "StatusButtonMenuTracking.h"
#include "TNAppController.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNHotKeyManager.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

namespace app_testing {

namespace fs = std::filesystem;

// Gives a test a launched controller on simulated devices, with a settings folder of its own.
// SetUp resets the process-wide lists and managers, then makes the source list, the controller and
// the models list, and marks the launch finished last. TearDown takes these apart and resets the
// shared objects again, because several tests may run in one process. In the device table the
// transport codes tell built-in ("bltn"), AirPlay ("airp") and aggregate ("grup") devices apart;
// uid and name are the same word, so tests look a device up by the name an alert shows.
inline const char* kReceiverWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1", "transport": "airp",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Patio", "name": "Patio", "manufacturer": "Maker", "modelUID": "Patio:1", "transport": "airp",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Den", "name": "Den", "manufacturer": "Maker", "modelUID": "Den:1", "transport": "airp",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Group", "name": "Group", "manufacturer": "Maker", "modelUID": "Group:1", "transport": "grup",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "House", "name": "House", "manufacturer": "Maker", "modelUID": "House:1", "transport": "grup",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

// Derived tests start with an empty source list and a models list that loaded without error. They
// add sources with app() and effect editors with shownEditor().
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's in place, so it needs a string of our own
        // that can be changed.
        std::string pattern = (fs::temp_directory_path() / "controller-home.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        folder = home / "settings";
        platform::appkit::Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        TNPresetGroup::registerStorableClasses();
        TNModelSource::registerStorableClasses();
        TNPresetGroupList::reset();
        // Set before the models list is created, so that the list does not start from settings
        // outside this test.
        TNPresetGroupList::setSettingsFolder(folder);
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        TNAudioExclusions::shared().setExclusions({});
        MWErrorWindow::shared()->removeAllTokens();
        // As a first launch reads it, from this test's empty defaults.
        TNQXMainPopoverState::shared().reload();
        StatusButtonMenuTracking::reset();
        sources = SourceList::create();
        TNAppController::Launch launch;
        // Records the length of each requested Bluetooth discovery instead of carrying one out.
        launch.discoverBluetooth = [this](double seconds) { bluetoothDiscoveries.push_back(seconds); };
        controller = std::make_shared<TNAppController>(std::move(launch));
        platform::appkit::Application::shared().setDelegate(controller);
        models = ModelsList::create(sources);
        // Waits for writes that creating the list may have queued, so that a test's first look at
        // the file is not overtaken by them.
        ModelsList::fileWriteQueue()->sync([] { });
        ASSERT_TRUE(models->successfullyLoaded());
        // The main popover shows the shared main model: one over this test's list, not the process's.
        TNQXMainModel::setSharedForTesting(TNQXMainModel::make(models));
        // Set by hand, last of all. While this is false, a quit is answered Now without asking,
        // saving or writing anything.
        controller->setHasFinishedLaunching(true);
    }
    void TearDown() override
    {
        // Queued writes are finished first, while the folder they go to still exists.
        ModelsList::fileWriteQueue()->sync([] { });
        // Windows are closed while the models they show are still alive.
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        platform::appkit::Application::shared().setDelegate(nullptr);
        platform::appkit::Application::shared().reset();
        TNQXMainModel::resetSharedForTesting();
        if (models)
            models->removeAllSubModels();
        models.reset();
        sources->removeAllSubModels();
        // Work queued by taking the lists apart runs here, before the shared objects are reset.
        world.runUntilIdle();
        TNAudioExclusions::shared().setExclusions({});
        SourceList::setRootLoaded(false);
        TNPresetGroupList::reset();
        // The shared list must not go on pointing at a folder that is deleted below.
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        MWErrorWindow::shared()->removeAllTokens();
        StatusButtonMenuTracking::reset();
        std::error_code ignored;
        // With an error code passed in, a failed removal is ignored and does not throw.
        fs::remove_all(home, ignored);
    }

    static MWApplicationReferencePtr reference(const std::string& bundleID)
    {
        // The path is made up from the bundle ID: "com.example.skip" gives
        // /Applications/com.example.skip.app.
        return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + bundleID + ".app"), bundleID,
            std::nullopt);
    }
    // An application source in the list.
    std::shared_ptr<TNAppModelSource> app(const std::string& bundleID)
    {
        auto source = TNAppModelSource::findOrMake(reference(bundleID), std::nullopt, std::nullopt, false);
        source->setName(bundleID);
        // setSources replaces the whole list, so the present sources are copied and the new one is
        // added at the end. Sources made earlier in the test stay in the list.
        std::vector<std::shared_ptr<TNModelSource>> all = sources->sources();
        all.push_back(source);
        sources->setSources(all);
        return source;
    }
    // The uid is one from kReceiverWorld, such as "Kitchen".
    std::shared_ptr<HDXDevice> device(const char* uid) const { return devices.device(uid, false); }
    // An equaliser in the source's chain whose editor is shown, attached to a row's anchor or pinned.
    std::shared_ptr<TNEffectModel> shownEditor(TNModelSource& source, bool pinned)
    {
        auto eq = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
        // The chain is read, extended and set back, so a second call adds another equaliser and
        // keeps the first. That is how a test gets two editors on one source.
        TNEffectList chain = source.effects();
        chain.push_back(eq);
        source.setEffects(chain);
        auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 400, 300), platform::appkit::kWindowStyleMaskBorderless);
        window->orderFront();
        auto anchor = std::make_shared<QXMarkupPopoverAnchorView>(CGRectMake(20, 20, 120, 44));
        (void)anchor->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
            {QXMarkupPopoverAnchorView::kControllerKeyInfoKey, platform::foundation::Value("popoverController")}})));
        anchor->vlHelper().setModel(eq);
        window->contentView()->addSubview(anchor);
        // Kept until the fixture goes, so that the window holding the anchor outlasts this call
        // for as long as the editor is shown.
        anchorWindows.push_back(window);
        // The editor's state is set on the effect's row face, the same place where tests read
        // whether quitting closed it.
        eq->rowFace().setPopoverPresented(true);
        eq->rowFace().setPopoverPinned(pinned);
        return eq;
    }

    devices_test::DeviceTestWorld devices {kReceiverWorld};
    // Refers into devices, so it has to be declared after it: members are initialised in the order
    // of declaration.
    platform::testing::World& world = devices.world;
    // As a member it is in place before SetUp runs, and so before the popover's state is reloaded
    // from the defaults.
    platform::defaults::testing::ScratchDirectory defaults;
    fs::path home;
    // Lies inside home, so removing home in TearDown takes the models file with it.
    fs::path folder;
    std::shared_ptr<SourceList> sources;
    std::shared_ptr<ModelsList> models;
    std::shared_ptr<TNAppController> controller;
    // The seconds asked for in each discovery, in the order of the requests.
    std::vector<double> bluetoothDiscoveries;
    std::vector<std::shared_ptr<platform::appkit::Window>> anchorWindows;
};

} // namespace app_testing
