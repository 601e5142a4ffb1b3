// HALServerTests: one world served to several clients: answers, writes, listeners, the driver side, the wire's checks, processes.
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALServer.h"
#include "platform/CoreAudio/HALIORegion.h"
#include "platform/CoreAudio/HALServerClient.h"
#include "platform/CoreAudio/HALWire.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/CoreAudio/ProcessTap.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace platform::coreaudio;
namespace wire = platform::coreaudio::halwire;

namespace {

constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;
constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;

std::shared_ptr<HAL> defaultWorld()
{
    auto hal = HAL::createFromFile(TONARA_DEFAULT_AUDIO_WORLD);
    EXPECT_TRUE(hal.ok()) << (hal.ok() ? "" : hal.error().message);
    return hal.ok() ? *hal : HAL::create();
}

// A world served from this process, and clients connected to it.
struct ServedWorld {
    // The budget is real time while the cycles run on the virtual clock: long
    // enough that a loaded machine never makes a client miss a cycle by chance.
    explicit ServedWorld(std::chrono::nanoseconds ioBudget = std::chrono::milliseconds(500)) : hal(defaultWorld())
    {
        auto started = HALServer::start(hal, {"", [this] { ++lastClientGone; }, ioBudget});
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().message);
        server = std::move(*started);
    }
    ~ServedWorld() { server->stop(); }
    std::shared_ptr<HALServerClient> connect()
    {
        auto client = HALServerClient::connect(server->serviceRight());
        EXPECT_TRUE(client.ok()) << (client.ok() ? "" : client.error().message);
        return client.ok() ? *client : HALServerClient::disconnected();
    }

    std::shared_ptr<HAL> hal;
    std::unique_ptr<HALServer> server;
    std::atomic<int> lastClientGone {0};
};

// What one read answers: its status, and its bytes or the value an object reference stands for.
struct Answer {
    OSStatus status = 0;
    UInt32 size = 0;
    std::vector<uint8_t> bytes;
    std::optional<platform::foundation::Value> object;

    bool operator==(const Answer& other) const
    {
        return status == other.status && size == other.size && bytes == other.bytes && object.has_value() == other.object.has_value()
            && (!object || object->isIdenticalTo(*other.object));
    }
};

Answer readFrom(HALBackend& backend, AudioObjectID object, AudioObjectPropertyAddress address, UInt32 capacity, bool isObject,
    std::vector<uint8_t> qualifier = {})
{
    Answer answer;
    std::vector<uint8_t> buffer(std::max<UInt32>(capacity, 8), 0);
    answer.size = capacity;
    answer.status = backend.getPropertyData(object, address, UInt32(qualifier.size()), qualifier.empty() ? nullptr : qualifier.data(),
        answer.size, buffer.data());
    if (answer.status == kAudioHardwareNoError && isObject)
        answer.object = adoptObjectReference(buffer.data());
    else if (answer.status == kAudioHardwareNoError)
        answer.bytes.assign(buffer.begin(), buffer.begin() + answer.size);
    return answer;
}

std::vector<uint8_t> bytesOf(UInt32 value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

TEST(HALServer, ClientsReadWhatTheWorldInProcessAnswers)
{
    ServedWorld served;
    auto client = served.connect();
    HAL& hal = *served.hal;
    const AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
    struct Row {
        const char* name;
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        UInt32 capacity;
        bool isObject;
        std::vector<uint8_t> qualifier;
    };
    const std::vector<Row> rows = {
        {"device list", kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0}, 256, false, {}},
        {"nominal rate", speakers, {kFourCC("nsrt"), kGlobal, 0}, 8, false, {}},
        {"a larger buffer is cut to the value", speakers, {kFourCC("nsrt"), kGlobal, 0}, 64, false, {}},
        {"buffer too small", speakers, {kFourCC("nsrt"), kGlobal, 0}, 4, false, {}},
        {"unknown object", 999, {kFourCC("nsrt"), kGlobal, 0}, 8, false, {}},
        {"unknown property", speakers, {kFourCC("zzzz"), kGlobal, 0}, 8, false, {}},
        {"name, an object", speakers, {kFourCC("lnam"), kGlobal, 0}, 8, true, {}},
        {"UID, an object", speakers, {kFourCC("uid "), kGlobal, 0}, 8, true, {}},
        {"data source name, qualified", speakers, {kFourCC("lscn"), kOutput, 0}, 8, true, bytesOf(1769173099)},
        {"process by PID, qualified", kAudioObjectSystemObject, {kFourCC("id2p"), kGlobal, 0}, 4, false, bytesOf(4103)},
        {"qualifier of the wrong size", kAudioObjectSystemObject, {kFourCC("id2p"), kGlobal, 0}, 4, false, {1, 2}},
        {"buffer list of a side", speakers, {kFourCC("slay"), kOutput, 0}, 1024, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Answer inProcess = readFrom(hal, row.object, row.address, row.capacity, row.isObject, row.qualifier);
        Answer served = readFrom(*client, row.object, row.address, row.capacity, row.isObject, row.qualifier);
        EXPECT_EQ(served, inProcess) << "status " << served.status << " against " << inProcess.status;

        UInt32 inProcessSize = 0, servedSize = 0;
        const void* qualifier = row.qualifier.empty() ? nullptr : row.qualifier.data();
        EXPECT_EQ(client->getPropertyDataSize(row.object, row.address, UInt32(row.qualifier.size()), qualifier, servedSize),
            hal.getPropertyDataSize(row.object, row.address, UInt32(row.qualifier.size()), qualifier, inProcessSize));
        EXPECT_EQ(servedSize, inProcessSize);
        EXPECT_EQ(client->hasProperty(row.object, row.address), hal.hasProperty(row.object, row.address));
    }
}

// Values larger than one message cross in pieces either way, whole and in
// order: bytes read and written, an object read, a driver property set
// through the server, and reads from two threads at once, each its own.
TEST(HALServer, PropertyValuesLargerThanAMessageCrossWhole)
{
    ServedWorld served;
    auto client = served.connect();
    HAL& hal = *served.hal;
    const AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
    auto pattern = [](size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t index = 0; index < size; ++index)
            bytes[index] = uint8_t(seed + index * 7 + index / 251);
        return bytes;
    };
    const AudioObjectPropertyAddress first {kFourCC("tbg1"), kGlobal, 0};
    const AudioObjectPropertyAddress second {kFourCC("tbg2"), kGlobal, 0};
    const AudioObjectPropertyAddress object {kFourCC("tbgo"), kGlobal, 0};
    const AudioObjectPropertyAddress driven {kFourCC("tbgd"), kGlobal, 0};
    // Sizes on both sides of a piece's boundary, and well past it.
    const size_t kPiece = wire::kMaxPayload;
    hal.setDriverProperty(speakers, first, {pattern(3 * kPiece + 5, 1), std::nullopt, true, 0});
    hal.setDriverProperty(speakers, second, {pattern(kPiece + 1, 2), std::nullopt, true, 0});
    hal.setDriverProperty(speakers, object,
        {{}, platform::foundation::Value(platform::foundation::Dictionary {{"text", std::string(2 * kPiece, 'x')}}), false, 0});

    for (const auto& [address, size] : {std::pair {first, 3 * kPiece + 5}, std::pair {second, kPiece + 1}}) {
        SCOPED_TRACE(size);
        UInt32 reported = 0;
        EXPECT_EQ(client->getPropertyDataSize(speakers, address, 0, nullptr, reported), kAudioHardwareNoError);
        EXPECT_EQ(reported, size);
        EXPECT_EQ(readFrom(*client, speakers, address, UInt32(size), false), readFrom(hal, speakers, address, UInt32(size), false));
    }
    Answer servedObject = readFrom(*client, speakers, object, 8, true);
    EXPECT_EQ(servedObject.status, kAudioHardwareNoError);
    EXPECT_EQ(servedObject, readFrom(hal, speakers, object, 8, true));

    // A write keeps the value's size, as the world asks of stored values.
    const std::vector<uint8_t> written = pattern(3 * kPiece + 5, 3);
    EXPECT_EQ(client->setPropertyData(speakers, first, 0, nullptr, UInt32(written.size()), written.data()), kAudioHardwareNoError);
    Answer stored = readFrom(hal, speakers, first, UInt32(written.size()), false);
    EXPECT_EQ(stored.bytes, written);

    client->setDriverProperty(speakers, driven, {pattern(4 * kPiece, 4), std::nullopt, false, 0});
    EXPECT_EQ(readFrom(hal, speakers, driven, UInt32(4 * kPiece), false).bytes, pattern(4 * kPiece, 4));

    // The pieces of one reply never join another's.
    const Answer expectedFirst = readFrom(hal, speakers, first, UInt32(written.size()), false);
    const Answer expectedSecond = readFrom(hal, speakers, second, UInt32(kPiece + 1), false);
    std::atomic<int> wrong {0};
    auto reader = [&](AudioObjectPropertyAddress address, UInt32 size, const Answer& expected) {
        for (int round = 0; round < 20; ++round)
            if (!(readFrom(*client, speakers, address, size, false) == expected))
                ++wrong;
    };
    std::thread one(reader, first, UInt32(written.size()), std::cref(expectedFirst));
    std::thread other(reader, second, UInt32(kPiece + 1), std::cref(expectedSecond));
    one.join();
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(HALServer, TranslationsCarryTheirKeysAcrossTheWire)
{
    ServedWorld served;
    auto client = served.connect();
    platform::foundation::Value uid("BuiltInMicrophoneDevice");
    ObjectReference input = &uid;
    AudioObjectID output = 0;
    AudioValueTranslation translation {&input, sizeof input, &output, sizeof output};
    UInt32 size = sizeof translation;
    const AudioObjectPropertyAddress byUID {kFourCC("duid"), kGlobal, 0};
    ASSERT_EQ(client->getPropertyData(kAudioObjectSystemObject, byUID, 0, nullptr, size, &translation), kAudioHardwareNoError);
    EXPECT_EQ(output, served.hal->deviceForUID("BuiltInMicrophoneDevice"));

    // The input's size is checked where the HAL checks it.
    translation.mInputDataSize = 4;
    EXPECT_EQ(client->getPropertyData(kAudioObjectSystemObject, byUID, 0, nullptr, size, &translation), kAudioHardwareBadPropertySizeError);

    const AudioObjectID speakers = served.hal->deviceForUID("BuiltInSpeakerDevice");
    UInt32 source = 1769173099;
    ObjectReference name = nullptr;
    AudioValueTranslation naming {&source, sizeof source, &name, sizeof name};
    size = sizeof naming;
    ASSERT_EQ(client->getPropertyData(speakers, {kFourCC("lscn"), kOutput, 0}, 0, nullptr, size, &naming), kAudioHardwareNoError);
    auto value = adoptObjectReference(&name);
    ASSERT_TRUE(value && value->string());
    EXPECT_EQ(*value->string(), "Internal Speakers");
}

TEST(HALServer, WritesReachTheWorldWithItsStatuses)
{
    ServedWorld served;
    auto client = served.connect();
    HAL& hal = *served.hal;
    const AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
    const AudioObjectID microphone = hal.deviceForUID("BuiltInMicrophoneDevice");
    struct Row {
        const char* name;
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        UInt32 value;
        UInt32 size;
        OSStatus status;
    };
    const Row rows[] = {
        {"buffer size in range", speakers, {kFourCC("fsiz"), kGlobal, 0}, 256, 4, kAudioHardwareNoError},
        {"buffer size out of range", speakers, {kFourCC("fsiz"), kGlobal, 0}, 1u << 20, 4, kAudioHardwareIllegalOperationError},
        {"a size that is not the value's", speakers, {kFourCC("fsiz"), kGlobal, 0}, 128, 2, kAudioHardwareBadPropertySizeError},
        {"read-only property", speakers, {kFourCC("tran"), kGlobal, 0}, 0, 4, kAudioHardwareIllegalOperationError},
        {"input-only device as default output", kAudioObjectSystemObject, {kFourCC("dOut"), kGlobal, 0}, microphone, 4,
            kAudioHardwareIllegalOperationError},
        {"unknown object", 999, {kFourCC("fsiz"), kGlobal, 0}, 256, 4, kAudioHardwareBadObjectError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(client->setPropertyData(row.object, row.address, 0, nullptr, row.size, &row.value), row.status);
    }
    UInt32 frames = 0, size = sizeof frames;
    ASSERT_EQ(hal.getPropertyData(speakers, {kFourCC("fsiz"), kGlobal, 0}, 0, nullptr, size, &frames), kAudioHardwareNoError);
    EXPECT_EQ(frames, 256u);

    // An object-valued property takes a reference to the writer's value, as in process.
    const AudioObjectPropertyAddress runners {kFourCC("KSdr"), kGlobal, 0};
    hal.setProperty(speakers, runners, HALPropertyStore::object(platform::foundation::Value("none"), true));
    platform::foundation::Value written("two");
    ObjectReference reference = &written;
    ASSERT_EQ(client->setPropertyData(speakers, runners, 0, nullptr, sizeof reference, &reference), kAudioHardwareNoError);
    auto stored = hal.storedProperty(speakers, runners);
    ASSERT_TRUE(stored && stored->object && stored->object->string());
    EXPECT_EQ(*stored->object->string(), "two");
    EXPECT_EQ(client->setPropertyData(speakers, runners, 0, nullptr, 4, &frames), kAudioHardwareBadPropertySizeError);
}

TEST(HALServer, EveryClientHearsOfADeviceAnotherOneAdded)
{
    platform::testing::World world;
    ServedWorld served;
    auto driver = served.connect();
    auto application = served.connect();
    std::atomic<int> heard {0};
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32 count, const AudioObjectPropertyAddress* addresses) {
            for (UInt32 index = 0; index < count; ++index)
                heard += addresses[index].mSelector == kFourCC("dev#");
        });
    const AudioObjectPropertyAddress devices {kFourCC("dev#"), kGlobal, 0};
    ASSERT_EQ(application->addListenerBlock(kAudioObjectSystemObject, devices, nullptr, block), kAudioHardwareNoError);
    EXPECT_EQ(application->addListenerBlock(999, devices, nullptr, block), kAudioHardwareBadObjectError);

    auto added = driver->addDriverDevice(R"({"uid": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(added.ok()) << added.error().message;
    world.runUntil([&] { return heard.load() > 0; });
    EXPECT_EQ(heard.load(), 1);
    EXPECT_EQ(served.hal->deviceForUID("Loop"), *added);

    auto refused = driver->addDriverDevice(R"({"uid": "Loop"})");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("is there already"), std::string::npos) << refused.error().message;

    driver->setDriverProperty(*added, {kFourCC("KSdr"), kGlobal, 0},
        HALPropertyStore::object(platform::foundation::Value(platform::foundation::Dictionary {{"runners", platform::foundation::Value(platform::foundation::Array {})}})));
    Answer runners = readFrom(*application, *added, {kFourCC("KSdr"), kGlobal, 0}, 8, true);
    ASSERT_EQ(runners.status, kAudioHardwareNoError);
    ASSERT_TRUE(runners.object && runners.object->dictionary());
    EXPECT_TRUE(runners.object->dictionary()->find("runners"));

    EXPECT_TRUE(driver->removeDriverDevice("Loop"));
    world.runUntil([&] { return heard.load() > 1; });
    EXPECT_EQ(application->hasProperty(*added, {kFourCC("uid "), kGlobal, 0}), false);
    ASSERT_EQ(application->removeListenerBlock(kAudioObjectSystemObject, devices, nullptr, block), kAudioHardwareNoError);
}

