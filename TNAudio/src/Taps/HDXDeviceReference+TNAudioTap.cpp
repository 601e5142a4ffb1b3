// HDXDeviceReference+TNAudioTap: resolving a device reference through the tracked system devices.
#include "HDXDeviceReference+TNAudioTap.h"

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"

namespace {

bool isInputReference(const HDXDeviceReference& reference)
{
    const auto input = reference.input();
    return input && input->boolValue().value_or(false);
}

} // namespace

std::shared_ptr<HDXDevice> resolved(const HDXDeviceReference& reference)
{
    auto& manager = *HDXDeviceManager::sharedDeviceManager();
    const bool input = isInputReference(reference);
    if (reference.isVirtual()) {
        if (reference.type() == std::optional<std::string>(std::string(HDXDeviceTypeDefault)))
            return input ? currentSystemInput(manager) : currentSystemOutput(manager);
        auto effects = currentSystemEffects(manager);
        return effects == trackSystemEffectsDevice() ? currentSystemOutput(manager) : effects;
    }
    if (auto device = manager.deviceWithReference(reference))
        return device;
    return input ? dummySystemInput() : dummySystemOutput();
}
