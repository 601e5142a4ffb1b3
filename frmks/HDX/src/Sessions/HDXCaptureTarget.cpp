// HDXCaptureTarget: one device and one selection of processes that a capture reads, with the mappings onto its channels.
#include "HDXCaptureTarget.h"

#include "platform/Foundation/Check.h"

#include <algorithm>

std::shared_ptr<const HDXCaptureTarget> HDXCaptureTarget::initWithDevice(std::shared_ptr<HDXDevice> device,
    std::vector<HDXChannelMappingPtr> channelMappings, std::array<HDXProcessList, 2> processes, const HDXSource& source)
{
    return std::make_shared<const HDXCaptureTarget>(PassKey(), std::move(device), std::move(channelMappings),
        std::move(processes), source);
}

HDXCaptureTarget::HDXCaptureTarget(PassKey, std::shared_ptr<HDXDevice> device, std::vector<HDXChannelMappingPtr> channelMappings,
    std::array<HDXProcessList, 2> processes, const HDXSource& source)
    : m_exclusive(source.isExclusive())
    , m_channelMappings(std::move(channelMappings))
    , m_processes(std::move(processes))
    , m_device(std::move(device))
{
    platform::check(m_device != nullptr, "a capture target reads a device");
    m_sources.emplace(source.uid(), source);
}

bool HDXCaptureTarget::isMuted() const
{
    return std::any_of(m_sources.begin(), m_sources.end(),
        [](const auto& entry) { return entry.second.mutingMode() != HDXMutingModeNever; });
}
