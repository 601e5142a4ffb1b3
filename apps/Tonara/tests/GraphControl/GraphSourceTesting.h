// GraphSourceTesting: a simulated audio system of varied outputs, and the sources, processes and effects
// graph control's source tests read.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWErrorWindow.h"
#include "SourceOptionsRegistry.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "VLAUDescriptor.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "SystemDeviceSelections.h"

namespace graphsourcetesting {

// Outputs of every width the channel rules tell apart, rates inside and outside the graphs' range, an
// aggregate of two of them, and a microphone. The built-in speakers are the system output.
inline const char* kGraphSourceWorld = R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Duo", "name": "Duo Interface", "transport": "usb ", "sampleRate": 96000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mono", "name": "Mono Speaker", "transport": "usb ", "sampleRate": 22050,
     "output": {"streams": [{"channels": 1}], "layout": ["C"]}},
    {"uid": "Five", "name": "Five", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 5}], "layout": ["L", "R", "C", "Ls", "Rs"]}},
    {"uid": "Surround", "name": "Surround", "transport": "usb ", "sampleRate": 384000,
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs"]}},
    {"uid": "Seven", "name": "Seven", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 7}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs", "Cs"]}},
    {"uid": "Pair", "name": "Pair", "sampleRate": 48000, "output": {"streams": [{"channels": 4}], "layout": ["L", "R", "Ls", "Rs"]},
     "aggregate": {"subDevices": ["Duo", "Five"], "composition": {"subdevices": [
        {"uid": "Duo", "channels-in": 0, "channels-out": 2}, {"uid": "Five", "channels-in": 0, "channels-out": 5}]}}},
    {"uid": "HDXStereoMixdownDevice", "name": "Stereo Mix-down", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "TNOutputGroup::Living", "name": "Living Room", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "transport": "virt", "sampleRate": 44100,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "BuiltInSpeakerDevice", "soundEffects": "BuiltInSpeakerDevice"}
})";

inline MWApplicationReferencePtr bundled(const std::string& bundleID)
{
    return MWApplicationReference::initWithFileRef(
        MWFileRef::initWithPath("/Applications/" + bundleID + ".app"), bundleID, std::nullopt);
}

// An application source whose capture answer the test sets: by default every output is captured, as if the
// application played there; `capturedOn` narrows it to the devices named.
class CapturedAppSource : public TNAppModelSource {
public:
    CapturedAppSource()
        : TNAppModelSource(PassKey())
    {
    }
    static std::shared_ptr<CapturedAppSource> make(const MWApplicationReferencePtr& reference)
    {
        auto source = std::make_shared<CapturedAppSource>();
        source->setVolumeController(std::make_shared<VolumeController>());
        source->finishBootstrap();
        source->setAppRef(reference);
        return source;
    }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override
    {
        if (!device || device->isInput())
            return false;
        return !capturedOn || capturedOn->count(device->deviceUID().value_or("")) != 0;
    }
    std::optional<std::set<std::string>> capturedOn;
};

class GraphSourceTest : public ::testing::Test {
protected:
    explicit GraphSourceTest(const char* world = kGraphSourceWorld)
        : devices(world, false)
    {
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        // The engine tracks the system devices of the manager it first met, an earlier test's: this
        // world's are tracked for this test.
        TNAudio::shared();
        systemDeviceTracking = startSystemDeviceTracking(*devices.manager);
        // The shared system selections follow this test's device manager.
        rebindSystemDeviceSelections();
        devices.world.runUntilIdle();
        // The process's own registry, built-in units included: unit descriptors are kept for the process with
        // the component they were first found with, which an earlier test may have looked up there.
        platform::audiotoolbox::ComponentRegistry::current();
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNModelSource::registerStorableClasses();
        TNPresetGroupList::setSettingsFolder(devices.settings.path());
    }
    ~GraphSourceTest() override
    {
        systemDeviceTracking.cancel();
        for (const auto& source : made)
            SourceOptionsRegistry::setFallbackCaptureMode(false, source->uid());
        TNOutputGroupList::shared()->reset();
        devices.world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        MWErrorWindow::shared()->removeAllTokens();
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false)
    {
        return devices.device(uid, input);
    }

    // A fresh application source with no effects, captured wherever it is asked about.
    std::shared_ptr<CapturedAppSource> application(const std::string& bundleID)
    {
        auto source = CapturedAppSource::make(bundled(bundleID));
        made.push_back(source);
        return source;
    }
    // One running process of the source's application, playing on the devices.
    TNAudioProcessPtr playOn(TNAppModelSource& source, const std::vector<std::string>& uids)
    {
        TNAudioProcessPtr process = TNAudioProcess::create(source.appRef(), std::nullopt, false);
        process->setIsRunning(true);
        HDXDeviceSet active;
        for (const auto& uid : uids)
            active.insert(device(uid));
        process->updateActiveDevices(active);
        std::vector<TNAudioProcessPtr> list = source.processes();
        list.push_back(process);
        source.setProcesses(list);
        return process;
    }
    void select(TNModelSource& source, const std::string& uid)
    {
        source.deviceSelection()->setSelectedDevices({device(uid)});
    }
    void setSystemOutput(const std::string& uid)
    {
        ASSERT_EQ(setDefaultOutputDevice(*devices.manager, device(uid)), 0);
        devices.world.runUntilIdle();
    }

    // An effect whose node processes, as in a running graph.
    std::shared_ptr<TNEffectModel> processingEffect(const char* uid)
    {
        auto effect = TNEffectModel::makeEffect(TNEffectDescriptor(uid));
        effect->node()->graphNode()->prepare(48000);
        // A flat equaliser leaves the sound as it is and so does not process: give it a band.
        if (std::string(uid) == kEqualizer10NodeUID)
            (void)effect->node()->setValueAtKeyPath(platform::foundation::Value(3.0), "band2Gain");
        devices.world.runUntilIdle();
        return effect;
    }

    devices_test::DeviceTestWorld devices;
    platform::combine::AnyCancellable systemDeviceTracking;
    std::vector<std::shared_ptr<TNModelSource>> made;
};

} // namespace graphsourcetesting
