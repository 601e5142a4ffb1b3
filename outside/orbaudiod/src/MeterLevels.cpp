// MeterLevels: a meter's channel levels measured from what the simulated audio system's processes play.
#include "MeterLevels.h"
#include "AudioObjects.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

namespace {

// Turns a meter configuration into peak, RMS and clip values, and separately runs a callback when
// what the processes play may have changed. measure() takes one snapshot of the process list, then
// resolves for each source a device, the processes it selects and a rendered window, and mixes
// that window into buffers shared by all sources. Levels are read only after the last source, so
// they describe the mix. A source that does not resolve is skipped and adds nothing. The watch
// keeps its callback and its set of followed processes under one mutex, in a state its listeners
// reach through a weak pointer.
constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;

// Device and process references arrive as JSON text inside a string value. A missing value, a
// non-string, text that does not parse and JSON that is not an object all give nullopt.
std::optional<Dictionary> jsonObject(const Value* text)
{
    if (!text || !text->string())
        return std::nullopt;
    auto read = foundation::JSON::read(*text->string());
    if (!read || !read.value().dictionary())
        return std::nullopt;
    // Returned as a copy, because the parsed value ends with this function.
    return *read.value().dictionary();
}

std::optional<std::string> stringAt(const Dictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
}

std::optional<UInt32> scalarOf(AudioObjectID object, AudioObjectPropertySelector selector)
{
    AudioObjectPropertyAddress address {selector, kGlobal, kAudioObjectPropertyElementMain};
    UInt32 value = 0;
    UInt32 size = sizeof value;
    // The call rewrites size with the bytes it delivered, so an answer of another width is refused
    // instead of being read as a partly filled UInt32.
    if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value) != 0 || size != sizeof value)
        return std::nullopt;
    return value;
}

AudioObjectID deviceForUID(const std::string& uid)
{
    Value key(uid);
    coreaudio::ObjectReference input = &key;
    AudioObjectID found = 0;
    // The translation carries pointers to both ends: the UID reference is read through input and
    // the device id is written into found, so key, input and found must live until the call
    // returns.
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    AudioObjectPropertyAddress address {kFourCC("duid"), kGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation) != 0)
        return 0;
    return found;
}

// The channels of a device's output streams, all together.
uint32_t outputChannelsOf(AudioObjectID device)
{
    AudioObjectPropertyAddress address {kFourCC("slay"), kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) != 0 || size < sizeof(UInt32))
        return 0;
    // Whole 64-bit words give the buffer list the alignment its pointers need, and rounding up
    // keeps room for every byte: a size of 20 takes 3 words.
    std::vector<uint64_t> storage((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, storage.data()) != 0)
        return 0;
    const auto* list = reinterpret_cast<const AudioBufferList*>(storage.data());
    // The list's own count is capped by what the returned bytes can hold. With an 8-byte header
    // and 16-byte buffers, 40 bytes hold (40 - 8) / 16 = 2, so the loop stops at 2 even if the
    // list claims more.
    const size_t fits = size < offsetof(AudioBufferList, mBuffers) ? 0 : (size - offsetof(AudioBufferList, mBuffers)) / sizeof(AudioBuffer);
    uint32_t channels = 0;
    for (size_t index = 0; index < std::min<size_t>(list->mNumberBuffers, fits); ++index)
        channels += list->mBuffers[index].mNumberChannels;
    return channels;
}

// The output device a source's device reference names: by UID, else the default output.
AudioObjectID deviceOf(const Dictionary& source)
{
    auto reference = jsonObject(source.find("dref"));
    if (!reference)
        return 0;
    const Value* input = reference->find("i");
    if (input && input->boolValue().value_or(false))
        return 0;   // Processes play to outputs: an input's meter has nothing to measure here.
    // A given UID settles the matter: a lookup that yields 0 is returned as it is, without falling
    // back to the default output, and measure() then skips the source.
    if (auto uid = stringAt(*reference, "uid"))
        return deviceForUID(*uid);
    return scalarOf(kAudioObjectSystemObject, kFourCC("dOut")).value_or(0);
}

