// HDXAudioIOContext: one device's IO procedure, its format negotiation and the per-cycle check.
#include "HDXAudioIOContext.h"

#include "HDXDeviceQueries.h"
#include "HDXTimeBase.h"
#include "NSString+HDX.h"
#include "ZLDebug.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>

namespace {

// Read and written as UInt32, the nominal rate below as Float64. The helpers pass sizeof(Value) as
// the data size, so a caller's type has to match the property's.
constexpr AudioObjectPropertyAddress kBufferFrameSize {
    kFourCC("fsiz"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
constexpr AudioObjectPropertyAddress kNominalSampleRate {
    kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

// Callers decide what a failed read means: startWithFrameCount() gives up, while _deviceIO()
// treats the rate as 0.
template<typename Value>
bool readProperty(AudioObjectID device, const AudioObjectPropertyAddress& address, Value& value)
{
    UInt32 size = sizeof(Value);
    return AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &value) == kAudioHardwareNoError;
}

template<typename Value>
void writeProperty(AudioObjectID device, const AudioObjectPropertyAddress& address, const Value& value)
{
    // A refusal shows when the value is read back.
    (void)AudioObjectSetPropertyData(device, &address, 0, nullptr, sizeof(Value), &value);
}

std::string statusText(OSStatus status)
{
    return initWithFourCharCode(uint32_t(status));
}

// Totals for one buffer list; zero frames means that no buffer in it carried data.
struct ListShape {
    uint32_t channels = 0;
    uint32_t frames = 0;
};

ListShape shapeOf(const AudioBufferList* list) noexcept
{
    ListShape shape;
    if (!list)
        return shape;
    for (UInt32 index = 0; index < list->mNumberBuffers; ++index) {
        const AudioBuffer& buffer = list->mBuffers[index];
        shape.channels += buffer.mNumberChannels;
        // The first buffer with data sets the frame count: 4096 bytes in two float channels are
        // 4096 / (2 * 4) = 512 frames. Buffers without data still add their channels.
        if (shape.frames == 0 && buffer.mNumberChannels && buffer.mData && buffer.mDataByteSize)
            shape.frames = buffer.mDataByteSize / (buffer.mNumberChannels * uint32_t(sizeof(float)));
    }
    return shape;
}

// One descriptor per channel of the list, at most `capacity`; answers how many.
size_t describe(const AudioBufferList* list, HDXIOVec* descriptors, size_t capacity) noexcept
{
    size_t count = 0;
    if (!list)
        return 0;
    for (UInt32 index = 0; index < list->mNumberBuffers; ++index) {
        const AudioBuffer& buffer = list->mBuffers[index];
        const bool hasData = buffer.mData && buffer.mDataByteSize;
        for (UInt32 channel = 0; channel < buffer.mNumberChannels && count < capacity; ++channel) {
            // Samples are interleaved, so a channel starts at its own index and steps by the
            // buffer's channel count. A buffer without data still gets descriptors, with null
            // pointers, so the channels after it keep their positions.
            float* first = hasData ? static_cast<float*>(buffer.mData) + channel : nullptr;
            descriptors[count++] = HDXIOVec{first, buffer.mNumberChannels, 0};
        }
    }
    return count;
}

} // namespace

// create() calls shared_from_this(), so it has to run after make_shared and not in the
// constructor. The answer is null if the device refuses the procedure.
std::shared_ptr<HDXAudioIOContext> HDXAudioIOContext::initWithDeviceID(AudioObjectID deviceID)
{
    auto context = std::make_shared<HDXAudioIOContext>(PassKey(), deviceID);
    if (!context->create())
        return nullptr;
    return context;
}

HDXAudioIOContext::HDXAudioIOContext(PassKey, AudioObjectID deviceID)
    : m_deviceID(deviceID)
{
}

HDXAudioIOContext::~HDXAudioIOContext()
{
    platform::check(m_invalidated, "an IO context is invalidated before it goes");
}

bool HDXAudioIOContext::create()
{
    // The block keeps the context until the procedure is destroyed.
    auto self = shared_from_this();
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>([self](const AudioTimeStamp*, const AudioBufferList* input,
                                                       const AudioTimeStamp* inputTime, AudioBufferList* output,
                                                       const AudioTimeStamp* outputTime) {
        // Latched once _deviceIO() has given up. The device may call several more times before it
        // is stopped, and those calls return here, so the delegate is not notified again.
        if (self->m_passivated.load(std::memory_order_relaxed))
            return;
        // Stands in for a missing time stamp, since _deviceIO() takes both by reference.
        static const AudioTimeStamp kNoTime {};
        if (self->_deviceIO(inputTime ? *inputTime : kNoTime, outputTime ? *outputTime : kNoTime, input, output))
            self->m_passivated.store(true);
    });
    const OSStatus status = AudioDeviceCreateIOProcIDWithBlock(&m_procID, m_deviceID, nullptr, std::move(block));
    if (status != kAudioHardwareNoError) {
        ZLLogf(ZLLogLevelError, "AudioDeviceCreateIOProcIDWithBlock() failed: %d (%08X, '%@')\n", int(status), uint32_t(status),
            statusText(status));
        // With no procedure there is nothing to invalidate later, so the flag is set here to
        // satisfy the destructor's check.
        m_procID = nullptr;
        m_invalidated = true;
        return false;
    }
    return true;
}

std::string HDXAudioIOContext::description() const
{
    std::string details = platform::foundation::format("%p", static_cast<const void*>(this));
    if (m_channelCount[0])
        details += platform::foundation::format(", in %uch", m_channelCount[0]);
    if (m_channelCount[1])
        details += platform::foundation::format(", out %uch", m_channelCount[1]);
    if (m_frameCount || m_sampleRate > 0)
        details += platform::foundation::format(", %u@%gkHz", m_frameCount, m_sampleRate / 1000.0);
    return platform::foundation::format("<%@: %@>", "HDXAudioIOContext", details);
}

// Both parameters go in as wishes, with 0 leaving the device as it is set, and come back as what
// the device really runs at. After a false result the caller still has to invalidate the context.
bool HDXAudioIOContext::startWithFrameCount(uint32_t& frameCount, double& sampleRate)
{
    platform::check(!m_invalidated, "an invalidated IO context does not start");
    auto& queries = HDXDeviceQueries::shared();
    for (const bool input : {true, false}) {
        const AudioObjectPropertyScope scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
        m_channelCount[input ? 0 : 1] = queries._deviceChannelCount(m_deviceID, scope);
        m_safetyOffset[input ? 0 : 1] = queries._deviceSafetyOffset(m_deviceID, scope);
        // Sized here, before the device starts, so that describing a cycle's buffers on the IO
        // thread allocates nothing.
        m_descriptors[input ? 0 : 1].assign(m_channelCount[input ? 0 : 1], HDXIOVec{nullptr, 0, 0});
    }
    const uint32_t requested = frameCount;
    if (requested) {
        // A request for 64 frames with a minimum of 128 becomes 128. The maximum is applied second
        // and so wins if the two conflict; a maximum of 0 means no limit.
        uint32_t target = std::max(requested, m_minimumFrameCount);
        if (m_maximumFrameCount)
            target = std::min(target, m_maximumFrameCount);
        if (target != requested)
            ZLLogf(ZLLogLevelNotice, "Adjusting requested frame count %u -> %u (MIN/MAX) [%@]\n", requested, target, description());
        UInt32 current = 0;
        if (!readProperty(m_deviceID, kBufferFrameSize, current))
            return false;
        // Written only if it differs, which avoids needlessly reconfiguring the device.
        if (current != target)
            writeProperty(m_deviceID, kBufferFrameSize, UInt32(target));
    }
    if (sampleRate > 0) {
        Float64 current = 0;
        if (!readProperty(m_deviceID, kNominalSampleRate, current))
            return false;
        if (current != sampleRate)
            writeProperty(m_deviceID, kNominalSampleRate, Float64(sampleRate));
    }
    // Read back instead of assumed, because the device may have refused the value or chosen
    // another.
    UInt32 deviceFrames = 0;
    if (!readProperty(m_deviceID, kBufferFrameSize, deviceFrames))
        return false;
    m_frameCount = deviceFrames;
    // Compares with the caller's original request, so a clamped value counts as an adjustment too.
    // The delegate is told only when no converter may make up the difference.
    if (requested && requested != deviceFrames) {
        ZLLogf(ZLLogLevelNotice, "Adjusting requested frame count %u -> %u (DEVICE) [%@]\n", requested, deviceFrames, description());
        if (!m_converterAllowed) {
            if (auto delegate = m_delegate.lock())
                delegate->audioIOContextDidAdjustFrameCount(*this, deviceFrames);
        }
    }
    Float64 deviceRate = 0;
    if (!readProperty(m_deviceID, kNominalSampleRate, deviceRate))
        return false;
    m_sampleRate = deviceRate;
    // A device that is only now coming (back) may answer before its format is known: no cycle of it can be run yet.
    if (m_frameCount == 0 || !(m_sampleRate > 0)) {
        ZLLogf(ZLLogLevelNotice, "Not starting: the device has no frame count or rate yet (%u, %gkHz) [%@]\n", m_frameCount,
            m_sampleRate / 1000.0, description());
        return false;
    }
    frameCount = m_frameCount;
    sampleRate = m_sampleRate;
    // m_frameCount and m_sampleRate have to be in place before this call, since cycles are
    // compared with them from the first one on.
    const OSStatus status = AudioDeviceStart(m_deviceID, m_procID);
    if (status != kAudioHardwareNoError) {
        ZLLogf(ZLLogLevelError, "AudioDeviceStart() failed: %d (%08X, '%@')\n", int(status), uint32_t(status), statusText(status));
        return false;
    }
    return true;
}

void HDXAudioIOContext::stop()
{
    // Has to come before invalidate(), which destroys the procedure ID used here.
    platform::check(!m_invalidated, "an invalidated IO context does not stop");
    (void)AudioDeviceStop(m_deviceID, m_procID);
}

// Destroying the procedure releases the block and its shared pointer to this context. The caller
// must hold a reference of its own during the call, because members are still read afterwards.
void HDXAudioIOContext::invalidate()
{
    platform::check(!m_invalidated, "an IO context is invalidated once");
    m_invalidated = true;
    // Described once the IO procedure is gone: a stop does not wait for a cycle
    // already under way, and a cycle may still write the rate the description reads.
    (void)AudioDeviceDestroyIOProcID(m_deviceID, m_procID);
    ZLLogf(ZLLogLevelInfo, "Invalidating [%@]\n", description());
}

// Notifies the delegate but does not stop the device, which is left to the owner on its queue. If
// the delegate is already gone, nothing happens.
void HDXAudioIOContext::passivate(const char*) noexcept
{
    if (auto delegate = m_delegate.lock())
        delegate->audioIOContextDidChangeConfig(*this);
}

// Checks one hardware cycle against the agreed format and passes it to the delegate. True means
// the format can no longer be served, and the calling block then ignores later cycles.
bool HDXAudioIOContext::_deviceIO(const AudioTimeStamp& inputTime, const AudioTimeStamp& outputTime, const AudioBufferList* input,
    AudioBufferList* output) noexcept
{
    const ListShape in = shapeOf(input);
    const ListShape out = shapeOf(output);
    // The output's size decides, with the input's as the fallback when no output buffer carries
    // data.
    const uint32_t frames = out.frames ? out.frames : in.frames;
    const char* sides[] = {"input", "output"};
    const uint32_t counts[] = {in.channels, out.channels};
    for (int side = 0; side < 2; ++side) {
        // A changed channel count ends the IO even when conversion is allowed, because the
        // descriptors were sized for the old count at start.
        if (counts[side] != m_channelCount[side]) {
            ZLLogf(ZLLogLevelNotice, "Passivating due to %s channel count change (%u -> %u) [%@]\n", sides[side],
                m_channelCount[side], counts[side], description());
            passivate(sides[side]);
            return true;
        }
    }
    if (frames != m_frameCount) {
        if (!m_converterAllowed) {
            ZLLogf(ZLLogLevelNotice, "Passivating due to frame count change (%u -> %u) [%@]\n", m_frameCount, frames, description());
            passivate("frames");
            return true;
        }
        // With conversion allowed the new size is simply adopted, and the delegate rebuilds its
        // buffers when it sees it.
        m_frameCount = frames;
    }
    const bool fromInput = in.channels > 0;
    const AudioTimeStamp& stamp = fromInput ? inputTime : outputTime;
    const int64_t stampSampleTime = int64_t(stamp.mSampleTime);
    // Input stamps lie in the past and output stamps in the future, so each is shifted towards the
    // present by one buffer and the safety offset. With a stamp of 10000, 512 frames and an offset
    // of 64, input gives 10576 and output 9424.
    const int64_t sampleTime = fromInput ? stampSampleTime + int64_t(frames) + int64_t(m_safetyOffset[0])
                                         : stampSampleTime - int64_t(frames) - int64_t(m_safetyOffset[1]);
    // Sample time running backwards means the device's timeline restarted, possibly at another
    // rate. Asking for the rate just then spares the other cycles a property read.
    if (uint64_t(sampleTime) < m_lastSampleTime) {
        Float64 rate = 0;
        if (!readProperty(m_deviceID, kNominalSampleRate, rate))
            rate = 0;
        // A rate of 0, which also stands for a failed read, ends the IO even with conversion
        // allowed. An unchanged rate lets the cycle go on with the restarted timeline.
        if (rate == 0 || (rate != m_sampleRate && !m_converterAllowed)) {
            ZLLogf(ZLLogLevelNotice, "Passivating due to sample rate change (%gkHz -> %gkHz) [%@]\n", m_sampleRate / 1000.0,
                rate / 1000.0, description());
            passivate("rate");
            return true;
        }
        m_sampleRate = rate;
    }
    // Moves the host time by the same number of frames as the sample time, plus half a frame. A
    // shift of 576 frames at 48000 Hz adds 576.5 / 48000 s, about 12.01 ms, in host ticks; for
    // output the shift is negative. The rate cannot be 0 here, since start and the check above
    // rule that out.
    const double offset = double(sampleTime - stampSampleTime) + 0.5;
    const uint64_t hostTime = uint64_t(double(stamp.mHostTime) + offset * HDXTimeBase::absoluteFrequency() / m_sampleRate);

    auto& inputs = m_descriptors[0];
    auto& outputs = m_descriptors[1];
    const size_t inputCount = describe(input, inputs.data(), inputs.size());
    const size_t outputCount = describe(output, outputs.data(), outputs.size());
    if (auto delegate = m_delegate.lock()) {
        delegate->audioIOContextPerformIO(*this, m_cycleID, hostTime, uint64_t(sampleTime), frames, m_sampleRate,
            {std::span<const HDXIOVec>(inputs.data(), inputCount), std::span<const HDXIOVec>(outputs.data(), outputCount)});
    }
    // Counts each cycle that passed the checks, even if the delegate is gone.
    // HDXAudioDeviceContext relies on consecutive IDs to detect a missed deadline.
    ++m_cycleID;
    m_lastSampleTime = uint64_t(sampleTime);
    return false;
}