TEST(HALServer, AClientStartsAndStopsASimulatedProcessAndEveryClientSeesIt)
{
    platform::testing::World world;
    ServedWorld served;
    auto test = served.connect();
    auto application = served.connect();
    const AudioObjectID podcasts = served.hal->processForPID(4104);
    ASSERT_NE(podcasts, 0u);
    std::atomic<int> heard {0};
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32 count, const AudioObjectPropertyAddress* addresses) {
            for (UInt32 index = 0; index < count; ++index)
                heard += addresses[index].mSelector == kFourCC("piro");
        });
    const AudioObjectPropertyAddress output {kFourCC("piro"), kGlobal, 0};
    ASSERT_EQ(application->addListenerBlock(podcasts, output, nullptr, block), kAudioHardwareNoError);
    struct Step {
        const char* what;
        bool input;
        bool output;
        UInt32 piri, piro, running;
    };
    const Step steps[] = {
        {"plays", false, true, 0, 1, 1},
        {"records as well", true, true, 1, 1, 1},
        {"only records", true, false, 1, 0, 1},
        {"stops", false, false, 0, 0, 0},
    };
    UInt32 playing = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = heard.load();
        test->setProcessRunning(podcasts, step.input, step.output);
        EXPECT_EQ(readFrom(*application, podcasts, {kFourCC("piri"), kGlobal, 0}, 4, false).bytes, bytesOf(step.piri));
        EXPECT_EQ(readFrom(*application, podcasts, output, 4, false).bytes, bytesOf(step.piro));
        EXPECT_EQ(readFrom(*application, podcasts, {kFourCC("pir?"), kGlobal, 0}, 4, false).bytes, bytesOf(step.running));
        if (step.piro != std::exchange(playing, step.piro))
            world.runUntil([&] { return heard.load() > before; });
    }
    EXPECT_GE(heard.load(), 2) << "the listener heard it start and stop playing";
    // Only a process starts and stops: a device is left as it is.
    const AudioObjectID speakers = served.hal->deviceForUID("BuiltInSpeakerDevice");
    test->setProcessRunning(speakers, true, true);
    EXPECT_FALSE(application->hasProperty(speakers, output));
    ASSERT_EQ(application->removeListenerBlock(podcasts, output, nullptr, block), kAudioHardwareNoError);
}

namespace {

// Counts what one listener heard, address by address.
struct Heard {
    std::atomic<int> rate {0};
    std::atomic<int> other {0};

    static OSStatus proc(AudioObjectID, UInt32 count, const AudioObjectPropertyAddress* addresses, void* clientData)
    {
        static_cast<Heard*>(clientData)->add(count, addresses);
        return kAudioHardwareNoError;
    }
    void add(UInt32 count, const AudioObjectPropertyAddress* addresses)
    {
        for (UInt32 index = 0; index < count; ++index)
            (addresses[index].mSelector == kFourCC("nsrt") ? rate : other)++;
    }
};

} // namespace

TEST(HALServer, EveryClientsListenersAreMirroredInTheWorldAndHearChangesMadeAnywhere)
{
    platform::testing::World world;
    ServedWorld served;
    auto first = served.connect();
    auto second = served.connect();
    const AudioObjectID speakers = served.hal->deviceForUID("BuiltInSpeakerDevice");
    ASSERT_NE(speakers, 0u);
    const AudioObjectPropertyAddress rate {kFourCC("nsrt"), kGlobal, 0};
    const AudioObjectPropertyAddress any {kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
        kAudioObjectPropertyElementWildcard};
    Heard byFirst, bySecond;
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32 count, const AudioObjectPropertyAddress* addresses) { bySecond.add(count, addresses); });
    ASSERT_EQ(first->addListener(speakers, rate, Heard::proc, &byFirst), kAudioHardwareNoError);
    ASSERT_EQ(second->addListenerBlock(speakers, any, nullptr, block), kAudioHardwareNoError);
    EXPECT_EQ(first->addListener(999, rate, Heard::proc, &byFirst), kAudioHardwareBadObjectError);
    EXPECT_EQ(served.hal->listeners().count(speakers), 2u) << "the world holds each client's registration";

    // A write by one client, and a change the world makes itself, reach both; each hears what it asked for.
    const Float64 slower = 44100;
    ASSERT_EQ(second->setPropertyData(speakers, rate, 0, nullptr, sizeof slower, &slower), kAudioHardwareNoError);
    served.hal->propertiesChanged(speakers, {{kFourCC("nsrt"), kGlobal, 0}, {kFourCC("lnam"), kGlobal, 0}});
    first->settleNotifications();
    second->settleNotifications();
    EXPECT_EQ(byFirst.rate.load(), 2);
    EXPECT_EQ(byFirst.other.load(), 0) << "only the address it registered for";
    EXPECT_EQ(bySecond.rate.load(), 2);
    EXPECT_GE(bySecond.other.load(), 1);

    // A registration removed in one client stops there alone; a client's end takes its registrations along.
    ASSERT_EQ(second->removeListenerBlock(speakers, any, nullptr, block), kAudioHardwareNoError);
    EXPECT_EQ(served.hal->listeners().count(speakers), 1u);
    served.hal->propertiesChanged(speakers, {rate});
    first->settleNotifications();
    second->settleNotifications();
    EXPECT_EQ(byFirst.rate.load(), 3);
    EXPECT_EQ(bySecond.rate.load(), 2);
    first.reset();
    world.runUntil([&] { return served.server->clientCount() == 1; });
    EXPECT_EQ(served.hal->listeners().count(speakers), 0u);
}

