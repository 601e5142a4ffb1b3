// MachRemoteWireFuzzer: packets from another process, with a few real descriptors passed alongside, and the reply
// number read from one that does not decode.
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteRing.h"
#include "platform/Mach/RemoteWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <span>

using namespace platform::mach;

// The first byte picks which descriptors come with the packet (bit 0 a message
// socket, bit 1 a memfd holding 64 bytes, bit 2 a pipe, which no item accepts,
// bit 3 a sealed page, which serves as a control block or a memory entry).
// Decoding must never read outside the packet, and must close every descriptor
// it does not hand back in the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<RemoteFd> fds;
    if (data[0] & 1) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
            close(pair[1]);
            fds.emplace_back(pair[0]);
        }
    }
    if (data[0] & 2) {
        RemoteFd memory(memfd_create("fuzz", MFD_CLOEXEC));
        static const char bytes[64] = {};
        if (memory && write(memory.get(), bytes, sizeof bytes) == ssize_t(sizeof bytes))
            fds.push_back(std::move(memory));
    }
    if (data[0] & 4) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) == 0) {
            close(pipeFds[1]);
            fds.emplace_back(pipeFds[0]);
        }
    }
    if (data[0] & 8) {
        static auto block = RemoteControlBlock::create(5);
        if (block)
            fds.emplace_back(fcntl(block->fd(), F_DUPFD_CLOEXEC, 0));
    }
    std::vector<int> passed;
    for (const RemoteFd& fd : fds)
        passed.push_back(fd.get());
    auto packet = std::as_bytes(std::span(data + 1, size - 1));
    uint32_t magic = 0;
    if (packet.size() >= sizeof(magic))
        std::memcpy(&magic, packet.data(), sizeof(magic));
    if (magic == kRemoteHelloMagic) {
        auto hello = decodeRemoteHello(packet, fds);
        if (!fds.empty())
            abort();
        return 0;
    }
    if (magic == kRemoteRingMagic) {
        auto file = decodeRemoteRingOffer(packet, fds);
        if (!fds.empty())
            abort();
        // None of the descriptors given is a ring's memory file.
        if (file && RemoteRing::adopt(std::move(file.value())))
            abort();
        return 0;
    }
    if (magic == kRemoteReleaseMagic) {
        auto release = decodeRemoteRelease(packet, fds);
        if (!fds.empty() || (release && !passed.empty()))
            abort();
        return 0;
    }
    // What a reader takes from a packet that does not decode: the reply number alone, read within the packet,
    // and the one a frame that decodes carries.
    const uint64_t replyNumber = remoteReplyNumberOf(packet);
    auto frame = decodeRemoteFrame(packet, fds);
    if (!fds.empty())
        abort();
    if (frame && (frame->reply.kind == RemoteItemKind::ReplyOnConnection) != (replyNumber != 0))
        abort();
    if (frame && frame->reply.kind == RemoteItemKind::ReplyOnConnection && frame->reply.size != replyNumber)
        abort();
    if (!frame) {
        for (int fd : passed) {
            if (fcntl(fd, F_GETFD) != -1)
                abort();
        }
    }
    return 0;
}