// A process a reference names: by pid, else by bundle identifier. Names are not known to the simulated system.
struct ProcessIdentity {
    int64_t pid = 0;
    std::string bundleID;
};

// A property that does not read leaves its default, pid 0 or an empty bundle identifier, and the
// process still goes into the snapshot.
ProcessIdentity identityOf(AudioObjectID process)
{
    ProcessIdentity identity;
    if (auto pid = scalarOf(process, kFourCC("ppid")))
        identity.pid = int32_t(*pid);
    coreaudio::ObjectReference bundle = nullptr;
    UInt32 size = sizeof bundle;
    AudioObjectPropertyAddress address {kFourCC("pbid"), kGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectGetPropertyData(process, &address, 0, nullptr, &size, &bundle) == 0) {
        if (auto value = coreaudio::adoptObjectReference(&bundle); value && value->string())
            identity.bundleID = *value->string();
    }
    return identity;
}

bool names(const Dictionary& reference, const ProcessIdentity& identity)
{
    // A pid entry decides alone: when it differs, the bundle identifier is not consulted, even if
    // the reference carries one.
    if (const Value* pid = reference.find("pid"))
        return pid->integerValue() == identity.pid;
    // An unread bundle identifier is empty and must not match a reference whose text is empty too.
    if (auto bundleID = stringAt(reference, "bid"))
        return !identity.bundleID.empty() && *bundleID == identity.bundleID;
    return false;
}

// Channel numbers count from 1, and measure() uses this for both ends of a mapping. The number 3
// gives {3}, "mono" gives {1, 2}, and 0, a negative number or an unknown word gives an empty list,
// which makes the mapping add nothing.
std::vector<uint32_t> deviceChannelsOf(const Value* channel)
{
    if (!channel)
        return {};
    if (auto number = channel->number() ? channel->integerValue() : std::nullopt)
        return *number > 0 ? std::vector<uint32_t>{uint32_t(*number)} : std::vector<uint32_t>{};
    if (!channel->string())
        return {};
    if (*channel->string() == "left")
        return {1};
    if (*channel->string() == "right")
        return {2};
    if (*channel->string() == "mono")
        return {1, 2};
    return {};
}

float decibels(double amplitude)
{
    // Written as a negation so that NaN takes this branch along with zero and negative values, and
    // log10 never sees them.
    if (!(amplitude > 0))
        return MeterLevels::kSilenceDecibels;
    // Clamped at the bottom only: 0.5 gives about -6.02, 0.0000001 would give -140 and becomes
    // -120, while 2.0 gives about +6.02.
    return std::max(float(20.0 * std::log10(amplitude)), MeterLevels::kSilenceDecibels);
}

double sampleRateOf(AudioObjectID device)
{
    AudioObjectPropertyAddress address {kFourCC("nsrt"), kGlobal, kAudioObjectPropertyElementMain};
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &rate) != 0 || !(rate > 0))
        return 48000;
    return rate;
}

} // namespace

