// HDXDevice+TNAudioPlaceholder: the seven placeholder devices that stand for a role, and the devices that stand in for others.
#include "HDXDevice+TNAudioPlaceholder.h"

#include <mutex>
#include <string>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXVirtualDeviceConfig.h"

namespace {

// The dummy marker's key among the device's associated objects.
const char kDummyMarkerKey = 0;

// Goes from a configuration to an archive and from that to a device. If either step gives nothing
// the result is null, and the slot tries again on the next call.
std::shared_ptr<HDXDevice> makeVirtualSystemDevice(std::string_view name, bool input, std::string_view uidSuffix)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(std::string(TNVirtualSystemDeviceUIDPrefix) + std::string(uidSuffix));
    config->setName(name);
    // Both scopes get two channels whatever the role. The direction is decided only by the input
    // argument passed with the configuration below.
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    config->setChannelCount(2, kAudioObjectPropertyScopeInput);
    auto manager = HDXDeviceManager::sharedDeviceManager();
    auto archive = manager->archiveFromConfig(config.get(), input);
    auto device = archive ? manager->deviceFromArchive(*archive) : nullptr;
    // Marked before the device leaves this function, so whoever receives a placeholder from its
    // slot already finds isDummyDevice() true.
    if (device)
        setIsDummyDevice(device, true);
    return device;
}

// One placeholder, built by its first caller while later first callers
// wait; built again by the next caller when the manager could not make it.
class PlaceholderSlot {
public:
    // Keeps views, not copies, so the texts must outlive the slot. The string literals in slot()
    // do.
    constexpr PlaceholderSlot(std::string_view name, bool input, std::string_view uidSuffix)
        : m_name(name), m_input(input), m_uidSuffix(uidSuffix)
    {
    }

    std::shared_ptr<HDXDevice> device()
    {
        // Held while the manager builds the device. The mutex is not recursive, so nothing called
        // from makeVirtualSystemDevice() may ask for the same placeholder on this thread.
        std::lock_guard lock(m_mutex);
        if (!m_device)
            m_device = makeVirtualSystemDevice(m_name, m_input, m_uidSuffix);
        return m_device;
    }

private:
    const std::string_view m_name;
    const bool m_input;
    const std::string_view m_uidSuffix;
    std::mutex m_mutex;
    std::shared_ptr<HDXDevice> m_device;   // Guarded by m_mutex; kept for the process.
};

// The argument is a position in the list below and is not range-checked. The accessors after this
// namespace pass 0 to 6, so reordering the list changes which role each of them returns.
PlaceholderSlot& slot(int which)
{
    // Never destroyed: placeholders are read while the process exits.
    static auto* slots = new PlaceholderSlot[7]{
        {"No Redirect", false, "noRedirect"},
        {"Track System Output", false, "trackSystem"},
        {"Effects Output", false, "virtualEffectsOutput"},
        {"Default Output", false, "virtualDefaultOutput"},
        {"Default Input", true, "virtualDefaultInput"},
        {"No Device Available", false, "dummyOutput"},
        {"No Device Available", true, "dummyInput"},
    };
    return slots[which];
}

} // namespace

// Each accessor returns the same object on every call once it is built, which lets resolved()
// recognise roles by comparing pointers.
std::shared_ptr<HDXDevice> noRedirectDevice() { return slot(0).device(); }
std::shared_ptr<HDXDevice> trackSystemEffectsDevice() { return slot(1).device(); }
std::shared_ptr<HDXDevice> virtualEffectsDevice() { return slot(2).device(); }
std::shared_ptr<HDXDevice> virtualDefaultOutput() { return slot(3).device(); }
std::shared_ptr<HDXDevice> virtualDefaultInput() { return slot(4).device(); }
std::shared_ptr<HDXDevice> dummySystemOutput() { return slot(5).device(); }
std::shared_ptr<HDXDevice> dummySystemInput() { return slot(6).device(); }

bool isDummyDevice(const HDXDevice& device)
{
    // The unchecked cast relies on setIsDummyDevice() being the only writer under this key, and it
    // stores a bool. A device without a marker is not a placeholder.
    auto marker = std::static_pointer_cast<bool>(device.associatedObject(&kDummyMarkerKey));
    return marker && *marker;
}

void setIsDummyDevice(const std::shared_ptr<HDXDevice>& device, bool isDummy)
{
    // Clearing the marker stores a null object, which isDummyDevice() reads the same way as no
    // marker.
    device->setAssociatedObject(&kDummyMarkerKey, isDummy ? std::make_shared<bool>(true) : nullptr);
}