TEST(HALServer, ASessionEndsWithItsClient)
{
    platform::testing::World world;
    ServedWorld served;
    auto first = served.connect();
    auto second = served.connect();
    world.runUntil([&] { return served.server->clientCount() == 2; });
    first.reset();
    world.runUntil([&] { return served.server->clientCount() == 1; });
    EXPECT_EQ(served.lastClientGone.load(), 0);
    EXPECT_TRUE(second->hasProperty(kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0})) << "the other client goes on";
    second.reset();
    world.runUntil([&] { return served.lastClientGone.load() == 1; });
    EXPECT_EQ(served.server->clientCount(), 0u);
}

// The connection's patience runs on the virtual clock, so a test that moves
// time while a connection waits makes it give up before its answer comes; the
// answer must then go nowhere rather than wait on the thread's reply port,
// where the thread's next synchronous wait of any kind would take it for its
// own (a queue's synchronous dispatch then returned before its work ran).
TEST(HALServer, AConnectionAnsweredAfterItGaveUpLeavesNothingForTheThreadsNextWait)
{
    using namespace platform::mach;
    platform::testing::World world;
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &service), KERN_SUCCESS);
    ASSERT_EQ(insertRight(service, service, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);

    std::atomic<bool> gaveUp {false};
    platform::dispatch::Semaphore answered;
    KernReturn leftOver = KERN_SUCCESS;
    // A thread of the dispatch layer's own, waiting in its waits, so that the
    // world moves its clock only once the caller waits for the answer: a
    // caller still on its way there (slow under a sanitizer on a busy
    // machine) would start its patience after the six seconds and wait for ever.
    auto caller = platform::dispatch::Thread::start("connecting caller", [&] {
        auto client = HALServerClient::connect(service);
        EXPECT_FALSE(client.ok()) << "nobody answered in time";
        gaveUp = true;
        answered.wait();
        alignas(8) uint8_t buffer[256] = {};
        leftOver = receive(reinterpret_cast<MessageHeader*>(buffer), sizeof buffer, threadReplyPort(), kNoWait);
    });

    alignas(8) uint8_t buffer[256] = {};
    auto* request = reinterpret_cast<MessageHeader*>(buffer);
    world.runUntil([&] { return receive(request, sizeof buffer, service, kNoWait) == MACH_MSG_SUCCESS; });
    EXPECT_EQ(request->id, wire::kConnect);
    world.advance(std::chrono::seconds(6));
    world.runUntil([&] { return gaveUp.load(); });

    MessageHeader late;
    late.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
    late.size = sizeof late;
    late.remotePort = request->remotePort;
    late.id = wire::kConnect + wire::kReplyOffset;
    if (send(&late, kNoWait) != MACH_MSG_SUCCESS)
        (void)deallocate(request->remotePort);
    answered.signal();
    caller->join();
    EXPECT_EQ(leftOver, MACH_RCV_TIMED_OUT) << "the late answer waits on the thread's reply port";

    // The event port the request carried goes with the service.
    if (request->bits & MACH_MSGH_BITS_COMPLEX) {
        PortDescriptor carried;
        std::memcpy(&carried, buffer + sizeof(MessageHeader) + sizeof(MessageBody), sizeof carried);
        if (isValidName(carried.name))
            (void)deallocate(carried.name);
    }
    (void)modRefs(service, Right::Receive, -1);
}

TEST(HALServer, AClientWhoseServerWentAnswersStop)
{
    ServedWorld served;
    auto client = served.connect();
    served.server->stop();
    UInt32 size = 0;
    EXPECT_EQ(client->getPropertyDataSize(kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0}, 0, nullptr, size),
        kAudioHardwareNotRunningError);
    EXPECT_FALSE(client->connected());
    EXPECT_FALSE(client->hasProperty(kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0}));
}

namespace {

constexpr const char* kLoop = R"({"uid": "Loop", "transport": "virt", "bufferFrameSize": 480, "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}})";

// An IO procedure that writes one level on every output sample and counts its cycles.
struct Writer {
    Float32 level = 0;
    std::atomic<int> cycles {0};
    std::atomic<bool> stuck {false};
    std::atomic<uint32_t> released {0};

    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp*, void* clientData)
    {
        auto& writer = *static_cast<Writer*>(clientData);
        // A stuck procedure stands for a client that does not keep up; it waits, as a slow one would, until let go.
        while (writer.stuck.load())
            platform::coreaudio::halio::waitWhile(writer.released, 0, 1000000);
        for (UInt32 index = 0; index < output->mNumberBuffers; ++index) {
            auto* samples = static_cast<Float32*>(output->mBuffers[index].mData);
            for (UInt32 sample = 0; samples && sample < output->mBuffers[index].mDataByteSize / sizeof(Float32); ++sample)
                samples[sample] = writer.level;
        }
        ++writer.cycles;
        return kAudioHardwareNoError;
    }
};

// The distinct first samples of the recorded cycles, in order, runs of one value folded.
std::vector<Float32> levelsOf(const std::vector<RecordedCycle>& cycles)
{
    std::vector<Float32> levels;
    for (const auto& cycle : cycles) {
        if (cycle.streams.empty() || cycle.streams[0].empty())
            continue;
        if (levels.empty() || levels.back() != cycle.streams[0][0])
            levels.push_back(cycle.streams[0][0]);
    }
    return levels;
}

} // namespace

TEST(HALServerIO, ClientsProceduresPlayIntoOneDeviceAndAnyClientReadsItsRecording)
{
    platform::testing::World world;
    ServedWorld served;
    auto first = served.connect();
    auto second = served.connect();
    auto loop = first->addDriverDevice(kLoop);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    Writer quiet {0.25f}, loud {0.5f};
    AudioDeviceIOProcID quietID = nullptr, loudID = nullptr;
    ASSERT_EQ(first->createIOProc(*loop, Writer::proc, &quiet, &quietID), kAudioHardwareNoError);
    ASSERT_EQ(second->createIOProc(*loop, Writer::proc, &loud, &loudID), kAudioHardwareNoError);
    EXPECT_EQ(first->createIOProc(999, Writer::proc, &quiet, &quietID), kAudioHardwareBadDeviceError);
    EXPECT_EQ(second->startIO(*loop, quietID), kAudioHardwareIllegalOperationError) << "another client's procedure";

    second->setRecording(*loop, true);
    ASSERT_EQ(first->startIO(*loop, quietID), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30)); // three cycles of 10 ms
    ASSERT_EQ(second->startIO(*loop, loudID), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30));
    ASSERT_EQ(first->stopIO(*loop, quietID), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30));
    ASSERT_EQ(second->stopIO(*loop, loudID), kAudioHardwareNoError);

    // Each client's output mixed into the device's, and read back by the other.
    auto recorded = first->takeRecording(*loop);
    ASSERT_EQ(recorded.size(), 9u);
    EXPECT_EQ(levelsOf(recorded), (std::vector<Float32> {0.25f, 0.75f, 0.5f}));
    for (size_t index = 1; index < recorded.size(); ++index)
        EXPECT_EQ(recorded[index].sampleTime, recorded[index - 1].sampleTime + 480) << "cycle " << index;
    EXPECT_EQ(quiet.cycles.load(), 6);
    EXPECT_EQ(loud.cycles.load(), 6);
    EXPECT_EQ(served.server->missedCycles(), 0u);
    EXPECT_EQ(first->destroyIOProc(*loop, quietID), kAudioHardwareNoError);
    EXPECT_EQ(first->destroyIOProc(*loop, quietID), kAudioHardwareIllegalOperationError);
}

namespace {

// Which streams of a procedure are on ("suse"), written and read as any caller does.
OSStatus setUsage(HALBackend& backend, AudioObjectID device, AudioDeviceIOProcID proc, AudioObjectPropertyScope scope, std::vector<UInt32> on)
{
    std::vector<uint8_t> bytes(kAudioHardwareIOProcStreamUsageHeaderSize + 4 * on.size());
    const UInt32 count = UInt32(on.size());
    std::memcpy(bytes.data(), &proc, sizeof proc);
    std::memcpy(bytes.data() + 8, &count, sizeof count);
    std::memcpy(bytes.data() + kAudioHardwareIOProcStreamUsageHeaderSize, on.data(), 4 * on.size());
    return backend.setPropertyData(device, {kFourCC("suse"), scope, 0}, 0, nullptr, UInt32(bytes.size()), bytes.data());
}

std::vector<UInt32> usageOf(HALBackend& backend, AudioObjectID device, AudioDeviceIOProcID proc, AudioObjectPropertyScope scope)
{
    std::vector<uint8_t> bytes(kAudioHardwareIOProcStreamUsageHeaderSize + 4 * 4, 0);
    std::memcpy(bytes.data(), &proc, sizeof proc);
    UInt32 size = UInt32(bytes.size());
    if (backend.getPropertyData(device, {kFourCC("suse"), scope, 0}, 0, nullptr, size, bytes.data()) != kAudioHardwareNoError)
        return {99};
    AudioDeviceIOProcID named = nullptr;
    std::memcpy(&named, bytes.data(), sizeof named);
    UInt32 count = 0;
    std::memcpy(&count, bytes.data() + 8, sizeof count);
    if (named != proc || count > 4)
        return {98};
    std::vector<UInt32> on(count);
    std::memcpy(on.data(), bytes.data() + kAudioHardwareIOProcStreamUsageHeaderSize, 4 * count);
    return on;
}

// Counts the cycles whose input came with data.
struct Listening : Writer {
    std::atomic<int> inputs {0};

