// HDXRemoteIOBuffer: the area's layout, its mapping and the block transfers.
#include "HDXRemoteIOBuffer.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"
#include "HDXPropertyAddress.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace mach = platform::mach;

namespace {

uint64_t roundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// A block of `bytes` at `offset` lies wholly within `size` bytes and after the
// header, at a float's alignment. In 64 bits: the daemon's counts may be anything.
bool blockFits(uint64_t offset, uint64_t bytes, uint64_t size)
{
    return offset >= sizeof(HDXRemoteIOBuffer::Header) && offset % alignof(float) == 0 && offset <= size
        && bytes <= size - offset;
}

} // namespace

uint64_t HDXRemoteIOBuffer::blockSize(uint32_t channelCount, uint32_t frameCount)
{
    return roundUp(uint64_t(channelCount) * frameCount * sizeof(float), kBlockAlignment);
}

uint64_t HDXRemoteIOBuffer::regionSize(uint32_t channelCount, uint32_t frameCount, uint64_t pageSize)
{
    return roundUp(sizeof(Header) + 2 * blockSize(channelCount, frameCount), pageSize);
}

uint64_t HDXRemoteIOBuffer::pageSize()
{
    return uint64_t(::sysconf(_SC_PAGESIZE));
}

std::shared_ptr<HDXRemoteIOBuffer> HDXRemoteIOBuffer::initWithChannelCount(uint32_t channelCount, uint32_t frameCount)
{
    const uint64_t size = regionSize(channelCount, frameCount, pageSize());
    mach::PortName entry = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t mapped = 0;
    if (mach::makeMemoryEntry(size, &entry) != mach::KERN_SUCCESS)
        return nullptr;
    if (mach::mapMemoryEntry(entry, &address, &mapped) != mach::KERN_SUCCESS) {
        (void)mach::deallocate(entry);
        return nullptr;
    }
    auto buffer = std::make_shared<HDXRemoteIOBuffer>(PassKey {}, address, mapped, entry);
    Header& header = *buffer->m_header;
    header.channelCount = channelCount;
    header.frameCount = frameCount;
    header.sampleRate = 0;
    header.inputOffset = sizeof(Header);
    header.outputOffset = uint32_t(sizeof(Header) + blockSize(channelCount, frameCount));
    buffer->m_channelCount = channelCount;
    buffer->m_frameCount = frameCount;
    buffer->m_blocks[0] = reinterpret_cast<float*>(static_cast<uint8_t*>(address) + header.inputOffset);
    buffer->m_blocks[1] = reinterpret_cast<float*>(static_cast<uint8_t*>(address) + header.outputOffset);
    return buffer;
}

std::shared_ptr<HDXRemoteIOBuffer> HDXRemoteIOBuffer::initWithMemoryEntry(mach::PortName entry, uint64_t size)
{
    void* address = nullptr;
    uint64_t mapped = 0;
    if (size < sizeof(Header) || mach::mapMemoryEntry(entry, &address, &mapped) != mach::KERN_SUCCESS)
        return nullptr;
    auto buffer = std::make_shared<HDXRemoteIOBuffer>(PassKey {}, address, mapped, mach::MACH_PORT_NULL);
    if (mapped < sizeof(Header))
        return nullptr;
    // The header is read once: the daemon could rewrite it while it is checked.
    Header header;
    std::memcpy(&header, address, sizeof header);
    const uint64_t usable = std::min(size, mapped);
    // Two 32-bit counts multiply safely in 64 bits, but their bytes need not:
    // 2^31 channels of 2^31 frames would wrap to an empty block.
    const uint64_t samples = uint64_t(header.channelCount) * header.frameCount;
    if (samples > usable / sizeof(float))
        return nullptr;
    const uint64_t bytes = samples * sizeof(float);
    if (!blockFits(header.inputOffset, bytes, usable) || !blockFits(header.outputOffset, bytes, usable))
        return nullptr;
    buffer->m_channelCount = header.channelCount;
    buffer->m_frameCount = header.frameCount;
    buffer->m_sampleRate = header.sampleRate;
    buffer->m_blocks[0] = reinterpret_cast<float*>(static_cast<uint8_t*>(address) + header.inputOffset);
    buffer->m_blocks[1] = reinterpret_cast<float*>(static_cast<uint8_t*>(address) + header.outputOffset);
    return buffer;
}

