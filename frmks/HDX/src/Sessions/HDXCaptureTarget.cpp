// HDXCaptureTarget: one device and one selection of processes that a capture reads, with the mappings onto its channels.
#include "HDXCaptureTarget.h"

#include "HDXCollectionAlgorithms.h"
#include "HDXDevice.h"
#include "HDXProcess.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cctype>

using platform::foundation::format;

namespace {

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127. Each byte is converted on its own.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// By name without regard to case, ties by pid; a missing process is dropped.
HDXProcessList ordered(HDXProcessList processes)
{
    // Must precede the loop below, which calls through every pointer.
    std::erase(processes, nullptr);
    // Holds the sort key, so that each name is fetched and lowercased once and not in every
    // comparison.
    struct Keyed {
        std::string name;
        int32_t pid;
        std::shared_ptr<HDXProcess> process;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(processes.size());
    // Braced initialisers are evaluated left to right, so name and pid are read before the pointer
    // is moved out.
    for (auto& process : processes)
        keyed.push_back({lowercased(process->name()), process->processID(), std::move(process)});
    // "Editor" with pid 50 and "editor" with pid 20 have equal keys, so pid 20 comes first. The
    // fixed order keeps tapSignature() the same however the processes were listed.
    std::sort(keyed.begin(), keyed.end(),
        [](const Keyed& a, const Keyed& b) { return a.name != b.name ? a.name < b.name : a.pid < b.pid; });
    HDXProcessList result;
    result.reserve(keyed.size());
    for (auto& entry : keyed)
        result.push_back(std::move(entry.process));
    return result;
}

std::string deviceSignatureOf(const HDXDevice& device)
{
    // The object id is part of the text, so the same UID under a new id gives another signature
    // and thereby another target identity.
    return format("%s%u[%@]:%@", device.isInput() ? "I" : "O", device.deviceID(), device.deviceUID().value_or(""),
        device.configSignature());
}

std::vector<std::string> mappingTexts(const std::vector<HDXChannelMappingPtr>& mappings)
{
    std::vector<std::string> texts;
    // Works from a sorted sequence, while m_channelMappings itself stays in the order of merging.
    for (const auto& mapping : HDXChannelMapping::sortMappings(mappings, true))
        texts.push_back(mapping->descriptionWithInput(true));
    return texts;
}

} // namespace

std::shared_ptr<HDXCaptureTarget> HDXCaptureTarget::initWithDevice(std::shared_ptr<HDXDevice> device,
    std::vector<HDXChannelMappingPtr> channelMappings, std::array<HDXProcessList, 2> processes, const HDXSource& source)
{
    return std::make_shared<HDXCaptureTarget>(PassKey(), std::move(device), std::move(channelMappings), std::move(processes), source);
}

// Members are initialised in the order the header declares them. m_device comes last there, so the
// device parameter is still intact when m_deviceSignature reads it; moving m_device up would break
// that.
HDXCaptureTarget::HDXCaptureTarget(PassKey, std::shared_ptr<HDXDevice> device, std::vector<HDXChannelMappingPtr> channelMappings,
    std::array<HDXProcessList, 2> processes, const HDXSource& source)
    : m_exclusive(source.isExclusive())
    , m_processMatchingSignature(source.processMatchingSignature())
    , m_deviceSignature(device ? deviceSignatureOf(*device) : std::string())
    , m_deviceProcessMatchingSignature(format("%@:%@", m_deviceSignature, m_processMatchingSignature))
    , m_processes {ordered(std::move(processes[0])), ordered(std::move(processes[1]))}
    , m_device(std::move(device))
{
    // The signature initialiser tolerates a null device, so that this check is what reports it.
    platform::check(m_device != nullptr, "a capture target reads a device");
    m_sources.emplace(source.uid(), source);
    mergeMappings(channelMappings);
}

void HDXCaptureTarget::mergeMappings(const std::vector<HDXChannelMappingPtr>& channelMappings)
{
    for (const auto& mapping : channelMappings) {
        if (!mapping)
            continue;
        // Mappings that count as equal are kept once, with the larger coefficient: 0.5 followed by
        // 1.0 leaves 1.0, not 1.5. The replacement takes the old one's place in the list, and on a
        // tie the present mapping stays.
        auto equal = std::find_if(m_channelMappings.begin(), m_channelMappings.end(),
            [&](const HDXChannelMappingPtr& present) { return present->isEqual(*mapping); });
        if (equal == m_channelMappings.end())
            m_channelMappings.push_back(mapping);
        else if (mapping->mixcoeff() > (*equal)->mixcoeff())
            *equal = mapping;
    }
}

void HDXCaptureTarget::mergeChannelMappings(const std::vector<HDXChannelMappingPtr>& channelMappings, const HDXSource& source)
{
    // A source whose uid is already present is neither checked nor replaced, but its mappings are
    // still merged below.
    if (!m_sources.contains(source.uid())) {
        platform::check(source.processMatchingSignature() == m_processMatchingSignature,
            "a source merged into a capture target selects the target's processes");
        m_sources.emplace(source.uid(), source);
    }
    mergeMappings(channelMappings);
}

void HDXCaptureTarget::mergeTarget(const HDXCaptureTarget& other)
{
    platform::check(other.m_device == m_device && other.m_processMatchingSignature == m_processMatchingSignature,
        "a capture target merges only a target of its device and selection");
    // emplace leaves an existing entry alone, so for a uid in both targets this target's source
    // stays.
    for (const auto& [uid, source] : other.m_sources)
        m_sources.emplace(uid, source);
    mergeMappings(other.m_channelMappings);
}

bool HDXCaptureTarget::isMuted() const
{
    // One muting source is enough to mute the whole target, as the taps made for it carry a single
    // muting mode.
    return std::any_of(m_sources.begin(), m_sources.end(),
        [](const auto& entry) { return entry.second.mutingMode() != HDXMutingModeNever; });
}

bool HDXCaptureTarget::isFaceTime() const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](const auto& entry) { return entry.second.isFaceTime(); });
}

