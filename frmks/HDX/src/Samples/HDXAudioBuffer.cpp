// HDXAudioBuffer: storage replacement, copy-on-write, checked sample operations and attributes.
#include "HDXAudioBuffer.h"

#include "HDXSampleOperations.h"
#include "ZLDebug.h"
#include "platform/Foundation/Format.h"

#include <algorithm>

using platform::foundation::Dictionary;
using platform::foundation::Number;
using platform::foundation::Value;

namespace {

// Strict silence accepts exact zeros; the loose threshold is an amplitude of 1e-6, which is -120
// dB relative to full scale.
constexpr float kStrictThreshold = 0.0f;
constexpr float kLooseThreshold = 1e-6f;

double kHz(double sampleRate) noexcept
{
    return sampleRate / 1000.0;
}

} // namespace

// The other create() overloads end here, so a null storage is stopped before the constructor reads
// through it.
std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::create(std::shared_ptr<HDXAudioStorage> storage)
{
    platform::check(storage != nullptr, "an audio buffer has a storage");
    return std::make_shared<HDXAudioBuffer>(PassKey(), std::move(storage));
}

std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::create(uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options)
{
    return create(HDXAudioStorage::create(channelCount, frameCount, sampleRate, options));
}

std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::create(uint32_t channelCount, uint32_t frameCount, double sampleRate, bool interleaved, bool zero)
{
    uint32_t options = (interleaved ? HDXAudioStorageInterleaved : 0) | (zero ? HDXAudioStorageZeroFill : 0);
    return create(channelCount, frameCount, sampleRate, options);
}

// The shape is copied out of the storage and stays fixed: replaceStorage() builds each new storage
// from these values. The initialisers read through m_storage, so it has to be declared before them
// in the class, since members initialise in declaration order.
HDXAudioBuffer::HDXAudioBuffer(PassKey, std::shared_ptr<HDXAudioStorage> storage)
    : m_storage(std::move(storage))
    , m_channelCount(m_storage->channelCount())
    , m_frameCount(m_storage->frameCount())
    , m_sampleRate(m_storage->sampleRate())
{
    // Counts the buffers using this storage, apart from the shared_ptr's own count. isWritable()
    // relies on it, so each place where a buffer takes or drops a storage has to adjust it.
    m_storage->modifyReferenceCount(1);
}

HDXAudioBuffer::~HDXAudioBuffer()
{
    m_storage->modifyReferenceCount(-1);
}

// Shares the storage and raises its count, so neither buffer is writable while both exist. The
// attributes go into a dictionary of the copy's own, so setting or removing one later affects a
// single buffer.
std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::shallowCopy() const
{
    auto copy = create(m_storage);
    if (m_attrs)
        copy->m_attrs = std::make_unique<Dictionary>(*m_attrs);
    copy->m_isFiller = m_isFiller;
    return copy;
}

// Gives the copy a storage of its own in the same layout. Shared silence becomes an ordinary
// zero-filled storage, because the copy is meant to be written; for the same reason the filler
// mark is not carried over.
std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::deepCopy() const
{
    bool silence = m_storage->isOptimizedSilence();
    auto storage = HDXAudioStorage::create(m_channelCount, m_frameCount, m_sampleRate, layoutOptions() | (silence ? HDXAudioStorageZeroFill : 0));
    if (!silence)
        storage->copyFromStorage(*m_storage);
    // Needed in both cases: the silent path skips the sample copy but still has to take over the
    // flags.
    storage->copyFlagsFromStorage(*m_storage);
    auto copy = create(std::move(storage));
    if (m_attrs)
        copy->m_attrs = std::make_unique<Dictionary>(*m_attrs);
    return copy;
}

// Shared silence is never writable, even with one user. Otherwise this buffer must be the
// storage's sole user, an answer that holds only until the next shallowCopy().
bool HDXAudioBuffer::isWritable() const noexcept
{
    return !m_storage->isOptimizedSilence() && m_storage->referenceCount() == 1;
}

// The copy-on-write step. The caller must go on with the returned buffer: when it is a copy, this
// one still has the shared storage, and writing here would change the samples of every buffer
// using it.
std::shared_ptr<HDXAudioBuffer> HDXAudioBuffer::writableBuffer()
{
    if (isWritable())
        return shared_from_this();
    return deepCopy();
}

