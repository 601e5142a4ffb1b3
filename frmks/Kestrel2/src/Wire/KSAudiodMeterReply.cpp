// KSAudiodMeterReply: the size a meter's creation reports and the read-only mapping of the memory it hands out.
#include "KSAudiodMeterReply.h"

#include "HDXError.h"

#include "platform/Foundation/Number.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <sys/mman.h>
#include <unistd.h>

uint64_t KSAudiodSharedStateSize(const platform::foundation::Dictionary& reply)
{
    const platform::foundation::Value* size = reply.find("size");
    return size && size->number() ? size->number()->uint64Value() : 0;
}

platform::Result<KSAudiodSharedState> KSAudiodMapSharedState(platform::mach::PortName entry, uint64_t size)
{
    void* address = nullptr;
    uint64_t mapped = 0;
    if (!platform::mach::isValidName(entry) || size == 0
        || platform::mach::mapMemoryEntry(entry, &address, &mapped) != platform::mach::KERN_SUCCESS)
        return hdx_errorWithString("shared state not valid");
    // A size beyond the memory would have the meter read past its end; the
    // memory is only ever read here, so nothing may write through this mapping.
    if (size > mapped || mprotect(address, mapped, PROT_READ) != 0) {
        (void)platform::mach::unmapMemoryEntry(address, mapped);
        return hdx_errorWithString("shared state not valid");
    }
    // The meter unmaps the size it was given: pages past it are let go now.
    uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    uint64_t kept = (size + page - 1) / page * page;
    if (kept < mapped)
        (void)platform::mach::unmapMemoryEntry(static_cast<char*>(address) + kept, mapped - kept);
    return KSAudiodSharedState {address, size};
}
