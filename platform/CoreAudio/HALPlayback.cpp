// HALPlayback: process signals mixed into device outputs and process taps.
#include "platform/CoreAudio/HALPlayback.h"

#include "platform/CoreAudio/HAL.h"

#include <algorithm>
#include <cstring>

namespace platform::coreaudio {

namespace {

// Works out which simulated processes are heard on a device output or through a tap, and mixes
// their signals into caller-supplied buffers. The setters record signals, aggregate tap lists and
// an optional tap source under `m_lock`. Rendering first gathers the running processes and their
// devices from the HAL, joins them with the stored signals, filters the result by device, tap
// selection or muting, and adds what remains to the destination. Since the HAL updates this object
// while holding its own lock, no method here calls into the HAL while `m_lock` is held; the
// reverse order could deadlock.
constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;

bool runsOutput(const HAL& hal, AudioObjectID process)
{
    // The value is copied out only when it is raw bytes of exactly one UInt32, so a missing,
    // object-valued or differently sized property counts as not running.
    auto property = hal.storedProperty(process, {kFourCC("piro"), kGlobal, 0});
    UInt32 running = 0;
    if (property && !property->object && property->bytes.size() == sizeof running)
        std::memcpy(&running, property->bytes.data(), sizeof running);
    return running != 0;
}

std::vector<AudioObjectID> outputDevicesOf(const HAL& hal, AudioObjectID process)
{
    return hal.uint32Array(process, {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0});
}

} // namespace

// The list's meaning flips with `excluding`: with processes {5}, a plain selection accepts 5 and
// refuses 7, while an excluding one refuses 5 and accepts 7. An empty list therefore selects
// nobody, or everybody when excluding.
bool HALPlayback::TapSelection::selects(AudioObjectID process) const
{
    const bool named = std::find(processes.begin(), processes.end(), process) != processes.end();
    return excluding ? !named : named;
}

// Parses leniently: a key that is missing or of the wrong type leaves its field at the default.
// Without a dictionary the result has neither a mixdown nor a stream, and `renderSelection` then
// adds nothing for it.
HALPlayback::TapSelection HALPlayback::selectionOf(const std::optional<foundation::Value>& description)
{
    TapSelection selection;
    if (!description || !description->dictionary())
        return selection;
    auto flag = [&](const char* key) {
        const foundation::Value* value = description->find(key);
        return value && value->boolValue().value_or(false);
    };
    if (const foundation::Value* uid = description->find("deviceUID"); uid && uid->string())
        selection.deviceUID = *uid->string();
    // A negative index leaves `stream` unset, which is distinct from stream 0; a tap that is not a
    // mixdown needs a stream to hear anything.
    if (const foundation::Value* stream = description->find("stream"); stream && stream->integerValue() && *stream->integerValue() >= 0)
        selection.stream = uint32_t(*stream->integerValue());
    selection.mixdown = flag("isMixdown");
    selection.mono = flag("isMono");
    // An exclusive description lists the processes it leaves out.
    selection.excluding = flag("excluding") || flag("exclusive");
    // Any non-zero behaviour counts as muting; the different non-zero values are not told apart.
    const foundation::Value* mute = description->find("muteBehavior");
    selection.muting = mute && mute->integerValue().value_or(0) != 0;
    if (const foundation::Value* processes = description->find("processes"); processes && processes->array()) {
        for (const foundation::Value& process : *processes->array()) {
            // Entries that are not positive integers are dropped, since 0 stands for no object.
            if (auto id = process.integerValue(); id && *id > 0)
                selection.processes.push_back(AudioObjectID(*id));
        }
    }
    return selection;
}

// Reads the description afresh on each call, so a changed one takes effect at the next render.
// Nullopt means the object is not a tap; a tap without a usable description still gets a default
// selection.
std::optional<HALPlayback::TapSelection> HALPlayback::selectionOf(AudioObjectID tap) const
{
    if (m_hal.objectClass(tap) != kAudioTapClassID)
        return std::nullopt;
    auto description = m_hal.storedProperty(tap, {kFourCC("tdsc"), kGlobal, 0});
    return selectionOf(description && description->object ? description->object : std::nullopt);
}

std::vector<std::string> HALPlayback::tapUIDsOf(const nlohmann::json& composition)
{
    std::vector<std::string> uids;
    auto taps = composition.find("taps");
    if (!composition.is_object() || taps == composition.end() || !taps->is_array())
        return uids;
    // Malformed entries are skipped one by one, so a bad entry does not cost the others their
    // place in the list.
    for (const auto& tap : *taps) {
        if (tap.is_object() && tap.contains("uid") && tap["uid"].is_string())
            uids.push_back(tap["uid"].get<std::string>());
    }
    return uids;
}

void HALPlayback::setSignal(AudioObjectID process, ProcessSignal signal)
{
    std::lock_guard lock(m_lock);
    m_signals[process] = std::move(signal);
}

void HALPlayback::processRemoved(AudioObjectID process)
{
    std::lock_guard lock(m_lock);
    m_signals.erase(process);
}

// Replaces the whole list. UIDs are kept rather than object numbers, so a tap created after the
// aggregate is found once it exists.
void HALPlayback::setAggregateTaps(AudioObjectID aggregate, std::vector<std::string> tapUIDs)
{
    std::lock_guard lock(m_lock);
    m_aggregateTaps[aggregate] = std::move(tapUIDs);
}

void HALPlayback::deviceRemoved(AudioObjectID device)
{
    std::lock_guard lock(m_lock);
    m_aggregateTaps.erase(device);
}

ProcessSignal HALPlayback::signal(AudioObjectID process) const
{
    std::lock_guard lock(m_lock);
    auto found = m_signals.find(process);
    return found == m_signals.end() ? ProcessSignal::silence() : found->second;
}

std::vector<AudioObjectID> HALPlayback::aggregateTaps(AudioObjectID aggregate) const
{
    // The list is copied out so that `m_lock` is released before `tapForUID` takes the HAL's lock.
    std::vector<std::string> uids;
    {
        std::lock_guard lock(m_lock);
        auto found = m_aggregateTaps.find(aggregate);
        if (found == m_aggregateTaps.end())
            return {};
        uids = found->second;
    }
    std::vector<AudioObjectID> taps;
    for (const std::string& uid : uids) {
        // A UID without a live tap leaves no gap: if the list is A, B, C and B does not exist, the
        // result holds A and C, and C moves to position 1.
        if (AudioObjectID tap = m_hal.tapForUID(uid))
            taps.push_back(tap);
    }
    return taps;
}

std::vector<HALPlayback::Player> HALPlayback::players() const
{
    std::vector<Player> players;
    // Everything needed from the HAL is collected before `m_lock` is taken below; signals are
    // joined in afterwards.
    for (AudioObjectID process : m_hal.processes()) {
        if (runsOutput(m_hal, process))
            players.push_back({process, outputDevicesOf(m_hal, process), {}});
    }
    std::lock_guard lock(m_lock);
    for (Player& player : players) {
        if (auto found = m_signals.find(player.process); found != m_signals.end())
            player.signal = found->second;
    }
    std::erase_if(players, [](const Player& player) { return player.signal.isSilent(); });
    return players;
}

// Installs or, given an empty function, removes the source. A render holds its own shared
// reference, so the old function stays alive until that render ends, and may still be called by it
// after this returns.
void HALPlayback::setTapSource(TapSource source) const
{
    auto shared = source ? std::make_shared<const TapSource>(std::move(source)) : nullptr;
    std::lock_guard lock(m_lock);
    m_tapSource = std::move(shared);
}

void HALPlayback::renderTap(AudioObjectID tap, float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame,
    double sampleRate) const
{
    renderTaps(std::span(&tap, 1), std::span(&destination, 1), std::span(&channels, 1), frames, firstFrame, sampleRate);
}

void HALPlayback::renderTaps(std::span<const AudioObjectID> taps, std::span<float* const> destinations, std::span<const UInt32> channels,
    uint32_t frames, uint64_t firstFrame, double sampleRate) const
{
    std::shared_ptr<const TapSource> source;
    {
        // Only the pointer is copied under the lock; the source itself runs unlocked, so a slow
        // one does not hold up the setters.
        std::lock_guard lock(m_lock);
        source = m_tapSource;
    }
    std::optional<std::vector<Player>> playing;
    std::map<AudioObjectID, size_t> index;
    // Stops at the shortest of the three spans, so entries without a counterpart in the others are
    // ignored.
    for (size_t each = 0; each < taps.size() && each < destinations.size() && each < channels.size(); ++each) {
        if (source && (*source)(taps[each], destinations[each], channels[each], frames))
            continue;
        const std::optional<TapSelection> selection = selectionOf(taps[each]);
        if (!selection)
            continue;
        // The processes are read at the first tap that needs them and reused for the rest. All
        // taps in one call then mix the same set of players, and a call served wholly by the
        // source never reads them.
        if (!playing) {
            playing = players();
            for (size_t place = 0; place < playing->size(); ++place)
                index[(*playing)[place].process] = place;
        }
        renderSelection(*selection, *playing, index, destinations[each], channels[each], frames, firstFrame, sampleRate);
    }
}

// Adds to `destination` without clearing it, so the caller supplies the starting contents. `index`
// must have been built from this same `playing`, as its values are positions in that vector.
void HALPlayback::renderSelection(const TapSelection& selection, const std::vector<Player>& playing,
    const std::map<AudioObjectID, size_t>& index, float* destination, uint32_t channels, uint32_t frames, uint64_t firstFrame,
    double sampleRate) const
{
    AudioObjectID device = 0;
    if (!selection.mixdown) {
        device = m_hal.deviceForUID(selection.deviceUID);
        const std::vector<UInt32> streams = m_hal.streamChannels(device, false);
        // With stream channel counts {2, 0}, stream 0 can be heard, stream 1 has no channels and
        // stream 2 does not exist; the last two add nothing. The index is only a gate, because a
        // process plays the same signal on every stream.
        if (!device || !selection.stream || *selection.stream >= streams.size() || streams[*selection.stream] == 0)
            return;
    }
    auto add = [&](const Player& player) {
        const bool playsThere = selection.mixdown ? !player.devices.empty()
                                                  : std::find(player.devices.begin(), player.devices.end(), device) != player.devices.end();
        if (playsThere)
            player.signal.addTo(destination, channels, frames, firstFrame, sampleRate);
    };
    // A tap of a few processes finds them by number, not among every process that plays.
    if (!selection.excluding) {
        std::vector<AudioObjectID> named = selection.processes;
        std::sort(named.begin(), named.end());
        // Duplicates must go, or a process listed twice would be added twice and sound louder: {7,
        // 5, 7} becomes {5, 7}.
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (AudioObjectID process : named) {
            if (auto found = index.find(process); found != index.end())
                add(playing[found->second]);
        }
        return;
    }
    std::vector<AudioObjectID> leftOut = selection.processes;
    std::sort(leftOut.begin(), leftOut.end());
    for (const Player& player : playing) {
        if (!std::binary_search(leftOut.begin(), leftOut.end(), player.process))
            add(player);
    }
}

// A muting tap counts if it is a mixdown or sits on `device`; its stream is not considered, so it
// silences its processes on the whole device. With `device` 0 only mixdowns count.
void HALPlayback::leaveOutMuted(AudioObjectID device, std::vector<Player>& playing) const
{
    if (playing.empty())
        return;
    const std::string uid = device ? m_hal.uidOf(device) : std::string();
    // The processes the muting taps name, in one sorted list; each excluding one's left out, sorted, on its own.
    std::vector<AudioObjectID> named;
    std::vector<std::vector<AudioObjectID>> leftOut;
    for (AudioObjectID tap : m_hal.taps()) {
        auto selection = selectionOf(tap);
        if (!selection || !selection->muting || !(selection->mixdown || (device && selection->deviceUID == uid)))
            continue;
        if (selection->excluding) {
            std::sort(selection->processes.begin(), selection->processes.end());
            // Excluding lists cannot be merged. If one tap leaves out 5 and another leaves out 7,
            // the second mutes 5 and the first mutes 7, whereas a joined list {5, 7} would spare
            // both.
            leftOut.push_back(std::move(selection->processes));
        } else {
            named.insert(named.end(), selection->processes.begin(), selection->processes.end());
        }
    }
    std::sort(named.begin(), named.end());
    std::erase_if(playing, [&](const Player& player) {
        return std::binary_search(named.begin(), named.end(), player.process)
            || std::any_of(leftOut.begin(), leftOut.end(), [&](const std::vector<AudioObjectID>& out) {
                   // Being absent from any single excluding tap's list is enough to be muted by
                   // that tap.
                   return !std::binary_search(out.begin(), out.end(), player.process);
               });
    });
}

void HALPlayback::addDeviceOutput(AudioObjectID device, const std::vector<UInt32>& streamChannels,
    std::vector<std::vector<Float32>>& streams, uint32_t frames, uint64_t firstFrame, double sampleRate) const
{
    std::vector<Player> playing = players();
    std::erase_if(playing, [&](const Player& player) {
        return std::find(player.devices.begin(), player.devices.end(), device) == player.devices.end();
    });
    leaveOutMuted(device, playing);
    for (const Player& player : playing) {
        for (size_t index = 0; index < streams.size() && index < streamChannels.size(); ++index) {
            // A buffer too short for the cycle is skipped: 2 channels of 512 frames need 1024
            // samples. The product is widened to size_t so it cannot wrap at 32 bits.
            if (streams[index].size() >= size_t(streamChannels[index]) * frames)
                player.signal.addTo(streams[index].data(), streamChannels[index], frames, firstFrame, sampleRate);
        }
    }
}

void HALPlayback::addProcessesOutput(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted,
    float* destination, uint32_t frames, uint64_t firstFrame, double sampleRate) const
{
    std::vector<Player> playing = players();
    // Filtering walks the players rather than `processes`, so a process listed twice is still
    // added once.
    std::erase_if(playing, [&](const Player& player) {
        const bool listed = std::find(processes.begin(), processes.end(), player.process) != processes.end();
        const bool there = device == kAudioObjectUnknown ? !player.devices.empty()
                                                         : std::find(player.devices.begin(), player.devices.end(), device) != player.devices.end();
        return !listed || !there;
    });
    // A process playing on several devices is heard once: it plays the same on each.
    if (leavingOutMuted)
        leaveOutMuted(device, playing);
    for (const Player& player : playing)
        player.signal.addTo(destination, 1, frames, firstFrame, sampleRate);
}

} // namespace platform::coreaudio