// The result has one entry per meter channel in every case; the early return hands back silence
// with clip at 0.
std::vector<ChannelLevel> MeterLevels::measure(const Dictionary& config, uint32_t channelCount)
{
    std::vector<ChannelLevel> levels(channelCount, ChannelLevel {0, kSilenceDecibels, kSilenceDecibels});
    auto system = coreaudio::HALBackend::current();
    const Value* sources = config.find("sources");
    if (!system || !sources || !sources->array() || channelCount == 0)
        return levels;
    std::vector<std::vector<float>> channels(channelCount, std::vector<float>(kWindowFrames, 0.0f));
    // Identities are read once per call, so all sources choose from the same process list and the
    // properties are not queried again for each source.
    std::vector<std::pair<AudioObjectID, ProcessIdentity>> identities;
    for (AudioObjectID process : objectsOf(kAudioObjectSystemObject, kFourCC("prs#")))
        identities.emplace_back(process, identityOf(process));

    for (const Value& entry : *sources->array()) {
        const Dictionary* source = entry.dictionary();
        if (!source)
            continue;
        const AudioObjectID device = deviceOf(*source);
        if (!device)
            continue;
        std::vector<Dictionary> references;
        if (const Value* list = source->find("prefs"); list && list->array()) {
            for (const Value& text : *list->array()) {
                if (auto reference = jsonObject(&text))
                    references.push_back(*reference);
            }
        }
        const Value* exclusive = source->find("ex");
        // A missing or non-boolean "ex" counts as true. With no references, true selects every
        // process and false selects none.
        const bool leavesNamedOut = !exclusive || exclusive->boolValue().value_or(true);
        // The processes the source selects, as a list: the world that renders them may be in another process.
        std::vector<AudioObjectID> selected;
        for (const auto& [process, identity] : identities) {
            // clang 14 cannot capture a structured binding, so the lambda takes a plain reference.
            const auto& processIdentity = identity;
            const bool named = std::any_of(references.begin(), references.end(), [&](const Dictionary& r) { return names(r, processIdentity); });
            // With leavesNamedOut true the unnamed processes are kept; with it false the named
            // ones are.
            if (named != leavesNamedOut)
                selected.push_back(process);
        }
        // The window is a fixed number of frames at the device's own rate: 4800 frames last 100 ms
        // at 48000 and 50 ms at 96000.
        std::vector<float> played = system->renderPlayback(device, selected, false, kWindowFrames, 0, sampleRateOf(device));
        // The mixing loop below reads played up to kWindowFrames without a check, so a result of
        // any other length must stop here.
        if (played.size() != kWindowFrames)
            continue;

        const Value* volumeValue = source->find("v");
        const double volume = volumeValue ? volumeValue->doubleValue().value_or(1.0) : 1.0;
        const uint32_t deviceChannels = outputChannelsOf(device);
        const Value* map = source->find("map");
        const Value* mappings = map && map->dictionary() ? map->dictionary()->find("mappings") : nullptr;
        // There is no default routing: a source without a mapping list stays silent in the meter.
        if (!mappings || !mappings->array())
            continue;
        for (const Value& mapping : *mappings->array()) {
            const Dictionary* route = mapping.dictionary();
            if (!route)
                continue;
            const std::vector<uint32_t> destinations = deviceChannelsOf(route->find("dst"));
            const Value* coefficient = route->find("mc");
            // Volume and coefficient multiply, each 1.0 when absent. A volume of 0.5 and a
            // coefficient of 0.5 give 0.25, so a sample of 0.8 adds 0.2.
            const double gain = volume * (coefficient ? coefficient->doubleValue().value_or(1.0) : 1.0);
            for (uint32_t from : deviceChannelsOf(route->find("src"))) {
                // The source channel only decides whether the route counts, since the same signal
                // is used for each. An unreadable channel layout gives deviceChannels 0, and then
                // no numbered channel passes.
                if (from > deviceChannels)
                    continue;
                for (uint32_t to : destinations) {
                    // Buffers count from 0, so a destination of 0 would wrap in to - 1 and one
                    // above channelCount would run past the last buffer.
                    if (to == 0 || to > channelCount)
                        continue;
                    for (uint32_t frame = 0; frame < kWindowFrames; ++frame)
                        channels[to - 1][frame] += float(gain * played[frame]);
                }
            }
        }
    }

    // Two sources peaking at 0.6 on the same frame mix to 1.2: clip is 1 and the peak about +1.58
    // dB. A full-scale sine over whole cycles reads 0 dB peak and about -3.01 dB RMS.
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        double peak = 0;
        double power = 0;
        for (float sample : channels[channel]) {
            peak = std::max(peak, double(std::fabs(sample)));
            power += double(sample) * sample;
        }
        levels[channel].peak = decibels(peak);
        levels[channel].rms = decibels(std::sqrt(power / kWindowFrames));
        levels[channel].clip = peak >= 1.0 ? 1.0f : 0.0f;
    }
    return levels;
}

