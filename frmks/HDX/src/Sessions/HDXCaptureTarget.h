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
// it. The source mapper builds and merges targets while it forms them; once
// handed out (as a pointer to const) a target never changes, so nodes keep it
// as it was applied.
//
// A target's identity is its device and process selection
// (deviceProcessMatchingSignature): two targets with other mappings or
// sources are the same target. Any thread once handed out.
class HDXCaptureTarget {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // `processes[0]` is the named set of the selection, `processes[1]` the
    // running processes outside it; each is ordered by name, ties by pid.
    static std::shared_ptr<HDXCaptureTarget> initWithDevice(std::shared_ptr<HDXDevice> device,
        std::vector<HDXChannelMappingPtr> channelMappings, std::array<HDXProcessList, 2> processes, const HDXSource& source);
    HDXCaptureTarget(PassKey, std::shared_ptr<HDXDevice> device, std::vector<HDXChannelMappingPtr> channelMappings,
        std::array<HDXProcessList, 2> processes, const HDXSource& source);

    // Adds the source (unless its uid is there) and merges the mappings. A new
    // source of another process selection is a programming fault.
    void mergeChannelMappings(const std::vector<HDXChannelMappingPtr>& channelMappings, const HDXSource& source);
    // The other target must be of the same device object and selection (else a programming fault).
    void mergeTarget(const HDXCaptureTarget& other);

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    // In the order they were first merged; no two with the same channels.
    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMappings; }
    // The named set: left out by an exclusive tap, taken alone otherwise.
    const HDXProcessList& processes() const { return m_processes[0]; }
    const std::array<HDXProcessList, 2>& processPair() const { return m_processes; }
    // The processes whose audio the target carries: those outside the named set when exclusive.
    const HDXProcessList& capturedProcesses() const { return m_processes[m_exclusive ? 1 : 0]; }
    bool isExclusive() const { return m_exclusive; }
    const std::map<std::string, HDXSource>& sources() const { return m_sources; }

    // Some source mutes its processes while they are captured.
    bool isMuted() const;
    bool isFaceTime() const;
    // Something to deliver: an input device read without on demand, or a
    // captured process playing to the device.
    bool isActive() const;

    const std::string& processMatchingSignature() const { return m_processMatchingSignature; }
    // "I"/"O", the device's object id, "[uid]:" and its configuration signature.
    const std::string& deviceSignature() const { return m_deviceSignature; }
    const std::string& deviceProcessMatchingSignature() const { return m_deviceProcessMatchingSignature; }
    std::string channelMappingSignature() const;
    // "M" when muted, then the named processes as "name(pid)" in brackets.
    std::string tapSignature() const;
    // Changes whenever a node must follow the target.
    std::string signature() const;
    // "<HDXCaptureTarget: 0x…, [1<1, 2<2], Speakers>"
    std::string description() const;

    bool isEqual(const HDXCaptureTarget& other) const
    {
        return m_deviceProcessMatchingSignature == other.m_deviceProcessMatchingSignature;
    }
    bool isEqual(const std::string& text) const { return m_deviceProcessMatchingSignature == text; }
    size_t hash() const { return std::hash<std::string>()(m_deviceProcessMatchingSignature); }
    // Ascending by deviceProcessMatchingSignature.
    static bool comparator(const HDXCaptureTarget& a, const HDXCaptureTarget& b)
    {
        return a.m_deviceProcessMatchingSignature < b.m_deviceProcessMatchingSignature;
    }

private:
    void mergeMappings(const std::vector<HDXChannelMappingPtr>& channelMappings);

    const bool m_exclusive;
    const std::string m_processMatchingSignature;
    const std::string m_deviceSignature;
    const std::string m_deviceProcessMatchingSignature;
    std::vector<HDXChannelMappingPtr> m_channelMappings;
    const std::array<HDXProcessList, 2> m_processes;
    std::map<std::string, HDXSource> m_sources;
    const std::shared_ptr<HDXDevice> m_device;
};

using HDXCaptureTargetPtr = std::shared_ptr<const HDXCaptureTarget>;