    static OSStatus proc(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
        AudioBufferList* output, const AudioTimeStamp* outputTime, void* clientData)
    {
        auto& listening = *static_cast<Listening*>(clientData);
        if (input && input->mNumberBuffers == 1 && input->mBuffers[0].mData)
            ++listening.inputs;
        return Writer::proc(device, now, input, inputTime, output, outputTime, clientData);
    }
};

} // namespace

TEST(HALServerIO, ABlockWithAQueueRunsThereAndItsQueueMayDestroyIt)
{
    platform::testing::World world;
    ServedWorld served(std::chrono::milliseconds(300));
    auto client = served.connect();
    auto loop = client->addDriverDevice(kLoop);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    auto queue = platform::dispatch::Queue::createSerial("HALServerIO.block");
    std::atomic<int> cycles {0}, onQueue {0};
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>([&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                                                       AudioBufferList* output, const AudioTimeStamp*) {
        if (queue->isCurrent())
            ++onQueue;
        for (UInt32 index = 0; index < output->mNumberBuffers; ++index) {
            auto* samples = static_cast<Float32*>(output->mBuffers[index].mData);
            for (UInt32 sample = 0; samples && sample < output->mBuffers[index].mDataByteSize / sizeof(Float32); ++sample)
                samples[sample] = 0.25f;
        }
        ++cycles;
    });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(client->createIOBlock(&proc, *loop, queue, block), kAudioHardwareNoError);
    client->setRecording(*loop, true);
    ASSERT_EQ(client->startIO(*loop, proc), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30));
    ASSERT_EQ(client->stopIO(*loop, proc), kAudioHardwareNoError);
    EXPECT_EQ(cycles.load(), 3);
    EXPECT_EQ(onQueue.load(), 3) << "the block runs on its queue";
    EXPECT_EQ(levelsOf(client->takeRecording(*loop)), (std::vector<Float32> {0.25f})) << "what it wrote is mixed in";
    EXPECT_EQ(served.server->missedCycles(), 0u);

    // The queue is busy when a cycle comes: that cycle is missed. The busy
    // block then destroys the procedure, from the queue the cycle waits for.
    ASSERT_EQ(client->startIO(*loop, proc), kAudioHardwareNoError);
    // Waited for in the dispatch layer, so that the virtual clock can move while the queue is held.
    platform::dispatch::Semaphore release;
    std::promise<OSStatus> destroyed;
    queue->async([&] {
        release.wait();
        destroyed.set_value(client->destroyIOProc(*loop, proc));
    });
    world.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(served.server->missedCycles(), 1u);
    release.signal();
    auto status = destroyed.get_future();
    if (status.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "destroying the procedure from its queue never returned";
        std::abort();
    }
    EXPECT_EQ(status.get(), kAudioHardwareNoError);
    queue->sync([] { });
    EXPECT_EQ(cycles.load(), 3) << "a cycle still queued when its procedure went does not run";
}

TEST(HALServerIO, EachProcedureTurnsItsOwnStreamsOff)
{
    platform::testing::World world;
    ServedWorld served;
    auto first = served.connect();
    auto second = served.connect();
    auto loop = first->addDriverDevice(kLoop);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    Listening quiet, loud;
    quiet.level = 0.25f;
    loud.level = 0.5f;
    AudioDeviceIOProcID quietID = nullptr, loudID = nullptr;
    ASSERT_EQ(first->createIOProc(*loop, Listening::proc, &quiet, &quietID), kAudioHardwareNoError);
    ASSERT_EQ(second->createIOProc(*loop, Listening::proc, &loud, &loudID), kAudioHardwareNoError);

    // The first procedure neither listens nor plays; the second keeps both.
    ASSERT_EQ(setUsage(*first, *loop, quietID, kAudioObjectPropertyScopeInput, {0}), kAudioHardwareNoError);
    ASSERT_EQ(setUsage(*first, *loop, quietID, kOutput, {0}), kAudioHardwareNoError);
    EXPECT_EQ(setUsage(*first, *loop, quietID, kOutput, {0, 0}), kAudioHardwareBadPropertySizeError) << "one output stream, not two";
    EXPECT_EQ(usageOf(*first, *loop, quietID, kOutput), std::vector<UInt32> {0});
    EXPECT_EQ(usageOf(*second, *loop, loudID, kOutput), std::vector<UInt32> {1});
    EXPECT_EQ(usageOf(*second, *loop, quietID, kOutput), std::vector<UInt32> {99}) << "another client's procedure is not this one's";

    second->setRecording(*loop, true);
    ASSERT_EQ(first->startIO(*loop, quietID), kAudioHardwareNoError);
    ASSERT_EQ(second->startIO(*loop, loudID), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30));
    ASSERT_EQ(first->stopIO(*loop, quietID), kAudioHardwareNoError);
    ASSERT_EQ(second->stopIO(*loop, loudID), kAudioHardwareNoError);
    EXPECT_EQ(levelsOf(first->takeRecording(*loop)), std::vector<Float32> {0.5f}) << "the first procedure's output is left out";
    EXPECT_EQ(quiet.cycles.load(), 3);
    EXPECT_EQ(quiet.inputs.load(), 0) << "its input stream comes without data";
    EXPECT_EQ(loud.inputs.load(), 3);

    // The device's own procedure goes with the last client's.
    EXPECT_EQ(first->destroyIOProc(*loop, quietID), kAudioHardwareNoError);
    EXPECT_EQ(served.hal->io().procedureCount(*loop), 1u);
    EXPECT_EQ(second->destroyIOProc(*loop, loudID), kAudioHardwareNoError);
    EXPECT_EQ(served.hal->io().procedureCount(*loop), 0u);
}

TEST(HALServerIO, ARecordingOfCyclesLargerThanAMessageArrivesWhole)
{
    platform::testing::World world;
    ServedWorld served;
    auto client = served.connect();
    // One cycle of 8 channels of 4096 frames is 128 KiB, twice what a message carries.
    auto wide = client->addDriverDevice(R"({"uid": "Wide", "transport": "virt", "sampleRate": 48000, "bufferFrameSize": 4096,
        "output": {"streams": [{"channels": 8}]}})");
    ASSERT_TRUE(wide.ok()) << wide.error().message;
    Writer writer {0.25f};
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(client->createIOProc(*wide, Writer::proc, &writer, &id), kAudioHardwareNoError);
    client->setRecording(*wide, true);
    ASSERT_EQ(client->startIO(*wide, id), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(171)); // two cycles of 85⅓ ms
    ASSERT_EQ(client->stopIO(*wide, id), kAudioHardwareNoError);
    auto recorded = client->takeRecording(*wide);
    ASSERT_EQ(recorded.size(), 2u);
    for (const auto& cycle : recorded) {
        ASSERT_EQ(cycle.streams.size(), 1u);
        ASSERT_EQ(cycle.streams[0].size(), 8u * 4096);
        EXPECT_EQ(std::count(cycle.streams[0].begin(), cycle.streams[0].end(), 0.25f), 8 * 4096);
    }
    EXPECT_EQ(recorded[1].sampleTime, recorded[0].sampleTime + 4096);
    EXPECT_TRUE(client->takeRecording(*wide).empty()) << "nothing is left over for the next take";
    EXPECT_EQ(client->destroyIOProc(*wide, id), kAudioHardwareNoError);
}

TEST(HALServerIO, ASlowClientMissesItsCyclesAndAGoneOneIsDropped)
{
    platform::testing::World world;
    // Long enough that the steady clients answer in time on a loaded machine; the stuck one never does.
    ServedWorld served(std::chrono::milliseconds(100));
    auto slow = served.connect();
    auto steady = served.connect();
    auto leaving = served.connect();
    auto loop = steady->addDriverDevice(kLoop);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    Writer stuck {0.125f}, kept {0.25f}, gone {0.5f};
    stuck.stuck = true;
    AudioDeviceIOProcID stuckID = nullptr, keptID = nullptr, goneID = nullptr;
    ASSERT_EQ(slow->createIOProc(*loop, Writer::proc, &stuck, &stuckID), kAudioHardwareNoError);
    ASSERT_EQ(steady->createIOProc(*loop, Writer::proc, &kept, &keptID), kAudioHardwareNoError);
    ASSERT_EQ(leaving->createIOProc(*loop, Writer::proc, &gone, &goneID), kAudioHardwareNoError);
    steady->setRecording(*loop, true);
    for (auto& [client, id] : {std::pair {slow, stuckID}, std::pair {steady, keptID}, std::pair {leaving, goneID}})
        ASSERT_EQ(client->startIO(*loop, id), kAudioHardwareNoError);
    world.advance(std::chrono::milliseconds(30));
    EXPECT_GE(served.server->missedCycles(), 3u) << "the stuck procedure missed every cycle";

    // A client that goes while its procedure runs takes it along; the device runs on.
    leaving.reset();
    world.runUntil([&] { return served.server->clientCount() == 2; });
    world.advance(std::chrono::milliseconds(30));
    stuck.stuck = false;
    stuck.released = 1;
    platform::coreaudio::halio::wakeAll(stuck.released);
    // Its wake-up is a real event the virtual cycles do not wait for: until it
    // has answered the cycle it missed, it is not waited for again.
    world.runUntil([&] { return stuck.cycles.load() == 1; });
    world.advance(std::chrono::milliseconds(30));
    steady->stopIO(*loop, keptID);
    slow->stopIO(*loop, stuckID);

    auto recorded = steady->takeRecording(*loop);
    ASSERT_EQ(recorded.size(), 9u);
    const std::vector<Float32> levels = levelsOf(recorded);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), 0.75f) << "the slow client's cycles go on without it";
    EXPECT_EQ(levels.back(), 0.375f) << "the gone client's procedure is dropped; the slow one is back";
    EXPECT_EQ(std::count(levels.begin(), levels.end(), 0.25f), 1) << "between the two, the steady client alone";
    EXPECT_EQ(kept.cycles.load(), 9);
}