std::string HDXAudioBuffer::description() const
{
    return platform::foundation::format("<%@: %p, %uch, %u@%gkHz>", "HDXAudioBuffer", static_cast<const void*>(this), m_channelCount,
        m_frameCount, kHz(m_sampleRate));
}

// Compares channels, frames and rate, the rate exactly. Layout is left out, so an interleaved and
// a deinterleaved buffer can match.
bool HDXAudioBuffer::isEqualCFS(const HDXAudioBuffer& buffer) const noexcept
{
    return m_channelCount == buffer.m_channelCount && m_frameCount == buffer.m_frameCount && m_sampleRate == buffer.m_sampleRate;
}

uint32_t HDXAudioBuffer::layoutOptions() const noexcept
{
    return m_storage->isInterleaved() ? HDXAudioStorageInterleaved : 0;
}

// Moves this buffer to a new storage of the same shape; others sharing the old one keep it
// unchanged. `options` describes the whole result, so a caller has to pass the layout and silence
// bits it wants kept.
void HDXAudioBuffer::replaceStorage(uint32_t options)
{
    bool wasSilence = m_storage->isOptimizedSilence();
    bool silence = options & HDXAudioStorageOptimizedSilence;
    // Leaving silence copies nothing, so the new block has to be cleared or its samples would be
    // undefined.
    if (wasSilence && !silence)
        options |= HDXAudioStorageZeroFill;
    auto storage = HDXAudioStorage::create(m_channelCount, m_frameCount, m_sampleRate, options);
    // Samples move only between two real storages. Going to silence discards them, and copying
    // there would write into read-only memory.
    if (!wasSilence && !silence)
        storage->copyFromStorage(*m_storage);
    storage->copyFlagsFromStorage(*m_storage);
    // Counted on the new storage before the old one lets go, so that no
    // moment has the samples with no user.
    storage->modifyReferenceCount(1);
    m_storage->modifyReferenceCount(-1);
    m_storage = std::move(storage);
    // These pointers lead into the old storage; deinterleavedSamples() fills the list again when
    // it finds it empty.
    m_deinterleavedSamples.clear();
    // A filler is silent by definition here, so the mark cannot outlast the silence. It does
    // survive a layout change of a silent buffer.
    if (!silence)
        m_isFiller = false;
}

void HDXAudioBuffer::setInterleaved(bool interleaved)
{
    if (interleaved == isInterleaved())
        return;
    // Silence is passed on, so changing the layout of a silent buffer does not turn it into real
    // memory.
    uint32_t options = (interleaved ? HDXAudioStorageInterleaved : 0) | (isOptimizedSilence() ? HDXAudioStorageOptimizedSilence : 0);
    replaceStorage(options);
}

// Converts the layout first if needed, which replaces the storage and ends the use of pointers
// obtained earlier. The result lasts until the next replacement. It does not separate shared
// samples, so take writableBuffer() before writing through it.
float* HDXAudioBuffer::interleavedSamples()
{
    setInterleaved(true);
    return m_storage->buffer();
}

float* const* HDXAudioBuffer::deinterleavedSamples()
{
    setInterleaved(false);
    // The list is built once per storage, one pointer per channel, so repeated calls return the
    // same array until replaceStorage() clears it.
    if (m_deinterleavedSamples.empty()) {
        m_deinterleavedSamples.reserve(m_channelCount);
        for (uint32_t channel = 0; channel < m_channelCount; ++channel)
            m_deinterleavedSamples.push_back(m_storage->iovecs()[channel].samples);
    }
    return m_deinterleavedSamples.data();
}

// Turning silence on drops the samples for good: turning it off again yields zeros, not the
// earlier content.
void HDXAudioBuffer::setOptimizedSilence(bool optimizedSilence)
{
    if (optimizedSilence == isOptimizedSilence())
        return;
    replaceStorage(layoutOptions() | (optimizedSilence ? HDXAudioStorageOptimizedSilence : 0));
}

void HDXAudioBuffer::setFiller(bool filler)
{
    // Silence comes first, so a marked buffer always has silent storage. Clearing the mark leaves
    // the silence in place; setOptimizedSilence(false) is what gives real memory back.
    if (filler)
        setOptimizedSilence(true);
    m_isFiller = filler;
}

