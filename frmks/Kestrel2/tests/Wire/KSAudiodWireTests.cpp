// KSAudiodWireTests: the bytes of each message family, and how received replies are judged.
#include "KSAudiodWire.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

template<typename Record> std::vector<uint8_t> bytesOf(const Record& record)
{
    std::vector<uint8_t> bytes(sizeof(Record));
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
}

uint64_t readLittleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(bytes.at(offset + i)) << (8 * i);
    return value;
}

// A reply as the daemon would send it after receipt: the header and the body filled in by `fill`.
template<typename Reply> Reply receivedReply(int32_t id, bool complex)
{
    Reply reply;
    reply.header.bits = 0x12 | (complex ? kKSMessageComplex : 0);
    reply.header.size = sizeof(Reply);
    reply.header.localPort = 0x707;
    reply.header.id = id;
    return reply;
}

KSPortDescriptor receivedRight(uint32_t name)
{
    return KSAudiodPort(name, kKSDispositionMoveSend);
}

KSOOLDescriptor receivedData(uint64_t address, uint32_t size)
{
    KSOOLDescriptor data;
    data.address = address;
    data.copy = kKSCopyVirtual;
    data.type = kKSDescriptorOOL;
    data.size = size;
    return data;
}

// Well-formed received replies of each layout, as the daemon sends them.

KSReplyP1 dataReply(int32_t id, uint64_t address, uint32_t size)
{
    auto reply = receivedReply<KSReplyP1>(id, true);
    reply.data = receivedData(address, size);
    reply.dataCount = size;
    return reply;
}

KSReplyP2 integerAndDataReply(int32_t id, int32_t value, uint64_t address, uint32_t size)
{
    auto reply = receivedReply<KSReplyP2>(id, true);
    reply.data = receivedData(address, size);
    reply.value = value;
    reply.dataCount = size;
    return reply;
}

KSReplyP3 integerReply(int32_t id, uint32_t value)
{
    auto reply = receivedReply<KSReplyP3>(id, false);
    reply.value = value;
    return reply;
}

KSReplyP4 dataThenPortReply(int32_t id, uint64_t address, uint32_t size, uint32_t port)
{
    auto reply = receivedReply<KSReplyP4>(id, true);
    reply.data = receivedData(address, size);
    reply.port = receivedRight(port);
    reply.dataCount = size;
    return reply;
}

KSReplyP5 portThenDataReply(int32_t id, uint32_t port, uint64_t address, uint32_t size)
{
    auto reply = receivedReply<KSReplyP5>(id, true);
    reply.port = receivedRight(port);
    reply.data = receivedData(address, size);
    reply.dataCount = size;
    return reply;
}

KSReplyP6 portReply(int32_t id, uint32_t port)
{
    auto reply = receivedReply<KSReplyP6>(id, true);
    reply.port = receivedRight(port);
    return reply;
}

KSReplyP0 statusReply(int32_t id, int32_t code)
{
    auto reply = receivedReply<KSReplyP0>(id, false);
    reply.returnCode = code;
    return reply;
}

} // namespace