bool HDXCaptureTarget::isActive() const
{
    // For an input device, one source that is not on demand settles the answer. If all are on
    // demand, or the device is an output, it depends on whether a captured process has this device
    // among its active ones.
    if (m_device->isInput()) {
        const bool readAlways = std::any_of(m_sources.begin(), m_sources.end(),
            [](const auto& entry) { return !entry.second.deviceReference().isOnDemand(); });
        if (readAlways)
            return true;
    }
    return std::any_of(capturedProcesses().begin(), capturedProcesses().end(),
        [&](const std::shared_ptr<HDXProcess>& process) { return process->activeDevices().contains(m_device); });
}

std::string HDXCaptureTarget::channelMappingSignature() const
{
    return hdx::detail::joinStrings(mappingTexts(m_channelMappings), ",");
}

std::string HDXCaptureTarget::tapSignature() const
{
    std::vector<std::string> names;
    // Lists the named set, not the captured one, so for an exclusive target the processes outside
    // the selection do not show up. A muted target naming two processes reads
    // "M[alpha(20),beta(412)]".
    for (const auto& process : processes())
        names.push_back(format("%@(%d)", process->name(), process->processID()));
    return format("%s[%@]", isMuted() ? "M" : "", hdx::detail::joinStrings(names, ","));
}

std::string HDXCaptureTarget::signature() const
{
    // The first part is fixed at construction; merging sources or mappings can change the other
    // two. Two targets can thus be equal by isEqual() and still differ here.
    return format("%@:%@:[%@]", m_deviceProcessMatchingSignature, tapSignature(), channelMappingSignature());
}

std::string HDXCaptureTarget::description() const
{
    return format("<HDXCaptureTarget: %p, [%@], %@>", static_cast<const void*>(this), hdx::detail::joinStrings(mappingTexts(m_channelMappings), ", "),
        m_device->displayName());
}
