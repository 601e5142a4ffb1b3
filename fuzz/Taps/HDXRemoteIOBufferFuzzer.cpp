// HDXRemoteIOBufferFuzzer: any bytes as the area the daemon hands over in 5200 (its first bytes the size the
// request states); an area that is accepted is read and written block by block, which must stay inside it.
#include "HDXBuffer.h"
#include "HDXRemoteIOBuffer.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <cstdint>
#include <cstring>

namespace mach = platform::mach;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kLargestArea = 1 << 16;
    if (size < sizeof(uint64_t) || size - sizeof(uint64_t) > kLargestArea)
        return 0;
    uint64_t stated = 0;
    std::memcpy(&stated, data, sizeof stated);
    const size_t contents = size - sizeof stated;
    mach::PortName entry = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t mapped = 0;
    if (mach::makeMemoryEntry(std::max<size_t>(contents, 1), &entry) != mach::KERN_SUCCESS)
        return 0;
    if (mach::mapMemoryEntry(entry, &address, &mapped) == mach::KERN_SUCCESS) {
        std::memcpy(address, data + sizeof stated, contents);
        (void)mach::unmapMemoryEntry(address, mapped);
    }
    if (auto area = HDXRemoteIOBuffer::initWithMemoryEntry(entry, stated)) {
        auto buffer = HDXBuffer::create(area->channelCount(), area->frameCount(), 48000, false);
        int64_t sampleTime = 0;
        area->readBuffer(*buffer, &sampleTime, kAudioObjectPropertyScopeInput);
        area->writeBuffer(buffer.get(), sampleTime, kAudioObjectPropertyScopeOutput);
        area->writeBuffer(nullptr, sampleTime, kAudioObjectPropertyScopeInput);
    }
    (void)mach::deallocate(entry);
    return 0;
}