TEST(KSAudiodWire, MessagesHaveTheirByteLayouts)
{
    static const uint8_t archive[24] = {};

    KSRequestQ0 q0;
    q0.header = KSAudiodRequestHeader(sizeof(q0), 0x103, 0x207, 4800, false);

    KSRequestQ1 q1;
    q1.header = KSAudiodRequestHeader(sizeof(q1), 0x103, 0x207, 4891, true);
    q1.data = KSAudiodOOL(archive, sizeof(archive));
    q1.dataCount = sizeof(archive);

    KSRequestQ2 q2;
    q2.header = KSAudiodRequestHeader(sizeof(q2), 0x103, 0x207, 4830, true);
    q2.data = KSAudiodOOL(archive, sizeof(archive));
    q2.port = KSAudiodPort(0x30b, kKSDispositionMakeSend);
    q2.dataCount = sizeof(archive);

    KSRequestQ3 q3;
    q3.header = KSAudiodRequestHeader(sizeof(q3), 0x103, 0x207, 4821, false);
    q3.value = 0xA1B2C3D4;

    auto p2 = integerAndDataReply(4900, -7, 0x7f0000001000, 9);
    auto p3 = integerReply(4920, 3);
    auto p4 = dataThenPortReply(4930, 0x1000, 64, 0x40f);
    auto p5 = portThenDataReply(4990, 0x50f, 0x2000, 32);
    auto p6 = portReply(4700, 0x60f);
    auto p0 = statusReply(4962, -5);
    auto p1 = dataReply(4991, 0x3000, 40);

    KSTapReply5100 m5100;
    m5100.header.bits = kKSDispositionMoveSendOnce | kKSMessageComplex;
    m5100.header.size = sizeof(m5100);
    m5100.header.id = 5100;
    m5100.server = KSAudiodPort(0x70b, kKSDispositionMoveSend);
    m5100.signal = KSAudiodPort(0x70f, kKSDispositionMoveSend);
    m5100.data = KSAudiodOOL(archive, 24);
    m5100.data.deallocate = 1;
    m5100.dataCount = 24;

    KSTapIOContextStart5200 m5200;
    m5200.header.bits = kKSRequestBits | kKSMessageComplex;
    m5200.header.size = sizeof(m5200);
    m5200.header.id = 5200;
    m5200.memory = KSAudiodPort(0x80b, kKSDispositionMoveSend);
    m5200.size = 0x0000000100002000;

    KSGraphReceiverBuffer6001 m6001;
    m6001.header.bits = kKSOneWayBits | kKSMessageComplex;
    m6001.header.size = sizeof(m6001);
    m6001.header.id = 6001;
    m6001.samples = KSAudiodOOL(archive, 24);
    m6001.absoluteTime = 0x1122334455667788;
    m6001.sampleTime = -2;
    m6001.channelCount = 2;
    m6001.frameCount = 3;
    m6001.sampleRate = 48000.0;
    m6001.sampleCount = 6;
    uint64_t rateBits;
    std::memcpy(&rateBits, &m6001.sampleRate, sizeof(rateBits));

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t size;
        size_t offset;
        size_t width;
        uint64_t expected;
    };
    const Row rows[] = {
        {"Q0 bits: copy-send, make-send-once", bytesOf(q0), 24, 0, 4, 0x1513},
        {"Q0 size", bytesOf(q0), 24, 4, 4, 24},
        {"Q0 destination", bytesOf(q0), 24, 8, 4, 0x103},
        {"Q0 reply port", bytesOf(q0), 24, 12, 4, 0x207},
        {"Q0 voucher", bytesOf(q0), 24, 16, 4, 0},
        {"Q0 identifier", bytesOf(q0), 24, 20, 4, 4800},
        {"Q1 bits with complex", bytesOf(q1), 56, 0, 4, 0x80001513},
        {"Q1 descriptor count", bytesOf(q1), 56, 24, 4, 1},
        {"Q1 address", bytesOf(q1), 56, 28, 8, reinterpret_cast<uintptr_t>(archive)},
        {"Q1 flag word", bytesOf(q1), 56, 36, 4, 0x01000100},
        {"Q1 descriptor size", bytesOf(q1), 56, 40, 4, 24},
        {"Q1 NDR integer representation", bytesOf(q1), 56, 44, 8, 0x0000000100000000},
        {"Q1 data count", bytesOf(q1), 56, 52, 4, 24},
        {"Q2 descriptor count", bytesOf(q2), 68, 24, 4, 2},
        {"Q2 port name", bytesOf(q2), 68, 44, 4, 0x30b},
        {"Q2 port padding", bytesOf(q2), 68, 48, 6, 0},
        {"Q2 disposition make-send", bytesOf(q2), 68, 54, 1, 20},
        {"Q2 port type", bytesOf(q2), 68, 55, 1, 0},
        {"Q2 NDR", bytesOf(q2), 68, 56, 8, 0x0000000100000000},
        {"Q2 data count", bytesOf(q2), 68, 64, 4, 24},
        {"Q3 NDR", bytesOf(q3), 36, 24, 8, 0x0000000100000000},
        {"Q3 value", bytesOf(q3), 36, 32, 4, 0xA1B2C3D4},
        {"P2 value", bytesOf(p2), 60, 52, 4, 0xFFFFFFF9},
        {"P2 data count", bytesOf(p2), 60, 56, 4, 9},
        {"P3 return code", bytesOf(p3), 40, 32, 4, 0},
        {"P3 value", bytesOf(p3), 40, 36, 4, 3},
        {"P4 descriptor size", bytesOf(p4), 68, 40, 4, 64},
        {"P4 disposition word", bytesOf(p4), 68, 54, 2, 0x0011},
        {"P4 data count", bytesOf(p4), 68, 64, 4, 64},
        {"P5 disposition word", bytesOf(p5), 68, 38, 2, 0x0011},
        {"P5 address", bytesOf(p5), 68, 40, 8, 0x2000},
        {"P5 type byte", bytesOf(p5), 68, 51, 1, 1},
        {"P5 descriptor size", bytesOf(p5), 68, 52, 4, 32},
        {"P6 port name", bytesOf(p6), 40, 28, 4, 0x60f},
        {"P6 disposition word", bytesOf(p6), 40, 38, 2, 0x0011},
        {"P0 NDR", bytesOf(p0), 36, 24, 8, 0x0000000100000000},
        {"P0 return code", bytesOf(p0), 36, 32, 4, 0xFFFFFFFB},
        {"P1 type byte", bytesOf(p1), 56, 39, 1, 1},
        {"P1 descriptor size", bytesOf(p1), 56, 40, 4, 40},
        {"P1 data count", bytesOf(p1), 56, 52, 4, 40},
        {"5100 descriptor count", bytesOf(m5100), 80, 24, 4, 3},
        {"5100 server port", bytesOf(m5100), 80, 28, 4, 0x70b},
        {"5100 server disposition", bytesOf(m5100), 80, 38, 1, 17},
        {"5100 signal port", bytesOf(m5100), 80, 40, 4, 0x70f},
        {"5100 signal disposition", bytesOf(m5100), 80, 50, 1, 17},
        {"5100 flag word, deallocating", bytesOf(m5100), 80, 60, 4, 0x01000101},
        {"5100 descriptor size", bytesOf(m5100), 80, 64, 4, 24},
        {"5100 NDR", bytesOf(m5100), 80, 68, 8, 0x0000000100000000},
        {"5100 data count", bytesOf(m5100), 80, 76, 4, 24},
        {"5200 descriptor count", bytesOf(m5200), 56, 24, 4, 1},
        {"5200 memory entry", bytesOf(m5200), 56, 28, 4, 0x80b},
        {"5200 disposition word", bytesOf(m5200), 56, 38, 2, 0x0011},
        {"5200 NDR", bytesOf(m5200), 56, 40, 8, 0x0000000100000000},
        {"5200 size", bytesOf(m5200), 56, 48, 8, 0x0000000100002000},
        {"6001 bits", bytesOf(m6001), 88, 0, 4, 0x80000013},
        {"6001 reply port", bytesOf(m6001), 88, 12, 4, 0},
        {"6001 flag word", bytesOf(m6001), 88, 36, 4, 0x01000100},
        {"6001 host time", bytesOf(m6001), 88, 52, 8, 0x1122334455667788},
        {"6001 sample time", bytesOf(m6001), 88, 60, 8, 0xFFFFFFFFFFFFFFFE},
        {"6001 channels", bytesOf(m6001), 88, 68, 4, 2},
        {"6001 frames", bytesOf(m6001), 88, 72, 4, 3},
        {"6001 rate", bytesOf(m6001), 88, 76, 8, rateBits},
        {"6001 sample count", bytesOf(m6001), 88, 84, 4, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.bytes.size(), row.size);
        EXPECT_EQ(readLittleEndian(row.bytes, row.offset, row.width), row.expected);
    }
}