// The checks a caller's mistake can trip; each logs the line the system has
// always written for it and leaves every sample as it was.
#define HDX_CHECK_CFS(buffer, answer)                                                                                                     \
    if (!isEqualCFS(buffer)) {                                                                                                      \
        ZLLogf(ZLLogLevelError, "Check failed: [self isEqualCFS:buffer]  %s:%u  %uch, %u@%gkHz == %uch, %u@%gkHz\n",                \
            ZLLogPath(__FILE__), unsigned(__LINE__), m_channelCount, m_frameCount, kHz(m_sampleRate), (buffer).m_channelCount,      \
            (buffer).m_frameCount, kHz((buffer).m_sampleRate));                                                                     \
        return answer;                                                                                                              \
    }
// Channel counts are not compared, because mapped mixing may join buffers of different widths. As
// a macro it logs the line of the method using it, and an empty `answer` makes a plain return for
// void methods.
#define HDX_CHECK_FRAMES_AND_RATE(buffer, answer)                                                                                         \
    if (!(m_frameCount == (buffer).m_frameCount && m_sampleRate == (buffer).m_sampleRate)) {                                        \
        ZLLogf(ZLLogLevelError,                                                                                                     \
            "Check failed: (_frameCount == [buffer frameCount]) && (_sampleRate == [buffer sampleRate])  %s:%u  %u@%gkHz == "       \
            "%u@%gkHz\n",                                                                                                           \
            ZLLogPath(__FILE__), unsigned(__LINE__), m_frameCount, kHz(m_sampleRate), (buffer).m_frameCount,                        \
            kHz((buffer).m_sampleRate));                                                                                            \
        return answer;                                                                                                              \
    }
// Channels count from 0 here, so 2 channels allow 0 and 1. The mappings in mixMapped() count from
// 1.
#define HDX_CHECK_CHANNEL(channel, answer)                                                                                          \
    if (!((channel) < m_channelCount)) {                                                                                            \
        ZLLogf(ZLLogLevelError, "Check failed: chdex < _channelCount  %s:%u  %u < %u\n", ZLLogPath(__FILE__), unsigned(__LINE__),   \
            unsigned(channel), m_channelCount);                                                                                     \
        return answer;                                                                                                              \
    }
// The shared silence is read-only memory: a write into it would fault.
#define HDX_CHECK_WRITABLE_SILENCE(buffer, answer)                                                                                  \
    if ((buffer).isOptimizedSilence()) {                                                                                            \
        ZLLogf(ZLLogLevelError, "Check failed: ![buffer isOptimizedSilence]  %s:%u\n", ZLLogPath(__FILE__), unsigned(__LINE__));    \
        return answer;                                                                                                              \
    }

// The caller supplies one entry per channel, each with room for m_frameCount samples at its own
// stride.
void HDXAudioBuffer::copyToIOVecs(HDXIOVec* iovecs) const noexcept
{
    HDXIOVecCopySamples(m_storage->iovecs(), iovecs, m_channelCount, m_frameCount, 1.0f);
}

HDXAudioBuffer& HDXAudioBuffer::copyFromIOVecs(const HDXIOVec* iovecs) noexcept
{
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    HDXIOVecCopySamples(iovecs, m_storage->iovecs(), m_channelCount, m_frameCount, 1.0f);
    return *this;
}

// Only the destination is tested for silence; a silent source is merely read.
void HDXAudioBuffer::copyToBuffer(HDXAudioBuffer& buffer) const noexcept
{
    HDX_CHECK_CFS(buffer, );
    HDX_CHECK_WRITABLE_SILENCE(buffer, );
    buffer.m_storage->copyFromStorage(*m_storage);
}

HDXAudioBuffer& HDXAudioBuffer::copyFromBuffer(const HDXAudioBuffer& buffer) noexcept
{
    HDX_CHECK_CFS(buffer, *this);
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    m_storage->copyFromStorage(*buffer.m_storage);
    return *this;
}

// `floats` needs room for channels × frames: 2 channels of 512 frames take 1024 floats.
void HDXAudioBuffer::copyToInterleavedFloats(float* floats) const noexcept
{
    m_storage->copyToInterleavedSamples(floats);
}

// `channels` needs one pointer per channel, each to m_frameCount floats.
void HDXAudioBuffer::copyToDeinterleavedFloats(float* const* channels) const noexcept
{
    m_storage->copyToDeinterleavedSamples(channels);
}

