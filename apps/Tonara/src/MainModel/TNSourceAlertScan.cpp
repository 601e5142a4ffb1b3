// TNSourceAlertScan: the device questions, each answered from the pass's cache after the first.
#include "TNSourceAlertScan.h"

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "RLYDeviceConnectionState.h"
#include "TNAudioProcess.h"

namespace {

bool cachedAnswer(TNSourceAlertScan::Answers& answers, const std::shared_ptr<HDXDevice>& device,
    bool (*ask)(const std::shared_ptr<HDXDevice>& device))
{
    // A null device answers false and leaves no entry, so the maps hold only real devices and the
    // callers' lambdas may dereference.
    if (!device)
        return false;
    // A stored false counts as a hit just like a stored true. A device that is muted halfway
    // through a pass therefore keeps its first answer until the next scan.
    if (auto found = answers.find(device.get()); found != answers.end())
        return found->second.value;
    const bool value = ask(device);
    answers.emplace(device.get(), TNSourceAlertScan::Answer{device, value});
    return value;
}

} // namespace

bool deviceRedirectBlocked(const HDXDevice& device)
{
    return processHogging(device) != nullptr || !device.streamFormat().isMixable();
}

bool deviceMuteWarning(const std::shared_ptr<HDXDevice>& device)
{
    // The null test has to come first, because the later terms dereference the device.
    return device && device->isMuted() && !isDefaultTN(device) && !isDummyDevice(*device)
        && connectionState(*device) == RLYDeviceConnectionState::connected;
}

bool TNSourceAlertScan::redirectBlocked(const std::shared_ptr<HDXDevice>& device)
{
    // The lambda captures nothing, so it converts to the plain function pointer that cachedAnswer
    // takes.
    return cachedAnswer(m_redirectBlocked, device, [](const std::shared_ptr<HDXDevice>& asked) { return deviceRedirectBlocked(*asked); });
}

bool TNSourceAlertScan::muteWarning(const std::shared_ptr<HDXDevice>& device)
{
    return cachedAnswer(m_muteWarnings, device, deviceMuteWarning);
}
