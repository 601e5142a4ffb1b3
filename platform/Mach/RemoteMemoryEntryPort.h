// RemoteMemoryEntryPort: the port object behind a memory entry right: a sealed memfd and its size.
#pragma once

#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/detail/PortObject.h"

#include <memory>

namespace platform::mach {

// Not a message queue: sending to it fails as to a dead destination would.
// Its memory lives as long as any right or mapping. Any thread.
class RemoteMemoryEntryPort final : public detail::PortObject {
public:
    static constexpr Transport kTransport = Transport::MemoryEntry;
    // A new entry of `size` bytes (a multiple of the page size), or nothing.
    static std::shared_ptr<RemoteMemoryEntryPort> create(uint64_t size);
    // An entry that arrived from another process; nothing unless `fd` is a memfd
    // of exactly `size` bytes, sealed against shrinking and growing.
    static std::shared_ptr<RemoteMemoryEntryPort> adopt(RemoteFd fd, uint64_t size);

    KernReturn enqueue(detail::KernelMessage&, bool, detail::Deadline) override
    {
        return MACH_SEND_INVALID_DEST;
    }
    bool isDead() const override { return false; }
    void sendRightAdded(bool) override { }
    void sendRightRemoved() override { }

    int fd() const { return m_fd.get(); }
    uint64_t size() const { return m_size; }

    static bool isAcceptable(int fd, uint64_t size);

    struct PassKey { };
    RemoteMemoryEntryPort(PassKey, RemoteFd fd, uint64_t size)
        : PortObject(kTransport)
        , m_fd(std::move(fd))
        , m_size(size)
    {
    }

private:
    RemoteFd m_fd;
    uint64_t m_size;
};

} // namespace platform::mach