// The same block object serves every registration, because removal has to name the block that was
// added. It is set before the first listener is registered and not changed afterwards, so it needs
// no lock.
struct PlayingProcessesWatch::State : std::enable_shared_from_this<State> {
    std::mutex lock;
    std::function<void()> changed;            // Guarded by lock; empty once the watch goes.
    std::set<AudioObjectID> watched;          // Guarded by lock.
    AudioObjectPropertyListenerBlock block;

    void notice()
    {
        // The lock stays held while changed() runs, so the destructor waits for a callback in
        // progress. The callback must therefore not destroy its own watch: the mutex is not
        // recursive.
        std::lock_guard guard(lock);
        if (!changed)
            return;
        // New processes are followed before the callback runs, so that a change after the
        // callback's own reading is still heard.
        watchProcessesLocked();
        changed();
    }
    void watchProcessesLocked()
    {
        for (AudioObjectID process : objectsOf(kAudioObjectSystemObject, kFourCC("prs#"))) {
            if (watched.contains(process))
                continue;
            // Whether it plays, and where: a process that moves to another device leaves what selected it there.
            AudioObjectPropertyAddress running {kFourCC("piro"), kGlobal, kAudioObjectPropertyElementMain};
            AudioObjectPropertyAddress devices {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain};
            // The first listener decides whether the process counts as watched. If it cannot be
            // added, the process stays out of the set and the next notice tries again.
            if (AudioObjectAddPropertyListenerBlock(process, &running, nullptr, block) == 0) {
                (void)AudioObjectAddPropertyListenerBlock(process, &devices, nullptr, block);
                watched.insert(process);
            }
        }
    }
};

PlayingProcessesWatch::PlayingProcessesWatch(std::function<void()> changed)
    : m_state(std::make_shared<State>())
{
    m_state->changed = std::move(changed);
    // The state owns this block, so a strong pointer in the capture would form a cycle and the
    // state would never be freed.
    m_state->block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [weak = std::weak_ptr<State>(m_state)](UInt32, const AudioObjectPropertyAddress*) {
            if (auto state = weak.lock())
                state->notice();
        });
    // The system listeners go in before the first walk over the processes, so one that appears in
    // between brings a notice instead of being missed.
    AudioObjectPropertyAddress list {kFourCC("prs#"), kGlobal, kAudioObjectPropertyElementMain};
    (void)AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &list, nullptr, m_state->block);
    AudioObjectPropertyAddress restarted {kFourCC("srst"), kGlobal, kAudioObjectPropertyElementMain};
    (void)AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, m_state->block);
    // Needed already here: the listeners above are live, and a notice may walk the same set on
    // another thread.
    std::lock_guard guard(m_state->lock);
    m_state->watchProcessesLocked();
}

PlayingProcessesWatch::~PlayingProcessesWatch()
{
    std::set<AudioObjectID> watched;
    {
        std::lock_guard guard(m_state->lock);
        // Once this is empty, a late notice returns before it follows more processes, so the set
        // taken next is complete and no callback starts after this block.
        m_state->changed = nullptr;
        watched.swap(m_state->watched);
    }
    // Outside the lock: a notice being delivered now may be waiting for it.
    AudioObjectPropertyAddress list {kFourCC("prs#"), kGlobal, kAudioObjectPropertyElementMain};
    (void)AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &list, nullptr, m_state->block);
    AudioObjectPropertyAddress restarted {kFourCC("srst"), kGlobal, kAudioObjectPropertyElementMain};
    (void)AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, m_state->block);
    for (AudioObjectID process : watched) {
        AudioObjectPropertyAddress running {kFourCC("piro"), kGlobal, kAudioObjectPropertyElementMain};
        AudioObjectPropertyAddress devices {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain};
        (void)AudioObjectRemovePropertyListenerBlock(process, &running, nullptr, m_state->block);
        (void)AudioObjectRemovePropertyListenerBlock(process, &devices, nullptr, m_state->block);
    }
}

} // namespace orbaudiod