HDXAudioBuffer& HDXAudioBuffer::copyFromInterleavedFloats(const float* floats) noexcept
{
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    m_storage->copyFromInterleavedSamples(floats);
    return *this;
}

HDXAudioBuffer& HDXAudioBuffer::copyFromDeinterleavedFloats(const float* const* channels) noexcept
{
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    m_storage->copyFromDeinterleavedSamples(channels);
    return *this;
}

void HDXAudioBuffer::mixToBuffer(HDXAudioBuffer& buffer, float gain) const noexcept
{
    HDX_CHECK_CFS(buffer, );
    HDX_CHECK_WRITABLE_SILENCE(buffer, );
    HDXIOVecMixSamples(m_storage->iovecs(), buffer.m_storage->iovecs(), m_channelCount, m_frameCount, gain);
}

// The same mix with the roles swapped: the source comes first in the call, and the silence check
// moves to this buffer, now the one written.
HDXAudioBuffer& HDXAudioBuffer::mixFromBuffer(const HDXAudioBuffer& buffer, float gain) noexcept
{
    HDX_CHECK_CFS(buffer, *this);
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    HDXIOVecMixSamples(buffer.m_storage->iovecs(), m_storage->iovecs(), m_channelCount, m_frameCount, gain);
    return *this;
}

void HDXAudioBuffer::mixToBuffer(HDXAudioBuffer& buffer, std::span<const HDXChannelMappingPtr> channelMappings) const noexcept
{
    HDX_CHECK_FRAMES_AND_RATE(buffer, );
    HDX_CHECK_WRITABLE_SILENCE(buffer, );
    mixMapped(*this, buffer, channelMappings);
}

HDXAudioBuffer& HDXAudioBuffer::mixFromBuffer(const HDXAudioBuffer& buffer, std::span<const HDXChannelMappingPtr> channelMappings) noexcept
{
    HDX_CHECK_FRAMES_AND_RATE(buffer, *this);
    HDX_CHECK_WRITABLE_SILENCE(*this, *this);
    mixMapped(buffer, *this, channelMappings);
    return *this;
}

// Both callers have already matched frame count and rate and refused a silent destination; nothing
// here repeats those checks.
void HDXAudioBuffer::mixMapped(const HDXAudioBuffer& from, HDXAudioBuffer& to, std::span<const HDXChannelMappingPtr> channelMappings) noexcept
{
    const HDXIOVec* source = from.m_storage->iovecs();
    HDXIOVec* destination = to.m_storage->iovecs();
    for (const HDXChannelMappingPtr& mapping : channelMappings) {
        // A missing mapping, or one whose ends are not both channel numbers, is skipped and the
        // rest still apply.
        if (!mapping || !mapping->source().isNumber() || !mapping->destination().isNumber())
            continue;
        uint64_t in = mapping->source().number();
        uint64_t out = mapping->destination().number();
        // Channel numbers start at 1, so 0 is refused before the subtraction below could wrap.
        // Mapping 1 to 2 reads source[0] and writes destination[1]; with a one-channel destination
        // it is skipped.
        if (in < 1 || in > from.m_channelCount || out < 1 || out > to.m_channelCount)
            continue;
        const HDXIOVec& run = source[in - 1];
        HDXIOVec& target = destination[out - 1];
        HDXMixSamples(run.samples, run.stride, target.samples, target.stride, from.m_frameCount, mapping->mixcoeff());
    }
}

void HDXAudioBuffer::zero() noexcept
{
    // Silence already reads as zeros, and its memory must not be written.
    if (!isOptimizedSilence())
        m_storage->zero();
}

void HDXAudioBuffer::zeroChannel(uint32_t channel) noexcept
{
    HDX_CHECK_CHANNEL(channel, );
    if (isOptimizedSilence())
        return;
    HDXIOVec& run = m_storage->iovecs()[channel];
    // The stride steps over the other channels' samples, so one channel of an interleaved storage
    // can be cleared alone.
    HDXZeroSamples(run.samples, run.stride, m_frameCount);
}

