// KSAudiodServerTests: each client stub sends its layout and takes its reply, through real ports.
#include "KSAudiodBootstrap.h"
#include "KSAudiodCall.h"
#include "KSAudiodServer.h"
#include "KSGraphReceiverClient.h"
#include "KSGraphRegistrar.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

constexpr Timeout kPatience = std::chrono::nanoseconds(5s);

const uint8_t kArchive[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
const char kReplyText[] = "reply data";

PortName makeReceive()
{
    PortName name = MACH_PORT_NULL;
    EXPECT_EQ(allocate(Right::Receive, &name), KERN_SUCCESS);
    return name;
}

struct Received {
    alignas(8) uint8_t bytes[256] = {};
    KSMessageHeader header() const
    {
        KSMessageHeader value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    template<typename T> T as() const
    {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

// Receives one message on `port` into `message`.
KernReturn receiveOn(PortName port, Received& message, Timeout timeout)
{
    return receive(reinterpret_cast<MessageHeader*>(message.bytes), sizeof message.bytes, port, timeout);
}

// The header of a reply of `size` bytes to `request`, sent to its reply right.
void prepareReply(KSMessageHeader& header, const KSMessageHeader& request, uint32_t size, bool complex)
{
    header.bits = kKSDispositionMoveSendOnce | (complex ? kKSMessageComplex : 0);
    header.size = size;
    header.remotePort = request.remotePort;
    header.id = request.id + 100;
}

// What the fake daemon answers with.
enum class Answer { Status, Data, IntegerAndData, Integer, DataThenPort, PortThenData, Port };

// Sends the well-formed reply of `answer` to the request's reply right.
void reply(const KSMessageHeader& request, Answer answer, PortName carried)
{
    auto sendAs = [&](auto record, bool complex) {
        prepareReply(record.header, request, sizeof record, complex);
        return send(&record.header, kPatience);
    };
    auto data = KSAudiodOOL(kReplyText, sizeof kReplyText);
    auto port = KSAudiodPort(carried, kKSDispositionMakeSend);
    KernReturn status = KERN_FAILURE;
    switch (answer) {
    case Answer::Status:
        status = sendAs(KSReplyP0 {}, false);
        break;
    case Answer::Data: {
        KSReplyP1 r;
        r.data = data;
        r.dataCount = data.size;
        status = sendAs(r, true);
        break;
    }
    case Answer::IntegerAndData: {
        KSReplyP2 r;
        r.data = data;
        r.value = 4321;
        r.dataCount = data.size;
        status = sendAs(r, true);
        break;
    }
    case Answer::Integer: {
        KSReplyP3 r;
        r.value = 77;
        status = sendAs(r, false);
        break;
    }
    case Answer::DataThenPort: {
        KSReplyP4 r;
        r.data = data;
        r.port = port;
        r.dataCount = data.size;
        status = sendAs(r, true);
        break;
    }
    case Answer::PortThenData: {
        KSReplyP5 r;
        r.port = port;
        r.data = data;
        r.dataCount = data.size;
        status = sendAs(r, true);
        break;
    }
    case Answer::Port: {
        KSReplyP6 r;
        r.port = port;
        status = sendAs(r, true);
        break;
    }
    }
    EXPECT_EQ(status, MACH_MSG_SUCCESS);
}

struct Outcome {
    int32_t result = 1;
    int32_t value = 0;
    uint32_t port = 0;
    std::string data;
};

std::string take(void* data, uint32_t count)
{
    auto bytes = KSAudiodTakeReplyData(data, count);
    return std::string(bytes.begin(), bytes.end());
}

// Runs a stub that hands out reply data, and takes the data when it succeeds.
Outcome takingData(const std::function<int32_t(Outcome&, void**, uint32_t*)>& stub)
{
    Outcome o;
    void* data = nullptr;
    uint32_t count = 0;
    o.result = stub(o, &data, &count);
    if (o.result == 0)
        o.data = take(data, count);
    return o;
}

} // namespace

TEST(KSAudiodServer, EveryRoutineSendsItsLayoutAndTakesItsReply)
{
    PortName server = makeReceive();
    ASSERT_EQ(insertRight(server, server, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    PortName lent = makeReceive(); // the caller's port that travels with a request
    PortName carried = makeReceive(); // the port a reply hands out

    using Call = std::function<Outcome()>;
    auto q1p1 = [&](int32_t (*stub)(uint32_t, const void*, uint32_t, void**, uint32_t*)) -> Call {
        return [=] {
            return takingData([&](Outcome&, void** data, uint32_t* count) {
                return stub(server, kArchive, sizeof kArchive, data, count);
            });
        };
    };
    auto q0p1 = [&](int32_t (*stub)(uint32_t, void**, uint32_t*)) -> Call {
        return [=] {
            return takingData(
                [&](Outcome&, void** data, uint32_t* count) { return stub(server, data, count); });
        };
    };
    auto q2p1 = [&](int32_t (*stub)(uint32_t, const void*, uint32_t, uint32_t, void**, uint32_t*),
                    PortName port) -> Call {
        return [=] {
            return takingData([&](Outcome&, void** data, uint32_t* count) {
                return stub(server, kArchive, sizeof kArchive, port, data, count);
            });
        };
    };
    auto q2p5 = [&](int32_t (*stub)(
                    uint32_t, const void*, uint32_t, uint32_t, uint32_t*, void**, uint32_t*)) -> Call {
        return [=] {
            return takingData([&](Outcome& o, void** data, uint32_t* count) {
                return stub(server, kArchive, sizeof kArchive, lent, &o.port, data, count);
            });
        };
    };
    auto q0p0 = [&](int32_t (*stub)(uint32_t)) -> Call {
        return [=] {
            Outcome o;
            o.result = stub(server);
            return o;
        };
    };

    struct Row {
        int32_t id;
        Call call;
        uint32_t requestSize;
        uint8_t portDisposition; // as the server receives it; 0 without a port
        Answer answer;
        bool deliversData;
        bool deliversPort;
    };
    const Row rows[] = {
        {4800,
            [&] {
                return takingData([&](Outcome& o, void** data, uint32_t* count) {
                    return KSAudiodServerCheckIn(server, &o.value, data, count);
                });
            },
            24, 0, Answer::IntegerAndData, true, false},
        {4801, q1p1(KSAudiodServerGetAuthorizationStatus), 56, 0, Answer::Data, true, false},
        {4802, q2p1(KSAudiodServerRequestAccess, lent), 68, kKSDispositionMoveSendOnce, Answer::Data, true,
            false},
        {4803, q0p1(KSAudiodServerRestart), 24, 0, Answer::Data, true, false},
        {4804, q1p1(KSAudiodServerControl), 56, 0, Answer::Data, true, false},
        {4810, q1p1(KSAudiodServerCreateDevice), 56, 0, Answer::Data, true, false},
        {4811, q1p1(KSAudiodServerUpdateDevice), 56, 0, Answer::Data, true, false},
        {4812, q1p1(KSAudiodServerDeleteDevice), 56, 0, Answer::Data, true, false},
        {4813, q1p1(KSAudiodServerDeviceForUID), 56, 0, Answer::Data, true, false},
        {4814, q0p1(KSAudiodServerDeviceUIDs), 24, 0, Answer::Data, true, false},
        {4820,
            [&] {
                Outcome o;
                uint32_t version = 0;
                o.result = KSAudiodServerGetWirefoldDeviceVersion(server, &version);
                o.value = int32_t(version);
                return o;
            },
            24, 0, Answer::Integer, false, false},
        {4821,
            [&] {
                Outcome o;
                o.result = KSAudiodServerSetWirefoldDeviceVersion(server, 9);
                return o;
            },
            36, 0, Answer::Status, false, false},
        {4830,
            [&] {
                return takingData([&](Outcome& o, void** data, uint32_t* count) {
                    return KSAudiodServerCreateMeter(
                        server, kArchive, sizeof kArchive, lent, data, count, &o.port);
                });
            },
            68, MACH_MSG_TYPE_PORT_SEND, Answer::DataThenPort, true, true},
        {4831, q1p1(KSAudiodServerUpdateMeter), 56, 0, Answer::Data, true, false},
        {4841, q2p1(KSAudiodServerCreateTap, lent), 68, MACH_MSG_TYPE_PORT_SEND, Answer::Data, true, false},
        {4842, q1p1(KSAudiodServerUpdateTap), 56, 0, Answer::Data, true, false},
        {4851, q1p1(KSAudiodServerExcludeProcessesFromMonitoring), 56, 0, Answer::Data, true, false},
        {4852, q2p1(KSAudiodServerRegisterProcessClient, lent), 68, MACH_MSG_TYPE_PORT_SEND, Answer::Data,
            true, false},
        {4853, q0p1(KSAudiodServerProcessStates), 24, 0, Answer::Data, true, false},
        {4860, q0p1(KSAudiodServerGetClientInstallPolicy), 24, 0, Answer::Data, true, false},
        {4861, q1p1(KSAudiodServerUpdateClientRegistry), 56, 0, Answer::Data, true, false},
        {4862, q0p0(KSAudiodServerRemoveClientRegistry), 24, 0, Answer::Status, false, false},
        {4863, q1p1(KSAudiodServerWarnAboutClientsForAction), 56, 0, Answer::Data, true, false},
        {4864, q0p0(KSAudiodServerResetClientRegistry), 24, 0, Answer::Status, false, false},
        {4870, q2p1(KSAudiodServerCreateCapture, lent), 68, MACH_MSG_TYPE_PORT_SEND, Answer::Data, true,
            false},
        {4871, q1p1(KSAudiodServerUpdateCapture), 56, 0, Answer::Data, true, false},
        {4880, q1p1(KSAudiodServerServiceControl), 56, 0, Answer::Data, true, false},
        {4881,
            [&] {
                return takingData([&](Outcome& o, void** data, uint32_t* count) {
                    return KSAudiodServerServiceLookUp(
                        server, kArchive, sizeof kArchive, &o.port, data, count);
                });
            },
            56, 0, Answer::PortThenData, true, true},
        {4890, q2p5(KSAudiodServerConnectGraphRunner), 68, MACH_MSG_TYPE_PORT_SEND, Answer::PortThenData,
            true, true},
        {4891, q1p1(KSAudiodServerCreateGraph), 56, 0, Answer::Data, true, false},
        {4892, q1p1(KSAudiodServerUpdateGraph), 56, 0, Answer::Data, true, false},
        {4893, q1p1(KSAudiodServerDeleteGraph), 56, 0, Answer::Data, true, false},
        {4894, q1p1(KSAudiodServerGraphForUID), 56, 0, Answer::Data, true, false},
        {4895, q0p1(KSAudiodServerGraphUIDs), 24, 0, Answer::Data, true, false},
        {4896, q2p5(KSAudiodServerConnectGraphRegistrar), 68, MACH_MSG_TYPE_PORT_SEND, Answer::PortThenData,
            true, true},
        {5800,
            [&] {
                Outcome o;
                o.result = KSGraphRegistrarCheckIn(server, kArchive, sizeof kArchive, lent);
                return o;
            },
            68, MACH_MSG_TYPE_PORT_SEND, Answer::Status, false, false},
        {5801,
            [&] {
                Outcome o;
                o.result = KSGraphRegistrarLookUp(server, kArchive, sizeof kArchive, &o.port);
                return o;
            },
            56, 0, Answer::Port, false, true},
        {5802, q1p1(KSGraphRegistrarGetStates), 56, 0, Answer::Data, true, false},
        {5803, q1p1(KSGraphRegistrarSetState), 56, 0, Answer::Data, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto call = std::async(std::launch::async, row.call);
        Received request;
        ASSERT_EQ(receiveOn(server, request, kPatience), MACH_MSG_SUCCESS);
        KSMessageHeader header = request.header();
        EXPECT_EQ(header.id, row.id);
        EXPECT_EQ(header.size, row.requestSize);
        EXPECT_EQ(header.bits & kKSMessageComplex,
            row.requestSize == 56 || row.requestSize == 68 ? kKSMessageComplex : 0u);
        EXPECT_EQ(header.bits & 0x1f, kKSDispositionMoveSendOnce) << "the reply right is a send-once right";
        if (row.requestSize == 56) {
            auto q1 = request.as<KSRequestQ1>();
            EXPECT_EQ(q1.dataCount, sizeof kArchive);
            EXPECT_EQ(
                std::memcmp(reinterpret_cast<const void*>(q1.data.address), kArchive, sizeof kArchive), 0);
            EXPECT_EQ(vmDeallocate(reinterpret_cast<void*>(q1.data.address), q1.data.size), KERN_SUCCESS);
        }
        if (row.requestSize == 68) {
            auto q2 = request.as<KSRequestQ2>();
            EXPECT_EQ(q2.dataCount, sizeof kArchive);
            EXPECT_EQ(q2.port.disposition, row.portDisposition);
            EXPECT_TRUE(isValidName(q2.port.name));
            (void)vmDeallocate(reinterpret_cast<void*>(q2.data.address), q2.data.size);
            if (row.portDisposition == MACH_MSG_TYPE_PORT_SEND_ONCE) {
                EXPECT_EQ(deallocate(q2.port.name), KERN_SUCCESS);
            }
        }
        if (row.requestSize == 36) {
            EXPECT_EQ(request.as<KSRequestQ3>().value, 9u);
        }
        reply(header, row.answer, carried);
        ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
        Outcome outcome = call.get();
        EXPECT_EQ(outcome.result, 0);
        if (row.deliversData) {
            EXPECT_EQ(outcome.data, std::string(kReplyText, sizeof kReplyText));
        }
        if (row.deliversPort) {
            EXPECT_EQ(outcome.port, carried) << "in one process the right joins its receive right's name";
        }
        if (row.answer == Answer::IntegerAndData) {
            EXPECT_EQ(outcome.value, 4321);
        }
        if (row.answer == Answer::Integer) {
            EXPECT_EQ(outcome.value, 77);
        }
    }
}

TEST(KSAudiodServer, FailedRepliesGiveTheirCodeAndReleaseWhatTheyCarried)
{
    PortName server = makeReceive();
    ASSERT_EQ(insertRight(server, server, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    PortName lent = makeReceive();

    struct Row {
        const char* name;
        std::function<void(const KSMessageHeader&, PortName carried)> answer;
        int32_t expected;
        bool carriesPort = false;
    };
    const Row rows[] = {
        {"reply right destroyed unused",
            [](const KSMessageHeader& r, PortName) { (void)deallocate(r.remotePort); }, -308},
        {"reply of another routine",
            [](const KSMessageHeader& r, PortName) {
                KSReplyP0 p0 = KSAudiodStatusReply(r, 0);
                p0.header.id = r.id + 101;
                EXPECT_EQ(send(&p0.header, kPatience), MACH_MSG_SUCCESS);
            },
            -301},
        {"status 0 where data was due",
            [](const KSMessageHeader& r, PortName) {
                KSReplyP0 p0 = KSAudiodStatusReply(r, 0);
                EXPECT_EQ(send(&p0.header, kPatience), MACH_MSG_SUCCESS);
            },
            -300},
        {"daemon's own failure code",
            [](const KSMessageHeader& r, PortName) {
                KSReplyP0 p0 = KSAudiodStatusReply(r, 0x10000003);
                EXPECT_EQ(send(&p0.header, kPatience), MACH_MSG_SUCCESS);
            },
            0x10000003},
        {"data count differs from its descriptor, with a port carried along",
            [](const KSMessageHeader& r, PortName carried) {
                KSReplyP4 p4;
                prepareReply(p4.header, r, sizeof p4, true);
                p4.data = KSAudiodOOL(kReplyText, sizeof kReplyText);
                p4.port = KSAudiodPort(carried, kKSDispositionMakeSend);
                p4.dataCount = sizeof kReplyText + 1;
                EXPECT_EQ(send(&p4.header, kPatience), MACH_MSG_SUCCESS);
            },
            -300, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The carried port tells, by its no-senders notice, that the client released the right it got.
        PortName carried = makeReceive();
        PortName notify = makeReceive();
        PortName previous = MACH_PORT_NULL;
        ASSERT_EQ(requestNotification(
                      carried, MACH_NOTIFY_NO_SENDERS, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
            KERN_SUCCESS);

        auto call = std::async(std::launch::async, [&] {
            void* data = nullptr;
            uint32_t count = 0;
            uint32_t entry = 0;
            return KSAudiodServerCreateMeter(server, kArchive, sizeof kArchive, lent, &data, &count, &entry);
        });
        Received request;
        ASSERT_EQ(receiveOn(server, request, kPatience), MACH_MSG_SUCCESS);
        auto q2 = request.as<KSRequestQ2>();
        (void)vmDeallocate(reinterpret_cast<void*>(q2.data.address), q2.data.size);
        (void)deallocate(q2.port.name);
        row.answer(q2.header, carried);
        ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(call.get(), row.expected);

        if (row.carriesPort) {
            Received notice;
            ASSERT_EQ(receiveOn(notify, notice, kPatience), MACH_MSG_SUCCESS);
            EXPECT_EQ(notice.header().id, MACH_NOTIFY_NO_SENDERS);
        }
    }
}

TEST(KSAudiodServer, BootstrapRequestTimesOutWhenNobodyAnswers)
{
    PortName bootstrap = makeReceive();
    ASSERT_EQ(insertRight(bootstrap, bootstrap, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    const uint8_t identifier[] = {0};
    uint32_t serverPort = 0;
    EXPECT_EQ(KSAudiodBootstrapConnect(bootstrap, 50, identifier, sizeof identifier, &serverPort),
        MACH_RCV_TIMED_OUT);
    EXPECT_EQ(serverPort, 0u);

    Received request;
    ASSERT_EQ(receiveOn(bootstrap, request, kNoWait), MACH_MSG_SUCCESS);
    auto q1 = request.as<KSRequestQ1>();
    EXPECT_EQ(q1.header.id, 4600);
    EXPECT_EQ(q1.dataCount, 1u) << "an empty identifier is its NUL alone";
    // The late answer goes to a reply port that no longer exists, never to a later call.
    KSReplyP6 late;
    prepareReply(late.header, q1.header, sizeof late, true);
    late.port = KSAudiodPort(bootstrap, kKSDispositionMakeSend);
    EXPECT_EQ(send(&late.header, kNoWait), MACH_SEND_INVALID_DEST);
}

TEST(KSAudiodServer, BufferToAFullReceiverFailsAtOnce)
{
    PortName receiver = makeReceive();
    ASSERT_EQ(insertRight(receiver, receiver, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    ASSERT_EQ(setQueueLimit(receiver, 1), KERN_SUCCESS);
    const float samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(KSGraphReceiverProcessSenderIOBuffer(receiver, samples, 4, 10, -20, 2, 2, 48000, 0), MACH_MSG_SUCCESS);
    EXPECT_EQ(KSGraphReceiverProcessSenderIOBuffer(receiver, samples, 4, 10, -20, 2, 2, 48000, 0), MACH_SEND_TIMED_OUT);
    EXPECT_EQ(samples[3], 4.0f);

    Received buffer;
    ASSERT_EQ(receiveOn(receiver, buffer, kNoWait), MACH_MSG_SUCCESS);
    auto message = buffer.as<KSGraphReceiverBuffer6001>();
    EXPECT_EQ(message.header.remotePort, 0u) << "one-way";
    // The 88 bytes as they arrive, every one but the fresh mapping's address
    // (28-35) and the receiving name (12-15); the minimal trailer follows.
    const uint8_t expected[88 + 8] = {
        0x00, 0x11, 0x00, 0x80, 88, 0, 0, 0, // bits as received: a send right, complex; size
        0, 0, 0, 0, 0, 0, 0, 0,              // no reply port; the receiving name
        0, 0, 0, 0, 0x71, 0x17, 0, 0,        // voucher; 6001
        1, 0, 0, 0,                          // one descriptor
        0, 0, 0, 0, 0, 0, 0, 0,              // its address
        0x00, 0x01, 0x00, 0x01, 16, 0, 0, 0, // flag word 0x01000100; 16 bytes
        0, 0, 0, 0, 1, 0, 0, 0,              // the NDR record
        10, 0, 0, 0, 0, 0, 0, 0,             // host time
        0xEC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // sample time -20
        2, 0, 0, 0, 2, 0, 0, 0,              // channels, frames
        0, 0, 0, 0, 0, 0x70, 0xE7, 0x40,     // 48000.0
        4, 0, 0, 0,                          // the sample count, last
        0, 0, 0, 0, 8, 0, 0, 0,              // the trailer
    };
    for (size_t i = 0; i < sizeof expected; ++i) {
        if ((i >= 12 && i < 16) || (i >= 28 && i < 36))
            continue;
        EXPECT_EQ(buffer.bytes[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(message.samples.size, 16u);
    EXPECT_EQ(reinterpret_cast<const float*>(message.samples.address)[3], 4.0f);
    (void)vmDeallocate(reinterpret_cast<void*>(message.samples.address), message.samples.size);
}

TEST(KSAudiodServer, SenderStateUpdateIsABareOneWayHeader)
{
    PortName receiver = makeReceive();
    ASSERT_EQ(insertRight(receiver, receiver, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    ASSERT_EQ(KSGraphReceiverSenderStateDidUpdate(receiver), MACH_MSG_SUCCESS);

    Received update;
    ASSERT_EQ(receiveOn(receiver, update, kNoWait), MACH_MSG_SUCCESS);
    KSMessageHeader header = update.header();
    EXPECT_EQ(header.id, 6000);
    EXPECT_EQ(header.size, 24u);
    EXPECT_EQ(header.bits & kKSMessageComplex, 0u);
    EXPECT_EQ(header.remotePort, 0u) << "one-way";
}
