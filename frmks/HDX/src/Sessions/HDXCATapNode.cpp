// HDXCATapNode: the process taps of one capture target on an output device, presented as an input device node.
#include "HDXCATapNode.h"

#include "HDXCATapDescription.h"
#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXProcess.h"
#include "HDXPropertyAddress.h"
#include "HDXDeviceReference.h"
#include "HDXTimeBase.h"
#include "ZLDebug.h"

#include <unistd.h>

#include "platform/CoreAudio/HALDeviceBuilder.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/System/OperatingSystemVersion.h"

using platform::coreaudio::CATapDescription;

namespace {

// Runs a system call and logs how long it took: WARNING past 2 ms, INFO otherwise.
void timed(const char* what, const std::string& description, const std::function<void()>& call)
{
    HDXTimeBase::execute(call, [&](double seconds) {
        // A call of 0.0021 s is 2.1 ms and logs as a warning; exactly 2 ms is still INFO.
        const double milliseconds = seconds * 1000;
        ZLLogf(milliseconds > 2 ? ZLLogLevelWarning : ZLLogLevelInfo, "%s took: %.02fms [%@]\n", what, milliseconds, description);
    });
}

} // namespace

bool HDXCATapNode::isAvailable()
{
    // Creating, destroying and updating taps each ask this first, so on an older system none of
    // them reaches the tap calls.
    return platform::system::OperatingSystemVersion::isAtLeast(14, 3);
}

bool HDXCATapNode::hasExclusiveSupport()
{
    return isAvailable() && CATapDescription::hasExcludingInitialiser();
}

std::shared_ptr<HDXCATapNode> HDXCATapNode::initWithTarget(std::shared_ptr<const HDXCaptureTarget> target, uint32_t channelCount,
    HDXDeviceNodeIOBlock ioblock)
{
    // Must come before construction, because the constructor reads the target's device in its
    // initialiser list.
    platform::check(target != nullptr, "a tap node is made for a target");
    auto node = std::make_shared<HDXCATapNode>(PassKey(), std::move(target), channelCount, std::move(ioblock));
    // When a later tap fails, the earlier ones are already in m_taps; dropping the node here runs
    // its destructor, which destroys them.
    if (!node->_createTaps())
        return nullptr;
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", node->description());
    return node;
}

HDXCATapNode::HDXCATapNode(PassKey key, std::shared_ptr<const HDXCaptureTarget> target, uint32_t channelCount,
    HDXDeviceNodeIOBlock ioblock)
    : HDXDeviceNode(key, target->device(), channelCount, std::move(ioblock))
{
    platform::check(!device()->isAggregate(), "a tap node taps a device that is no aggregate");
    updateChannelMappings(target->channelMappings());
    // Comes last because it moves the target away, and the device and the channel mappings are
    // read from it before.
    applyTarget(std::move(target));
}

HDXCATapNode::~HDXCATapNode()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    _destroyTaps();
}

std::string HDXCATapNode::description() const
{
    return platform::foundation::format("<%@: %p, %dch, %@, [%@]>", className(), static_cast<const void*>(this),
        int(channelCount()), device()->transportType(), device()->deviceUID().value_or(std::string()));
}

std::vector<std::string> HDXCATapNode::deviceUIDs() const
{
    std::vector<std::string> uids;
    for (const Tap& tap : m_taps)
        uids.push_back(tap.uid);
    return uids;
}

std::optional<std::string> HDXCATapNode::effectiveUIDForChannel(uint32_t channel) const
{
    // Channels count from 1. With a two-channel tap A followed by a one-channel tap B, m_uids is
    // A, A, B, so channel 3 answers B, while 0 and 4 answer nothing.
    if (channel < 1 || channel > m_uids.size())
        return std::nullopt;
    return m_uids[channel - 1];
}

void HDXCATapNode::applyTarget(std::shared_ptr<const HDXCaptureTarget> target)
{
    // Copies of the target's settings, which the tap code reads from then on. m_target is set last
    // because that moves the pointer the lines above read through.
    m_exclusive = target->isExclusive();
    m_muted = target->isMuted();
    m_processes = target->processes();
    m_target = std::move(target);
}

std::vector<AudioObjectID> HDXCATapNode::_processIDs(bool log) const
{
    std::vector<AudioObjectID> ids;
    std::string list;
    for (const auto& process : m_processes) {
        // These are the named processes even when the node is exclusive. They are then the ones to
        // leave out, which the log shows with a "!" as in "!Player (412)"; the ids alone do not
        // tell, so callers must set exclusivity on the tap as well.
        ids.push_back(process->processObjectID());
        if (!list.empty())
            list += ", ";
        const std::string item = platform::foundation::format("%@ (%@)", process->displayName(), std::to_string(process->processID()));
        list += m_exclusive ? "!" + item : item;
    }
    if (log)
        ZLLogf(ZLLogLevelInfo, "Processes: %@ [%@]\n", list, description());
    return ids;
}

int32_t HDXCATapNode::_mutingMode() const
{
    return m_muted ? CATapDescription::kMutedWhenTapped : CATapDescription::kUnmuted;
}

