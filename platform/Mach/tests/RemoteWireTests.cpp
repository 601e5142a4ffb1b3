// RemoteWireTests: packets that decode, and the ways a packet from another process is refused.
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteWire.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace platform::mach;

namespace {

// Encodes frames, hellos and releases, bends the bytes or the list of descriptors passed with
// them, and checks what the decoders hand back or refuse. Many refusals start from goodPacket,
// with patch overwriting a field at a known offset. Decoders take the RemoteFd objects out of the
// list they are given, so tests note the raw numbers first and ask isOpen afterwards. Later tests
// turn to the control block, a page through which a sender's and a receiver's object share one
// count and limit, and to the sealed files that carry large memory.
struct Message {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
    OOLDescriptor data;
};

// Builds a message with a port descriptor followed by a memory descriptor, the order in which
// goodPacket lists its items. Each record is checked against the descriptor at its own place, so
// `dataSize` must equal the size in the memory record for the packet to decode.
std::vector<std::byte> messageBytes(uint32_t dataSize)
{
    Message message;
    message.header.bits = MACH_MSGH_BITS_COMPLEX;
    // The size field covers the whole message, descriptors included. The decoder compares it with
    // the bytes it received, as the row "message size field lies" shows.
    message.header.size = sizeof message;
    message.header.id = 42;
    message.body.descriptorCount = 2;
    message.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    message.data.size = dataSize;
    std::vector<std::byte> bytes(sizeof message);
    std::memcpy(bytes.data(), &message, sizeof message);
    return bytes;
}

// The bytes of a message of a header alone.
std::vector<std::byte> headerOnlyBytes()
{
    MessageHeader header {};
    header.size = sizeof header;
    header.id = 7;
    std::vector<std::byte> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// Returns a memory file holding `text`. It is created without MFD_ALLOW_SEALING, so no write,
// shrink or grow seal can be put on it later, which is what the rows about unsealed files need.
RemoteFd memoryWith(const std::string& text)
{
    RemoteFd fd(memfd_create("test", MFD_CLOEXEC));
    // The write leaves the file offset at the end, so a plain read() would find nothing: a reader
    // has to name offset 0 or map the file. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(write(fd.get(), text.data(), text.size()), ssize_t(text.size()));
    return fd;
}

// Returns one end of a socket pair of the type the decoder accepts as a port right. The tests look
// only at the socket's type and at whether it is open, so the other end can be closed at once.
RemoteFd seqPacketEnd()
{
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    close(fds[1]);
    return RemoteFd(fds[0]);
}

// Differs from seqPacketEnd in the socket type alone, so a refusal of this descriptor comes from
// the type and not from its being a socket.
RemoteFd streamEnd()
{
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    close(fds[1]);
    return RemoteFd(fds[0]);
}

// A descriptor of a fresh control block's page, sealed as a control block is.
RemoteFd sealedPage()
{
    // The block is a temporary that dies at the end of this statement. The duplicate is a
    // descriptor of its own, so the page stays reachable through the returned RemoteFd.
    return RemoteFd(fcntl(RemoteControlBlock::create(1)->fd(), F_DUPFD_CLOEXEC, 0));
}

// F_GETFD fails on a number that is not open. A number is reused by the next open, so the answer
// means something only if nothing was opened between the close and this call.
bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A well-formed packet of a message with one send right and five bytes of memory.
struct Packet {
    std::vector<std::byte> bytes;
    // A record's fdIndex and controlIndex are positions in this list: in a good packet 0 is the
    // right's socket and 1 is the memory file. A descriptor pushed by a test becomes index 2.
    std::vector<RemoteFd> fds;
};

// The items borrow the descriptor numbers through get(), while the returned packet goes on owning
// them. The key is a parameter so that a test can tell a decoded key from the default one.
Packet goodPacket(PortKey key = {1, 2})
{
    Packet packet;
    packet.fds.push_back(seqPacketEnd());
    packet.fds.push_back(memoryWith("hello"));
    RemoteOutItem items[2] = {{RemoteItemKind::Send, packet.fds[0].get(), key, 0},
        {RemoteItemKind::Memory, packet.fds[1].get(), {}, 5}};
    std::vector<int> order;
    packet.bytes = encodeRemoteFrame(messageBytes(5), RemoteOutItem {}, items, order);
    // The encoder gives back the descriptors in the order its records number them. That must match
    // the order of packet.fds, or the indexes in the records would point at the wrong files.
    EXPECT_EQ(order, (std::vector<int> {packet.fds[0].get(), packet.fds[1].get()}));
    return packet;
}

// Copies the bytes of `record` over the packet, which needs no alignment at `offset`. Nothing
// checks the range: offset plus the size of the record must lie within `bytes`. The type of the
// argument sets the width written, hence the explicit uint32_t and uint64_t at the calls.
template<typename Record> void patch(std::vector<std::byte>& bytes, size_t offset, const Record& record)
{
    std::memcpy(bytes.data() + offset, &record, sizeof record);
}

// A frame is laid out as header, reply record, item records, then the message. The reply record is
// there even when there is no reply, so the first item starts one record after the header. These
// offsets hold for goodPacket only: an answer or sequence number sits right after the header and
// moves all that follows by 8 bytes.
constexpr size_t kFirstItem = sizeof(RemoteFrameHeader) + sizeof(RemoteFrameRecord);
constexpr size_t kSecondItem = kFirstItem + sizeof(RemoteFrameRecord);
constexpr size_t kMessage = kSecondItem + sizeof(RemoteFrameRecord);

} // namespace

TEST(RemoteWire, WellFormedPacketDecodesWithItsRightsAndMemory)
{
    Packet packet = goodPacket({7, 9});
    // Both numbers are read before decoding, because the decoder moves the descriptors out of
    // packet.fds.
    int socket = packet.fds[0].get();
    int memory = packet.fds[1].get();
    auto frame = decodeRemoteFrame(packet.bytes, packet.fds);
    ASSERT_TRUE(frame.ok()) << frame.error().message;
    EXPECT_TRUE(std::ranges::equal(frame->message, messageBytes(5)));
    EXPECT_EQ(frame->reply.kind, RemoteItemKind::None);
    ASSERT_EQ(frame->items.size(), 2u);
    EXPECT_EQ(frame->items[0].kind, RemoteItemKind::Send);
    // The same number shows that the descriptor was handed over and not duplicated.
    EXPECT_EQ(frame->items[0].fd.get(), socket);
    EXPECT_EQ(frame->items[0].key, (PortKey {7, 9}));
    EXPECT_EQ(frame->items[1].kind, RemoteItemKind::Memory);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->items[1].memory.data()), 5), "hello");
    EXPECT_FALSE(isOpen(memory)) << "memory is read out and its file closed";
}