std::shared_ptr<HDXDevice> resolved(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return device;
    std::shared_ptr<HDXDevice> result = device;
    // Only placeholders carry the marker, so real devices skip the role tests.
    if (isDummyDevice(*device)) {
        auto& manager = *HDXDeviceManager::sharedDeviceManager();
        // Both effects roles start from the current effects device. If that is itself the
        // placeholder for tracking the system, the system output is used instead. With effects set
        // to a real device, that device is the result.
        if (device == trackSystemEffectsDevice() || device == virtualEffectsDevice()) {
            result = currentSystemEffects(manager);
            if (result == trackSystemEffectsDevice())
                result = currentSystemOutput(manager);
        }
        // These two roles go straight to the system output, without looking at the effects device.
        if (device == noRedirectDevice() || device == virtualDefaultOutput())
            result = currentSystemOutput(manager);
        if (device == virtualDefaultInput())
            result = currentSystemInput(manager);
    }
    // For the USB side of the headphones, the Bluetooth device is the answer while it is connected
    // and visible. Any other device keeps the result found so far.
    if (auto bluetooth = airpodsMaxBTCounterpart(device))
        result = bluetooth;
    return result;
}

std::shared_ptr<HDXDevice> preferredSourceDevice(const std::shared_ptr<HDXDevice>& device)
{
    // Devices the tap leaves out and placeholders have no source, so callers must expect null even
    // for a device that exists.
    if (!device || isExludedFromTap(*device) || isDummyDevice(*device))
        return nullptr;
    auto usb = device->airPodsMaxUSBDevice();
    // The USB device is taken here even when it is hidden, unlike in preferredMeterDevice().
    return usb ? usb : device;
}

std::shared_ptr<HDXDevice> preferredMeterDevice(const std::shared_ptr<HDXDevice>& device)
{
    auto usb = device ? airpodsMaxUSBIfVisible(device) : nullptr;
    // Falls back to the device itself, so the result is null only when null was passed in.
    return usb ? usb : device;
}

bool isActive(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return false;
    auto source = preferredSourceDevice(device);
    // A device whose sound is taken from another is as active as that other one, so the Bluetooth
    // side of the headphones reports the activity of the USB side. A device without a source, such
    // as an excluded one, falls through to its own processes.
    if (source && source != device)
        return isActive(source);
    return !device->activeProcesses().empty();
}

std::vector<std::shared_ptr<HDXDevice>> placeholderDevices(TNAudioSystemDeviceType kind)
{
    switch (kind) {
    case TNAudioSystemDeviceType::output:
        // While alerts track the system, the output list also holds the two effects placeholders,
        // after the output ones.
        if (alertsTrackingSystem(*HDXDeviceManager::sharedDeviceManager()))
            return {virtualDefaultOutput(), noRedirectDevice(), virtualEffectsDevice(), trackSystemEffectsDevice()};
        return {virtualDefaultOutput(), noRedirectDevice()};
    case TNAudioSystemDeviceType::input:
        return {virtualDefaultInput()};
    case TNAudioSystemDeviceType::effects:
        return {virtualEffectsDevice(), trackSystemEffectsDevice()};
    }
    // Reached only by a value that is none of the cases above.
    return {};
}

void TNAudioRegisterStandInDeviceKeys()
{
    using platform::observation::AnyValue;
    using Getter = AnyValue (*)(const std::shared_ptr<HDXDevice>&);
    // Separate from the flag in TNAudioRegisterDeviceKeys(), so neither registration triggers the
    // other and each needs its own call.
    static std::once_flag once;
    std::call_once(once, [] {
        // Lambdas without captures convert to plain function pointers, so one array of Getter can
        // hold them all.
        const std::pair<const char*, Getter> keys[] = {
            {"resolved", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(resolved(device)); }},
            {"isDummyDevice", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(isDummyDevice(*device)); }},
            {"preferredSourceDevice", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(preferredSourceDevice(device)); }},
            {"preferredMeterDevice", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(preferredMeterDevice(device)); }},
            {"isValid", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(isValid(*device)); }},
            {"isOutput", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(isOutput(*device)); }},
            {"isWFVAD", [](const std::shared_ptr<HDXDevice>& device) { return AnyValue(isWFVAD(*device)); }},
        };
        // These members are read-only and name no key that they depend on.
        for (const auto& [key, getter] : keys)
            HDXDevice::addExtensionKey(key, {getter, nullptr, {}});
        // Registered apart from the table because it depends on "activeProcesses": a change of
        // that key announces this one as well.
        HDXDevice::addExtensionKey("isActive",
            {[](const std::shared_ptr<HDXDevice>& device) { return AnyValue(isActive(device)); }, nullptr, {"activeProcesses"}});
    });
}