void HDXAudioBuffer::zeroToFrame(uint32_t frameCount) noexcept
{
    if (isOptimizedSilence())
        return;
    // Clears the frames before `frameCount`, limited to the buffer: 600 on a 512-frame buffer
    // clears 512. With the same argument, zeroFromFrame() clears exactly the rest.
    uint32_t frames = std::min(frameCount, m_frameCount);
    HDXIOVec* runs = m_storage->iovecs();
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXZeroSamples(runs[channel].samples, runs[channel].stride, frames);
}

void HDXAudioBuffer::zeroFromFrame(uint32_t frame) noexcept
{
    if (isOptimizedSilence() || frame >= m_frameCount)
        return;
    HDXIOVec* runs = m_storage->iovecs();
    // The start is offset by frame × stride floats, widened to size_t before multiplying. At frame
    // 100 of 480 with stride 2, it begins 200 floats in and clears 380 frames.
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXZeroSamples(runs[channel].samples + size_t(frame) * runs[channel].stride, runs[channel].stride, m_frameCount - frame);
}

void HDXAudioBuffer::applyGain(float scalar) noexcept
{
    // Anything above 0.999 counts as full level and leaves the samples untouched, so this method
    // never amplifies. Below that, the scalar is not the factor itself: HDXConvertScalarToGain()
    // turns it into one.
    if (scalar > 0.999f || isOptimizedSilence())
        return;
    HDXIOVecMultiplySamples(m_storage->iovecs(), m_channelCount, m_frameCount, HDXConvertScalarToGain(scalar));
}

void HDXAudioBuffer::applyGain(float scalar, uint32_t channel) noexcept
{
    HDX_CHECK_CHANNEL(channel, );
    if (scalar > 0.999f || isOptimizedSilence())
        return;
    HDXIOVec& run = m_storage->iovecs()[channel];
    HDXMultiplySamples(run.samples, run.stride, m_frameCount, HDXConvertScalarToGain(scalar));
}

bool HDXAudioBuffer::isSilentStrict(bool strict) const noexcept
{
    // Answered without scanning the samples.
    if (isOptimizedSilence())
        return true;
    return HDXIOVecCheckSilenceBelowThreshold(m_storage->iovecs(), m_channelCount, m_frameCount, strict ? kStrictThreshold : kLooseThreshold);
}

bool HDXAudioBuffer::isChannelSilent(uint32_t channel, bool strict) const noexcept
{
    // A channel that does not exist is logged and reported as silent.
    HDX_CHECK_CHANNEL(channel, true);
    if (isOptimizedSilence())
        return true;
    const HDXIOVec& run = m_storage->iovecs()[channel];
    return HDXCheckSilenceBelowThreshold(run.samples, run.stride, m_frameCount, strict ? kStrictThreshold : kLooseThreshold);
}

// A null Value means the key is absent: setAttribute() removes the key instead of storing null.
Value HDXAudioBuffer::attributeForKey(std::string_view key) const
{
    if (!m_attrs)
        return Value();
    const Value* value = m_attrs->find(key);
    return value ? *value : Value();
}

void HDXAudioBuffer::setAttribute(Value value, std::string_view key)
{
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    // The dictionary is made by the first attribute set, so buffers without any carry none;
    // removing the last one leaves it empty.
    if (!m_attrs)
        m_attrs = std::make_unique<Dictionary>();
    m_attrs->set(Value(key), std::move(value));
}

void HDXAudioBuffer::removeObjectForKey(std::string_view key)
{
    if (m_attrs)
        m_attrs->remove(Value(key));
}

// Zero stands for a missing or non-numeric attribute as well as for a stored zero;
// attributeForKey() tells them apart.
uint64_t HDXAudioBuffer::absoluteTime() const
{
    Value value = attributeForKey(kAbsoluteTimeKey);
    const Number* number = value.number();
    return number ? number->uint64Value() : 0;
}

// Kept as an attribute, so both kinds of copy carry the time along.
void HDXAudioBuffer::setAbsoluteTime(uint64_t absoluteTime)
{
    setAttribute(Value(absoluteTime), kAbsoluteTimeKey);
}

// Read as signed, so negative positions come back intact; 0 again also means that no number is
// stored.
int64_t HDXAudioBuffer::sampleTime() const
{
    Value value = attributeForKey(kSampleTimeKey);
    const Number* number = value.number();
    return number ? number->int64Value() : 0;
}

void HDXAudioBuffer::setSampleTime(int64_t sampleTime)
{
    setAttribute(Value(sampleTime), kSampleTimeKey);
}