TEST(RemoteWire, MalformedPacketsAreRefusedAndTheirDescriptorsClosed)
{
    using Change = std::function<void(Packet&)>;
    // A change of the record at `offset` by `edit`; `more` then changes the rest of the packet.
    auto editRecord
        = [](size_t offset, std::function<void(RemoteFrameRecord&)> edit, Change more = nullptr) -> Change {
        // Captures by copy, since the returned function runs long after the parameters of
        // editRecord are gone. `more` runs last and can therefore add the descriptor that the
        // edited record names.
        return [=](Packet& p) {
            RemoteFrameRecord r;
            std::memcpy(&r, p.bytes.data() + offset, sizeof r);
            edit(r);
            patch(p.bytes, offset, r);
            if (more)
                more(p);
        };
    };
    struct Row {
        const char* name;
        Change change;
    };
    // Each row spoils a packet that would otherwise decode. The header fields patched by number
    // are the magic at 0, the inline size at 4 and the item count at 8. The negative index is -2
    // because -1 is the value of a record that has no descriptor. Where controlIndex is set to 2,
    // a third descriptor is pushed as well, so the index is in range and the refusal concerns the
    // file behind it.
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
            editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.fdIndex = 5; })},
        {"one descriptor claimed twice",
            editRecord(kSecondItem, [](RemoteFrameRecord& r) { r.fdIndex = 0; })},
        {"negative descriptor index", editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.fdIndex = -2; })},
        {"a descriptor the packet does not use", [](Packet& p) { p.fds.push_back(memoryWith("spare")); }},
        {"a right that is a stream socket", [](Packet& p) { p.fds[0] = streamEnd(); }},
        {"a right that is a memory file", [](Packet& p) { p.fds[0] = memoryWith("x"); }},
        {"memory that is a socket", [](Packet& p) { p.fds[1] = seqPacketEnd(); }},
        {"memory file shorter than its size", [](Packet& p) { p.fds[1] = memoryWith("hi"); }},
        {"memory size disagrees with its descriptor",
            editRecord(kSecondItem, [](RemoteFrameRecord& r) { r.size = 4; })},
        {"memory record on a port descriptor",
            editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.kind = uint8_t(RemoteItemKind::Memory); })},
        {"right record on a memory descriptor",
            editRecord(kSecondItem, [](RemoteFrameRecord& r) { r.kind = uint8_t(RemoteItemKind::Send); })},
        {"unknown item kind", editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.kind = 9; })},
        {"dead name that names a descriptor",
            editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.kind = uint8_t(RemoteItemKind::DeadName); })},
        {"reply record that is memory",
            editRecord(sizeof(RemoteFrameHeader),
                [](RemoteFrameRecord& r) { r.kind = uint8_t(RemoteItemKind::Memory); })},
        {"fewer bytes than a frame header", [](Packet& p) { p.bytes.resize(10); }},
        {"control block that is not sealed",
            editRecord(
                kFirstItem, [](RemoteFrameRecord& r) { r.controlIndex = 2; },
                [](Packet& p) { p.fds.push_back(memoryWith("page")); })},
        {"control block on memory",
            editRecord(
                kSecondItem, [](RemoteFrameRecord& r) { r.controlIndex = 2; },
                [](Packet& p) { p.fds.push_back(sealedPage()); })},
        {"memory entry that is not sealed",
            editRecord(
                kFirstItem,
                [](RemoteFrameRecord& r) {
                    // The file is exactly 4096 bytes long, as the record says, so size is not what
                    // is wrong with it: only the seals are missing.
                    r.kind = uint8_t(RemoteItemKind::MemoryEntry);
                    r.size = 4096;
                },
                [](Packet& p) { p.fds[0] = memoryWith(std::string(4096, 'm')); })},
        {"memory entry of another size than its record",
            editRecord(
                kFirstItem,
                [](RemoteFrameRecord& r) {
                    // Here the file does carry seals, and the record claims 8192 bytes for a file
                    // of another size.
                    r.kind = uint8_t(RemoteItemKind::MemoryEntry);
                    r.size = 8192;
                },
                [](Packet& p) { p.fds[0] = sealedPage(); })},
        {"control block index shared with the right",
            editRecord(kFirstItem, [](RemoteFrameRecord& r) { r.controlIndex = 0; })},
        {"connection reply right on a port descriptor",
            editRecord(kFirstItem, [](RemoteFrameRecord& r) {
                // For this kind the size field carries the reply's number and not a length. A
                // nonzero 3 keeps the missing number from being the reason for the refusal.
                r.kind = uint8_t(RemoteItemKind::ReplyOnConnection);
                r.size = 3;
            })},
        {"connection reply right without a number",
            editRecord(sizeof(RemoteFrameHeader),
                [](RemoteFrameRecord& r) { r.kind = uint8_t(RemoteItemKind::ReplyOnConnection); })},
        {"connection reply right naming a descriptor",
            editRecord(sizeof(RemoteFrameHeader),
                [](RemoteFrameRecord& r) {
                    // Kind and size alone would make a reply right numbered 3. Such a right lives
                    // on the connection that carries the packet, so naming a descriptor as well is
                    // the error.
                    r.kind = uint8_t(RemoteItemKind::ReplyOnConnection);
                    r.size = 3;
                    r.fdIndex = 0;
                },
                [](Packet& p) { p.fds.push_back(seqPacketEnd()); })},
        {"answer without room for its number",
            [](Packet& p) { patch(p.bytes, offsetof(RemoteFrameHeader, flags), kRemoteFrameAnswer); }},
        {"answer to number 0",
            [](Packet& p) {
                std::vector<int> order;
                RemoteOutItem none;
                // The replacement message has no descriptors, so the descriptors of goodPacket
                // must go, or they would count as unused ones.
                p.fds.clear();
                // Encoded with answer number 1, since passing 0 means "a request" and would leave
                // out the field that the next line overwrites.
                p.bytes = encodeRemoteFrame(headerOnlyBytes(), none, {}, order, 0, 1);
                // The answer number is the 8 bytes directly after the header.
                patch(p.bytes, sizeof(RemoteFrameHeader), uint64_t(0));
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new packet for each row, as decoding takes the descriptors out of the previous one.
        Packet packet = goodPacket();
        row.change(packet);
        // Collected after the change, which may have replaced, added or dropped descriptors. One
        // that was replaced is already closed by the assignment to its RemoteFd.
        std::vector<int> passed;
        for (const RemoteFd& fd : packet.fds)
            passed.push_back(fd.get());
        auto frame = decodeRemoteFrame(packet.bytes, packet.fds);
        EXPECT_FALSE(frame.ok());
        // A refused packet still loses its descriptors: the decoder empties the list and closes
        // them, so a caller has nothing to clean up after an error.
        EXPECT_TRUE(packet.fds.empty());
        for (int fd : passed)
            EXPECT_FALSE(isOpen(fd)) << "descriptor " << fd << " left open";
    }
}