bool HDXCATapNode::createTap(CATapDescription description, uint32_t channelCount)
{
    AudioObjectID id = 0;
    OSStatus status = 0;
    timed("CreateProcessTap", this->description(),
        [&] { status = platform::coreaudio::AudioHardwareCreateProcessTap(description, &id); });
    // Success takes both a zero status and a non-zero id. Nothing is recorded on failure, so
    // m_taps holds only taps that were made.
    if (status != 0 || id == 0) {
        ZLLogf(ZLLogLevelError, "CreateProcessTap failed: %ld [%@]\n", long(status), this->description());
        return false;
    }
    // Copied first, because the next line moves the description away.
    const std::string uid = description.uuid();
    m_taps.push_back(Tap{std::move(description), uid, id});
    // One entry per channel, not per tap, so that effectiveUIDForChannel() can index by channel.
    // It must grow together with m_taps.
    m_uids.insert(m_uids.end(), channelCount, uid);
    return true;
}

bool HDXCATapNode::_createTaps()
{
    if (!isAvailable())
        return false;
    const int32_t mutingMode = _mutingMode();
    const std::vector<AudioObjectID> processes = _processIDs(true);
    const std::string deviceUID = device()->deviceUID().value_or(std::string());
    // Goes into each tap's name in hexadecimal: process 1234 appears as "HDX:4D2:".
    const uint32_t processID = uint32_t(getpid());

    // The mixdown device is handled apart: its single tap names no device or stream, and its width
    // is the device's channel count.
    if (deviceUID == HDXStereoMixdownDeviceUID) {
        auto description = CATapDescription::stereoMixdownOfProcesses(processes);
        description.setExclusive(m_exclusive);
        description.setMuteBehavior(mutingMode);
        description.setName(platform::foundation::format("HDX:%X:%@:%@", processID, description.uuid(), deviceUID));
        description.setPrivate(true);
        return createTap(std::move(description), device()->channelCount());
    }

    const auto streams = HDXDeviceQueries::shared()._deviceStreamBuffers(device()->deviceID(), kAudioObjectPropertyScopeOutput);
    for (uint32_t index = 0; index < streams.size(); ++index) {
        const uint32_t channels = streams[index].channelCount();
        if (channels == 0)
            continue;
        // There are two ways to leave processes out: the excluding initialiser where the system
        // has it, or an ordinary description flagged exclusive below. A node that is not exclusive
        // takes the second path too, with the flag set to false.
        auto description = m_exclusive && hasExclusiveSupport()
            ? CATapDescription::excludingProcesses(processes, deviceUID, index)
            : CATapDescription::withProcesses(processes, deviceUID, index);
        if (!(m_exclusive && hasExclusiveSupport()))
            description.setExclusive(m_exclusive);
        description.setMuteBehavior(mutingMode);
        description.setName(platform::foundation::format("HDX:%X:%@:%u:%@", processID, description.uuid(), index, deviceUID));
        description.setPrivate(true);
        // Stops at the first failure and leaves the taps made so far in m_taps.
        if (!createTap(std::move(description), channels))
            return false;
    }
    // Also reached when no stream has channels; the node then exists without taps.
    return true;
}

void HDXCATapNode::_destroyTaps()
{
    if (isAvailable()) {
        for (const Tap& tap : m_taps) {
            // Only a tap the system still knows by its UID: after a restart of the audio service its number
            // may name a tap another process (or this node, a moment ago) made in the new world.
            if (tap.id != 0 && HDXCATapDescription::_tapIDForTapUID(tap.uid) == tap.id)
                timed("DestroyProcessTap", description(), [&] { (void)platform::coreaudio::AudioHardwareDestroyProcessTap(tap.id); });
        }
    }
    // Both lists are emptied even for taps that were not destroyed above, so a second call finds
    // nothing to do.
    m_taps.clear();
    m_uids.clear();
}

void HDXCATapNode::resetTaps()
{
    // Has to come first: _createTaps() appends to m_taps and m_uids, so old entries left there
    // would shift the channel numbering. The new taps use the settings last stored by
    // applyTarget().
    _destroyTaps();
    (void)_createTaps();
}

void HDXCATapNode::updateWithTarget(std::shared_ptr<const HDXCaptureTarget> target)
{
    // With null, the stored target's settings are written to the taps once more.
    if (!target)
        target = m_target;
    if (!target || !isAvailable())
        return;
    applyTarget(std::move(target));
    const int32_t mutingMode = _mutingMode();
    const std::vector<AudioObjectID> processes = _processIDs(true);
    // Only the descriptions change. Tap ids, UIDs and the number of taps stay, so deviceUIDs() and
    // effectiveUIDForChannel() answer as before.
    for (Tap& tap : m_taps) {
        tap.description.setExclusive(m_exclusive);
        tap.description.setMuteBehavior(mutingMode);
        tap.description.setProcesses(processes);
        const auto value = platform::coreaudio::HALDeviceBuilder::objectFromJSON(tap.description.json());
        bool written = false;
        timed("SetTapDescription", description(), [&] { written = HDXPropertyAddress::tapDescription().setObject(value, tap.id); });
        // A failed write is logged and the remaining taps are still tried.
        if (!written)
            ZLLogf(ZLLogLevelError, "SetTapDescription failed! [%@]\n", description());
    }
}
