/*
 * Hosts one Audio Unit and renders the node's buffers through it. reset() closes the old instance,
 * turns the uid into a component description, opens and configures the unit, sizes the buffers and
 * only then publishes the unit in m_unit, where render() finds it. render() asks the unit for
 * slices of at most kMaxFrames, and the unit fetches its input through pullInput(), which reads
 * the pointers left in m_input. If opening fails, m_unit stays null, render() returns with the
 * signal untouched and m_error holds the reason.
 */
#include "WLAudioUnitNode.h"

#include <algorithm>
#include <cstring>

#include "platform/CoreAudio/ObjectReference.h"

namespace {

// "aufx.TnTs.gain": three codes of four printable ASCII characters. The node
// refuses what it cannot read, so the uid never names a unit by accident.
bool componentFromUID(const std::string& uid, AudioComponentDescription& description)
{
    // Three codes and two dots make 14 characters, with the codes starting at 0, 5 and 10.
    if (uid.size() != 14 || uid[4] != '.' || uid[9] != '.')
        return false;
    auto code = [&](size_t at) -> std::optional<OSType> {
        OSType value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const auto c = static_cast<unsigned char>(uid[i]);
            if (c < 0x20 || c > 0x7E)
                return std::nullopt;
            // The first character ends up in the highest byte: "aufx" becomes 0x61756678.
            value = (value << 8) | c;
        }
        return value;
    };
    auto type = code(0), manufacturer = code(5), subtype = code(10);
    if (!type || !manufacturer || !subtype)
        return false;
    // The uid has the manufacturer second, the description has it third, so the last two codes
    // change places.
    description = {*type, *subtype, *manufacturer, 0, 0};
    return true;
}

// The limit is inclusive and counts bytes, not characters.
bool isText(const platform::foundation::Value& value, size_t limit)
{
    return value.string() != nullptr && value.string()->size() <= limit;
}

} // namespace

WLAudioUnitNode::~WLAudioUnitNode()
{
    close();
}

WLNode::Value WLAudioUnitNode::fieldValue(const std::string& key) const
{
    if (key == "auDescriptorUID")
        return Value(m_descriptorUID);
    if (key == WLAudioUnitNodeAudioUnitUUIDKey)
        return Value(m_audioUnitUUID);
    if (key == WLAudioUnitNodeSettingsKey)
        return m_settings;
    return Value(m_hostServiceLabel);
}

bool WLAudioUnitNode::checkField(const std::string& key, const Value& value) const
{
    if (key == WLAudioUnitNodeSettingsKey)
        return value.isDictionary();
    return isText(value, kMaxTextLength);
}

// Dereferences the value without a test, so it needs one that checkField() accepts. New settings
// go to an open unit at once; a new uid takes effect at the next reset().
void WLAudioUnitNode::applyField(const std::string& key, const Value& value)
{
    if (key == "auDescriptorUID")
        m_descriptorUID = *value.string();
    else if (key == WLAudioUnitNodeAudioUnitUUIDKey)
        m_audioUnitUUID = *value.string();
    else if (key == WLAudioUnitNodeSettingsKey) {
        m_settings = value;
        applySettingsToInstance();
    } else
        m_hostServiceLabel = *value.string();
}

std::optional<WLNode::Value> WLAudioUnitNode::stateValue(const std::string& key) const
{
    if (key == "latency")
        return Value(latency());
    if (key == "error")
        return Value(m_error);
    return std::nullopt;
}

std::optional<WLNode::Value> WLAudioUnitNode::instanceSettings() const
{
    AudioUnit unit = m_unit.load(std::memory_order_acquire);
    if (unit == nullptr)
        return std::nullopt;
    platform::coreaudio::ObjectReference state = nullptr;
    UInt32 size = sizeof state;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr)
        return std::nullopt;
    return platform::coreaudio::adoptObjectReference(&state);
}

// Empty settings are not sent, so the unit keeps the state it has. A refusal sets m_error and
// leaves the unit open.
void WLAudioUnitNode::applySettingsToInstance()
{
    AudioUnit unit = m_unit.load(std::memory_order_acquire);
    if (unit == nullptr || m_settings.dictionary()->size() == 0)
        return;
    platform::coreaudio::ObjectReference handed = platform::coreaudio::makeObjectReference(m_settings);
    if (AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, sizeof handed) != noErr)
        m_error = "The unit refused its settings";
    (void)platform::coreaudio::adoptObjectReference(&handed);
}

void WLAudioUnitNode::close()
{
    // The exchange empties m_unit, so a further call, such as the destructor's after a reset()
    // that opened nothing, finds no unit to dispose of twice.
    if (AudioUnit unit = m_unit.exchange(nullptr)) {
        (void)AudioUnitUninitialize(unit);
        (void)AudioComponentInstanceDispose(unit);
    }
    m_latency.store(0, std::memory_order_relaxed);
}

