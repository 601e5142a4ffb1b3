// platform::coreaudio::CATapDescription and AudioHardwareCreateProcessTap: process taps made and destroyed at run time.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::coreaudio {

// What a process tap captures: the output of some processes (or of all but
// some) on one output stream of a device, or a stereo mixdown of them. The
// tap object keeps it as its description property ("tdsc"), a dictionary of
// the keys json() writes. A value.
class CATapDescription {
public:
    static CATapDescription stereoMixdownOfProcesses(std::vector<AudioObjectID> processes);
    static CATapDescription withProcesses(std::vector<AudioObjectID> processes, std::string deviceUID, uint32_t stream);
    static CATapDescription excludingProcesses(std::vector<AudioObjectID> processes, std::string deviceUID, uint32_t stream);
    // Whether the system offers excludingProcesses(); tests switch it off.
    static bool hasExcludingInitialiser();
    static void setHasExcludingInitialiser(bool offered);

    // Mute behaviours: the tapped processes stay audible, or are muted while tapped.
    static constexpr int32_t kUnmuted = 0;
    static constexpr int32_t kMutedWhenTapped = 1;

    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    void setMuteBehavior(int32_t behavior) { m_muteBehavior = behavior; }
    void setName(std::string name) { m_name = std::move(name); }
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    // One channel, the tapped channels mixed, instead of two.
    void setMono(bool mono) { m_mono = mono; }
    void setProcesses(std::vector<AudioObjectID> processes) { m_processes = std::move(processes); }

    // Upper-case; the tap's UID.
    const std::string& uuid() const { return m_uuid; }
    const std::string& name() const { return m_name; }
    const std::string& deviceUID() const { return m_deviceUID; }
    const std::optional<uint32_t>& stream() const { return m_stream; }
    bool isMixdown() const { return m_mixdown; }
    // Made by excludingProcesses(): the processes are the ones left out.
    bool isExcluding() const { return m_excluding; }
    bool isMono() const { return m_mono; }
    bool isExclusive() const { return m_exclusive; }
    int32_t muteBehavior() const { return m_muteBehavior; }
    bool isPrivate() const { return m_private; }
    const std::vector<AudioObjectID>& processes() const { return m_processes; }

    nlohmann::json json() const;

private:
    CATapDescription();

    std::string m_uuid;
    std::string m_name;
    std::string m_deviceUID;
    std::optional<uint32_t> m_stream;
    bool m_mixdown = false;
    bool m_excluding = false;
    bool m_mono = false;
    bool m_exclusive = false;
    int32_t m_muteBehavior = kUnmuted;
    bool m_private = false;
    std::vector<AudioObjectID> m_processes;
};

// Makes the tap in the current audio system and answers its identifier in
// `tap`: a tap of one device stream has that stream's channels, a mixdown two. A description naming a device that does not exist is refused with
// kAudioHardwareBadDeviceError; a test can make the next creations fail.
OSStatus AudioHardwareCreateProcessTap(const CATapDescription& description, AudioObjectID* tap);
OSStatus AudioHardwareDestroyProcessTap(AudioObjectID tap);

// For tests: after `after` more creations succeed, the next `count` answer `status` and make nothing.
void failNextProcessTapCreations(OSStatus status, unsigned count = 1, unsigned after = 0);

} // namespace platform::coreaudio
