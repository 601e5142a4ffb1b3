// TNMediaKeyBridge: the key controller made once, and each of its questions answered from the system output.
#include "TNMediaKeyBridge.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "RLYDeviceList.h"
#include "TNAudioOSD.h"
#include "TNModelSource.h"
#include "VolumeController.h"

namespace {

// Looked up afresh at each call, so a key press acts on whatever output source exists at that
// moment. The result can be null, and each caller tests it before use.
std::shared_ptr<VolumeController> outputVolume()
{
    const std::shared_ptr<TNModelSource>& output = TNModelSource::output();
    return output ? output->volumeController() : nullptr;
}

} // namespace

const std::shared_ptr<TNMediaKeyBridge>& TNMediaKeyBridge::shared()
{
    // The holding pointer is allocated and never freed, so the bridge outlives static destruction
    // and the reference handed out stays valid until the process ends.
    static const auto& bridge = *new std::shared_ptr<TNMediaKeyBridge>(std::make_shared<TNMediaKeyBridge>());
    return bridge;
}

const std::shared_ptr<TNAudioMediaKeyListenerController>& TNMediaKeyBridge::sharedController()
{
    static const auto& controller = *[] {
        // This initialiser runs once, on the first call, so the delegate and both display handlers
        // are in place before a caller gets the controller.
        auto* made = new std::shared_ptr<TNAudioMediaKeyListenerController>(TNAudioMediaKeyListenerController::create({}));
        (*made)->setDelegate(shared());
        OSDVolumeViewController& display = TNAudioOSD::shared()->volumeViewController();
        // The handler captures no device and asks for the current one when it runs. If the output
        // changes while the display is up, the new device is set; with no device the change is
        // dropped.
        display.setSetVolume([](double volume) {
            if (auto device = currentOutput())
                device->setVolume(volume);
        });
        display.setSetMuted([](bool muted) {
            if (auto device = currentOutput())
                device->setMuted(muted);
        });
        return made;
    }();
    return controller;
}

std::shared_ptr<HDXDevice> TNMediaKeyBridge::currentOutput()
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    return manager ? currentSystemOutput(*manager) : nullptr;
}

void TNMediaKeyBridge::mediaKeysVolumeSet(float volume)
{
    if (auto controller = outputVolume())
        controller->setVolume(double(volume));
}

void TNMediaKeyBridge::mediaKeysMuteSet(bool muted)
{
    if (auto controller = outputVolume())
        controller->setMuted(muted);
}

float TNMediaKeyBridge::mediaKeysCurrentVolume()
{
    auto controller = outputVolume();
    // With no controller the answer is volume 0 here and not muted from mediaKeysCurrentMute(), so
    // the absence shows as a level and not as a mute.
    return controller ? float(controller->volume()) : 0.0f;
}

bool TNMediaKeyBridge::mediaKeysCurrentMute()
{
    auto controller = outputVolume();
    return controller && controller->muted();
}

std::string TNMediaKeyBridge::mediaKeysCurrentDeviceName()
{
    auto device = currentOutput();
    return device ? device->displayName() : std::string();
}

std::optional<std::string> TNMediaKeyBridge::symbolName(const HDXDevice& device)
{
    // An engaged optional can still hold an empty string, so both tests are needed before the
    // device's own name wins.
    if (std::optional<std::string> own = device.deviceIconName(); own && !own->empty())
        return own;
    return defaultSymbolName(device);
}

std::optional<std::string> TNMediaKeyBridge::mediaKeysCurrentDeviceSymbolName()
{
    auto device = currentOutput();
    // None comes from either of two cases: there is no current device, or symbolName() finds no
    // symbol for it.
    return device ? symbolName(*device) : std::nullopt;
}

std::optional<platform::graphics::Image> TNMediaKeyBridge::mediaKeysCurrentDeviceIcon(CGSize fitting)
{
    auto device = currentOutput();
    return device ? templateIcon(*device, fitting) : std::nullopt;
}