HDXRemoteIOBuffer::HDXRemoteIOBuffer(PassKey, void* address, uint64_t size, mach::PortName entry)
    : m_address(address)
    , m_size(size)
    , m_entry(entry)
    , m_header(static_cast<Header*>(address))
{
}

HDXRemoteIOBuffer::~HDXRemoteIOBuffer()
{
    if (m_address && m_size)
        (void)mach::unmapMemoryEntry(m_address, m_size);
    if (mach::isValidName(m_entry))
        (void)mach::deallocate(m_entry);
}

void HDXRemoteIOBuffer::setSampleRate(double sampleRate)
{
    m_sampleRate = sampleRate;
    m_header->sampleRate = sampleRate;
}

mach::PortName HDXRemoteIOBuffer::makeMemoryEntry(uint64_t* size) const
{
    if (size)
        *size = m_size;
    if (!mach::isValidName(m_entry) || mach::modRefs(m_entry, mach::Right::Send, 1) != mach::KERN_SUCCESS)
        return mach::MACH_PORT_NULL;
    return m_entry;
}

void HDXRemoteIOBuffer::resolveSampleRate()
{
    m_sampleRate = m_header->sampleRate;
}

float* HDXRemoteIOBuffer::block(AudioObjectPropertyScope scope) const noexcept
{
    int32_t index = HDXPropertyAddress::indexForScope(scope);
    platform::check(index == 0 || index == 1, "a remote IO block is of the input or the output scope");
    return m_blocks[index];
}

int64_t* HDXRemoteIOBuffer::sampleTimeField(AudioObjectPropertyScope scope) const noexcept
{
    return HDXPropertyAddress::indexForScope(scope) == 0 ? &m_header->inputSampleTime : &m_header->outputSampleTime;
}

void HDXRemoteIOBuffer::checkShape(uint32_t channelCount, uint32_t frameCount) const noexcept
{
    platform::check(channelCount == m_channelCount && frameCount == m_frameCount,
        "a buffer moved through the remote IO buffer has its channel and frame counts");
}

namespace {

// Buffers of either kind move through a block the same way.
template<typename Buffer>
void readBlock(Buffer& buffer, const float* samples, const int64_t* timeField, int64_t* sampleTime) noexcept
{
    if (sampleTime)
        *sampleTime = __atomic_load_n(timeField, __ATOMIC_ACQUIRE);
    buffer.copyFromInterleavedFloats(samples);
}

// The sample time is published after the samples: a reader that polls it
// (the daemon, for the output block) sees the cycle's samples once it sees
// the cycle's time.
template<typename Buffer>
void writeBlock(const Buffer* buffer, float* samples, size_t sampleCount, int64_t* timeField, int64_t sampleTime) noexcept
{
    if (buffer)
        buffer->copyToInterleavedFloats(samples);
    else
        std::memset(samples, 0, sampleCount * sizeof(float));
    __atomic_store_n(timeField, sampleTime, __ATOMIC_RELEASE);
}

} // namespace

void HDXRemoteIOBuffer::readBuffer(HDXBuffer& buffer, int64_t* sampleTime, AudioObjectPropertyScope scope) const noexcept
{
    checkShape(buffer.channelCount(), buffer.frameCount());
    readBlock(buffer, block(scope), sampleTimeField(scope), sampleTime);
}

void HDXRemoteIOBuffer::readAudioBuffer(
    HDXAudioBuffer& buffer, int64_t* sampleTime, AudioObjectPropertyScope scope) const noexcept
{
    checkShape(buffer.channelCount(), buffer.frameCount());
    readBlock(buffer, block(scope), sampleTimeField(scope), sampleTime);
}

void HDXRemoteIOBuffer::writeBuffer(const HDXBuffer* buffer, int64_t sampleTime, AudioObjectPropertyScope scope) noexcept
{
    float* samples = block(scope);
    if (buffer)
        checkShape(buffer->channelCount(), buffer->frameCount());
    writeBlock(buffer, samples, size_t(m_channelCount) * m_frameCount, sampleTimeField(scope), sampleTime);
}

void HDXRemoteIOBuffer::writeAudioBuffer(
    const HDXAudioBuffer* buffer, int64_t sampleTime, AudioObjectPropertyScope scope) noexcept
{
    float* samples = block(scope);
    if (buffer)
        checkShape(buffer->channelCount(), buffer->frameCount());
    writeBlock(buffer, samples, size_t(m_channelCount) * m_frameCount, sampleTimeField(scope), sampleTime);
}
