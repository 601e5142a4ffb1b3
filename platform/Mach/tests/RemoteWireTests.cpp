// RemoteWireTests: packets that decode, and the ways a packet from another process is refused.
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteWire.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>

using namespace platform::mach;

namespace {

struct Message {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
    OOLDescriptor data;
};

std::vector<std::byte> messageBytes(uint32_t dataSize)
{
    Message message;
    message.header.bits = MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.id = 42;
    message.body.descriptorCount = 2;
    message.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    message.data.size = dataSize;
    std::vector<std::byte> bytes(sizeof message);
    std::memcpy(bytes.data(), &message, sizeof message);
    return bytes;
}

RemoteFd memoryWith(const std::string& text)
{
    RemoteFd fd(memfd_create("test", MFD_CLOEXEC));
    EXPECT_EQ(write(fd.get(), text.data(), text.size()), ssize_t(text.size()));
    return fd;
}

RemoteFd seqPacketEnd()
{
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    close(fds[1]);
    return RemoteFd(fds[0]);
}

RemoteFd streamEnd()
{
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    close(fds[1]);
    return RemoteFd(fds[0]);
}

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A well-formed packet of a message with one send right and five bytes of memory.
struct Packet {
    std::vector<std::byte> bytes;
    std::vector<RemoteFd> fds;
};

Packet goodPacket(PortKey key = {1, 2})
{
    Packet packet;
    packet.fds.push_back(seqPacketEnd());
    packet.fds.push_back(memoryWith("hello"));
    RemoteOutItem items[2] = {{RemoteItemKind::Send, packet.fds[0].get(), key, 0},
        {RemoteItemKind::Memory, packet.fds[1].get(), {}, 5}};
    std::vector<int> order;
    packet.bytes = encodeRemoteFrame(messageBytes(5), RemoteOutItem {}, items, order);
    EXPECT_EQ(order, (std::vector<int> {packet.fds[0].get(), packet.fds[1].get()}));
    return packet;
}

template<typename Record> void patch(std::vector<std::byte>& bytes, size_t offset, const Record& record)
{
    std::memcpy(bytes.data() + offset, &record, sizeof record);
}

constexpr size_t kFirstItem = sizeof(RemoteFrameHeader) + sizeof(RemoteFrameRecord);
constexpr size_t kSecondItem = kFirstItem + sizeof(RemoteFrameRecord);
constexpr size_t kMessage = kSecondItem + sizeof(RemoteFrameRecord);

} // namespace

TEST(RemoteWire, WellFormedPacketDecodesWithItsRightsAndMemory)
{
    Packet packet = goodPacket({7, 9});
    int socket = packet.fds[0].get();
    int memory = packet.fds[1].get();
    auto frame = decodeRemoteFrame(packet.bytes, packet.fds);
    ASSERT_TRUE(frame.ok()) << frame.error().message;
    EXPECT_EQ(frame->message, messageBytes(5));
    EXPECT_EQ(frame->reply.kind, RemoteItemKind::None);
    ASSERT_EQ(frame->items.size(), 2u);
    EXPECT_EQ(frame->items[0].kind, RemoteItemKind::Send);
    EXPECT_EQ(frame->items[0].fd.get(), socket);
    EXPECT_EQ(frame->items[0].key, (PortKey {7, 9}));
    EXPECT_EQ(frame->items[1].kind, RemoteItemKind::Memory);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->items[1].memory.data()), 5), "hello");
    EXPECT_FALSE(isOpen(memory)) << "memory is read out and its file closed";
}

