// RemoteWire: encoding and the bounded decoding of cross-process message packets.
#include "platform/Mach/RemoteWire.h"

#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace platform::mach {

namespace {

// Turns messages into packets and back, refusing with an Error whatever does not add up. A frame
// is a header, an optional answer number, an optional sequence number, the reply's record, a
// record for each item, the message, then memory riding in the packet. encodeRemoteFrameHead()
// writes all but that memory and lists the descriptors its records index; decodeRemoteFrame()
// checks sizes, then has takeItem() claim each descriptor once. Decoders empty the caller's vector
// first, so a refused packet's descriptors are closed. Releases, ring offers, wakes and hellos
// start with the same header and differ by its magic.
Error refused(KernReturn status, std::string message)
{
    return Error {kRemoteWireErrorDomain, status, std::move(message)};
}

template<typename Record> Record load(const std::byte* at)
{
    // Copied rather than cast, since a record can start at an address not aligned for its type.
    // There is no length here: callers check that the whole record lies in the packet before they
    // load it.
    Record record;
    std::memcpy(&record, at, sizeof(Record));
    return record;
}

template<typename Record> void append(std::vector<std::byte>& bytes, const Record& record)
{
    // The wire form is the record's own memory, in this machine's layout and byte order, which
    // load() reads back unchanged.
    const auto* from = reinterpret_cast<const std::byte*>(&record);
    bytes.insert(bytes.end(), from, from + sizeof(Record));
}

// Anything but a socket fails with ENOTSOCK.
bool isSeqPacketSocket(int fd)
{
    int type = 0;
    socklen_t length = sizeof(type);
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

// Reads exactly `size` bytes from the start of a memfd. pread rather than a
// mapping: a sender that shrinks the file afterwards makes the read come up
// short, where touching a mapping would raise SIGBUS.
Result<std::vector<std::byte>> readMemory(int fd, uint64_t size)
{
    struct stat status;
    // A memfd counts as a regular file; pipes, sockets and devices are turned away here, before
    // the size and the read mean anything.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return refused(MACH_RCV_INVALID_DATA, "out-of-line memory is not a memory file");
    // The negative test comes first, because a negative size cast to uint64_t would be huge and
    // pass the comparison. Nothing is allocated until the file has been found long enough.
    if (status.st_size < 0 || uint64_t(status.st_size) < size)
        return refused(MACH_RCV_INVALID_DATA, "out-of-line memory shorter than its descriptor");
    std::vector<std::byte> bytes(size);
    uint64_t done = 0;
    while (done < size) {
        // Reads at an explicit offset: a passed descriptor shares its file position with the
        // sender's, which may stand at the end after writing.
        ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, reached early when it has shrunk since fstat; without this
        // case the loop would never finish.
        if (got <= 0)
            return refused(MACH_RCV_INVALID_DATA, "out-of-line memory could not be read");
        done += uint64_t(got);
    }
    return bytes;
}

bool isPortKind(RemoteItemKind kind)
{
    // None and DeadName are valid in a port descriptor although no right comes with them.
    // MemoryEntry belongs here too: it travels in a port descriptor, not in an out-of-line one.
    return kind == RemoteItemKind::None || kind == RemoteItemKind::Send || kind == RemoteItemKind::SendOnce
        || kind == RemoteItemKind::DeadName || kind == RemoteItemKind::MemoryEntry;
}

// Claims the descriptor at `index` for the caller; false when out of range or taken.
// Which passed descriptors a frame's records took; a frame passes at most two for each item and the reply.
using Claimed = std::bitset<2 * (kRemoteMaximumItems + 1)>;

bool claim(int32_t index, std::vector<RemoteFd>& fds, Claimed& claimed)
{
    // The order matters: a negative index cast to size_t would be huge, and the bitset's
    // operator[] does no bounds check of its own. The set is large enough because
    // decodeRemoteFrame() limits the number of descriptors before anything is claimed.
    if (index < 0 || size_t(index) >= fds.size() || claimed[size_t(index)])
        return false;
    claimed[size_t(index)] = true;
    return true;
}

bool needsFd(RemoteItemKind kind)
{
    // Used by the encoder and the decoder alike, so both agree on which kinds name a descriptor.
    // MemoryInPacket, SendLent and ReplyOnConnection are not among them: they travel as bytes or
    // as a number.
    return kind == RemoteItemKind::Send || kind == RemoteItemKind::SendOnce || kind == RemoteItemKind::Memory
        || kind == RemoteItemKind::MemoryEntry;
}

// Checks one record against its descriptor (or, for the reply, against nothing)
// and claims its passed descriptor, or for memory in the packet its bytes,
// from the front of `inPacket`, into `item` (a fresh one of the frame).
std::optional<Error> takeItem(const RemoteFrameRecord& record, bool isMemory, uint64_t memorySize,
    std::vector<RemoteFd>& fds, Claimed& claimed, std::span<const std::byte>& inPacket, RemoteItem& item,
    bool isReply = false)
{
    // Tested on the raw byte, before it becomes an enumerator that the code below compares
    // against.
    if (record.kind > uint8_t(RemoteItemKind::SendLent))
        return refused(MACH_RCV_INVALID_DATA, "unknown item kind " + std::to_string(record.kind));
    auto kind = RemoteItemKind(record.kind);
    if (kind == RemoteItemKind::MemoryInPacket) {
        // The record must repeat the size in the message's own descriptor and name no passed
        // descriptor. The reply comes with isMemory false, so it can never be memory.
        if (!isMemory || record.size != memorySize || record.fdIndex != -1 || record.controlIndex != -1)
            return refused(MACH_RCV_INVALID_DATA, "memory in the packet that disagrees with its descriptor");
        if (record.size > inPacket.size())
            return refused(MACH_RCV_INVALID_DATA, "memory in the packet beyond its end");
        // Recorded as plain Memory, so whoever holds the item sees no difference between bytes
        // from the packet and bytes from a file.
        item.kind = RemoteItemKind::Memory;
        item.memory.assign(inPacket.first(record.size));
        // The next such item starts where this one ended: with sizes 16 and 8, the first takes
        // bytes 0 to 15 and the second 16 to 23. Records and bytes must therefore be in the same
        // order.
        inPacket = inPacket.subspan(record.size);
        return std::nullopt;
    }
    // Rights that travel as a number alone: the reply answered on the
    // request's connection, and a right whose socket the connection lent before.
    if (kind == RemoteItemKind::ReplyOnConnection || kind == RemoteItemKind::SendLent) {
        const bool lent = kind == RemoteItemKind::SendLent;
        // The two kinds have opposite places: a lent right fits a port descriptor but never the
        // reply record, the connection's reply fits nothing but the reply record.
        if (lent ? isReply || isMemory : !isReply)
            return refused(MACH_RCV_INVALID_DATA,
                lent ? "a lent right outside a port descriptor"
                     : "a connection's reply right outside the reply record");
        // The number is all there is to such a right, and 0 stands for no number.
        if (record.size == 0 || record.fdIndex != -1 || record.controlIndex != -1)
            return refused(MACH_RCV_INVALID_DATA,
                lent ? "a lent right without a number or with descriptors"
                     : "a connection's reply right without a number or with descriptors");
        item.kind = kind;
        item.size = record.size;
        return std::nullopt;
    }
    if (isMemory ? kind != RemoteItemKind::Memory : !isPortKind(kind))
        return refused(MACH_RCV_INVALID_DATA, "item kind does not match its descriptor");
    item.kind = kind;
    item.key = record.key;
    // The control block is optional and goes with Send alone. Claiming it first means that fdIndex
    // cannot name the same descriptor, which would already be moved out by then.
    if (record.controlIndex != -1) {
        if (kind != RemoteItemKind::Send || !claim(record.controlIndex, fds, claimed))
            return refused(MACH_RCV_INVALID_DATA, "control block index not valid");
        if (!RemoteControlBlock::isAcceptable(fds[size_t(record.controlIndex)].get()))
            return refused(MACH_RCV_INVALID_DATA, "control block is not a sealed page");
        item.control = std::move(fds[size_t(record.controlIndex)]);
    }
    if (!needsFd(kind)) {
        if (record.fdIndex != -1)
            return refused(MACH_RCV_INVALID_DATA, "item without a right names a descriptor");
        return std::nullopt;
    }
    if (!claim(record.fdIndex, fds, claimed))
        return refused(MACH_RCV_INVALID_DATA, "descriptor index not valid");
    int fd = fds[size_t(record.fdIndex)].get();
    if (kind == RemoteItemKind::Memory) {
        // The limit is applied before readMemory() allocates a buffer of this size.
        if (record.size != memorySize || record.size > kRemoteMaximumMemory)
            return refused(MACH_RCV_INVALID_DATA, "out-of-line size does not match its descriptor");
        auto bytes = readMemory(fd, record.size);
        if (!bytes)
            return bytes.error();
        // The item keeps a copy of the bytes. The file itself stays in the caller's list and is
        // closed along with it.
        item.memory = detail::CarriedMemory(std::move(bytes.value()));
        return std::nullopt;
    }
    if (kind == RemoteItemKind::MemoryEntry) {
        // Judged together with the size the record states, so item.size is set only after the file
        // has been accepted for that size.
        if (!RemoteMemoryEntryPort::isAcceptable(fd, record.size))
            return refused(MACH_RCV_INVALID_DATA, "memory entry is not a sealed memory file of its size");
        item.size = record.size;
        item.fd = std::move(fds[size_t(record.fdIndex)]);
        return std::nullopt;
    }
    if (!isSeqPacketSocket(fd))
        return refused(MACH_RCV_INVALID_DATA, "a right that is not a message socket");
    item.fd = std::move(fds[size_t(record.fdIndex)]);
    // The size of an ordinary Send is kept; one in the reply record is dropped, and item.size
    // stays as it was.
    if (kind == RemoteItemKind::Send && !isReply)
        item.size = record.size;
    return std::nullopt;
}

} // namespace

RemoteFd sealedMemoryFile(std::span<const std::byte> bytes)
{
    // Without MFD_ALLOW_SEALING the file would be born with F_SEAL_SEAL and the F_ADD_SEALS below
    // would fail.
    RemoteFd file(memfd_create("mach-ool", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file)
        return file;
    size_t done = 0;
    // write may take less than it was given, so it is repeated from where it stopped. Empty input
    // skips the loop and gives an empty sealed file.
    while (done < bytes.size()) {
        ssize_t wrote = write(file.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // The caller gets an empty RemoteFd, never a half-written file; that one is closed as
        // `file` goes out of scope.
        if (wrote <= 0)
            return RemoteFd();
        done += size_t(wrote);
    }
    // Has to follow the writing, which F_SEAL_WRITE and F_SEAL_GROW would refuse. F_SEAL_SEAL then
    // fixes the set, so nobody holding the file can add another seal.
    if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return RemoteFd();
    return file;
}

PortKey PortKey::random()
{
    PortKey key;
    // A null key means no key, so a draw that happens to be null is repeated. A failed or short
    // read is reset to null, which also sends it round again rather than letting a partly random
    // key out.
    while (key.isNull()) {
        if (getrandom(&key, sizeof(key), 0) != ssize_t(sizeof(key)))
            key = {};
    }
    return key;
}

Result<RemoteFrame> decodeRemoteFrame(std::span<const std::byte> packet, std::vector<RemoteFd>& fds)
{
    RemoteFrame frame;
    // On failure the partly filled frame is dropped here, so callers of this form see either a
    // whole frame or an error.
    if (auto decoded = decodeRemoteFrame(packet, fds, frame); !decoded)
        return decoded.error();
    return frame;
}

Result<void> decodeRemoteFrame(
    std::span<const std::byte> packet, std::vector<RemoteFd>& fds, RemoteFrame& frame)
{
    // Whatever happens, no passed descriptor outlives this call unless the frame holds it.
    std::vector<RemoteFd> passed = std::move(fds);
    // The standard leaves a moved-from vector in an unspecified state; this makes sure the caller
    // finds it empty.
    fds.clear();

    // Covers the header alone, enough to read the flags. The length is tested again below, once
    // they have told how long the fixed part is.
    if (packet.size() < sizeof(RemoteFrameHeader) || packet.size() > kRemoteMaximumPacket)
        return refused(MACH_RCV_INVALID_DATA, "packet size " + std::to_string(packet.size()) + " not valid");
    auto header = load<RemoteFrameHeader>(packet.data());
    if (header.magic != kRemoteFrameMagic)
        return refused(MACH_RCV_INVALID_DATA, "not a message packet");
    const bool isAnswer = header.flags & kRemoteFrameAnswer;
    const bool isSequenced = header.flags & kRemoteFrameSequenced;
    // With both flags set, the sequence number stands 8 bytes after the header and the reply's
    // record 16 bytes after it. With the sequence flag alone they stand at 0 and 8 bytes, with
    // neither the record follows directly.
    const size_t sequenceAt = sizeof(RemoteFrameHeader) + (isAnswer ? sizeof(uint64_t) : 0);
    const size_t replyRecord = sequenceAt + (isSequenced ? sizeof(uint64_t) : 0);
    const size_t fixed = replyRecord + sizeof(RemoteFrameRecord);
    if (packet.size() < fixed)
        return refused(MACH_RCV_INVALID_DATA, "packet size " + std::to_string(packet.size()) + " not valid");
    const uint64_t answers = isAnswer ? load<uint64_t>(packet.data() + sizeof(RemoteFrameHeader)) : 0;
    // The encoder leaves the field out when the number is 0, so a present field holding 0
    // contradicts its flag. The same goes for the sequence below.
    if (isAnswer && answers == 0)
        return refused(MACH_RCV_INVALID_DATA, "an answer to reply number 0");
    const uint64_t sequence = isSequenced ? load<uint64_t>(packet.data() + sequenceAt) : 0;
    if (isSequenced && sequence == 0)
        return refused(MACH_RCV_INVALID_DATA, "a frame numbered 0");
    // Three items may pass at most 2 * (3 + 1) = 8 descriptors. The bounds on the counts come
    // first and keep the sums below small, and they keep every descriptor index within Claimed.
    if (header.itemCount > kRemoteMaximumItems || header.messageSize > kRemoteMaximumInline
        || passed.size() > 2 * (header.itemCount + 1))
        return refused(MACH_RCV_INVALID_DATA, "packet counts out of bounds");
    const size_t messageAt = fixed + size_t(header.itemCount) * sizeof(RemoteFrameRecord);
    // The records and the message must lie inside the packet before the loop below reads any
    // record. The exact length can be tested only when the memory's size is known.
    if (packet.size() < messageAt + header.messageSize)
        return refused(MACH_RCV_INVALID_DATA, "packet length disagrees with its counts");
    // What follows the message is memory that rides in the packet, as much as its records say.
    uint64_t inPacketSize = 0;
    for (uint32_t index = 0; index < header.itemCount; ++index) {
        auto record = load<RemoteFrameRecord>(packet.data() + fixed + index * sizeof(RemoteFrameRecord));
        // Each size is cut to one past the limit, so the sum cannot wrap: two records of 2^63
        // bytes would otherwise add up to 0. A single oversized record still takes the sum over
        // the limit.
        if (record.kind == uint8_t(RemoteItemKind::MemoryInPacket))
            inPacketSize += std::min<uint64_t>(record.size, kRemoteMaximumMemoryInPacket + 1);
    }
    if (inPacketSize > kRemoteMaximumMemoryInPacket)
        return refused(MACH_RCV_INVALID_DATA, "more memory in the packet than it may carry");
    // Equality, not a minimum: no byte may be left over that no record accounts for.
    if (packet.size() != messageAt + header.messageSize + inPacketSize)
        return refused(MACH_RCV_INVALID_DATA, "packet length disagrees with its counts");

    auto message = packet.subspan(messageAt, header.messageSize);
    auto inPacket = packet.subspan(messageAt + header.messageSize);
    DescriptorViews views;
    auto layout = messageDescriptors(message, views);
    if (!layout)
        return refused(MACH_RCV_INVALID_DATA, layout.error().message);
    // The message tells its own size and number of descriptors. Both must match the packet's,
    // since below the record at an index is paired with the descriptor at that index.
    if (load<MessageHeader>(message.data()).size != message.size()
        || layout.value().size() != header.itemCount)
        return refused(MACH_RCV_INVALID_DATA, "message disagrees with its packet");

    Claimed claimed;
    // From here on the caller's frame is written to, so after a refusal further down it is partly
    // filled and must not be used.
    frame.flags = header.flags;
    frame.answers = answers;
    frame.sequence = sequence;
    if (auto error = takeItem(load<RemoteFrameRecord>(packet.data() + replyRecord), false, 0, passed, claimed,
            inPacket, frame.reply, true))
        return std::move(*error);
    // Items are appended, not replaced: the frame has to come in without any.
    frame.items.reserve(header.itemCount);
    for (uint32_t index = 0; index < header.itemCount; ++index) {
        const DescriptorView& view = layout.value()[index];
        if (view.type != MACH_MSG_PORT_DESCRIPTOR && view.type != MACH_MSG_OOL_DESCRIPTOR
            && view.type != MACH_MSG_OOL_VOLATILE_DESCRIPTOR)
            return refused(MACH_RCV_INVALID_DATA, "descriptor kind not carried between processes");
        bool isMemory = view.type != MACH_MSG_PORT_DESCRIPTOR;
        // The size the message itself gives for its memory; takeItem() holds the record's size
        // against it.
        uint64_t size = isMemory ? load<OOLDescriptor>(message.data() + view.offset).size : 0;
        auto record = load<RemoteFrameRecord>(packet.data() + fixed + index * sizeof(RemoteFrameRecord));
        RemoteItem& item = frame.items.emplace_back();
        item.view = view;
        if (auto error = takeItem(record, isMemory, size, passed, claimed, inPacket, item))
            return std::move(*error);
    }
    // Nothing is claimed of a packet that passed nothing.
    if (!passed.empty() && claimed.count() != passed.size())
        return refused(MACH_RCV_INVALID_DATA, "packet passed a descriptor it does not use");
    // A view into `packet`, not a copy: the packet's bytes must outlive the frame, or at least
    // every use of its message.
    frame.message = message;
    return {};
}

uint64_t remoteReplyNumberOf(std::span<const std::byte> packet)
{
    if (packet.size() < sizeof(RemoteFrameHeader) || packet.size() > kRemoteMaximumPacket)
        return 0;
    const auto header = load<RemoteFrameHeader>(packet.data());
    if (header.magic != kRemoteFrameMagic)
        return 0;
    // The same sum as in decodeRemoteFrame(), so a change to the fixed part of a frame has to be
    // made in both. Nothing after the reply's record is checked, which means a number can come
    // from a packet that decoding refuses.
    const size_t replyRecord = sizeof(RemoteFrameHeader) + ((header.flags & kRemoteFrameAnswer) ? sizeof(uint64_t) : 0)
        + ((header.flags & kRemoteFrameSequenced) ? sizeof(uint64_t) : 0);
    if (packet.size() < replyRecord + sizeof(RemoteFrameRecord))
        return 0;
    const auto reply = load<RemoteFrameRecord>(packet.data() + replyRecord);
    return reply.kind == uint8_t(RemoteItemKind::ReplyOnConnection) ? reply.size : 0;
}

std::vector<std::byte> encodeRemoteFrame(std::span<const std::byte> message, const RemoteOutItem& reply,
    std::span<const RemoteOutItem> items, std::vector<int>& fds, uint32_t flags, uint64_t answers,
    uint64_t sequence)
{
    std::vector<std::byte> bytes;
    encodeRemoteFrame(bytes, message, reply, items, fds, flags, answers, sequence);
    return bytes;
}

void encodeRemoteFrame(std::vector<std::byte>& bytes, std::span<const std::byte> message,
    const RemoteOutItem& reply, std::span<const RemoteOutItem> items, std::vector<int>& fds, uint32_t flags,
    uint64_t answers, uint64_t sequence)
{
    encodeRemoteFrameHead(bytes, message, reply, items, fds, flags, answers, sequence);
    size_t inPacket = 0;
    for (const RemoteOutItem& item : items)
        inPacket += item.kind == RemoteItemKind::MemoryInPacket ? item.bytes.size() : 0;
    // One growth for all the memory, where inserting item by item might reallocate and copy the
    // head several times.
    bytes.reserve(bytes.size() + inPacket);
    // In the order of the records, because the decoder cuts the bytes from the front as it goes
    // through them.
    for (const RemoteOutItem& item : items) {
        if (item.kind == RemoteItemKind::MemoryInPacket)
            bytes.insert(bytes.end(), item.bytes.begin(), item.bytes.end());
    }
}

void encodeRemoteFrameHead(std::vector<std::byte>& bytes, std::span<const std::byte> message,
    const RemoteOutItem& reply, std::span<const RemoteOutItem> items, std::vector<int>& fds, uint32_t flags,
    uint64_t answers, uint64_t sequence)
{
    // Clearing keeps the capacity, so a caller that passes the same vectors again saves
    // allocations. The first descriptor listed must have index 0.
    fds.clear();
    bytes.clear();
    // Each index is the list's length just before the push. A reply that is a Send with a control
    // block gets 0 and 1, and a Memory item after it gets 2. The list borrows plain numbers; the
    // caller still owns the descriptors.
    auto record = [&](const RemoteOutItem& item) {
        RemoteFrameRecord out;
        out.kind = uint8_t(item.kind);
        out.key = item.key;
        // For memory in the packet this must equal item.bytes.size(): the decoder works out the
        // packet's length from the records and refuses any other.
        out.size = item.size;
        if (needsFd(item.kind)) {
            out.fdIndex = int32_t(fds.size());
            fds.push_back(item.fd);
        }
        if (item.kind == RemoteItemKind::Send && item.control >= 0) {
            out.controlIndex = int32_t(fds.size());
            fds.push_back(item.control);
        }
        return out;
    };
    bytes.reserve(sizeof(RemoteFrameHeader) + sizeof(answers) + sizeof(sequence)
        + (items.size() + 1) * sizeof(RemoteFrameRecord) + message.size());
    // Both bits follow from the numbers alone, whatever the caller passed, so a flag can never
    // announce a field that is not written.
    flags &= ~(kRemoteFrameAnswer | kRemoteFrameSequenced);
    if (answers != 0)
        flags |= kRemoteFrameAnswer;
    if (sequence != 0)
        flags |= kRemoteFrameSequenced;
    append(bytes,
        RemoteFrameHeader {kRemoteFrameMagic, uint32_t(message.size()), uint32_t(items.size()), flags});
    if (answers != 0)
        append(bytes, answers);
    if (sequence != 0)
        append(bytes, sequence);
    // The reply goes first, both in the records and in the descriptor list, which is where the
    // decoder looks for it.
    append(bytes, record(reply));
    for (const RemoteOutItem& item : items)
        append(bytes, record(item));
    bytes.insert(bytes.end(), message.begin(), message.end());
}

std::vector<std::byte> encodeRemoteRelease(const RemoteRelease& release)
{
    std::vector<std::byte> bytes;
    // The kind travels in the flags field. The two counts are 0, as a release has neither message
    // nor items, and the decoder insists on that.
    append(bytes, RemoteFrameHeader {kRemoteReleaseMagic, 0, 0, uint32_t(release.kind)});
    append(bytes, release.number);
    append(bytes, release.count);
    return bytes;
}

bool isRemoteRelease(std::span<const std::byte> packet)
{
    // Looks at the magic only, to tell packets apart; length and fields are left to
    // decodeRemoteRelease().
    return packet.size() >= sizeof(RemoteFrameHeader)
        && load<RemoteFrameHeader>(packet.data()).magic == kRemoteReleaseMagic;
}

Result<RemoteRelease> decodeRemoteRelease(std::span<const std::byte> packet, std::vector<RemoteFd>& fds)
{
    std::vector<RemoteFd> passed = std::move(fds);
    fds.clear();
    // The exact length is tested first, so the loads below stay within the packet.
    if (packet.size() != sizeof(RemoteFrameHeader) + 2 * sizeof(uint64_t) || !isRemoteRelease(packet))
        return refused(MACH_RCV_INVALID_DATA, "not a release packet");
    if (!passed.empty())
        return refused(MACH_RCV_INVALID_DATA, "a release that passes descriptors");
    auto header = load<RemoteFrameHeader>(packet.data());
    // Done on the raw number before the cast, and it relies on the kinds from Ask to Refused
    // having consecutive values. A kind added outside that range would be refused here.
    if (header.messageSize != 0 || header.itemCount != 0 || header.flags < uint32_t(RemoteReleaseKind::Ask)
        || header.flags > uint32_t(RemoteReleaseKind::Refused))
        return refused(MACH_RCV_INVALID_DATA, "a release of unknown kind");
    RemoteRelease release;
    release.kind = RemoteReleaseKind(header.flags);
    release.number = load<uint64_t>(packet.data() + sizeof(RemoteFrameHeader));
    release.count = load<uint64_t>(packet.data() + sizeof(RemoteFrameHeader) + sizeof(uint64_t));
    if (release.number == 0)
        return refused(MACH_RCV_INVALID_DATA, "a release of number 0");
    return release;
}

namespace {

// A packet of a header alone, whose magic says what it is.
template<uint32_t Magic> std::span<const std::byte> bareHeader()
{
    // Static, one for each magic, so the span returned stays valid after the call and sending it
    // allocates nothing.
    static const RemoteFrameHeader header {Magic, 0, 0, 0};
    return std::as_bytes(std::span(&header, 1));
}

template<uint32_t Magic> bool isBareHeader(std::span<const std::byte> packet)
{
    // The remaining fields are not looked at; a caller that cares about them, as
    // decodeRemoteRingOffer() does about the flags, tests them itself.
    return packet.size() == sizeof(RemoteFrameHeader) && load<RemoteFrameHeader>(packet.data()).magic == Magic;
}

} // namespace

std::span<const std::byte> remoteRingOffer()
{
    return bareHeader<kRemoteRingMagic>();
}

bool isRemoteRingOffer(std::span<const std::byte> packet)
{
    return isBareHeader<kRemoteRingMagic>(packet);
}

Result<RemoteFd> decodeRemoteRingOffer(std::span<const std::byte> packet, std::vector<RemoteFd>& fds)
{
    std::vector<RemoteFd> passed = std::move(fds);
    fds.clear();
    // The first test also establishes that a whole header is there, which the load after it needs.
    if (!isRemoteRingOffer(packet) || load<RemoteFrameHeader>(packet.data()).flags != 0)
        return refused(MACH_RCV_INVALID_DATA, "not a ring offer");
    if (passed.size() != 1)
        return refused(MACH_RCV_INVALID_DATA, "a ring offer that passes other than one memory file");
    // Ownership of the file goes to the caller; its contents are not examined here.
    return std::move(passed[0]);
}

std::span<const std::byte> remoteWake()
{
    return bareHeader<kRemoteWakeMagic>();
}

bool isRemoteWake(std::span<const std::byte> packet)
{
    return isBareHeader<kRemoteWakeMagic>(packet);
}

std::vector<std::byte> encodeRemoteHello(PortKey key)
{
    std::vector<std::byte> bytes;
    // Followed by the key alone. A control block is not mentioned in the bytes: it goes as the
    // packet's one passed descriptor.
    append(bytes, RemoteFrameHeader {kRemoteHelloMagic, 0, 0, 0});
    append(bytes, key);
    return bytes;
}

Result<RemoteHello> decodeRemoteHello(std::span<const std::byte> packet, std::vector<RemoteFd>& fds)
{
    std::vector<RemoteFd> passed = std::move(fds);
    fds.clear();
    if (packet.size() != sizeof(RemoteFrameHeader) + sizeof(PortKey)
        || load<RemoteFrameHeader>(packet.data()).magic != kRemoteHelloMagic)
        return refused(MACH_RCV_INVALID_DATA, "not a hello packet");
    RemoteHello hello;
    hello.key = load<PortKey>(packet.data() + sizeof(RemoteFrameHeader));
    if (hello.key.isNull())
        return refused(MACH_RCV_INVALID_DATA, "hello without a port key");
    // None is allowed, and hello.control is then left as it was made.
    if (passed.size() > 1)
        return refused(MACH_RCV_INVALID_DATA, "hello with more than its control block");
    if (passed.size() == 1) {
        // The same test that takeItem() puts to a control block arriving with a Send.
        if (!RemoteControlBlock::isAcceptable(passed[0].get()))
            return refused(MACH_RCV_INVALID_DATA, "control block is not a sealed page");
        hello.control = std::move(passed[0]);
    }
    return hello;
}

} // namespace platform::mach
