// RemoteMemoryEntry: memory entries as sealed memfds behind send rights.
#include "platform/Mach/RemoteMemoryEntry.h"

#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/detail/PortSpace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mach {

namespace {

// Backs shared memory regions with sealed memfds and hands them out as port names. makeMemoryEntry
// builds a port around a new file and copies a send right out to the caller; mapMemoryEntry goes
// the other way, from name to right to port to mapping. Descriptors made elsewhere enter through
// adopt, which takes only what isAcceptable passes.
constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kMaximumEntrySize = 1ull << 30;
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

} // namespace

std::shared_ptr<RemoteMemoryEntryPort> RemoteMemoryEntryPort::create(uint64_t size)
{
    if (size == 0 || size > kMaximumEntrySize || size % kPageSize != 0)
        return nullptr;
    RemoteFd fd(memfd_create("mach-memory-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The order matters: once F_SEAL_GROW is set, ftruncate could no longer give the empty file
    // its length.
    if (!fd || ftruncate(fd.get(), off_t(size)) != 0 || fcntl(fd.get(), F_ADD_SEALS, kRequiredSeals) != 0)
        return nullptr;
    return std::make_shared<RemoteMemoryEntryPort>(PassKey {}, std::move(fd), size);
}

bool RemoteMemoryEntryPort::isAcceptable(int fd, uint64_t size)
{
    struct stat status;
    if (fd < 0 || size == 0 || size > kMaximumEntrySize || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size < 0 || uint64_t(status.st_size) != size)
        return false;
    // A peer that could still shrink the file would turn our reads of the
    // mapping into SIGBUS.
    int seals = fcntl(fd, F_GET_SEALS);
    // Seals can be added but never removed, so the answer still holds after this check.
    return seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) == (F_SEAL_SHRINK | F_SEAL_GROW);
}

std::shared_ptr<RemoteMemoryEntryPort> RemoteMemoryEntryPort::adopt(RemoteFd fd, uint64_t size)
{
    if (!isAcceptable(fd.get(), size))
        return nullptr;
    return std::make_shared<RemoteMemoryEntryPort>(PassKey {}, std::move(fd), size);
}

KernReturn makeMemoryEntry(uint64_t size, PortName* entry)
{
    if (!entry || size == 0 || size > kMaximumEntrySize)
        return KERN_INVALID_ARGUMENT;
    // Rounds up to whole pages: 5000 becomes 9095 / 4096 = 2 pages, or 8192 bytes. The bound
    // checked above keeps the sum from wrapping, and being a multiple of the page size itself, it
    // still holds after rounding.
    auto port = RemoteMemoryEntryPort::create((size + kPageSize - 1) / kPageSize * kPageSize);
    if (!port)
        return KERN_RESOURCE_SHORTAGE;
    Disposition kind;
    *entry = detail::PortSpace::shared().copyOut(detail::SendRight(std::move(port), true), &kind);
    // On failure `*entry` has already been overwritten with the invalid name.
    return isValidName(*entry) ? KERN_SUCCESS : KERN_RESOURCE_SHORTAGE;
}

KernReturn mapMemoryEntry(PortName entry, void** address, uint64_t* size)
{
    if (!address || !size)
        return KERN_INVALID_ARGUMENT;
    detail::CarriedRight right;
    if (KernReturn status = detail::PortSpace::shared().copyIn(entry, MACH_MSG_TYPE_COPY_SEND, &right);
        status != KERN_SUCCESS)
        return status;
    auto* send = std::get_if<detail::SendRight>(&right);
    // Null for a right of another type as well as for a port of another kind; both end as
    // KERN_INVALID_RIGHT.
    auto port = send ? detail::portAs<RemoteMemoryEntryPort>(send->port()) : nullptr;
    if (!port)
        return KERN_INVALID_RIGHT;
    // The kernel's mapping holds its own reference to the file, so it outlasts `port` and its
    // descriptor.
    void* mapped = mmap(nullptr, port->size(), PROT_READ | PROT_WRITE, MAP_SHARED, port->fd(), 0);
    if (mapped == MAP_FAILED)
        return KERN_RESOURCE_SHORTAGE;
    // Not inherited: a child process gets no view of the region.
    madvise(mapped, port->size(), MADV_DONTFORK);
    *address = mapped;
    *size = port->size();
    return KERN_SUCCESS;
}

KernReturn unmapMemoryEntry(void* address, uint64_t size)
{
    if (!address || size == 0)
        return KERN_INVALID_ARGUMENT;
    // No record of mappings is kept, so the caller must pass back the address and size that
    // mapMemoryEntry gave.
    return munmap(address, size) == 0 ? KERN_SUCCESS : KERN_INVALID_ADDRESS;
}

} // namespace platform::mach