TEST(HALServerIO, AStuckClientCostsTheOthersOneWaitThenMissesItsCyclesAlone)
{
    platform::testing::World world;
    ServedWorld served(std::chrono::milliseconds(100));
    auto slow = served.connect();
    auto steady = served.connect();
    auto loop = steady->addDriverDevice(kLoop);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    Writer stuck {0.125f}, kept {0.25f};
    stuck.stuck = true;
    AudioDeviceIOProcID stuckID = nullptr, keptID = nullptr;
    ASSERT_EQ(slow->createIOProc(*loop, Writer::proc, &stuck, &stuckID), kAudioHardwareNoError);
    ASSERT_EQ(steady->createIOProc(*loop, Writer::proc, &kept, &keptID), kAudioHardwareNoError);
    steady->setRecording(*loop, true);
    ASSERT_EQ(slow->startIO(*loop, stuckID), kAudioHardwareNoError);
    ASSERT_EQ(steady->startIO(*loop, keptID), kAudioHardwareNoError);

    // Five cycles of 10 ms: the first waits for the stuck client and goes on
    // without it; the next four do not wait for it at all.
    world.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(served.server->overrunCycles(), 1u);
    EXPECT_EQ(served.server->missedCycles(), 5u);
    EXPECT_EQ(kept.cycles.load(), 5);

    // Once it has answered the cycle it missed, it is waited for again.
    stuck.stuck = false;
    stuck.released = 1;
    platform::coreaudio::halio::wakeAll(stuck.released);
    world.runUntil([&] { return stuck.cycles.load() == 1; });
    world.advance(std::chrono::milliseconds(30));
    EXPECT_EQ(served.server->overrunCycles(), 1u);
    ASSERT_EQ(steady->stopIO(*loop, keptID), kAudioHardwareNoError);
    ASSERT_EQ(slow->stopIO(*loop, stuckID), kAudioHardwareNoError);
    const std::vector<Float32> levels = levelsOf(steady->takeRecording(*loop));
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), 0.25f) << "the steady client alone while the other was stuck";
    EXPECT_EQ(levels.back(), 0.375f) << "both again";
    EXPECT_EQ(stuck.cycles.load(), 4) << "the cycle it missed, then the three it was given";
}

TEST(HALWire, RequestsRoundTripAndForgedSizesAreRefused)
{
    wire::Request request;
    request.id = wire::kGetData;
    request.objectID = 7;
    request.address = {kFourCC("lscn"), kOutput, 3};
    request.size = 8;
    request.qualifier = {1, 2, 3};
    request.payload = {9, 8, 7, 6, 5};
    std::vector<uint8_t> bytes = wire::encode(request);
    auto decoded = wire::decodeRequest(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded->objectID, 7u);
    EXPECT_EQ(decoded->address, request.address);
    EXPECT_EQ(decoded->qualifier, request.qualifier);
    EXPECT_EQ(decoded->payload, request.payload);

    auto withWord = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> forged = bytes;
        std::memcpy(forged.data() + offset, &value, sizeof value);
        return forged;
    };
    constexpr size_t kFields = sizeof(platform::mach::MessageHeader);
    struct Row {
        const char* name;
        std::vector<uint8_t> message;
        const char* message_part;
    };
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 4);
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 4, 0);
    const Row rows[] = {
        {"shorter than a header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), "shorter than its header"},
        {"the header's size is not the length", truncated, "is not its length"},
        {"a qualifier beyond the message", withWord(kFields + 7 * 4, 4000), "qualifier"},
        {"a qualifier beyond the limit", withWord(kFields + 7 * 4, wire::kMaxQualifier + 1), "qualifier"},
        {"a payload beyond the message", withWord(kFields + 8 * 4, 0xFFFFFFF0u), "payload"},
        {"bytes after the payload", withWord(4, uint32_t(longer.size())), "is not its length"},
        {"rights where none belong", withWord(0, platform::mach::MACH_MSGH_BITS_COMPLEX), "rights or memory"},
        {"an unknown request", withWord(20, wire::kNotification), "unknown request"},
        {"the connect request on a session", withWord(20, wire::kConnect), "unknown request"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = wire::decodeRequest(row.message);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find(row.message_part), std::string::npos) << refused.error().message;
    }
    longer = bytes;
    longer.resize(bytes.size() + 4, 0);
    uint32_t size = uint32_t(longer.size());
    std::memcpy(longer.data() + 4, &size, sizeof size);
    auto trailing = wire::decodeRequest(longer);
    ASSERT_FALSE(trailing.ok());
    EXPECT_NE(trailing.error().message.find("bytes follow the payload"), std::string::npos) << trailing.error().message;

    wire::Notification notification {5, 7, {{kFourCC("dev#"), kGlobal, 0}, {kFourCC("ownd"), kGlobal, 0}}};
    std::vector<uint8_t> told = wire::encode(notification);
    auto heard = wire::decodeNotification(told);
    ASSERT_TRUE(heard.ok()) << heard.error().message;
    EXPECT_EQ(heard->token, 7u);
    EXPECT_EQ(heard->addresses, notification.addresses);
    uint32_t many = wire::kMaxAddresses + 1;
    std::memcpy(told.data() + kFields + 8, &many, sizeof many);
    EXPECT_FALSE(wire::decodeNotification(told).ok());
}

// MARK: - Between processes

namespace {

constexpr const char* kServerName = "org.tonara.audio-system.test";

std::string worldFile(const std::string& directory)
{
    const std::string path = directory + "/world.json";
    std::ofstream(path) << R"({"devices": [{"uid": "Desk", "name": "Desk", "output": {"streams": [{"channels": 2}]}}]})";
    return path;
}

// In a second process: joins the running server and adds a virtual device as a driver does.
int addDeviceRole(const std::string& name)
{
    auto client = HALServerClient::join(name, "", "");
    if (!client)
        return 10;
    auto added = client.value()->addDriverDevice(R"({"uid": "Loop", "name": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    return added ? 0 : 11;
}

AudioObjectID deviceNamed(HALBackend& backend, const std::string& uid)
{
    platform::foundation::Value key(uid);
    ObjectReference input = &key;
    AudioObjectID found = 0;
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    (void)backend.getPropertyData(kAudioObjectSystemObject, {kFourCC("duid"), kGlobal, 0}, 0, nullptr, size, &translation);
    return found;
}

// In a second process: plays one level on "Quiet" until it is killed.
int playRole(const std::string& name)
{
    auto client = HALServerClient::join(name, "", "");
    if (!client)
        return 10;
    static Writer writer {0.125f};
    AudioObjectID quiet = deviceNamed(**client, "Quiet");
    AudioDeviceIOProcID proc = nullptr;
    if (!quiet || client.value()->createIOProc(quiet, Writer::proc, &writer, &proc) != kAudioHardwareNoError
        || client.value()->startIO(quiet, proc) != kAudioHardwareNoError)
        return 11;
    RemoteTestSupport::signalReady();
    for (;;)
        pause();
}

// In a second process: measures the 1 kHz tone in what "Desk" played, recorded by another process.
int measureRole(const std::string& name)
{
    auto client = HALServerClient::join(name, "", "");
    if (!client)
        return 10;
    AudioObjectID desk = deviceNamed(**client, "Desk");
    std::vector<float> samples;
    for (const auto& cycle : client.value()->takeRecording(desk)) {
        if (cycle.run != desk)
            return 14;
        if (!cycle.streams.empty())
            samples.insert(samples.end(), cycle.streams[0].begin(), cycle.streams[0].end());
    }
    if (samples.size() < 2 * 4800)
        return 12;
    samples.resize(2 * 4800); // 100 ms: a whole number of periods
    const double level = platform::coreaudio::testing::decibels(platform::coreaudio::testing::amplitudeAt(samples, 2, 0, 1000, 48000));
    return std::abs(level - -6.0) < 0.5 ? 0 : 13;
}

AudioObjectID processOfPID(HALBackend& backend, UInt32 pid)
{
    AudioObjectID process = 0;
    UInt32 size = sizeof process;
    (void)backend.getPropertyData(kAudioObjectSystemObject, {kFourCC("id2p"), kGlobal, 0}, sizeof pid, &pid, size, &process);
    return process;
}

// In a second process: meters the player on "Desk", which a tap made by another process mutes there.
int meterRole(const std::string& name)
{
    auto client = HALServerClient::join(name, "", "");
    if (!client)
        return 10;
    const AudioObjectID desk = deviceNamed(**client, "Desk");
    const AudioObjectID player = processOfPID(**client, 5001);
    if (!desk || !player)
        return 11;
    const std::vector<AudioObjectID> processes {player};
    // 100 ms: a whole number of periods of the 1 kHz tone.
    const std::vector<Float32> metered = client.value()->renderPlayback(desk, processes, false, 4800, 0, 48000);
    const std::vector<Float32> carried = client.value()->renderPlayback(desk, processes, true, 4800, 0, 48000);
    if (metered.size() != 4800 || carried.size() != 4800)
        return 12;
    using platform::coreaudio::testing::amplitudeAt;
    if (std::abs(platform::coreaudio::testing::decibels(amplitudeAt(metered, 1, 0, 1000, 48000)) - -6.0) > 0.05)
        return 13;
    return amplitudeAt(carried, 1, 0, 1000, 48000) < 1e-3 ? 0 : 14;
}

bool acceptConnection(platform::mach::PortName service, platform::mach::PortName session);

// In a second process: serves `name`, takes one connection and one request, tells the test it holds the request, and
// answers nothing until it is killed.
int holdingServerRole(const std::string& name)
{
    using namespace platform::mach;
    PortName service = MACH_PORT_NULL;
    PortName session = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &service) != KERN_SUCCESS || allocate(Right::Receive, &session) != KERN_SUCCESS)
        return 10;
    RemoteTestSupport::signalReady();
    if (!acceptConnection(service, session))
        return 11;
    alignas(8) uint8_t buffer[wire::kMaxMessage];
    if (receive(reinterpret_cast<MessageHeader*>(buffer), sizeof buffer, session, kWaitForever) != MACH_MSG_SUCCESS)
        return 12;
    RemoteTestSupport::signalReady();
    for (;;)
        pause();
}

