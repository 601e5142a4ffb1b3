// Wire: the routine tables, request checks and reply layouts of the daemon.
#include "Wire.h"

#include <array>
#include <cstring>

using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr uint32_t kComplex = MACH_MSGH_BITS_COMPLEX;

// Sizes and offsets of the layouts, written out from the protocol's tables.
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kDataRequestSize = 56; // count 24, OOL 28-43, NDR 44, data count 52
constexpr uint32_t kDataAndPortRequestSize = 68; // count 24, OOL 28-43, port 44-55, NDR 56, data count 64
constexpr uint32_t kValueRequestSize = 36; // NDR 24, value 32

constexpr std::array kServerRoutines = {
    Routine {4800, RequestLayout::Header, ReplyLayout::ValueAndData},
    Routine {4801, RequestLayout::Data, ReplyLayout::Data},
    Routine {4802, RequestLayout::DataAndSendOnceRight, ReplyLayout::Data},
    Routine {4803, RequestLayout::Header, ReplyLayout::Data},
    Routine {4804, RequestLayout::Data, ReplyLayout::Data},
    Routine {4810, RequestLayout::Data, ReplyLayout::Data},
    Routine {4811, RequestLayout::Data, ReplyLayout::Data},
    Routine {4812, RequestLayout::Data, ReplyLayout::Data},
    Routine {4813, RequestLayout::Data, ReplyLayout::Data},
    Routine {4814, RequestLayout::Header, ReplyLayout::Data},
    Routine {4820, RequestLayout::Header, ReplyLayout::Value},
    Routine {4821, RequestLayout::Value, ReplyLayout::Status},
    Routine {4830, RequestLayout::DataAndSendRight, ReplyLayout::DataThenPort},
    Routine {4831, RequestLayout::Data, ReplyLayout::Data},
    Routine {4841, RequestLayout::DataAndSendRight, ReplyLayout::Data},
    Routine {4842, RequestLayout::Data, ReplyLayout::Data},
    Routine {4851, RequestLayout::Data, ReplyLayout::Data},
    Routine {4852, RequestLayout::DataAndSendRight, ReplyLayout::Data},
    Routine {4853, RequestLayout::Header, ReplyLayout::Data},
    Routine {4860, RequestLayout::Header, ReplyLayout::Data},
    Routine {4861, RequestLayout::Data, ReplyLayout::Data},
    Routine {4862, RequestLayout::Header, ReplyLayout::Status},
    Routine {4863, RequestLayout::Data, ReplyLayout::Data},
    Routine {4864, RequestLayout::Header, ReplyLayout::Status},
    Routine {4870, RequestLayout::DataAndSendRight, ReplyLayout::Data},
    Routine {4871, RequestLayout::Data, ReplyLayout::Data},
    Routine {4880, RequestLayout::Data, ReplyLayout::Data},
    Routine {4881, RequestLayout::Data, ReplyLayout::PortThenData},
    Routine {4890, RequestLayout::DataAndSendRight, ReplyLayout::PortThenData},
    Routine {4891, RequestLayout::Data, ReplyLayout::Data},
    Routine {4892, RequestLayout::Data, ReplyLayout::Data},
    Routine {4893, RequestLayout::Data, ReplyLayout::Data},
    Routine {4894, RequestLayout::Data, ReplyLayout::Data},
    Routine {4895, RequestLayout::Header, ReplyLayout::Data},
    Routine {4896, RequestLayout::DataAndSendRight, ReplyLayout::PortThenData},
};

constexpr Routine kBootstrapRoutine {4600, RequestLayout::Data, ReplyLayout::Port};

uint32_t u32(std::span<const uint8_t> bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint64_t u64(std::span<const uint8_t> bytes, size_t offset)
{
    uint64_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

void put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The standard data-representation record: little-endian integers.
void putNDR(std::vector<uint8_t>& bytes, size_t offset)
{
    static const uint8_t ndr[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(bytes.data() + offset, ndr, sizeof(ndr));
}

void putData(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& data)
{
    put64(bytes, offset, reinterpret_cast<uintptr_t>(data.data()));
    bytes[offset + 8] = 0; // not deallocated: the answer owns it
    bytes[offset + 9] = MACH_MSG_VIRTUAL_COPY;
    bytes[offset + 11] = MACH_MSG_OOL_DESCRIPTOR;
    put32(bytes, offset + 12, uint32_t(data.size()));
}

void putPort(std::vector<uint8_t>& bytes, size_t offset, PortName name, Disposition disposition)
{
    put32(bytes, offset, name);
    bytes[offset + 10] = uint8_t(disposition);
    bytes[offset + 11] = MACH_MSG_PORT_DESCRIPTOR;
}

// The out-of-line descriptor at `offset` and the count that repeats its size.
int32_t readData(std::span<const uint8_t> message, size_t offset, size_t countOffset, Request& request)
{
    uint8_t type = message[offset + 11];
    uint32_t size = u32(message, offset + 12);
    if (type != MACH_MSG_OOL_DESCRIPTOR || size != u32(message, countOffset))
        return kBadType;
    uint64_t address = u64(message, offset);
    if (size && !address)
        return kBadType;
    request.dataAddress = address;
    request.data = std::span(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address)), size);
    return 0;
}

} // namespace

