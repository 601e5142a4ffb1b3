// GraphPassTesting: a simulated system of outputs of every kind the pass tells apart, application sources
// that play where the test says, and the pass run on the update queue against the daemon stand-in.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "GraphControlTesting.h"
#include "GraphSourceTesting.h"
#include "HDXProcess.h"
#include "HDXProcessState.h"
#include "NSRunningApplication+HDX.h"
#include "TNPresetGroupList.h"
#include "WLGraph.h"

namespace graphtesting {

inline const char* kHeadphonesUSB = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1";

// The built-in speakers are the system output and the sound effects device; Desk and Studio are the parts
// of a stacked output; the USB side of the headphones is hidden, as the system keeps it.
inline const char* kGraphPassWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 48000, "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Desk", "name": "Desk", "transport": "usb ", "sampleRate": 44100, "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Studio", "name": "Studio", "transport": "usb ", "sampleRate": 44100, "sampleRates": [44100],
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Hidden", "name": "Hidden", "hidden": true, "output": {"streams": [{"channels": 2}]}},
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1", "name": "AirPods Max", "hidden": true,
     "manufacturer": "Apple Inc.", "transport": "usb ", "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}},
    {"uid": "BTHeadset", "name": "AirPods Max", "manufacturer": "Apple Inc.", "modelUID": "2016 4c", "transport": "blue",
     "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}, "input": {"streams": [{"channels": 1}]}},
    {"uid": "~:AMS2_StackedOutput:7", "name": "Stacked", "sampleRate": 44100, "sampleRates": [44100],
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]},
     "aggregate": {"subDevices": ["Desk", "Studio"], "composition": {"subdevices": [
        {"uid": "Desk", "channels-in": 0, "channels-out": 2}, {"uid": "Studio", "channels-in": 0, "channels-out": 2}]}}},
    {"uid": "HDXStereoMixdownDevice", "name": "Stereo Mix-down", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// The pass over sources the test lists, on the devices above, with capture allowed.
class GraphPassTest : public CaptureSwitchTest {
protected:
    GraphPassTest()
        : CaptureSwitchTest(kGraphPassWorld)
    {
        TNPresetGroupList::setSettingsFolder(devices.settings.path());
        // Made on the main thread, as at the application's start: made first by the pass, it would wait for the main thread.
        HDXInstallApplicationSnapshot();
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNGraphController::setModelSourcesProvider([this] {
            std::lock_guard lock(listedMutex);
            return listedSources;
        });
        allowCapture(true);
        TNProxyPlayerClearRecording();
    }
    ~GraphPassTest() override
    {
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] {
            TNGraphController::controllers().clear();
            TNHolderGraph::holderGraphs().clear();
        });
        TNGraphController::setModelSourcesProvider(nullptr);
        TNGraphController::classState().systemOutputSwitchHoldUntil = 0;
        for (const auto& [uid, process] : systemProcesses)
            device(uid)->updateActiveProcess(nullptr, process, nullptr);
        devices.world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        TNProxyPlayerClearRecording();
    }

    // The sources the models list holds from now on.
    void list(std::vector<std::shared_ptr<TNModelSource>> sources)
    {
        std::lock_guard lock(listedMutex);
        listedSources = std::move(sources);
    }
    // An application source, captured on the devices named.
    std::shared_ptr<graphsourcetesting::CapturedAppSource> application(const std::string& name, std::set<std::string> capturedOn)
    {
        auto source = graphsourcetesting::CapturedAppSource::make(graphsourcetesting::bundled("com.example." + name));
        source->setName(name);
        source->capturedOn = std::move(capturedOn);
        made.push_back(source);
        return source;
    }
    // A running process of the application that plays on the devices (an active one when `active`).
    TNAudioProcessPtr playOn(TNAppModelSource& source, const std::vector<std::string>& uids, bool active = true)
    {
        TNAudioProcessPtr process = TNAudioProcess::create(source.appRef(), std::nullopt, false);
        process->setIsRunning(true);
        HDXDeviceSet played;
        for (const auto& uid : uids)
            played.insert(device(uid));
        process->updateActiveDevices(played);
        (void)process->updateActive(active);
        std::vector<TNAudioProcessPtr> list = source.processes();
        list.push_back(process);
        source.setProcesses(list);
        return process;
    }
    // Some process of the system doing audio on the device, or no longer.
    void setDevicePlaying(const std::string& uid, bool playing)
    {
        auto& process = systemProcesses[uid];
        if (!process) {
            const int32_t pid = 4000 + static_cast<int32_t>(systemProcesses.size());
            auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
            state->setProcessID(pid);
            state->setName("Player");
            state->setBundleID("com.example.player");
            process = HDXProcess::initWithState(state);
        }
        if (playing)
            device(uid)->updateActiveProcess(process, nullptr, nullptr);
        else
            device(uid)->updateActiveProcess(nullptr, process, nullptr);
    }

    // On the queue's own thread, as a scheduled pass runs (a sync from here would run it on this, the main, thread).
    void pass()
    {
        TNGraphController::updateQueue()->async([] { TNGraphController::updateControllers(); });
        drainUpdateQueue();
    }
    // The controllers as "source name@device uid", or "source name@shared".
    std::set<std::string> table()
    {
        std::set<std::string> keys;
        TNGraphController::updateQueue()->sync([&] {
            for (const auto& [key, controller] : TNGraphController::controllers())
                keys.insert(key.model->name() + "@" +
                    (key.kind == ControllerKey::Kind::shared ? "shared" : key.device->deviceUID().value_or("")));
        });
        return keys;
    }
    // The holders as "device uid: held application names", by the nodes of their graphs.
    std::map<std::string, size_t> holderNodes()
    {
        std::map<std::string, size_t> found;
        TNGraphController::updateQueue()->sync([&] {
            for (const auto& [device, holder] : TNHolderGraph::holderGraphs())
                found[device->deviceUID().value_or("")] = holder->graph() ? holder->graph()->nodes().size() : 0;
        });
        return found;
    }

    std::mutex listedMutex;
    std::vector<std::shared_ptr<TNModelSource>> listedSources;  // Guarded by listedMutex.
    std::vector<std::shared_ptr<TNModelSource>> made;
    std::map<std::string, std::shared_ptr<HDXProcess>> systemProcesses;
};

} // namespace graphtesting
