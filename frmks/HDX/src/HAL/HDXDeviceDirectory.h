// HDXDeviceDirectory: what the device manager tells the layers below it about its device objects.
#pragma once

#include "HDXDeviceReference.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HDXDevice;

enum class HDXDefaultDeviceRole { Input, Output, SoundEffects };

// References and process states name devices, but the device objects and
// their manager live in a layer above this one. The manager installs its
// answers here once it exists; until then (and for every member left empty)
// the fallbacks hold: the fixed internal-UID rule, no devices, no defaults.
// Any thread. The functions are called with no lock of this layer held and
// may take the manager's own locks.
struct HDXDeviceDirectory {
    // True for no UID and for UIDs the manager never lists ("HDX:…" and the routing driver's own).
    std::function<bool(const std::string* uid)> isInternalDevice;
    // The manager's device object for a reference with a side ("i"), or null.
    std::function<std::shared_ptr<HDXDevice>(const HDXDeviceReference& reference)> deviceWithReference;
    // The device's side, true for input.
    std::function<bool(const HDXDevice& device)> isInput;
    // The manager's current default device for a role, or null.
    std::function<std::shared_ptr<HDXDevice>(HDXDefaultDeviceRole role)> defaultDevice;
    // The device's reference (with its side).
    std::function<std::optional<HDXDeviceReference>(const HDXDevice& device)> referenceOfDevice;

    // The installed directory; never null (an empty one before any install).
    static std::shared_ptr<const HDXDeviceDirectory> current();
    // Replaces the directory; null restores the fallbacks.
    static void install(std::shared_ptr<const HDXDeviceDirectory> directory);

    // The rule of the fallback: no UID, "HDX:…" or "com.velmora.ORB:IOAudio…".
    static bool isInternalDeviceUID(const std::string* uid);

    // The installed answers, or the fallbacks.
    static bool internalDevice(const std::string* uid);
    static std::shared_ptr<HDXDevice> device(const HDXDeviceReference& reference);
    static std::optional<bool> deviceIsInput(const HDXDevice& device);
    static std::shared_ptr<HDXDevice> defaultDeviceForRole(HDXDefaultDeviceRole role);
    static std::optional<HDXDeviceReference> reference(const HDXDevice& device);
};