void WLAudioUnitNode::reset(double sampleRate)
{
    close();
    m_error.clear();
    m_sampleTime = 0;
    AudioComponentDescription description{};
    if (!componentFromUID(m_descriptorUID, description)) {
        m_error = "The node names no unit it can read: \"" + m_descriptorUID + "\"";
        return;
    }
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    AudioUnit unit = nullptr;
    if (component == nullptr || AudioComponentInstanceNew(component, &unit) != noErr || unit == nullptr) {
        m_error = "No unit " + m_descriptorUID + " could be opened";
        return;
    }
    const uint32_t channels = unitChannelCount();
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // Samples are not interleaved, so the byte counts describe a single channel and stay at 4
    // whatever the channel count.
    format.mBytesPerPacket = format.mBytesPerFrame = sizeof(float);
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    const UInt32 maxFrames = kMaxFrames;
    AURenderCallbackStruct callback{pullInput, this};
    // Formats, slice limit and input callback must be in place before AudioUnitInitialize(); the
    // first refusal ends the chain.
    const bool ready = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format) == noErr
        && AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format) == noErr
        && AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maxFrames, sizeof maxFrames) == noErr
        && AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback, sizeof callback) == noErr;
    // The instance is not in m_unit yet, so close() could not reach it and it has to be disposed
    // of here.
    if (!ready || AudioUnitInitialize(unit) != noErr) {
        (void)AudioComponentInstanceDispose(unit);
        m_error = "The unit " + m_descriptorUID + " does not run with " + std::to_string(channels) + " channels at this rate";
        return;
    }
    Float64 latency = 0;
    UInt32 size = sizeof latency;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size) == noErr)
        m_latency.store(latency, std::memory_order_relaxed);
    m_unitChannels = channels;
    // Each channel gets its own run of kMaxFrames: 2 channels take 8192 floats, the second
    // starting at 4096.
    m_output.assign(size_t(channels) * kMaxFrames, 0.0f);
    // AudioBufferList declares room for one buffer only, so the storage is the header plus one
    // AudioBuffer per channel.
    m_outputList.assign(kAudioBufferListHeaderSize + sizeof(AudioBuffer) * channels, 0);
    // Published after the buffers are sized: this release store pairs with the acquire load in
    // render(), which then also sees the channel count and storage. applySettingsToInstance()
    // looks the unit up in m_unit, so it must come later still.
    m_unit.store(unit, std::memory_order_release);
    applySettingsToInstance();
}

OSStatus WLAudioUnitNode::pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
    AudioBufferList* ioData) noexcept
{
    auto* self = static_cast<WLAudioUnitNode*>(refCon);
    for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c) {
        auto* target = static_cast<float*>(ioData->mBuffers[c].mData);
        if (target == nullptr)
            continue;
        // Unit channels beyond the node's get silence: a two-channel unit in a mono node receives
        // signal on its first channel only.
        if (self->m_input != nullptr && c < self->m_inputChannels)
            std::memcpy(target, self->m_input[c], frames * sizeof(float));
        else
            std::memset(target, 0, frames * sizeof(float));
    }
    return noErr;
}

void WLAudioUnitNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    AudioUnit unit = m_unit.load(std::memory_order_acquire);
    if (unit == nullptr || frames == 0)
        return;
    if (!wantsToProcessSilence()) {
        bool silent = true;
        for (uint32_t c = 0; c < channelCount && silent; ++c)
            silent = std::all_of(channels[c], channels[c] + frames, [](float s) { return s == 0.0f; });
        if (silent) {
            // Time advances over a skipped block too, so the stamps still match the signal's
            // position when sound returns.
            m_sampleTime += frames;
            return;
        }
    }
    auto* list = reinterpret_cast<AudioBufferList*>(m_outputList.data());
    for (uint32_t done = 0; done < frames;) {
        // A block of 10000 frames is rendered as 4096, 4096 and 1808.
        const uint32_t slice = std::min(frames - done, kMaxFrames);
        // channelCount must not exceed kMaxChannels. The array lasts for one slice only, which is
        // why m_input is cleared right after the unit has rendered.
        float* input[kMaxChannels];
        for (uint32_t c = 0; c < channelCount; ++c)
            input[c] = channels[c] + done;
        m_input = input;
        m_inputChannels = channelCount;
        list->mNumberBuffers = m_unitChannels;
        for (uint32_t c = 0; c < m_unitChannels; ++c)
            list->mBuffers[c] = {1, UInt32(slice * sizeof(float)), m_output.data() + size_t(c) * kMaxFrames};
        AudioTimeStamp stamp;
        stamp.mSampleTime = m_sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = AudioUnitRender(unit, &flags, &stamp, 0, slice, list);
        m_input = nullptr;
        // The unit writes to m_output, not to the channels, so a failed slice leaves the input
        // standing. Node channels beyond the unit's keep their signal as well.
        if (status == noErr)
            for (uint32_t c = 0; c < std::min(channelCount, m_unitChannels); ++c)
                std::memcpy(channels[c] + done, m_output.data() + size_t(c) * kMaxFrames, slice * sizeof(float));
        m_sampleTime += slice;
        done += slice;
    }
}

void WLAudioUnitNode::takeReportedState(const platform::foundation::Dictionary&)
{
    // A value the report lacks becomes 0 or empty, so an earlier one does not linger.
    m_latency.store(reportedLatency().value_or(0.0), std::memory_order_relaxed);
    m_error = reportedError().value_or("");
}