const RemoteTestSupport::Roles kRoles = {{"add-device", addDeviceRole}, {"play", playRole}, {"measure", measureRole},
    {"meter", meterRole}, {"holding-server", holdingServerRole}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// True once the socket serving `name` in `directory` is gone (at most five seconds).
bool nameGoes(const std::string& directory, const std::string& name)
{
    const std::string path = directory + "/" + name;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, directory.c_str(), IN_DELETE);
    bool gone = !std::filesystem::exists(path);
    for (int wait = 0; !gone && wait < 50; ++wait) {
        pollfd waiting {watch, POLLIN, 0};
        (void)poll(&waiting, 1, 100);
        char events[4096];
        while (read(watch, events, sizeof events) > 0) { }
        gone = !std::filesystem::exists(path);
    }
    close(watch);
    return gone;
}

} // namespace

TEST(HALServerProcesses, ADeviceAddedInOneProcessIsSeenInAnotherAndTheServerEndsWithItsLastClient)
{
    ASSERT_EQ(kRolesInstalled, 0);
    RemoteTestSupport::Directory directory;
    auto joined = HALServerClient::join(kServerName, worldFile(directory.path()), HALServerClient::serverProgram());
    ASSERT_TRUE(joined.ok()) << joined.error().message;
    auto client = std::move(*joined);
    auto heard = std::make_shared<std::promise<void>>();
    auto told = heard->get_future();
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [heard](UInt32, const AudioObjectPropertyAddress*) mutable {
            if (heard)
                heard->set_value();
            heard.reset();
        });
    const AudioObjectPropertyAddress devices {kFourCC("dev#"), kGlobal, 0};
    ASSERT_EQ(client->addListenerBlock(kAudioObjectSystemObject, devices, nullptr, block), kAudioHardwareNoError);

    RemoteTestSupport::Peer driver("add-device", kServerName);
    ASSERT_EQ(driver.wait(), 0);

    platform::foundation::Value uid("Loop");
    ObjectReference input = &uid;
    AudioObjectID found = 0;
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    ASSERT_EQ(client->getPropertyData(kAudioObjectSystemObject, {kFourCC("duid"), kGlobal, 0}, 0, nullptr, size, &translation),
        kAudioHardwareNoError);
    EXPECT_NE(found, 0u) << "the other process's device is in this one's world";
    Answer name = readFrom(*client, found, {kFourCC("lnam"), kGlobal, 0}, 8, true);
    ASSERT_TRUE(name.object && name.object->string());
    EXPECT_EQ(*name.object->string(), "Loop");
    // The listener runs on the HAL's notification queue, told by the server.
    EXPECT_EQ(told.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the listener heard of the device";
    client->removeListenerBlock(kAudioObjectSystemObject, devices, nullptr, block);

    client.reset();
    EXPECT_TRUE(nameGoes(directory.path(), kServerName)) << "the server ends with its last client and leaves no socket";
}

namespace {

// A world of two devices; a simulated player sounds a 1 kHz tone at -6 dB on "Desk", nobody plays on "Quiet".
std::string playingWorld(const std::string& directory)
{
    const std::string path = directory + "/playing.json";
    std::ofstream(path) << R"({"devices": [
        {"uid": "Desk", "bufferFrameSize": 480, "output": {"streams": [{"channels": 2}]}},
        {"uid": "Quiet", "bufferFrameSize": 480, "output": {"streams": [{"channels": 2}]}}],
      "processes": [{"pid": 5001, "bundleID": "org.example.player", "output": ["Desk"], "runningOutput": true,
        "signal": {"kind": "tone", "frequency": 1000, "level": -6}}]})";
    return path;
}

// Counts this process's cycles on a device and says when a number of them has passed.
struct Clock {
    std::mutex lock;
    std::condition_variable ticked;
    int cycles = 0;   // Guarded by lock.
    std::vector<float> heard = std::vector<float>(2 * 48000, 0.0f);
    std::atomic<size_t> heardSamples {0};

    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList*,
        const AudioTimeStamp*, void* clientData)
    {
        auto& clock = *static_cast<Clock*>(clientData);
        if (input && input->mNumberBuffers > 0 && input->mBuffers[0].mData) {
            const size_t count = input->mBuffers[0].mDataByteSize / sizeof(float);
            const size_t at = clock.heardSamples.load();
            const size_t taken = std::min(count, clock.heard.size() - at);
            std::memcpy(clock.heard.data() + at, input->mBuffers[0].mData, taken * sizeof(float));
            clock.heardSamples = at + taken;
        }
        std::lock_guard hold(clock.lock);
        ++clock.cycles;
        clock.ticked.notify_all();
        return kAudioHardwareNoError;
    }
    // Waits (real time, at most ten seconds) until `more` cycles from now have run.
    // The count and the goal are read under one lock: a cycle that came just
    // before the goal was set cannot count towards it.
    bool await(int more)
    {
        std::unique_lock hold(lock);
        const int target = cycles + more;
        return ticked.wait_for(hold, std::chrono::seconds(10), [&] { return cycles >= target; });
    }
};

struct SharedServer {
    explicit SharedServer(const std::string& world)
    {
        setenv("TONARA_AUDIO_SERVER_IO_BUDGET_MS", "200", 1);
        auto joined = HALServerClient::join(kServerName, world, HALServerClient::serverProgram());
        EXPECT_TRUE(joined.ok()) << (joined.ok() ? "" : joined.error().message);
        client = joined.ok() ? *joined : HALServerClient::disconnected();
    }
    // The server ends with its last client; waited for, so that it is gone before the
    // test's bootstrap folder goes and cannot make the folder again on its way out.
    ~SharedServer()
    {
        client.reset();
        if (const char* directory = getenv("TONARA_BOOTSTRAP_DIR")) {
            EXPECT_TRUE(nameGoes(directory, kServerName)) << "the server ends with its last client";
        }
        unsetenv("TONARA_AUDIO_SERVER_IO_BUDGET_MS");
    }
    std::shared_ptr<HALServerClient> client;
};

} // namespace

TEST(HALServerProcesses, ATapHearsTheToneAndARecordingIsMeasuredInAnotherProcess)
{
    RemoteTestSupport::Directory directory;
    SharedServer shared(playingWorld(directory.path()));
    HALServerClient& client = *shared.client;
    const AudioObjectID desk = deviceNamed(client, "Desk");
    ASSERT_NE(desk, 0u);

    // The tap and its aggregate are made in the one world, from this process.
    UInt32 pid = 5001;
    AudioObjectID player = 0;
    UInt32 size = sizeof player;
    ASSERT_EQ(client.getPropertyData(kAudioObjectSystemObject, {kFourCC("id2p"), kGlobal, 0}, sizeof pid, &pid, size, &player),
        kAudioHardwareNoError);
    auto description = CATapDescription::withProcesses({player}, "Desk", 0);
    AudioObjectID tap = 0;
    ASSERT_EQ(client.createProcessTap(TapDescription {description.uuid(), description.json(), {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0}},
                  "Desk", &tap),
        kAudioHardwareNoError);
    EXPECT_EQ(client.createProcessTap(TapDescription {"X", std::nullopt, {}}, "Nowhere", &tap), kAudioHardwareBadDeviceError);
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    AudioObjectID aggregate = 0;
    ASSERT_EQ(client.createAggregateDevice(Dictionary {{"uid", Value("Listening")}, {"master", Value("Desk")},
                                              {"taps", Value(Array {Value(Dictionary {{"uid", Value(description.uuid())}})})}},
                  0, &aggregate),
        kAudioHardwareNoError);

    Clock listening;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(client.createIOProc(aggregate, Clock::proc, &listening, &proc), kAudioHardwareNoError);
    client.setRecording(desk, true);
    ASSERT_EQ(client.startIO(desk, nullptr), kAudioHardwareNoError);
    ASSERT_EQ(client.startIO(aggregate, proc), kAudioHardwareNoError);
    ASSERT_TRUE(listening.await(15)) << "the aggregate's cycles run in the server";
    ASSERT_EQ(client.stopIO(aggregate, proc), kAudioHardwareNoError);
    // 100 ms after the aggregate's first two cycles, which may start before the tap hears anything.
    constexpr size_t kSkipped = 2 * 2 * 480;
    ASSERT_GE(listening.heardSamples.load(), kSkipped + 2 * 4800);
    std::vector<float> heard(listening.heard.begin() + kSkipped, listening.heard.begin() + kSkipped + 2 * 4800);
    EXPECT_NEAR(platform::coreaudio::testing::decibels(platform::coreaudio::testing::amplitudeAt(heard, 2, 0, 1000, 48000)), -6.0, 0.5)
        << "the tap hears the player's tone";

    RemoteTestSupport::Peer measuring("measure", kServerName);
    EXPECT_EQ(measuring.wait(), 0) << "the other process measures the tone in the desk's recording";
    EXPECT_EQ(client.stopIO(desk, nullptr), kAudioHardwareNoError);
    EXPECT_EQ(client.destroyIOProc(aggregate, proc), kAudioHardwareNoError);
    EXPECT_EQ(client.destroyAggregateDevice(aggregate), kAudioHardwareNoError);
    EXPECT_EQ(client.destroyProcessTap(tap), kAudioHardwareNoError);
}

