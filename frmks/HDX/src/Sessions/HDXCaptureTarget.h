// HDXCaptureTarget: one device and one selection of processes that a capture reads, with the mappings onto its channels.
#pragma once

#include "HDXChannelMapping.h"
#include "HDXSource.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HDXDevice;
class HDXProcess;

using HDXProcessList = std::vector<std::shared_ptr<HDXProcess>>;

// What a tap node (or a device node of a capture) is made for: the device,
// the mappings from its channels (sources, 1-based) to capture channels
// (destinations), the processes of the selection and the sources merged into
// it. Shared and never changed once made, so nodes keep it as it was applied.
//
// FIXME: the source mapper's identity of a target (device and process
// signatures), merging and activity come with the source mapper; this is what
// the nodes read.
class HDXCaptureTarget {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // `processes[0]` is the named set of the selection, `processes[1]` the
    // running processes outside it.
    static std::shared_ptr<const HDXCaptureTarget> initWithDevice(std::shared_ptr<HDXDevice> device,
        std::vector<HDXChannelMappingPtr> channelMappings, std::array<HDXProcessList, 2> processes, const HDXSource& source);
    HDXCaptureTarget(PassKey, std::shared_ptr<HDXDevice> device, std::vector<HDXChannelMappingPtr> channelMappings,
        std::array<HDXProcessList, 2> processes, const HDXSource& source);

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMappings; }
    // The named set: left out by an exclusive tap, taken alone otherwise.
    const HDXProcessList& processes() const { return m_processes[0]; }
    const std::array<HDXProcessList, 2>& processPair() const { return m_processes; }
    bool isExclusive() const { return m_exclusive; }
    // Some source mutes its processes while they are captured.
    bool isMuted() const;
    const std::map<std::string, HDXSource>& sources() const { return m_sources; }

private:
    const bool m_exclusive;
    const std::vector<HDXChannelMappingPtr> m_channelMappings;
    const std::array<HDXProcessList, 2> m_processes;
    std::map<std::string, HDXSource> m_sources;
    const std::shared_ptr<HDXDevice> m_device;
};