TEST(KSAudiodWire, RepliesThatPassTheirChecksDeliverTheirValues)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t request;
        KSReplyLayout layout;
        KSReplyValues expected;
    };
    const Row rows[] = {
        {"data", bytesOf(dataReply(4991, 0x5000, 40)), 4891, KSReplyLayout::Data, {0, 0, 0x5000, 40}},
        {"integer and data", bytesOf(integerAndDataReply(4900, 4242, 0x6000, 9)), 4800,
            KSReplyLayout::IntegerAndData, {4242, 0, 0x6000, 9}},
        {"data then port", bytesOf(dataThenPortReply(4930, 0x7000, 64, 0x40f)), 4830,
            KSReplyLayout::DataThenPort, {0, 0x40f, 0x7000, 64}},
        {"port then data", bytesOf(portThenDataReply(4996, 0x50f, 0x8000, 12)), 4896,
            KSReplyLayout::PortThenData, {0, 0x50f, 0x8000, 12}},
        {"port", bytesOf(portReply(4700, 0x60f)), 4600, KSReplyLayout::Port, {0, 0x60f, 0, 0}},
        {"integer", bytesOf(integerReply(4920, 5)), 4820, KSReplyLayout::Integer, {5, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSReplyValues values;
        EXPECT_EQ(KSAudiodCheckReply(row.bytes, row.request, row.layout, values), 0);
        EXPECT_EQ(values, row.expected);
    }
}

TEST(KSAudiodWire, MalformedRepliesGiveTheirCodeAndDeliverNothing)
{
    auto goodP1 = [] { return dataReply(4991, 0x5000, 40); };
    auto goodP6 = [] { return portReply(4700, 0x60f); };
    auto status = statusReply;

    auto countMismatch = goodP1();
    countMismatch.dataCount = 41;
    auto wrongType = goodP1();
    wrongType.data.type = kKSDescriptorPort;
    auto wrongCount = goodP1();
    wrongCount.descriptorCount = 2;
    auto remotePort = goodP1();
    remotePort.header.remotePort = 0x99;
    auto notComplex = goodP1();
    notComplex.header.bits &= ~kKSMessageComplex;
    auto sizeLies = goodP1();
    sizeLies.header.size = 40;
    auto wrongDisposition = goodP6();
    wrongDisposition.port.disposition = kKSDispositionMoveSendOnce;
    auto portTypeOOL = goodP6();
    portTypeOOL.port.type = kKSDescriptorOOL;
    auto serverDied = receivedReply<KSReplyP0>(71, false);
    auto wrongID = goodP1();
    wrongID.header.id = 4992;
    auto extremeID = goodP1();
    extremeID.header.id = INT32_MIN;
    auto statusWithRemote = status(4962, 0);
    statusWithRemote.header.remotePort = 5;
    auto p3Failed = integerReply(4920, 0);
    p3Failed.returnCode = 5;
    std::vector<uint8_t> truncated = bytesOf(goodP1());
    truncated.resize(52);
    std::vector<uint8_t> padded = bytesOf(goodP1());
    padded.resize(60);

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t request;
        KSReplyLayout layout;
        int32_t expected;
    };
    const Row rows[] = {
        {"data count differs from descriptor size", bytesOf(countMismatch), 4891, KSReplyLayout::Data, -300},
        {"descriptor of the wrong type", bytesOf(wrongType), 4891, KSReplyLayout::Data, -300},
        {"wrong descriptor count", bytesOf(wrongCount), 4891, KSReplyLayout::Data, -300},
        {"reply with a remote port", bytesOf(remotePort), 4891, KSReplyLayout::Data, -300},
        {"simple reply of data size", bytesOf(notComplex), 4891, KSReplyLayout::Data, -300},
        {"header size disagrees with bytes", bytesOf(sizeLies), 4891, KSReplyLayout::Data, -300},
        {"truncated reply", truncated, 4891, KSReplyLayout::Data, -300},
        {"reply longer than its layout", padded, 4891, KSReplyLayout::Data, -300},
        {"fewer bytes than a header", std::vector<uint8_t>(20, 0), 4891, KSReplyLayout::Data, -300},
        {"port moved as send-once", bytesOf(wrongDisposition), 4600, KSReplyLayout::Port, -300},
        {"port descriptor typed as memory", bytesOf(portTypeOOL), 4600, KSReplyLayout::Port, -300},
        {"complex reply to a status routine", bytesOf(goodP1()), 4891, KSReplyLayout::Status, -300},
        {"send-once notification means the server died", bytesOf(serverDied), 4891, KSReplyLayout::Data,
            -308},
        {"identifier not request + 100", bytesOf(wrongID), 4891, KSReplyLayout::Data, -301},
        {"identifier at the end of its range", bytesOf(extremeID), INT32_MAX - 50, KSReplyLayout::Data, -301},
        {"status 0 to a routine that expects data", bytesOf(status(4991, 0)), 4891, KSReplyLayout::Data,
            -300},
        {"error reply carries its code", bytesOf(status(4991, 0x10000003)), 4891, KSReplyLayout::Data,
            0x10000003},
        {"status routine succeeds with 0", bytesOf(status(4962, 0)), 4862, KSReplyLayout::Status, 0},
        {"status routine fails with its code", bytesOf(status(4962, -5)), 4862, KSReplyLayout::Status, -5},
        {"status reply with a remote port", bytesOf(statusWithRemote), 4862, KSReplyLayout::Status, -300},
        {"36-byte version reply with a code", bytesOf(status(4920, 7)), 4820, KSReplyLayout::Integer, 7},
        {"36-byte version reply with 0", bytesOf(status(4920, 0)), 4820, KSReplyLayout::Integer, -300},
        {"40-byte version reply with a code", bytesOf(p3Failed), 4820, KSReplyLayout::Integer, 5},
        {"40 bytes to a routine without inline result", bytesOf(p3Failed), 4820, KSReplyLayout::Data, -300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSReplyValues values {1, 2, 3, 4};
        EXPECT_EQ(KSAudiodCheckReply(row.bytes, row.request, row.layout, values), row.expected);
        EXPECT_EQ(values, (KSReplyValues {1, 2, 3, 4}));
    }
}
