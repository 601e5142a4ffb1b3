// TNMediaKeyBridge: the application's answers to the engine's volume keys: the system output source's volume and
// mute, and the current output device's name, symbol and icon for the on-screen display.
#pragma once

// The contract:
// - sharedController() is the process's one key controller, made on first
//   use with no delegate, then given the bridge as its delegate and the
//   display's own controls their handlers: the display's volume and mute set
//   the current output device directly, not through the source model.
// - Volume and mute set by the keys go through the system output source's
//   volume controller, with its clamping, fading and mute at silence.
// - The symbol is the device's own icon name when it has a non-empty one,
//   else its default symbol (which may be none).
// Main thread: the engine hands every key event to the main queue first.
//
//     TNMediaKeyBridge::sharedController()->setEnabled(true);

#include <memory>
#include <optional>
#include <string>

#include "TNAudioMediaKeyListenerController.h"

class HDXDevice;

class TNMediaKeyBridge : public TNMediaKeyVolumeChangedDelegate {
public:
    static const std::shared_ptr<TNAudioMediaKeyListenerController>& sharedController();
    static const std::shared_ptr<TNMediaKeyBridge>& shared();

    void mediaKeysVolumeSet(float volume) override;
    void mediaKeysMuteSet(bool muted) override;
    float mediaKeysCurrentVolume() override;
    bool mediaKeysCurrentMute() override;
    std::string mediaKeysCurrentDeviceName() override;
    std::optional<std::string> mediaKeysCurrentDeviceSymbolName() override;
    std::optional<platform::graphics::Image> mediaKeysCurrentDeviceIcon(CGSize fitting) override;

    // The symbol the display shows for `device`.
    static std::optional<std::string> symbolName(const HDXDevice& device);

private:
    static std::shared_ptr<HDXDevice> currentOutput();
};