TEST(HALServerProcesses, AClientKilledDuringIOLeavesTheOthersPlaying)
{
    RemoteTestSupport::Directory directory;
    SharedServer shared(playingWorld(directory.path()));
    HALServerClient& client = *shared.client;
    const AudioObjectID quiet = deviceNamed(client, "Quiet");
    ASSERT_NE(quiet, 0u);
    Clock clock;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(client.createIOProc(quiet, Clock::proc, &clock, &proc), kAudioHardwareNoError);
    ASSERT_EQ(client.startIO(quiet, proc), kAudioHardwareNoError);

    RemoteTestSupport::Peer first("play", kServerName), second("play", kServerName), third("play", kServerName);
    ASSERT_TRUE(first.ready() && second.ready() && third.ready());
    client.setRecording(quiet, true);
    ASSERT_TRUE(clock.await(10));
    first.kill(); // mid-IO: no goodbye, its session ends when its sockets close
    ASSERT_TRUE(clock.await(20)) << "the device runs on";
    // The recording starts and ends a cycle or two apart from this process's own count.
    auto recorded = client.takeRecording(quiet);
    ASSERT_GE(recorded.size(), 25u);
    // The device keeps real time: a period its cycle overran (waiting for the killed
    // client until the server heard it had gone) is skipped, never played late or twice.
    // What is lost is bounded by the budget (200 ms, 20 periods), and only around the kill.
    double skipped = 0;
    for (size_t index = 1; index < recorded.size(); ++index) {
        const double step = recorded[index].sampleTime - recorded[index - 1].sampleTime;
        ASSERT_EQ(std::fmod(step, 480.0), 0.0) << "whole periods at " << index;
        ASSERT_GT(step, 0.0) << "at " << index;
        skipped += step / 480 - 1;
    }
    EXPECT_LE(skipped, 21.0);
    const std::vector<Float32> levels = levelsOf(recorded);
    // A player late for a cycle is left out of that cycle alone, which on a loaded machine can be the
    // first one recorded: the three are looked for before the kill, not in the first cycle.
    ASSERT_FALSE(levels.empty());
    EXPECT_NE(std::find(levels.begin(), levels.end(), 0.375f), levels.end()) << "three players";
    EXPECT_EQ(levels.back(), 0.25f) << "the two that are left";
    EXPECT_TRUE(second.isRunning() && third.isRunning());
    EXPECT_EQ(client.stopIO(quiet, proc), kAudioHardwareNoError);
    // Destroying the procedure joins its thread, which may still be in a cycle that
    // signals the clock: the clock on this stack must outlive it.
    EXPECT_EQ(client.destroyIOProc(quiet, proc), kAudioHardwareNoError);
}

TEST(HALServerProcesses, AMeterInOneProcessReadsWhatIsPlayedInTheSharedWorld)
{
    RemoteTestSupport::Directory directory;
    SharedServer shared(playingWorld(directory.path()));
    HALServerClient& client = *shared.client;
    const AudioObjectID player = processOfPID(client, 5001);
    ASSERT_NE(player, 0u);
    auto muted = CATapDescription::withProcesses({player}, "Desk", 0);
    muted.setMuteBehavior(CATapDescription::kMutedWhenTapped);
    AudioObjectID tap = 0;
    ASSERT_EQ(client.createProcessTap(TapDescription {muted.uuid(), muted.json(), {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0}},
                  "Desk", &tap),
        kAudioHardwareNoError);

    // The other process hears the player at its level, and that this process's tap mutes it on the desk.
    RemoteTestSupport::Peer meter("meter", kServerName);
    EXPECT_EQ(meter.wait(), 0) << "10: no server; 11: no desk or player; 12: nothing rendered; 13: the meter's level; 14: not muted";
    EXPECT_EQ(client.destroyProcessTap(tap), kAudioHardwareNoError);
}

namespace {

// Takes a client's connection on `service` and gives it `session`; false when none came.
bool acceptConnection(platform::mach::PortName service, platform::mach::PortName session)
{
    using namespace platform::mach;
    struct PortMessage {
        MessageHeader header;
        MessageBody body;
        PortDescriptor port;
    };
    alignas(8) uint8_t buffer[wire::kMaxMessage];
    auto* header = reinterpret_cast<MessageHeader*>(buffer);
    if (receive(header, sizeof buffer, service, kWaitForever) != MACH_MSG_SUCCESS)
        return false;
    PortMessage connect;
    std::memcpy(&connect, buffer, sizeof connect);
    (void)deallocate(connect.port.name);
    PortMessage answer;
    answer.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0) | MACH_MSGH_BITS_COMPLEX;
    answer.header.size = sizeof answer;
    answer.header.remotePort = connect.header.remotePort;
    answer.header.id = wire::kConnect + wire::kReplyOffset;
    answer.body.descriptorCount = 1;
    answer.port.name = session;
    answer.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
    return send(&answer.header, kWaitForever) == MACH_MSG_SUCCESS;
}

// Sends `reply` to the reply right `to`.
platform::mach::KernReturn sendReply(const wire::Reply& reply, platform::mach::PortName to)
{
    using namespace platform::mach;
    std::vector<uint8_t> bytes = wire::encode(reply);
    MessageHeader out;
    std::memcpy(&out, bytes.data(), sizeof out);
    out.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
    out.size = uint32_t(bytes.size());
    out.remotePort = to;
    std::memcpy(bytes.data(), &out, sizeof out);
    return send(reinterpret_cast<const MessageHeader*>(bytes.data()), kWaitForever);
}