TEST(RemoteWire, MemoryInThePacketDecodesWithinItsRecords)
{
    const std::string text = "hello";
    // A view of `text`, not a copy, so `text` has to live as long as any item built from it is
    // still to be encoded.
    const auto hello = std::as_bytes(std::span(text));
    // The message of goodPacket, its memory in the packet rather than in a file.
    auto encode = [&](RemoteOutItem memory, std::vector<RemoteFd>& fds) {
        fds.clear();
        fds.push_back(seqPacketEnd());
        RemoteOutItem items[2] = {{RemoteItemKind::Send, fds[0].get(), {1, 2}, 0}, memory};
        std::vector<int> order;
        // The memory descriptor takes its size from the item, so record and message agree in every
        // row until `change` breaks that. The bytes of the memory follow the message at the end of
        // the packet.
        auto bytes = encodeRemoteFrame(messageBytes(uint32_t(memory.size)), RemoteOutItem {}, items, order);
        EXPECT_EQ(order.size(), 1u) << "memory in the packet passes no descriptor";
        return bytes;
    };
    // The two -1 values stand for no descriptor and no control block. The size, 5, is the length
    // of the view at the end.
    const RemoteOutItem inPacket {RemoteItemKind::MemoryInPacket, -1, {}, 5, -1, hello};
    {
        std::vector<RemoteFd> fds;
        auto bytes = encode(inPacket, fds);
        auto frame = decodeRemoteFrame(bytes, fds);
        ASSERT_TRUE(frame.ok()) << frame.error().message;
        ASSERT_EQ(frame->items.size(), 2u);
        // The kind comes back as Memory, just as for memory passed in a file, so whoever uses a
        // frame need not know which way the bytes travelled.
        EXPECT_EQ(frame->items[1].kind, RemoteItemKind::Memory);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->items[1].memory.data()), 5), "hello");
    }
    // One byte over the limit. The encoder writes it all the same, so the row that uses it needs
    // no change: the decoder is the one to refuse.
    const std::vector<std::byte> tooMuch(kRemoteMaximumMemoryInPacket + 1);
    struct Row {
        const char* name;
        RemoteOutItem memory;
        std::function<void(std::vector<std::byte>&)> change;
    };
    const Row rows[] = {
        {"bytes missing at the end", inPacket, [](std::vector<std::byte>& b) { b.pop_back(); }},
        {"bytes beyond the records", inPacket, [](std::vector<std::byte>& b) { b.push_back(std::byte {0}); }},
        {"size disagrees with its descriptor", inPacket,
            [](std::vector<std::byte>& b) {
                RemoteFrameRecord r;
                std::memcpy(&r, b.data() + kSecondItem, sizeof r);
                r.size = 4;
                patch(b, kSecondItem, r);
                // With the record at 4 bytes, one of the five bytes must go too. The packet then
                // has exactly the length its records call for, and only the 5 in the message's
                // memory descriptor disagrees.
                b.pop_back();
            }},
        {"more than a packet may carry",
            {RemoteItemKind::MemoryInPacket, -1, {}, tooMuch.size(), -1, tooMuch}, nullptr},
        {"on a port descriptor", inPacket,
            [](std::vector<std::byte>& b) {
                RemoteFrameRecord r;
                std::memcpy(&r, b.data() + kFirstItem, sizeof r);
                // The record stands at the place of the port descriptor. Its size is still 0 from
                // the right it was, so it asks for no further bytes in the packet.
                r.kind = uint8_t(RemoteItemKind::MemoryInPacket);
                r.fdIndex = -1;
                patch(b, kFirstItem, r);
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<RemoteFd> fds;
        auto bytes = encode(row.memory, fds);
        if (row.change)
            row.change(bytes);
        // Noted before decoding, which empties `fds`.
        int socket = fds[0].get();
        auto frame = decodeRemoteFrame(bytes, fds);
        EXPECT_FALSE(frame.ok());
        EXPECT_FALSE(isOpen(socket));
    }
}

TEST(RemoteWire, ConnectionReplyRightAnswerAndNumberOnTheConnectionKeepTheirNumbers)
{
    struct Row {
        const char* name;
        uint64_t replyNumber; // 0: no reply right
        uint64_t answers; // 0: a request
        uint64_t sequence; // 0: not numbered
    };
    // The large numbers catch a field cut to 32 bits: 1ull << 40 and 1ull << 50 would both become
    // 0. The last row has all three numbers at once, so a mix-up between them shows.
    const Row rows[] = {
        {"request with a reply right on its connection", 41, 0, 0},
        {"answer", 0, 77, 0},
        {"answer asking for an answer of its own", 5, 1ull << 40, 0},
        {"numbered message", 0, 0, 9},
        {"numbered request, then an answer's number", 5, 77, 1ull << 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stays a reply of kind None unless the row has a number, which then travels in the size
        // field of the reply record.
        RemoteOutItem reply;
        if (row.replyNumber != 0)
            reply = {RemoteItemKind::ReplyOnConnection, -1, {}, row.replyNumber};
        std::vector<int> order;
        const auto message = headerOnlyBytes();
        // The caller passes only the Counted flag. The encoder adds the answer and sequence flags
        // itself for numbers that are not 0, as the checks below confirm.
        auto bytes = encodeRemoteFrame(message, reply, {}, order, kRemoteFrameCounted, row.answers, row.sequence);
        EXPECT_TRUE(order.empty());
        std::vector<RemoteFd> none;
        auto frame = decodeRemoteFrame(bytes, none);
        ASSERT_TRUE(frame.ok()) << frame.error().message;
        EXPECT_EQ(frame->answers, row.answers);
        EXPECT_EQ(frame->sequence, row.sequence);
        EXPECT_EQ(bool(frame->flags & kRemoteFrameSequenced), row.sequence != 0);
        if (row.sequence != 0) {
            // Number 0 means "not numbered": a frame that says it is numbered 0 is refused.
            const size_t at = sizeof(RemoteFrameHeader) + (row.answers != 0 ? sizeof(uint64_t) : 0);
            // The sequence number comes after the answer number, if there is one. For the row with
            // 77 and 1ull << 50 it starts 8 bytes past the header; for the row numbered 9, which
            // answers nothing, right at the end of the header. The flag stays set, so the frame
            // now claims to be numbered 0.
            std::memset(bytes.data() + at, 0, sizeof(uint64_t));
            EXPECT_FALSE(decodeRemoteFrame(bytes, none).ok());
        }
        EXPECT_EQ(bool(frame->flags & kRemoteFrameAnswer), row.answers != 0);
        EXPECT_TRUE(frame->flags & kRemoteFrameCounted);
        EXPECT_EQ(frame->reply.kind, row.replyNumber ? RemoteItemKind::ReplyOnConnection : RemoteItemKind::None);
        EXPECT_EQ(frame->reply.size, row.replyNumber);
        EXPECT_TRUE(std::ranges::equal(frame->message, message));
    }
}

TEST(RemoteWire, RingOfferPassesExactlyOneFileAndAWakeIsNoMessage)
{
    // The files passed are plain sockets, so acceptance here turns on how many there are and not
    // on what they are.
    for (size_t passed : {0, 1, 2}) {
        SCOPED_TRACE(passed);
        std::vector<RemoteFd> fds;
        for (size_t index = 0; index < passed; ++index)
            fds.push_back(seqPacketEnd());
        const int first = passed > 0 ? fds[0].get() : -1;
        auto file = decodeRemoteRingOffer(remoteRingOffer(), fds);
        // The list is emptied in all three cases, whether the offer is taken or refused.
        EXPECT_TRUE(fds.empty());
        ASSERT_EQ(file.ok(), passed == 1);
        if (file) {
            EXPECT_EQ(file->get(), first);
        }
    }
    // The short packets must not be taken for each other, and a wake handed to the frame decoder
    // has to fail and not yield an empty message.
    EXPECT_TRUE(isRemoteWake(remoteWake()));
    EXPECT_FALSE(isRemoteWake(remoteRingOffer()));
    EXPECT_FALSE(isRemoteRingOffer(remoteWake()));
    std::vector<RemoteFd> none;
    EXPECT_FALSE(decodeRemoteFrame(remoteWake(), none).ok());
}

TEST(RemoteWire, AKeptPacketBufferHoldsOnlyTheLastFrameEncodedIntoIt)
{
    // A sender keeps one buffer and one descriptor list for every packet: a
    // small answer after a larger request must not carry any of the request.
    const std::string text = "hello";
    RemoteFd socket = seqPacketEnd();
    RemoteOutItem items[2] = {{RemoteItemKind::Send, socket.get(), {1, 2}, 0},
        {RemoteItemKind::MemoryInPacket, -1, {}, 5, -1, std::as_bytes(std::span(text))}};
    std::vector<std::byte> packet;
    std::vector<int> fds;
    // This overload writes into the caller's vector and list. The first frame fills them with the
    // larger content: two item records, five bytes of memory and one descriptor.
    encodeRemoteFrame(packet, messageBytes(5), RemoteOutItem {}, items, fds);
    ASSERT_EQ(fds.size(), 1u);

    const auto answer = headerOnlyBytes();
    encodeRemoteFrame(packet, answer, RemoteOutItem {}, {}, fds, 0, 9);
    std::vector<int> freshFds;
    // Comparing with a frame encoded into a new buffer catches both a tail left over from the
    // longer request and any old byte inside the shorter answer.
    EXPECT_EQ(packet, encodeRemoteFrame(answer, RemoteOutItem {}, {}, freshFds, 0, 9));
    // The list held one descriptor after the first frame. Had it not been cleared, the answer
    // would pass the request's socket along.
    EXPECT_TRUE(fds.empty());
    std::vector<RemoteFd> none;
    auto frame = decodeRemoteFrame(packet, none);
    ASSERT_TRUE(frame.ok()) << frame.error().message;
    EXPECT_EQ(frame->answers, 9u);
    EXPECT_TRUE(std::ranges::equal(frame->message, answer));
}

TEST(RemoteWire, LentRightsKeepTheirNumbers)
{
    // A lent socket, then a number standing for it, in one message of two port descriptors.
    struct TwoPorts {
        MessageHeader header;
        MessageBody body;
        PortDescriptor first;
        PortDescriptor second;
    } message;
    message.header.bits = MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.body.descriptorCount = 2;
    std::vector<std::byte> bytes(sizeof message);
    std::memcpy(bytes.data(), &message, sizeof message);
    RemoteFd socket = seqPacketEnd();
    // In both records the size field carries the number, 41. The first passes the socket together
    // with it; the second has -1 for the descriptor and stands for that socket by number alone.
    const RemoteOutItem items[2]
        = {{RemoteItemKind::Send, socket.get(), {1, 2}, 41}, {RemoteItemKind::SendLent, -1, {1, 2}, 41}};
    std::vector<int> order;
    const auto packet = encodeRemoteFrame(bytes, RemoteOutItem {}, items, order);
    ASSERT_EQ(order, (std::vector<int> {socket.get()}));

    std::vector<RemoteFd> fds;
    // The list takes over the socket, as if it had arrived with the packet, and the decoder then
    // takes it from the list.
    fds.push_back(std::move(socket));
    auto frame = decodeRemoteFrame(packet, fds);
    ASSERT_TRUE(frame.ok()) << frame.error().message;
    ASSERT_EQ(frame->items.size(), 2u);
    EXPECT_EQ(frame->items[0].kind, RemoteItemKind::Send);
    EXPECT_EQ(frame->items[0].size, 41u);
    EXPECT_EQ(frame->items[1].kind, RemoteItemKind::SendLent);
    EXPECT_EQ(frame->items[1].size, 41u);
    EXPECT_FALSE(frame->items[1].fd);

    struct Row {
        const char* name;
        size_t record;
        std::function<void(RemoteFrameRecord&)> edit;
    };
    const Row rows[] = {
        {"a lent right without a number", kSecondItem, [](RemoteFrameRecord& r) { r.size = 0; }},
        {"a lent right naming a descriptor", kSecondItem, [](RemoteFrameRecord& r) { r.fdIndex = 0; }},
        {"a lent right with a control block", kSecondItem, [](RemoteFrameRecord& r) { r.controlIndex = 0; }},
        {"a lent right as the reply", sizeof(RemoteFrameHeader),
            [](RemoteFrameRecord& r) {
                // The kind comes with a proper number, 41, so what is left to refuse is its place:
                // a lent right cannot be the reply.
                r.kind = uint8_t(RemoteItemKind::SendLent);
                r.size = 41;
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row edits its own copy, so that no change reaches the next one.
        auto changed = packet;
        RemoteFrameRecord record;
        std::memcpy(&record, changed.data() + row.record, sizeof record);
        row.edit(record);
        patch(changed, row.record, record);
        std::vector<RemoteFd> passed;
        // The decoder closes the descriptors of a refused packet, so each row passes a new socket
        // at index 0, where the first record expects it.
        passed.push_back(seqPacketEnd());
        const int fd = passed[0].get();
        EXPECT_FALSE(decodeRemoteFrame(changed, passed).ok());
        EXPECT_FALSE(isOpen(fd));
    }
}

TEST(RemoteWire, ReleasesKeepTheirKindNumberAndCountAndMalformedOnesAreRefused)
{
    // All three kinds use the same layout. The count of 1ull << 40 would come back as 0 if it were
    // cut to 32 bits.
    for (auto kind : {RemoteReleaseKind::Ask, RemoteReleaseKind::Granted, RemoteReleaseKind::Refused}) {
        SCOPED_TRACE(int(kind));
        const auto bytes = encodeRemoteRelease({kind, 7, 1ull << 40});
        EXPECT_TRUE(isRemoteRelease(bytes));
        std::vector<RemoteFd> none;
        auto release = decodeRemoteRelease(bytes, none);
        ASSERT_TRUE(release.ok()) << release.error().message;
        EXPECT_EQ(release->kind, kind);
        EXPECT_EQ(release->number, 7u);
        EXPECT_EQ(release->count, 1ull << 40);
    }
    // An ordinary frame must not pass for a release, since a receiver can tell the two apart only
    // by their bytes.
    EXPECT_FALSE(isRemoteRelease(goodPacket().bytes));

    using Change = std::function<void(std::vector<std::byte>&, std::vector<RemoteFd>&)>;
    struct Row {
        const char* name;
        Change change;
    };
    // A release has the header of a frame, with its kind in the flags field and its number in the
    // 8 bytes after the header. Zero is refused for both, and a release has neither items nor
    // descriptors.
    const Row rows[] = {
        {"cut short", [](auto& b, auto&) { b.resize(b.size() - 1); }},
        {"trailing bytes", [](auto& b, auto&) { b.resize(b.size() + 1); }},
        {"unknown kind", [](auto& b, auto&) { patch(b, offsetof(RemoteFrameHeader, flags), uint32_t(4)); }},
        {"kind 0", [](auto& b, auto&) { patch(b, offsetof(RemoteFrameHeader, flags), uint32_t(0)); }},
        {"number 0", [](auto& b, auto&) { patch(b, sizeof(RemoteFrameHeader), uint64_t(0)); }},
        {"claims items",
            [](auto& b, auto&) { patch(b, offsetof(RemoteFrameHeader, itemCount), uint32_t(1)); }},
        {"passes a descriptor", [](auto&, auto& fds) { fds.push_back(seqPacketEnd()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = encodeRemoteRelease({RemoteReleaseKind::Ask, 7, 3});
        std::vector<RemoteFd> fds;
        row.change(bytes, fds);
        // Noted after the change, which is what adds the descriptor in the last row; in the other
        // rows the list is empty.
        std::vector<int> passed;
        for (const RemoteFd& fd : fds)
            passed.push_back(fd.get());
        EXPECT_FALSE(decodeRemoteRelease(bytes, fds).ok());
        EXPECT_TRUE(fds.empty());
        for (int fd : passed)
            EXPECT_FALSE(isOpen(fd));
    }
}

TEST(RemoteWire, HelloNamesThePortAndPassesItsControlBlock)
{
    auto block = RemoteControlBlock::create(5);
    ASSERT_NE(block, nullptr);
    std::vector<RemoteFd> fds;
    // A duplicate, because the decoder takes over what is in the list, while `block` goes on using
    // its own descriptor.
    fds.emplace_back(fcntl(block->fd(), F_DUPFD_CLOEXEC, 0));
    auto hello = decodeRemoteHello(encodeRemoteHello({3, 4}), fds);
    ASSERT_TRUE(hello.ok()) << hello.error().message;
    EXPECT_EQ(hello->key, (PortKey {3, 4}));
    EXPECT_TRUE(bool(hello->control));

    struct Row {
        const char* name;
        std::vector<std::byte> bytes;
        // A function and not a descriptor, so the file is made when its row runs and the decoder
        // can consume it. Null means that the hello comes without one.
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
    // Both objects work on one page: what `sender` counts in, `receiver` sees and counts out. The
    // receiver keeps using its block after its descriptor has been adopted.
    auto sender = RemoteControlBlock::adopt(receiver->fd());
    ASSERT_NE(sender, nullptr) << "a sealed page is accepted";
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_FALSE(sender->tryCountIn()) << "the limit is shared through the page";
    // With the queue full and no time to wait, the call has to return false and not sleep.
    EXPECT_FALSE(sender->waitForRoom(detail::deadlineAfter(kNoWait)));
    // From here the count goes from 2 to 1, back to 2 with the next count-in, and to 3 once the
    // limit is 4.
    receiver->countOut();
    EXPECT_TRUE(sender->tryCountIn());
    receiver->setLimit(4);
    EXPECT_TRUE(sender->tryCountIn());
    EXPECT_EQ(receiver->queued(), 3u);
    // Five count-outs against a count of 3: the last two find 0 and must leave it there. An
    // unsigned count that wrapped would look like a full queue and block every sender.
    for (int index = 0; index < 5; ++index)
        receiver->countOut();
    EXPECT_EQ(receiver->queued(), 0u) << "a peer's stray count-out cannot wrap the count";
    EXPECT_EQ(RemoteControlBlock::adopt(memoryWith("not sealed").get()), nullptr);
}

// Senders on several threads that sleep on a full queue, against a receiver counting out as fast as it can: the
// count never passes the limit, however the senders race each other and the wake-ups, and every sender gets all
// its messages in.
TEST(RemoteWire, ControlBlockHoldsItsLimitAndLetsEverySleepingSenderOn)
{
    constexpr uint32_t kLimit = 2;
    constexpr int kSenders = 3;
    constexpr int kEach = 2000;
    auto receiver = RemoteControlBlock::create(kLimit);
    ASSERT_NE(receiver, nullptr);
    auto sender = RemoteControlBlock::adopt(receiver->fd());
    ASSERT_NE(sender, nullptr);

    std::vector<std::thread> senders;
    for (int index = 0; index < kSenders; ++index) {
        // The threads use this test's locals by reference, so they have to be joined before it
        // returns.
        senders.emplace_back([&] {
            for (int message = 0; message < kEach; ++message) {
                // Being woken is no claim to a place: another sender may take it first, so the
                // count-in is tried again each time. The wait has no deadline, so a lost wake-up
                // would make the test hang and not pass by luck.
                while (!sender->tryCountIn())
                    (void)sender->waitForRoom(std::nullopt);
            }
        });
    }
    uint32_t mostQueued = 0;
    // Runs until 3 * 2000 = 6000 messages are counted out, which can happen only once every sender
    // has got all of its messages in.
    for (int received = 0; received < kSenders * kEach;) {
        const uint32_t queued = receiver->queued();
        mostQueued = std::max(mostQueued, queued);
        // Only this thread counts out, so a count seen above 0 cannot fall to 0 before the
        // countOut below.
        if (queued > 0) {
            receiver->countOut();
            ++received;
        }
    }
    for (std::thread& thread : senders)
        thread.join();
    EXPECT_LE(mostQueued, kLimit);
    EXPECT_EQ(receiver->queued(), 0u);
}

// Runs `work` on a thread of its own held to `processor`, as the two sides of a queue run in their processes.
void onProcessor(int processor, const std::function<void()>& work)
{
    // A separate thread keeps the affinity away from the caller, as sched_setaffinity with 0
    // changes the calling thread only. It is joined at once, so calls run strictly one after
    // another and `work` may use the caller's locals.
    std::thread([&] {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        // A failed ASSERT leaves only this lambda: `work` is skipped and the failure recorded, but
        // the calling test carries on.
        ASSERT_EQ(sched_setaffinity(0, sizeof(only), &only), 0);
        work();
    }).join();
}

// A receiver watches the count before it waits only for a sender last seen on another processor (one on its own
// could not send meanwhile), and the look ends with what the count says: a message counted in, or nothing.
TEST(RemoteWire, ControlBlockIsWatchedOnlyForASenderOnAnotherProcessor)
{
    cpu_set_t allowed;
    // Asks which processors this thread may use, since a restricted process cannot be held to an
    // arbitrary one such as 0 or 1.
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<int> processors;
    for (int processor = 0; processor < CPU_SETSIZE && processors.size() < 2; ++processor) {
        if (CPU_ISSET(processor, &allowed))
            processors.push_back(processor);
    }
    if (processors.size() < 2)
        GTEST_SKIP() << "needs two processors";

    struct Row {
        const char* name;
        bool senderElsewhere;
        bool counted;
    };
    const Row rows[] = {
        {"a sender beside the receiver", false, true},
        {"a sender elsewhere that sent", true, true},
        {"a sender elsewhere that sent nothing more", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto receiver = RemoteControlBlock::create(5);
        ASSERT_NE(receiver, nullptr);
        auto sender = RemoteControlBlock::adopt(receiver->fd());
        ASSERT_NE(sender, nullptr);
        EXPECT_FALSE(receiver->senderRunsElsewhere()) << "no sender seen yet";
        // The sender's step runs on the second processor for "elsewhere" and otherwise on the
        // first, where the receiver's checks run below.
        onProcessor(processors[row.senderElsewhere ? 1 : 0], [&] {
            EXPECT_TRUE(sender->tryCountIn());
            // Takes the message back on the sender's side. The count returns from 1 to 0 while the
            // sender remains last seen on its own processor, so the receiver has a reason to look
            // but nothing to find.
            if (!row.counted)
                receiver->countOut(RemoteControlBlock::CountedBy::Sender);
        });
        onProcessor(processors[0], [&] {
            EXPECT_EQ(receiver->senderRunsElsewhere(), row.senderElsewhere);
            // In the first row the sender is not elsewhere, yet the answer is still true: one
            // message is counted in, and that decides the result.
            EXPECT_EQ(receiver->awaitMessage(), row.counted);
        });
    }
}

// A sender counts a message in before it writes its packet: a look that began on an empty queue ends once a
// packet has left, not at the count, which would send the receiver to read a socket still empty.
TEST(RemoteWire, ControlBlockLookEndsWithAPacketWrittenDuringIt)
{
    auto receiver = RemoteControlBlock::create(5);
    ASSERT_NE(receiver, nullptr);
    auto sender = RemoteControlBlock::adopt(receiver->fd());
    ASSERT_NE(sender, nullptr);
    std::atomic<bool> seen {false};
    // The writer reports packets without ever counting one in. The count stays 0, so a look that
    // succeeds can owe it only to a packet written during it.
    std::thread writer([&] {
        while (!seen.load())
            sender->packetWritten();
    });
    // However long the writer waits for a processor, some look overlaps its writes.
    bool found = false;
    // Bounded, so that a look that never notices a write fails the check below and does not loop
    // forever.
    for (int attempt = 0; attempt < 100000 && !found; ++attempt)
        found = receiver->awaitMessage();
    // Has to come before the join, because the writer stops only on this flag. It is set whether
    // or not a packet was found. No ASSERT stands between the thread's start and its join:
    // returning early would destroy a joinable thread and end the process.
    seen.store(true);
    writer.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(receiver->queued(), 0u) << "the look counts nothing in or out";
}

// The file a large message's memory travels in holds exactly what was sent,
// and nothing holding it, the sender included, can change that afterwards.
TEST(RemoteWire, LargeMemoryTravelsInASealedFile)
{
    // 12305 bytes: three blocks of 4096 and 17 more, so the contents do not end on a 4096-byte
    // boundary.
    std::vector<std::byte> bytes(3 * 4096 + 17);
    // Gives neighbouring bytes different values, taken modulo 256: byte 37 is 259 - 256 = 3. A
    // file of zeros or one shifted by a byte would not match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::byte(i * 7);
    RemoteFd file = sealedMemoryFile(bytes);
    ASSERT_TRUE(file);

    const int seals = fcntl(file.get(), F_GET_SEALS);
    // The mask lets the file carry other seals besides these four. F_SEAL_SEAL fixes the set, so
    // no holder of the file can alter its seals afterwards.
    EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
        F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    std::vector<std::byte> read(bytes.size());
    ASSERT_EQ(pread(file.get(), read.data(), read.size(), 0), ssize_t(read.size()));
    EXPECT_EQ(read, bytes);

    struct Attempt {
        const char* name;
        // Returns true if the change went through, so every attempt is expected to return false.
        std::function<bool(int fd)> change;
    };
    // The file has 12305 bytes, so a length of 1 shrinks it and 1 << 20, which is 1048576, grows
    // it.
    const Attempt attempts[] = {
        {"write over it", [](int fd) { const char x = 'x'; return pwrite(fd, &x, 1, 0) == 1; }},
        {"shrink it", [](int fd) { return ftruncate(fd, 1) == 0; }},
        {"grow it", [](int fd) { return ftruncate(fd, 1 << 20) == 0; }},
        {"map it for writing", [](int fd) {
             // A shared writable mapping would change the file without any write call, so it has
             // to be refused as well; F_SEAL_WRITE covers both ways.
             void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
             if (mapped == MAP_FAILED)
                 return false;
             munmap(mapped, 4096);
             return true;
         }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        EXPECT_FALSE(attempt.change(file.get()));
    }
    // Reads the file again after all the attempts, since a call that reports failure must also
    // have left the contents as they were.
    ASSERT_EQ(pread(file.get(), read.data(), read.size(), 0), ssize_t(read.size()));
    EXPECT_EQ(read, bytes);
}
