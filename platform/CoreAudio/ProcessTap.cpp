// platform::coreaudio::CATapDescription and AudioHardwareCreateProcessTap: process taps made and destroyed at run time.
#include "platform/CoreAudio/ProcessTap.h"

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Foundation/UUID.h"

#include <atomic>
#include <mutex>

namespace platform::coreaudio {

namespace {

// Describes process taps and passes their creation and destruction to the current HAL backend. A
// description is built by a factory, then flattened to JSON and paired with a stream format when
// the tap is created. Process-wide state sits beside this: an atomic switch that answers whether
// the excluding initialiser is offered, and a lock-guarded script of failures that creation
// consults before it reaches the backend.
std::atomic<bool> s_excludingOffered{true};
std::mutex s_failureLock;
OSStatus s_failureStatus = 0;   // Guarded by s_failureLock.
unsigned s_failuresLeft = 0;    // Guarded by s_failureLock.
unsigned s_successesFirst = 0;  // Guarded by s_failureLock.

AudioStreamBasicDescription tapFormat(uint32_t channels)
{
    // Interleaved 32-bit samples, one frame per packet, so packet and frame sizes match: 4 bytes
    // for mono, 8 for stereo.
    return {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
}

} // namespace

CATapDescription::CATapDescription()
    : m_uuid(foundation::UUID::random().uuidString())
{
}

CATapDescription CATapDescription::stereoMixdownOfProcesses(std::vector<AudioObjectID> processes)
{
    CATapDescription description;
    description.m_mixdown = true;
    description.m_processes = std::move(processes);
    return description;
}

CATapDescription CATapDescription::withProcesses(std::vector<AudioObjectID> processes, std::string deviceUID, uint32_t stream)
{
    CATapDescription description;
    description.m_processes = std::move(processes);
    description.m_deviceUID = std::move(deviceUID);
    description.m_stream = stream;
    return description;
}

CATapDescription CATapDescription::excludingProcesses(std::vector<AudioObjectID> processes, std::string deviceUID, uint32_t stream)
{
    // Starts from withProcesses so both share the device and stream handling, then sets two flags
    // that json() reports under separate keys.
    CATapDescription description = withProcesses(std::move(processes), std::move(deviceUID), stream);
    description.m_exclusive = true;
    description.m_excluding = true;
    return description;
}

bool CATapDescription::hasExcludingInitialiser()
{
    // Only reports the switch; excludingProcesses does not consult it, so callers have to ask
    // first.
    return s_excludingOffered.load();
}

void CATapDescription::setHasExcludingInitialiser(bool offered)
{
    s_excludingOffered.store(offered);
}

nlohmann::json CATapDescription::json() const
{
    nlohmann::json json{
        {"uid", m_uuid},
        {"name", m_name},
        {"isMixdown", m_mixdown},
        {"isMono", m_mono},
        {"excluding", m_excluding},
        {"exclusive", m_exclusive},
        {"muteBehavior", m_muteBehavior},
        {"private", m_private},
        {"processes", m_processes},
    };
    if (!m_deviceUID.empty())
        json["deviceUID"] = m_deviceUID;
    // Tests whether a stream was set, not its value, so stream 0 is still written.
    if (m_stream)
        json["stream"] = *m_stream;
    return json;
}

OSStatus AudioHardwareCreateProcessTap(const CATapDescription& description, AudioObjectID* tap)
{
    {
        // The inner scope releases the lock before the backend is called. A scripted failure
        // returns here, leaving `tap` unwritten.
        std::lock_guard lock(s_failureLock);
        if (s_successesFirst > 0)
            --s_successesFirst;
        else if (s_failuresLeft > 0) {
            --s_failuresLeft;
            return s_failureStatus;
        }
    }
    return HALBackend::current()->createProcessTap(
        TapDescription {description.uuid(), description.json(), tapFormat(description.isMono() ? 1 : 2)}, description.deviceUID(), tap);
}

OSStatus AudioHardwareDestroyProcessTap(AudioObjectID tap)
{
    return HALBackend::current()->destroyProcessTap(tap);
}

void failNextProcessTapCreations(OSStatus status, unsigned count, unsigned after)
{
    std::lock_guard lock(s_failureLock);
    s_failureStatus = status;
    // Each call replaces the previous script, and status 0 cancels it. With count 2 and after 1,
    // the next attempt goes through to the backend, the two after it return the status, and the
    // fourth goes through again.
    s_failuresLeft = status == 0 ? 0 : count;
    s_successesFirst = s_failuresLeft ? after : 0;
}

} // namespace platform::coreaudio