// A server that answers a client's connection, then each request with the next of its replies.
struct ScriptedServer {
    explicit ScriptedServer(std::vector<wire::Reply> script) : replies(std::move(script))
    {
        using namespace platform::mach;
        EXPECT_EQ(allocate(Right::Receive, &service), KERN_SUCCESS);
        EXPECT_EQ(allocate(Right::Receive, &session), KERN_SUCCESS);
        EXPECT_EQ(insertRight(service, service, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
        thread = platform::dispatch::Thread::start("scripted server", [this] { serve(); });
    }
    ~ScriptedServer()
    {
        using namespace platform::mach;
        (void)modRefs(service, Right::Receive, -1);
        (void)modRefs(session, Right::Receive, -1);
        thread->join();
    }

    void serve()
    {
        using namespace platform::mach;
        if (!acceptConnection(service, session))
            return;
        alignas(8) uint8_t buffer[wire::kMaxMessage];
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        for (const wire::Reply& reply : replies) {
            if (receive(header, sizeof buffer, session, kWaitForever) != MACH_MSG_SUCCESS)
                return;
            (void)sendReply(reply, header->remotePort);
        }
    }

    std::vector<wire::Reply> replies;
    platform::mach::PortName service = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName session = platform::mach::MACH_PORT_NULL;
    std::unique_ptr<platform::dispatch::Thread> thread;
};

} // namespace

TEST(HALServerClient, AReadWithoutABufferTakesNoValueFromTheServer)
{
    auto archived = wire::archive(platform::foundation::Value(std::string("a name")));
    ASSERT_TRUE(archived.ok());
    struct Row {
        const char* name;
        UInt32 flags;
        std::vector<uint8_t> payload;
        OSStatus expected;
    };
    const Row rows[] = {
        {"a status alone is the answer", 0, {}, kAudioHardwareNoError},
        {"bytes are refused", 0, {1, 2, 3, 4}, kAudioHardwareUnspecifiedError},
        {"an object is refused", wire::kObjectPayload, *archived, kAudioHardwareUnspecifiedError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wire::Reply reply;
        reply.id = wire::kGetData + wire::kReplyOffset;
        reply.flags = row.flags;
        reply.payload = row.payload;
        reply.size = UInt32(row.payload.size());
        ScriptedServer server({reply});
        auto client = HALServerClient::connect(server.service);
        ASSERT_TRUE(client.ok());
        UInt32 size = 4;
        EXPECT_EQ((*client)->getPropertyData(kAudioObjectSystemObject, {kFourCC("lnam"), kGlobal, 0}, 0, nullptr, size, nullptr),
            row.expected);
    }
}

namespace {

// A server that takes a client's connection and one request, and keeps the request's reply right unanswered: one
// stuck on its way out, or one that lost its session and never gave back what it held.
struct SilentServer {
    SilentServer()
    {
        using namespace platform::mach;
        EXPECT_EQ(allocate(Right::Receive, &service), KERN_SUCCESS);
        EXPECT_EQ(allocate(Right::Receive, &session), KERN_SUCCESS);
        EXPECT_EQ(insertRight(service, service, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
        thread = platform::dispatch::Thread::start("silent server", [this] { serve(); });
    }
    ~SilentServer()
    {
        using namespace platform::mach;
        // A serve still waiting for its connection or its request ends with the ports.
        (void)modRefs(service, Right::Receive, -1);
        if (isValidName(session))
            (void)modRefs(session, Right::Receive, -1);
        thread->join();
        // Given back at last: a caller still waiting hears that its request went unanswered.
        if (isValidName(replyRight))
            (void)deallocate(replyRight);
    }

    void serve()
    {
        using namespace platform::mach;
        if (!acceptConnection(service, session))
            return;
        alignas(8) uint8_t buffer[wire::kMaxMessage];
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        if (receive(header, sizeof buffer, session, kWaitForever) != MACH_MSG_SUCCESS)
            return;
        replyRight = header->remotePort;
        requestID = header->id;
        received = true;
    }
    // The session's port dies; the reply right stays held. Once the request is in.
    void loseSession()
    {
        using namespace platform::mach;
        (void)modRefs(session, Right::Receive, -1);
        session = MACH_PORT_NULL;
    }

    platform::mach::PortName service = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName session = platform::mach::MACH_PORT_NULL;
    std::atomic<bool> received {false};
    platform::mach::PortName replyRight = platform::mach::MACH_PORT_NULL;   // Set before `received`.
    int32_t requestID = 0;                                                   // Set before `received`.
    std::unique_ptr<platform::dispatch::Thread> thread;
};

} // namespace

// A call waits for its reply on the virtual clock: a server that took the request and answers nothing for 10 s, or
// whose session dies meanwhile, is a server gone, and the call answers as every call to one does.
TEST(HALServerClient, ACallToAServerThatTookItAndNeverAnswersEndsAsOneToAServerGone)
{
    using namespace platform::mach;
    using namespace std::chrono_literals;
    struct Row {
        const char* name;
        bool sessionDies;
        std::chrono::milliseconds stillWaitingAfter;
        std::chrono::milliseconds givenUpAfter;
    };
    const Row rows[] = {
        {"the server holds the call", false, 9900ms, 10000ms},
        {"the server's session dies while it holds the call", true, 0ms, 100ms},
    };
    constexpr AudioObjectPropertyAddress kDevices {kFourCC("dev#"), kGlobal, 0};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        SilentServer silent;
        auto connected = HALServerClient::connect(silent.service);
        ASSERT_TRUE(connected.ok());
        std::shared_ptr<HALServerClient> client = *connected;

        // The answering server the caller asks next, which answers a size the held call's late answer does not.
        wire::Reply own;
        own.id = wire::kGetSize + wire::kReplyOffset;
        own.size = 8;
        ScriptedServer answering({own});
        std::atomic<bool> returned {false};
        OSStatus status = kAudioHardwareNoError;
        platform::dispatch::Semaphore lateAnswerSent;
        std::optional<UInt32> nextSize;
        // A thread of the dispatch layer's own, waiting in its waits, so that the world moves its clock only once the
        // caller waits for the answer.
        auto caller = platform::dispatch::Thread::start("caller", [&] {
            UInt32 size = 0;
            status = client->getPropertyDataSize(kAudioObjectSystemObject, kDevices, 0, nullptr, size);
            returned = true;
            lateAnswerSent.wait();
            auto next = HALServerClient::connect(answering.service);
            if (!next.ok())
                return;
            UInt32 answered = 0;
            if ((*next)->getPropertyDataSize(kAudioObjectSystemObject, kDevices, 0, nullptr, answered) == kAudioHardwareNoError)
                nextSize = answered;
        });

        world.runUntil([&] { return silent.received.load(); });
        EXPECT_EQ(silent.requestID, wire::kGetSize);
        if (row.sessionDies)
            silent.loseSession();
        world.advance(row.stillWaitingAfter);
        world.runUntilIdle();
        EXPECT_FALSE(returned.load()) << "the call gave up early";
        const bool gaveUp = world.advanceUntil([&] { return returned.load(); }, row.givenUpAfter - row.stillWaitingAfter);
        EXPECT_TRUE(gaveUp) << "the call still waits";
        if (!gaveUp)
            (void)deallocate(std::exchange(silent.replyRight, MACH_PORT_NULL));
        world.runUntil([&] { return returned.load(); });
        EXPECT_EQ(status, kAudioHardwareNotRunningError);
        EXPECT_FALSE(client->connected());
        UInt32 size = 0;
        EXPECT_EQ(client->getPropertyDataSize(kAudioObjectSystemObject, kDevices, 0, nullptr, size), kAudioHardwareNotRunningError)
            << "the next call does not wait again";

        // The held call's answer, late: it goes nowhere, and the caller's next call gets its own.
        if (isValidName(silent.replyRight)) {
            wire::Reply late;
            late.id = wire::kGetSize + wire::kReplyOffset;
            late.size = 4;
            if (sendReply(late, silent.replyRight) == MACH_MSG_SUCCESS)
                silent.replyRight = MACH_PORT_NULL;
        }
        lateAnswerSent.signal();
        caller->join();
        EXPECT_EQ(nextSize, std::optional<UInt32>(8)) << "the next call took the late answer for its own";
    }
}

// A server process killed while it holds a call: the call ends at once, on a clock that never moves, as one to a
// server gone.
TEST(HALServerProcesses, ACallToAServerKilledWhileItHoldsTheCallAnswersStop)
{
    using namespace platform::mach;
    ASSERT_EQ(kRolesInstalled, 0);
    RemoteTestSupport::Directory directory;
    const std::string name = std::string(kServerName) + ".holding";
    RemoteTestSupport::Peer server("holding-server", name);
    ASSERT_TRUE(server.ready()) << "the server serves its name";
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapLookUp(name, &service), BOOTSTRAP_SUCCESS);

    platform::testing::World world;
    std::shared_ptr<HALServerClient> client;
    std::atomic<bool> connected {false};
    std::atomic<bool> returned {false};
    OSStatus status = kAudioHardwareNoError;
    // The connection and the call on a thread of the dispatch layer's own: the clock moves only while the main thread
    // waits, which here never moves it.
    auto caller = platform::dispatch::Thread::start("caller", [&] {
        auto made = HALServerClient::connect(service);
        if (made.ok())
            client = *made;
        connected = true;
        if (!client)
            return;
        UInt32 size = 0;
        status = client->getPropertyDataSize(kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0}, 0, nullptr, size);
        returned = true;
    });
    world.runUntil([&] { return connected.load(); });
    ASSERT_TRUE(client) << "the server took the connection";
    EXPECT_TRUE(server.ready()) << "the server holds the call";
    EXPECT_FALSE(returned.load());
    server.kill();
    world.runUntil([&] { return returned.load(); });
    caller->join();
    EXPECT_EQ(status, kAudioHardwareNotRunningError);
    EXPECT_FALSE(client->connected());
    client.reset();
}

namespace {

// The number of devices the process's backend answers, or none when it answers "!obj".
std::optional<UInt32> devicesAnswered()
{
    UInt32 size = 0;
    if (HALBackend::current()->getPropertyDataSize(kAudioObjectSystemObject, {kFourCC("dev#"), kGlobal, 0}, 0, nullptr, size)
        != kAudioHardwareNoError)
        return std::nullopt;
    return size / UInt32(sizeof(AudioObjectID));
}

} // namespace

// A test that left its server waits for it to end while the process's own threads may still ask the audio system
// something: such a call must not join that server again and keep it serving.
TEST(HALServerProcesses, AProcessThatLeftTheSharedServerJoinsItAgainOnlyOnceAnotherIsNamed)
{
    using platform::coreaudio::testing::SharedAudioSystem;
    const std::string world = R"({"devices": [{"uid": "Desk", "name": "Desk", "output": {"streams": [{"channels": 2}]}}]})";
    RemoteTestSupport::Directory directory;
    {
        SharedAudioSystem audio(directory.path(), world, "org.tonara.audio-system.left", SharedAudioSystem::Ending::WithTheTest);
        ASSERT_EQ(devicesAnswered(), std::optional<UInt32>(1));
        HALBackend::leaveSharedServer();
        EXPECT_EQ(devicesAnswered(), std::nullopt) << "a call after leaving answers no objects";
        EXPECT_TRUE(audio.waitForServerEnd(std::chrono::seconds(10))) << "the server ends although the process asked again";
    }
    SharedAudioSystem another(directory.path(), world, "org.tonara.audio-system.joined", SharedAudioSystem::Ending::WithTheTest);
    EXPECT_EQ(devicesAnswered(), std::optional<UInt32>(1)) << "another server named: joined";
}

namespace {

// The audio-system server this process started under `name`: its child whose arguments name it; -1: none.
pid_t serverStartedAs(const std::string& name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid: the name may hold spaces, its closing parenthesis is the last.
        const size_t closing = line.rfind(')');
        int parent = 0;
        if (closing == std::string::npos || std::sscanf(line.c_str() + closing + 1, " %*c %d", &parent) != 1 || parent != getpid())
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (arguments.find(std::string("--bootstrap-name") + '\0' + name + '\0') != std::string::npos)
            return pid_t(std::stoi(pid));
    }
    return -1;
}

// A listener block whose calls are counted.
struct CountedListener {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    AudioObjectPropertyListenerBlock block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [calls = calls](UInt32, const AudioObjectPropertyAddress*) { ++*calls; });
};

bool within(std::chrono::milliseconds patience, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// A server killed outright: the process joins the next one (started as the first was) at once, without waiting for
// a call of its own, its listeners are registered in that world as they were in the last one, and they hear that the
// service restarted, since whatever the process had made there (taps, aggregates, procedures) went with it.
TEST(HALServerProcesses, AProcessWhoseServerWasKilledKeepsItsListenersOnTheNextOneAndHearsTheServiceRestart)
{
    using platform::coreaudio::testing::SharedAudioSystem;
    const std::string world = R"({"devices": [{"uid": "Desk", "name": "Desk", "output": {"streams": [{"channels": 2}]}}]})";
    RemoteTestSupport::Directory directory;
    const std::string name = "org.tonara.audio-system.killed";
    SharedAudioSystem audio(directory.path(), world, name, SharedAudioSystem::Ending::WithTheTest);
    ASSERT_EQ(devicesAnswered(), std::optional<UInt32>(1));
    const AudioObjectPropertyAddress restarted {kFourCC("srst"), kGlobal, 0};
    const AudioObjectPropertyAddress devices {kFourCC("dev#"), kGlobal, 0};
    CountedListener restarts;
    CountedListener deviceLists;
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, restarts.block), kAudioHardwareNoError);
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &devices, nullptr, deviceLists.block), kAudioHardwareNoError);
    const pid_t first = serverStartedAs(name);
    ASSERT_GT(first, 0);

    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return *restarts.calls == 1; })) << "the service restart was not heard";
    const pid_t next = serverStartedAs(name);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, first);
    EXPECT_EQ(devicesAnswered(), std::optional<UInt32>(1));
    EXPECT_EQ(*deviceLists.calls, 0) << "nothing but the restart is told";

    // A change in the next server's world reaches the listener registered in the last one's.
    auto added = HALBackend::current()->addDriverDevice(kLoop);
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return *deviceLists.calls >= 1; })) << "the device list's listener went with the last server";
    EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &devices, nullptr, deviceLists.block), kAudioHardwareNoError);
    EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, restarts.block), kAudioHardwareNoError);
    EXPECT_EQ(*restarts.calls, 1);
}