TEST(RemoteWire, MalformedPacketsAreRefusedAndTheirDescriptorsClosed)
{
    using Change = std::function<void(Packet&)>;
    auto record = [](Packet& packet, size_t offset) {
        RemoteFrameRecord value;
        std::memcpy(&value, packet.bytes.data() + offset, sizeof value);
        return value;
    };
    struct Row {
        const char* name;
        Change change;
    };
    const Row rows[] = {
        {"wrong magic", [](Packet& p) { patch(p.bytes, 0, uint32_t(0x12345678)); }},
        {"cut short", [](Packet& p) { p.bytes.resize(p.bytes.size() - 4); }},
        {"trailing bytes", [](Packet& p) { p.bytes.resize(p.bytes.size() + 4); }},
        {"more items than the limit",
            [](Packet& p) { patch(p.bytes, 8, uint32_t(kRemoteMaximumItems + 1)); }},
        {"item count disagrees with the descriptors", [](Packet& p) { patch(p.bytes, 8, uint32_t(1)); }},
        {"inline size beyond the limit",
            [](Packet& p) { patch(p.bytes, 4, uint32_t(kRemoteMaximumInline + 4)); }},
        {"message size field lies",
            [](Packet& p) { patch(p.bytes, kMessage + offsetof(MessageHeader, size), uint32_t(24)); }},
        {"descriptor index out of range",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.fdIndex = 5;
                patch(p.bytes, kFirstItem, r);
            }},
        {"one descriptor claimed twice",
            [&](Packet& p) {
                auto r = record(p, kSecondItem);
                r.fdIndex = 0;
                patch(p.bytes, kSecondItem, r);
            }},
        {"negative descriptor index",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.fdIndex = -2;
                patch(p.bytes, kFirstItem, r);
            }},
        {"a descriptor the packet does not use", [](Packet& p) { p.fds.push_back(memoryWith("spare")); }},
        {"a right that is a stream socket", [](Packet& p) { p.fds[0] = streamEnd(); }},
        {"a right that is a memory file", [](Packet& p) { p.fds[0] = memoryWith("x"); }},
        {"memory that is a socket", [](Packet& p) { p.fds[1] = seqPacketEnd(); }},
        {"memory file shorter than its size", [](Packet& p) { p.fds[1] = memoryWith("hi"); }},
        {"memory size disagrees with its descriptor",
            [&](Packet& p) {
                auto r = record(p, kSecondItem);
                r.size = 4;
                patch(p.bytes, kSecondItem, r);
            }},
        {"memory record on a port descriptor",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.kind = uint8_t(RemoteItemKind::Memory);
                patch(p.bytes, kFirstItem, r);
            }},
        {"right record on a memory descriptor",
            [&](Packet& p) {
                auto r = record(p, kSecondItem);
                r.kind = uint8_t(RemoteItemKind::Send);
                patch(p.bytes, kSecondItem, r);
            }},
        {"unknown item kind",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.kind = 9;
                patch(p.bytes, kFirstItem, r);
            }},
        {"dead name that names a descriptor",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.kind = uint8_t(RemoteItemKind::DeadName);
                patch(p.bytes, kFirstItem, r);
            }},
        {"reply record that is memory",
            [&](Packet& p) {
                auto r = record(p, sizeof(RemoteFrameHeader));
                r.kind = uint8_t(RemoteItemKind::Memory);
                patch(p.bytes, sizeof(RemoteFrameHeader), r);
            }},
        {"fewer bytes than a frame header", [](Packet& p) { p.bytes.resize(10); }},
        {"control block that is not sealed",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.controlIndex = 2;
                patch(p.bytes, kFirstItem, r);
                p.fds.push_back(memoryWith("page"));
            }},
        {"control block on memory",
            [&](Packet& p) {
                auto r = record(p, kSecondItem);
                r.controlIndex = 2;
                patch(p.bytes, kSecondItem, r);
                p.fds.push_back(RemoteFd(fcntl(RemoteControlBlock::create(1)->fd(), F_DUPFD_CLOEXEC, 0)));
            }},
        {"memory entry that is not sealed",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.kind = uint8_t(RemoteItemKind::MemoryEntry);
                r.size = 4096;
                patch(p.bytes, kFirstItem, r);
                p.fds[0] = memoryWith(std::string(4096, 'm'));
            }},
        {"memory entry of another size than its record",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.kind = uint8_t(RemoteItemKind::MemoryEntry);
                r.size = 8192;
                patch(p.bytes, kFirstItem, r);
                p.fds[0] = RemoteFd(fcntl(RemoteControlBlock::create(1)->fd(), F_DUPFD_CLOEXEC, 0));
            }},
        {"control block index shared with the right",
            [&](Packet& p) {
                auto r = record(p, kFirstItem);
                r.controlIndex = 0;
                patch(p.bytes, kFirstItem, r);
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Packet packet = goodPacket();
        row.change(packet);
        std::vector<int> passed;
        for (const RemoteFd& fd : packet.fds)
            passed.push_back(fd.get());
        auto frame = decodeRemoteFrame(packet.bytes, packet.fds);
        EXPECT_FALSE(frame.ok());
        EXPECT_TRUE(packet.fds.empty());
        for (int fd : passed)
            EXPECT_FALSE(isOpen(fd)) << "descriptor " << fd << " left open";
    }
}

TEST(RemoteWire, HelloNamesThePortAndPassesItsControlBlock)
{
    auto block = RemoteControlBlock::create(5);
    ASSERT_NE(block, nullptr);
    std::vector<RemoteFd> fds;
    fds.emplace_back(fcntl(block->fd(), F_DUPFD_CLOEXEC, 0));
    auto hello = decodeRemoteHello(encodeRemoteHello({3, 4}), fds);
    ASSERT_TRUE(hello.ok()) << hello.error().message;
    EXPECT_EQ(hello->key, (PortKey {3, 4}));
    EXPECT_TRUE(bool(hello->control));

    struct Row {
        const char* name;
        std::vector<std::byte> bytes;
        std::function<RemoteFd()> fd;
    };
    auto cut = encodeRemoteHello({3, 4});
    cut.pop_back();
    const Row rows[] = {
        {"cut short", cut, nullptr},
        {"no port", encodeRemoteHello({}), nullptr},
        {"an unsealed memory file as control block", encodeRemoteHello({3, 4}),
            [] { return memoryWith("x"); }},
        {"a socket as control block", encodeRemoteHello({3, 4}), seqPacketEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<RemoteFd> passed;
        if (row.fd)
            passed.push_back(row.fd());
        EXPECT_FALSE(decodeRemoteHello(row.bytes, passed).ok());
        EXPECT_TRUE(passed.empty());
    }
}

TEST(RemoteWire, ControlBlockCountsToTheLimitAndNeverBelowZero)
{
    auto receiver = RemoteControlBlock::create(2);
    ASSERT_NE(receiver, nullptr);
    auto sender = RemoteControlBlock::adopt(receiver->fd());
    ASSERT_NE(sender, nullptr) << "a sealed page is accepted";
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_FALSE(sender->tryCountIn()) << "the limit is shared through the page";
    EXPECT_FALSE(sender->waitForRoom(detail::deadlineAfter(kNoWait)));
    receiver->countOut();
    EXPECT_TRUE(sender->tryCountIn());
    receiver->setLimit(4);
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_EQ(receiver->queued(), 3u);
    for (int index = 0; index < 5; ++index)
        receiver->countOut();
    EXPECT_EQ(receiver->queued(), 0u) << "a peer's stray count-out cannot wrap the count";
    EXPECT_EQ(RemoteControlBlock::adopt(memoryWith("not sealed").get()), nullptr);
}
