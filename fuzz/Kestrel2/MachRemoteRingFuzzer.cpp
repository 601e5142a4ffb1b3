// MachRemoteRingFuzzer: the shared memory of a connection's ring, as a hostile writer could leave it.
#include "platform/Mach/RemoteRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace platform::mach;

namespace {

constexpr size_t kHeaderPage = 4096;
constexpr size_t kFileSize = kHeaderPage + RemoteRing::kCapacity;

// One sealed memory file, rewritten for each input: a fresh one costs more
// system calls than the reading it is there for. The seals stand as any peer's
// would, so adopt() checks them each time.
struct Memory {
    int fd = -1;
    std::byte* bytes = nullptr;
};

const Memory& memory()
{
    static const Memory made = [] {
        Memory memory;
        memory.fd = memfd_create("fuzz-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (memory.fd < 0 || ftruncate(memory.fd, kFileSize) != 0
            || fcntl(memory.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            abort();
        void* mapped = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
        if (mapped == MAP_FAILED)
            abort();
        memory.bytes = static_cast<std::byte*>(mapped);
        return memory;
    }();
    return made;
}

} // namespace

// The input is the file from its start: the header page (the writer's position
// at 0, the reader's at 64, the sleeping word at 128), then the entries; what
// it does not reach is zero. Two readers adopt it: one takes each entry, the
// other closes the ring, discarding them, and both must agree on how many
// there were and on whether the ring is broken. Nothing may be read outside
// the mapping.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Memory& shared = memory();
    const size_t used = size < kFileSize ? size : kFileSize;
    std::memcpy(shared.bytes, data, used);
    std::memset(shared.bytes + used, 0, kFileSize - used);

    auto taker = RemoteRing::adopt(RemoteFd(fcntl(shared.fd, F_DUPFD_CLOEXEC, 0)));
    auto discarder = RemoteRing::adopt(RemoteFd(fcntl(shared.fd, F_DUPFD_CLOEXEC, 0)));
    if (!taker || !discarder)
        abort();
    static std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    size_t taken = 0;
    while (taker->next()) {
        if (taker->take(into) > RemoteRing::kMaximumEntry)
            abort();
        ++taken;
    }
    // It read until none was left: nothing waits, broken or not.
    if (!taker->sleepUnlessWaiting())
        abort();
    // Each reader keeps the position it started from, whatever the other wrote since.
    const size_t discarded = discarder->close();
    if (discarded != taken || discarder->broken() != taker->broken())
        abort();
    if (!discarder->sleepUnlessWaiting())
        abort();
    return 0;
}
