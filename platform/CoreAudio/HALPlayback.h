// HALPlayback: what the simulated applications play, what reaches each output device and what each process tap hears.
#pragma once

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreAudio/ProcessSignal.h"

#include "platform/Foundation/Value.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::coreaudio {

class HAL;

// A process that runs output plays its signal on every channel of every
// output stream of its devices. A device's cycle hears the processes playing
// on it, except those a tap that mutes them captures there; a tap hears the
// processes its description ("tdsc", as it reads now) selects, on its device's stream (nothing on a
// stream without channels) or, for a mixdown, on every device. The HAL keeps
// this object current under its own lock; rendering reads the HAL first and
// takes this object's lock after, never the other way round. Any thread.
class HALPlayback {
public:
    explicit HALPlayback(const HAL& hal) : m_hal(hal) { }

    // Each expects the HAL's lock held.
    void setSignal(AudioObjectID process, ProcessSignal signal);
    void processRemoved(AudioObjectID process);
    // The UIDs of an aggregate composition's "taps" entries.
    static std::vector<std::string> tapUIDsOf(const nlohmann::json& composition);

    // The taps (by UID) whose streams follow the sub-devices' in an aggregate's input.
    void setAggregateTaps(AudioObjectID aggregate, std::vector<std::string> tapUIDs);
    void deviceRemoved(AudioObjectID device);

    ProcessSignal signal(AudioObjectID process) const;
    // The aggregate's taps that exist now, in its order.
    std::vector<AudioObjectID> aggregateTaps(AudioObjectID aggregate) const;

    // Adds what tap `tap` hears to `channels` interleaved channels of `destination`.
    void renderTap(AudioObjectID tap, float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame, double sampleRate) const;
    // The same for each of `taps` (an aggregate's, in one cycle), into `destinations[i]` of `channels[i]`:
    // the processes read once for all of them, each tap's own found by their number.
    void renderTaps(std::span<const AudioObjectID> taps, std::span<float* const> destinations, std::span<const UInt32> channels, uint32_t frames,
        uint64_t firstFrame, double sampleRate) const;
    // Adds what the processes play on `device` to its output streams, one
    // interleaved buffer of `streamChannels[i]` channels each.
    void addDeviceOutput(AudioObjectID device, const std::vector<UInt32>& streamChannels, std::vector<std::vector<Float32>>& streams,
        uint32_t frames, uint64_t firstFrame, double sampleRate) const;
    // Adds to `destination` (one channel) what the processes `processes` play
    // on `device` (on any of their devices when it is 0); with
    // `leavingOutMuted`, less those a muting tap captures there (a muting
    // mixdown, for any device).
    void addProcessesOutput(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted, float* destination,
        uint32_t frames, uint64_t firstFrame, double sampleRate) const;

    // What a tap's description selects.
    struct TapSelection {
        std::string deviceUID;
        std::optional<uint32_t> stream;
        bool mixdown = false;
        bool mono = false;
        bool excluding = false;
        bool muting = false;
        std::vector<AudioObjectID> processes;

        bool selects(AudioObjectID process) const;
    };
    std::optional<TapSelection> selectionOf(AudioObjectID tap) const;

    // Where the taps of a world that does not simulate its processes hear
    // them (the machine's graph): adds what `tap` heard to `channels`
    // interleaved channels and answers true, or false for a tap it does not
    // know, which then hears the simulated processes. Set on the HAL's own
    // (const) playback by what serves that world; any thread.
    using TapSource = std::function<bool(AudioObjectID tap, float* destination, uint32_t channels, uint32_t frames)>;
    void setTapSource(TapSource source) const;

private:
    struct Player {
        AudioObjectID process = 0;
        std::vector<AudioObjectID> devices;
        ProcessSignal signal;
    };

    static TapSelection selectionOf(const std::optional<foundation::Value>& description);
    // The processes running output now with a signal that is not silence. Takes the HAL's lock, then ours.
    std::vector<Player> players() const;
    // Adds what the selection hears of `playing` (whose places by process `index` holds).
    void renderSelection(const TapSelection& selection, const std::vector<Player>& playing, const std::map<AudioObjectID, size_t>& index,
        float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame, double sampleRate) const;
    // Takes out of `playing` the processes a muting tap on `device` (0: none) or a muting mixdown captures.
    void leaveOutMuted(AudioObjectID device, std::vector<Player>& playing) const;

    const HAL& m_hal;
    mutable concurrency::PriorityInheritingMutex m_lock;   // The IO threads take it every cycle.
    std::map<AudioObjectID, ProcessSignal> m_signals;                   // Guarded by m_lock.
    std::map<AudioObjectID, std::vector<std::string>> m_aggregateTaps;  // Guarded by m_lock.
    mutable std::shared_ptr<const TapSource> m_tapSource;               // Guarded by m_lock.
};

} // namespace platform::coreaudio