const Routine* bootstrapRoutine(int32_t id)
{
    return id == kBootstrapRoutine.id ? &kBootstrapRoutine : nullptr;
}

const Routine* serverRoutine(int32_t id)
{
    for (const Routine& routine : kServerRoutines) {
        if (routine.id == id)
            return &routine;
    }
    return nullptr;
}

int32_t readRequest(std::span<const uint8_t> message, const Routine& routine, Request& request)
{
    if (message.size() < kHeaderSize)
        return kBadArguments;
    uint32_t bits = u32(message, 0);
    uint32_t size = u32(message, 4);
    bool complex = bits & kComplex;
    Request read;
    read.id = int32_t(u32(message, 20));
    read.replyRight = u32(message, 8);

    auto shape = [&](bool wantComplex, uint32_t wantSize, uint32_t wantCount) {
        if (complex != wantComplex || size != wantSize || message.size() != wantSize)
            return false;
        return !wantComplex || u32(message, 24) == wantCount;
    };
    int32_t result = 0;
    switch (routine.request) {
    case RequestLayout::Header:
        if (!shape(false, kHeaderSize, 0))
            return kBadArguments;
        break;
    case RequestLayout::Value:
        if (!shape(false, kValueRequestSize, 0))
            return kBadArguments;
        read.value = u32(message, 32);
        break;
    case RequestLayout::Data:
        if (!shape(true, kDataRequestSize, 1))
            return kBadArguments;
        result = readData(message, 28, 52, read);
        break;
    case RequestLayout::DataAndSendRight:
    case RequestLayout::DataAndSendOnceRight: {
        if (!shape(true, kDataAndPortRequestSize, 2))
            return kBadArguments;
        result = readData(message, 28, 64, read);
        Disposition expected = routine.request == RequestLayout::DataAndSendRight
            ? MACH_MSG_TYPE_PORT_SEND
            : MACH_MSG_TYPE_PORT_SEND_ONCE;
        if (result == 0 && (message[55] != MACH_MSG_PORT_DESCRIPTOR || message[54] != expected))
            result = kBadType;
        read.port = u32(message, 44);
        break;
    }
    }
    if (result != 0)
        return result;
    // The connection is the receiver's to say, not the message's: a request
    // keeps the one it came on, so what it makes is owned by that client.
    read.connection = request.connection;
    request = read;
    return 0;
}

std::vector<uint8_t> writeReply(
    int32_t requestID, PortName replyRight, ReplyLayout layout, const Answer& answer)
{
    std::vector<uint8_t> bytes;
    // A zeroed reply of `size` bytes with its header and, when complex, its descriptor count.
    auto start = [&](uint32_t size, uint32_t descriptors) {
        bytes.assign(size, 0);
        put32(bytes, 0, MACH_MSG_TYPE_MOVE_SEND_ONCE | (descriptors ? kComplex : 0));
        put32(bytes, 4, size);
        put32(bytes, 8, replyRight);
        // The identifier came from another process: add in unsigned arithmetic, which wraps.
        put32(bytes, 20, uint32_t(requestID) + 100u);
        if (descriptors)
            put32(bytes, 24, descriptors);
    };
    if (answer.code != 0 || layout == ReplyLayout::Status) {
        start(36, 0);
        putNDR(bytes, 24);
        put32(bytes, 32, uint32_t(answer.code));
        return bytes;
    }
    switch (layout) {
    case ReplyLayout::Status:
        break;
    case ReplyLayout::Value:
        start(40, 0);
        putNDR(bytes, 24);
        put32(bytes, 36, uint32_t(answer.value));
        break;
    case ReplyLayout::Data:
        start(56, 1);
        putData(bytes, 28, answer.data);
        putNDR(bytes, 44);
        put32(bytes, 52, uint32_t(answer.data.size()));
        break;
    case ReplyLayout::ValueAndData:
        start(60, 1);
        putData(bytes, 28, answer.data);
        putNDR(bytes, 44);
        put32(bytes, 52, uint32_t(answer.value));
        put32(bytes, 56, uint32_t(answer.data.size()));
        break;
    case ReplyLayout::DataThenPort:
        start(68, 2);
        putData(bytes, 28, answer.data);
        putPort(bytes, 44, answer.port, answer.portDisposition);
        putNDR(bytes, 56);
        put32(bytes, 64, uint32_t(answer.data.size()));
        break;
    case ReplyLayout::PortThenData:
        start(68, 2);
        putPort(bytes, 28, answer.port, answer.portDisposition);
        putData(bytes, 40, answer.data);
        putNDR(bytes, 56);
        put32(bytes, 64, uint32_t(answer.data.size()));
        break;
    case ReplyLayout::Port:
        start(40, 1);
        putPort(bytes, 28, answer.port, answer.portDisposition);
        break;
    }
    return bytes;
}

} // namespace orbaudiod
