// HALTests: the simulated HAL's properties, statuses, writes, scripting, listeners and IO cycles.
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

using namespace platform::coreaudio;
using namespace std::chrono_literals;

namespace {

constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;
constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;
constexpr AudioObjectPropertyScope kInput = kAudioObjectPropertyScopeInput;

// Installs a HAL for one test and removes it afterwards.
struct InstalledHAL {
    // The body says this->hal because the bare name means the parameter, which std::move has
    // already emptied into the member.
    explicit InstalledHAL(std::shared_ptr<HAL> hal) : hal(std::move(hal)) { HAL::setCurrent(this->hal); }
    // Runs on every way out of a test, including the early return of a failed ASSERT, so the next
    // test does not start with this one's HAL installed. Tests that also have a World declare it
    // first, so the HAL is uninstalled before that World is destroyed.
    ~InstalledHAL() { HAL::setCurrent(nullptr); }
    std::shared_ptr<HAL> hal;
};

// Never fatal: a world that does not load is recorded as a test failure and an empty HAL is
// returned, so callers can dereference the result without a check. ASSERT_TRUE could not be used
// here, since it returns from the function without a value.
std::shared_ptr<HAL> defaultWorld()
{
    auto hal = HAL::createFromFile(TONARA_DEFAULT_AUDIO_WORLD);
    EXPECT_TRUE(hal.ok()) << (hal.ok() ? "" : hal.error().message);
    return hal.ok() ? *hal : HAL::create();
}

// Describes a device with one output stream and no input side, for tests that need a known format
// and not the default world's devices.
DeviceDescription stereoOutput(std::string uid)
{
    DeviceDescription device;
    device.uid = std::move(uid);
    // Copied from device.uid and not from the parameter, which the line above has moved from.
    device.name = device.uid;
    DeviceSideDescription side;
    StreamDescription stream;
    // In field order: 48000 frames a second, linear PCM, packed float, 8 bytes per packet, 1 frame
    // per packet, 8 bytes per frame, 2 channels, 32 bits per channel, reserved 0. The sizes must
    // agree: 2 interleaved channels of 4 bytes make the 8 bytes of a frame.
    stream.format = {48000, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    device.output = side;
    return device;
}

// Offers exactly sizeof(T) bytes and no qualifier. The size the HAL writes back is dropped, so a
// caller learns only the status, and T must be the property's real type.
template<typename T>
OSStatus read(AudioObjectID object, AudioObjectPropertyAddress address, T& value)
{
    UInt32 size = sizeof(T);
    return AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value);
}

// Gives nullopt both when the read fails and when the value is not a string, so comparing the
// result with a string covers the two failures as well.
std::optional<std::string> readString(AudioObjectID object, AudioObjectPropertyAddress address)
{
    ObjectReference reference = nullptr;
    if (read(object, address, reference) != kAudioHardwareNoError)
        return std::nullopt;
    // The handle adopts the reference the read left in the local; the text is copied into the
    // result before the handle goes out of scope.
    auto value = adoptObjectReference(&reference);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

} // namespace

// Pins facts of the world file itself: device count, UIDs, process IDs and registry classes. A
// change to that file has to be matched here and in the other tests that look things up by the
// same UIDs and PIDs.
TEST(HAL, DefaultWorldLoadsWithItsDefaultsAndRegistry)
{
    InstalledHAL installed(defaultWorld());
    HAL& hal = *installed.hal;
    EXPECT_EQ(hal.devices().size(), 5u);
    EXPECT_EQ(hal.defaultDevice(DefaultDevice::Output), hal.deviceForUID("BuiltInSpeakerDevice"));
    EXPECT_EQ(hal.defaultDevice(DefaultDevice::Input), hal.deviceForUID("BuiltInMicrophoneDevice"));
    // Zero is the ID of no object, so a nonzero answer means the process exists.
    EXPECT_NE(hal.processForPID(4101), 0u);
    EXPECT_EQ(hal.registry()->matchingServices("IOUSBHostDevice").size(), 1u);
    auto engine = hal.registry()->matchingServices("AppleUSBAudioEngine");
    // Fatal, because engine[0] is indexed on the next line.
    ASSERT_EQ(engine.size(), 1u);
    // The search starts at the audio engine and climbs, so the serial number can sit on a service
    // above it, as with the USB device that carries the engine.
    auto serial = hal.registry()->searchPropertyInParents(engine[0], "USB Serial Number");
    ASSERT_TRUE(serial);
    EXPECT_EQ(std::get<std::string>(*serial), "14200000");
}

// Each row makes one read with the capacity it gives and compares only the status, so the rows are
// independent of each other and of the data returned.
TEST(HAL, AnswersWithTheStatusesOfTheHAL)
{
    InstalledHAL installed(defaultWorld());
    AudioObjectID speakers = installed.hal->deviceForUID("BuiltInSpeakerDevice");
    struct Row {
        const char* name;
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        UInt32 size;
        OSStatus status;
    };
    // The sample rate is a Float64, so 8 bytes suffice and 4 are refused. A device without an
    // input side answers a question in the input scope with "unknown property" and not with an
    // empty list, while a property of the whole device can still be read through the scope of a
    // side it has.
    const Row rows[] = {
        {"unknown object", 999, {kFourCC("nsrt"), kGlobal, 0}, 8, kAudioHardwareBadObjectError},
        {"unknown property", speakers, {kFourCC("zzzz"), kGlobal, 0}, 8, kAudioHardwareUnknownPropertyError},
        {"buffer too small", speakers, {kFourCC("nsrt"), kGlobal, 0}, 4, kAudioHardwareBadPropertySizeError},
        {"scope the device lacks", speakers, {kFourCC("stm#"), kInput, 0}, 8, kAudioHardwareUnknownPropertyError},
        {"global property through a side's scope", speakers, {kFourCC("nsrt"), kOutput, 0}, 8, kAudioHardwareNoError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Larger than the biggest size in the table, so a read that honours its stated capacity
        // cannot run past it.
        uint8_t buffer[64] = {};
        UInt32 size = row.size;
        EXPECT_EQ(AudioObjectGetPropertyData(row.object, &row.address, 0, nullptr, &size, buffer), row.status);
    }
}

TEST(HAL, InjectedSizeChangeFailsOnlyTheReadsItCovers)
{
    InstalledHAL installed(defaultWorld());
    AudioObjectPropertyAddress devices {kFourCC("dev#"), kGlobal, 0};
    // The last argument is how many matching calls fail. With 2, the first two reads get the
    // injected status and the third reaches the real device list.
    installed.hal->injectStatus(kAudioObjectSystemObject, kFourCC("dev#"), HALCall::GetData, kAudioHardwareBadPropertySizeError, 2);
    AudioObjectID ids[16];
    for (OSStatus expected : {kAudioHardwareBadPropertySizeError, kAudioHardwareBadPropertySizeError, kAudioHardwareNoError}) {
        // Set anew on every pass, because the size is both input and output: the call may replace
        // the capacity with the number of bytes it wrote.
        UInt32 size = sizeof ids;
        EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &devices, 0, nullptr, &size, ids), expected);
    }
    // Calls answered with an injected status count too: two failures and one success make 3.
    EXPECT_EQ(installed.hal->callCount(kAudioObjectSystemObject, kFourCC("dev#"), HALCall::GetData), 3u);
}

// Checks the status of a write and also its effect: the value is read before and after, and a
// refused write must leave it as it was.
TEST(HAL, WritesTakeEffectOrAreRefused)
{
    InstalledHAL installed(defaultWorld());
    HAL& hal = *installed.hal;
    AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
    AudioObjectID receiver = hal.deviceForUID("NetworkReceiver-LivingRoom");
    AudioObjectID microphone = hal.deviceForUID("BuiltInMicrophoneDevice");
    struct Row {
        const char* name;
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        UInt32 value;
        OSStatus status;
    };
    // The rows share one HAL and run in order, so an accepted write stays in force for those
    // below. The same size of 256 frames is taken by the speakers and refused by the receiver,
    // which shows that the answer depends on the device as well as on the number. A value out of
    // range, a read-only property and an unsuitable device all give the same status.
    const Row rows[] = {
        {"buffer size in range", speakers, {kFourCC("fsiz"), kGlobal, 0}, 256, kAudioHardwareNoError},
        {"buffer size out of range", speakers, {kFourCC("fsiz"), kGlobal, 0}, 1u << 20, kAudioHardwareIllegalOperationError},
        {"buffer size the device refuses", receiver, {kFourCC("fsiz"), kGlobal, 0}, 256, kAudioHardwareIllegalOperationError},
        {"read-only property", speakers, {kFourCC("tran"), kGlobal, 0}, 0, kAudioHardwareIllegalOperationError},
        {"input-only device as default output", kAudioObjectSystemObject, {kFourCC("dOut"), kGlobal, 0}, microphone,
            kAudioHardwareIllegalOperationError},
        {"output device as default output", kAudioObjectSystemObject, {kFourCC("dOut"), kGlobal, 0}, receiver, kAudioHardwareNoError},
        {"unknown data source", speakers, {kFourCC("ssrc"), kOutput, 0}, 7, kAudioHardwareIllegalOperationError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UInt32 before = 0;
        UInt32 size = sizeof before;
        AudioObjectGetPropertyData(row.object, &row.address, 0, nullptr, &size, &before);
        EXPECT_EQ(AudioObjectSetPropertyData(row.object, &row.address, 0, nullptr, sizeof row.value, &row.value), row.status);
        UInt32 after = 0;
        // The first read may have changed the size, so the full capacity is restored before the
        // second.
        size = sizeof after;
        AudioObjectGetPropertyData(row.object, &row.address, 0, nullptr, &size, &after);
        // An accepted write must read back as the row's value, a refused one as whatever was there
        // before.
        EXPECT_EQ(after, row.status == kAudioHardwareNoError ? row.value : before);
    }
}

// The device's nominal rate and the formats of its streams have to move together: the rate is
// written on the device and then looked for on a stream.
TEST(HAL, SampleRateWriteMovesTheStreamFormats)
{
    InstalledHAL installed(defaultWorld());
    AudioObjectID interface = installed.hal->deviceForUID("AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2");
    Float64 rate = 96000;
    AudioObjectPropertyAddress nominal {kFourCC("nsrt"), kGlobal, 0};
    ASSERT_EQ(AudioObjectSetPropertyData(interface, &nominal, 0, nullptr, sizeof rate, &rate), kAudioHardwareNoError);
    AudioObjectID stream = 0;
    // The property is a list, but the buffer holds one ID, which is the stream whose format is
    // checked below.
    ASSERT_EQ(read(interface, {kFourCC("stm#"), kOutput, 0}, stream), kAudioHardwareNoError);
    AudioStreamBasicDescription format;
    ASSERT_EQ(read(stream, {kFourCC("pft "), kGlobal, 0}, format), kAudioHardwareNoError);
    EXPECT_EQ(format.mSampleRate, 96000);
    rate = 22050;
    // A rate this device does not offer is refused with the same status as any other unacceptable
    // write.
    EXPECT_EQ(AudioObjectSetPropertyData(interface, &nominal, 0, nullptr, sizeof rate, &rate), kAudioHardwareIllegalOperationError);
}

// Writes the volume as a scalar and reads it as decibels, which agree only if both properties are
// views of one stored value.
TEST(HAL, VolumeControlsAndDevicePropertiesStayOneValue)
{
    InstalledHAL installed(defaultWorld());
    AudioObjectID speakers = installed.hal->deviceForUID("BuiltInSpeakerDevice");
    Float32 scalar = 0.25f;
    // Element 1 is a single channel; element 0 stands for the whole side.
    AudioObjectPropertyAddress left {kFourCC("volm"), kOutput, 1};
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &left, 0, nullptr, sizeof scalar, &scalar), kAudioHardwareNoError);
    Float32 decibels = 0;
    ASSERT_EQ(read(speakers, {kFourCC("vold"), kOutput, 1}, decibels), kAudioHardwareNoError);
    // A scalar of 0.25 on this device's scale is -48 dB, so the expected number depends on the
    // volume range in the world file.
    EXPECT_FLOAT_EQ(decibels, -48.0f);
    Float32 main = 0;
    // This device has volume per channel only, so the main element reports the property as unknown
    // and does not answer with a value derived from the channels.
    EXPECT_EQ(read(speakers, {kFourCC("volm"), kOutput, 0}, main), kAudioHardwareUnknownPropertyError);
}

// Covers the ways a lookup receives its key: inside the value buffer for a UID, and as the
// qualifier for a PID or a data source.
TEST(HAL, TranslatesUIDsPIDsAndDataSources)
{
    InstalledHAL installed(defaultWorld());
    HAL& hal = *installed.hal;
    {
        platform::foundation::Value uid("BuiltInMicrophoneDevice");
        // An object reference here is a pointer to the Value, so uid has to outlive the call that
        // reads through it.
        ObjectReference input = &uid;
        AudioObjectID output = 0;
        // The struct carries two pointers with their sizes: the HAL reads the UID through the
        // first and writes the device ID through the second. The sizes are those of the reference
        // and the ID, not the length of the text, and the answer arrives in the local named
        // output, not in the struct.
        AudioValueTranslation translation {&input, sizeof input, &output, sizeof output};
        UInt32 size = sizeof translation;
        AudioObjectPropertyAddress address {kFourCC("duid"), kGlobal, 0};
        ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation), kAudioHardwareNoError);
        EXPECT_EQ(output, hal.deviceForUID("BuiltInMicrophoneDevice"));
    }
    {
        SInt32 pid = 4103;
        AudioObjectID process = 0;
        UInt32 size = sizeof process;
        AudioObjectPropertyAddress address {kFourCC("id2p"), kGlobal, 0};
        // The PID travels as the qualifier and the process object comes back as ordinary data,
        // unlike the UID lookup above.
        ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof pid, &pid, &size, &process), kAudioHardwareNoError);
        EXPECT_EQ(process, hal.processForPID(4103));
    }
    {
        AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
        UInt32 source = 1769173099;
        ObjectReference name = nullptr;
        UInt32 size = sizeof name;
        AudioObjectPropertyAddress address {kFourCC("lscn"), kOutput, 0};
        ASSERT_EQ(AudioObjectGetPropertyData(speakers, &address, sizeof source, &source, &size, &name), kAudioHardwareNoError);
        // Adopted before anything is asserted, so the reference has an owner even if the next
        // check ends the test.
        auto value = adoptObjectReference(&name);
        ASSERT_TRUE(value && value->string());
        EXPECT_EQ(*value->string(), "Internal Speakers");
    }
}

// Removes the device that is the default output and checks both the notifications and the state
// they announce. Delivery goes through the main queue, so nothing is looked at until the World has
// run it dry.
TEST(HAL, UnplugMovesTheDefaultAndTellsListeners)
{
    platform::testing::World world;
    InstalledHAL installed(defaultWorld());
    HAL& hal = *installed.hal;
    std::vector<AudioObjectPropertySelector> seen;
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32 count, const AudioObjectPropertyAddress* addresses) {
            for (UInt32 index = 0; index < count; ++index)
                seen.push_back(addresses[index].mSelector);
        });
    // Wildcards in all three fields match every property of the object, but only of the object
    // listened to, here the system object.
    AudioObjectPropertyAddress any {kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard};
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &any, platform::dispatch::Queue::main(), block), kAudioHardwareNoError);

    AudioObjectID speakers = hal.deviceForUID("BuiltInSpeakerDevice");
    ASSERT_TRUE(hal.removeDevice(speakers));
    world.runUntilIdle();
    // The order is part of the expectation: first the two lists of devices and owned objects, then
    // the default output and the system output, so a client told of a new default has already
    // heard that the device list changed.
    EXPECT_EQ(seen, (std::vector<AudioObjectPropertySelector> {kFourCC("dev#"), kFourCC("ownd"), kFourCC("dOut"), kFourCC("sOut")}));
    EXPECT_NE(hal.defaultDevice(DefaultDevice::Output), 0u);
    // Nonzero and not the removed device: another output has taken over as default, and no stale
    // ID is left behind.
    EXPECT_NE(hal.defaultDevice(DefaultDevice::Output), speakers);

    // Emptied so that the last check sees only what the restart might deliver.
    seen.clear();
    // Removal passes the same object, address, queue and block pointer as the registration; an
    // equal but separate block would be a different listener.
    ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &any, platform::dispatch::Queue::main(), block),
        kAudioHardwareNoError);
    hal.restartService();
    world.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

TEST(HAL, FunctionListenersRunOnTheNotificationQueue)
{
    platform::testing::World world;
    InstalledHAL installed(defaultWorld());
    // Reaches the proc through its client data pointer, because a plain function pointer cannot
    // capture. The fields the proc writes are atomic, as it runs on the notification queue and the
    // test body reads them.
    struct Seen {
        std::atomic<int> calls {0};
        std::atomic<bool> onNotificationQueue {false};
        std::shared_ptr<platform::dispatch::Queue> queue;
    } seen;
    // Filled in before the listener is added, since the proc dereferences it.
    seen.queue = installed.hal->listeners().notificationQueue();
    AudioObjectPropertyListenerProc proc = [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        auto* seen = static_cast<Seen*>(data);
        seen->onNotificationQueue = seen->queue->isCurrent();
        ++seen->calls;
        return 0;
    };
    AudioObjectID speakers = installed.hal->deviceForUID("BuiltInSpeakerDevice");
    AudioObjectPropertyAddress name {kFourCC("lnam"), kAudioObjectPropertyScopeWildcard, 0};
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &name, proc, &seen), kAudioHardwareNoError);
    installed.hal->renameDevice(speakers, "Desk Speakers");
    // The same name again is no change. Both renames come before the queue is run, and together
    // they must give a single call.
    installed.hal->renameDevice(speakers, "Desk Speakers");
    world.runUntilIdle();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.onNotificationQueue);
    EXPECT_EQ(readString(speakers, {kFourCC("lnam"), kGlobal, 0}), "Desk Speakers");
    EXPECT_EQ(AudioObjectRemovePropertyListener(speakers, &name, proc, &seen), kAudioHardwareNoError);
}

// Drives the IO engine by the World's clock alone, so the number of cycles follows exactly from
// the time advanced and not from how fast the machine is.
TEST(HAL, IOCyclesFollowTheVirtualClock)
{
    platform::testing::World world;
    InstalledHAL installed(HAL::create());
    AudioObjectID device = installed.hal->addDevice(stereoOutput("Test"));
    std::atomic<int> cycles {0};
    // Starts at -1 because 0 is a real sample time, that of the first cycle.
    std::atomic<double> lastSampleTime {-1};
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [&](const AudioTimeStamp* now, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*) {
            lastSampleTime = now->mSampleTime;
            auto* samples = static_cast<Float32*>(output->mBuffers[0].mData);
            // The byte size covers both interleaved channels: 512 frames of 8 bytes are 4096
            // bytes, or 1024 samples.
            for (UInt32 index = 0; index < output->mBuffers[0].mDataByteSize / sizeof(Float32); ++index)
                samples[index] = 0.5f;
            ++cycles;
        });
    std::atomic<double> observed {0};
    // Sees the mix after the block has filled its buffer, so the 0.5 written there shows that the
    // client's output reaches the device.
    installed.hal->io().setOutputObserver(device, [&](const AudioBufferList& mix, const AudioTimeStamp&) {
        observed = static_cast<const Float32*>(mix.mBuffers[0].mData)[0];
    });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, device, nullptr, block), kAudioHardwareNoError);
    ASSERT_EQ(AudioDeviceStart(device, proc), kAudioHardwareNoError);
    UInt32 running = 0;
    EXPECT_EQ(read(device, {kFourCC("goin"), kGlobal, 0}, running), kAudioHardwareNoError);
    EXPECT_EQ(running, 1u);

    // 512 frames at 48 kHz: one cycle every 10.667 ms.
    world.advance(10ms);
    // 10 ms is short of the first 10.667 ms period; the next millisecond passes it.
    EXPECT_EQ(cycles, 0);
    world.advance(1ms);
    EXPECT_EQ(cycles, 1);
    // Brings the total to exactly one second since the start. 48000 / 512 is 93.75, so 93 cycles
    // are complete and the 94th is not yet due.
    world.advance(1s - 11ms);
    EXPECT_EQ(cycles, 93);
    // Sample times count from 0, so the 93rd cycle starts at frame 92 × 512 = 47104.
    EXPECT_EQ(lastSampleTime, 92 * 512.0);
    EXPECT_EQ(observed, 0.5);

    ASSERT_EQ(AudioDeviceStop(device, proc), kAudioHardwareNoError);
    world.advance(1s);
    // Another second passes after the stop without adding a cycle.
    EXPECT_EQ(cycles, 93);
    EXPECT_EQ(read(device, {kFourCC("goin"), kGlobal, 0}, running), kAudioHardwareNoError);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(device, proc), kAudioHardwareNoError);
}

// A stop that asked the HAL under the engine's lock, then a stream usage
// write that reaches the engine under the HAL's: ThreadSanitizer's lock-order
// check reports the pair from this one thread's sequence, before two threads
// ever deadlock on it.
TEST(HAL, StopsAndStreamUsageWritesTakeTheHALsLockBeforeTheEngines)
{
    platform::testing::World world;
    InstalledHAL installed(HAL::create());
    AudioObjectID idle = installed.hal->addDevice(stereoOutput("Idle"));
    AudioObjectID device = installed.hal->addDevice(stereoOutput("Used"));
    // Stopping what is not running succeeds, while an ID that names no device is an error; the two
    // must not be confused.
    EXPECT_EQ(AudioDeviceStop(idle, nullptr), kAudioHardwareNoError) << "a device that never ran";
    EXPECT_EQ(AudioDeviceStop(0xdead, nullptr), kAudioHardwareBadDeviceError) << "no device at all";

    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*) { });
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, device, nullptr, block), kAudioHardwareNoError);
    // The layout is the proc ID, then a UInt32 stream count, then one UInt32 flag per stream. The
    // count goes at offset 8, right behind a 64-bit pointer, and the flags begin where the header
    // ends. Copying by memcpy avoids any alignment demand on the byte vector.
    std::vector<uint8_t> usage(kAudioHardwareIOProcStreamUsageHeaderSize + sizeof(UInt32));
    const UInt32 streams = 1;
    const UInt32 off = 0;
    std::memcpy(usage.data(), &proc, sizeof proc);
    std::memcpy(usage.data() + 8, &streams, sizeof streams);
    // A flag of 0 marks the device's only stream as unused by this proc.
    std::memcpy(usage.data() + kAudioHardwareIOProcStreamUsageHeaderSize, &off, sizeof off);
    const AudioObjectPropertyAddress address {kFourCC("suse"), kOutput, 0};
    EXPECT_EQ(AudioObjectSetPropertyData(device, &address, 0, nullptr, UInt32(usage.size()), usage.data()), kAudioHardwareNoError);
    // Filled with 0xff so that a count or flag the HAL failed to write would differ from the zero
    // flag expected.
    std::vector<uint8_t> readBack(usage.size(), 0xff);
    // The buffer is input as well as output: the proc ID in it says whose stream usage is being
    // asked for.
    std::memcpy(readBack.data(), &proc, sizeof proc);
    UInt32 size = UInt32(readBack.size());
    EXPECT_EQ(AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, readBack.data()), kAudioHardwareNoError);
    EXPECT_EQ(readBack, usage);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(device, proc), kAudioHardwareNoError);
}

// Each row is a world that must be refused, with a message that leads its author to the fault:
// line and column for broken syntax, a path such as world.devices[0] for a bad value.
TEST(AudioWorldReader, RefusesBadWorldsWithTheirPath)
{
    struct Row {
        const char* name;
        const char* text;
        // Only has to occur somewhere in the error, so some rows give the whole message and others
        // just the telling part.
        const char* message;
    };
    const Row rows[] = {
        {"not JSON", "{", "line 1, column 2: the world file is not valid JSON: the text ends before the JSON is complete"},
        {"a misspelt literal", "{\n  \"devices\": tru\n}", "line 2, column 17: the world file is not valid JSON: unexpected line break"},
        {"a stray character", "{\"devices\": []}\n\n  x", "line 3, column 3: the world file is not valid JSON: unexpected \"x\""},
        {"a control byte", "{\"devices\": \x01}", "line 1, column 13: the world file is not valid JSON: unexpected byte 0x01"},
        {"a number past a double", R"({"devices": [{"uid": "a", "sampleRate": 8e877}]})", "the world file is not valid JSON: a number is too large"},
        {"unknown key", R"({"devices": [{"uid": "a", "colour": 1}]})", "world.devices[0]: unknown key \"colour\""},
        {"missing uid", R"({"devices": [{"name": "a"}]})", "world.devices[0]: missing \"uid\""},
        {"repeated uid", R"({"devices": [{"uid": "a"}, {"uid": "a"}]})", "repeats the UID"},
        {"too many channels", R"({"devices": [{"uid": "a", "output": {"streams": [{"channels": 300}]}}]})", "channels: expected an integer"},
        {"bad transport", R"({"devices": [{"uid": "a", "transport": "usb"}]})", "transport: expected four characters"},
        {"unknown default", R"({"defaults": {"output": "b"}})", "names the unknown device"},
        {"a process both following the default output and naming one",
            R"({"devices": [{"uid": "a"}], "processes": [{"pid": 1, "output": ["a"], "followsDefaultOutput": true}]})",
            "world.processes[0].followsDefaultOutput: a process that follows the default output names no \"output\""},
        {"nesting", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", "line 1, column 33: the world file nests deeper than 32 levels"},
        {"unknown parent", R"({"registry": [{"class": "X", "parent": "p"}]})", "parent: names no earlier service"},
        {"inverted range", R"({"devices": [{"uid": "a", "sampleRates": [[96000, 8000]]}]})", "minimum is above the maximum"},
        {"a battery past full", R"({"bluetooth": [{"address": "a", "battery": {"left": 101}}]})",
            "world.bluetooth[0].battery.left: expected an integer from 0 to 100"},
        {"a battery level unknown", R"({"bluetooth": [{"address": "a", "battery": {"case": 50}}]})",
            "world.bluetooth[0].battery: unknown key \"case\""},
        {"a repeated address", R"({"bluetooth": [{"address": "6C-4A"}, {"address": "6c-4a"}]})",
            "world.bluetooth[1].address: is empty or repeats an address"},
        {"no address", R"({"bluetooth": [{"name": "Buds"}]})", "world.bluetooth[0]: missing \"address\""},
        {"a product past 32 bits", R"({"bluetooth": [{"address": "a", "productID": 4294967296}]})", "productID: expected an integer"},
        {"an unknown role", R"({"bluetooth": [{"address": "a", "roles": ["a2dpSink", "headset"]}]})",
            "world.bluetooth[0].roles[1]: names the unknown role \"headset\""},
        {"an unknown audio side", R"({"bluetooth": [{"address": "a", "link": {"audio": ["both"]}}]})",
            "world.bluetooth[0].link.audio[0]: expected \"output\" or \"input\""},
        {"a negative link delay", R"({"bluetooth": [{"address": "a", "link": {"completionDelay": -1}}]})",
            "world.bluetooth[0].link.completionDelay: expected an integer"},
        {"an unknown link key", R"({"bluetooth": [{"address": "a", "link": {"refusal": 1}}]})",
            "world.bluetooth[0].link: unknown key \"refusal\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto world = AudioWorldReader::read(row.text);
        // Fatal, because a world that was accepted has no error to read; the trace names the row.
        ASSERT_FALSE(world.ok());
        EXPECT_NE(world.error().message.find(row.message), std::string::npos) << world.error().message;
    }
}

// Three entries set a full script against an empty audio list and no script at all, to separate
// what is read from the file from what is assumed by default.
TEST(AudioWorldReader, ScriptsAPairedDevicesRolesAndLink)
{
    auto world = AudioWorldReader::read(R"({"bluetooth": [
        {"address": "6C-4A", "roles": ["a2dpSink", "handsFreeGateway"], "answersProductID": false,
         "link": {"openResult": -536870212, "completionDelay": 300, "completionStatus": 4, "audio": ["input", "output"], "audioDelay": 1500}},
        {"address": "00-11", "link": {"audio": []}},
        {"address": "00-12"}]})");
    ASSERT_TRUE(world.ok()) << world.error().message;
    ASSERT_EQ(world->bluetooth.size(), 3u);
    const auto& scripted = world->bluetooth[0];
    EXPECT_TRUE(scripted.a2dpSink && scripted.handsFreeAudioGateway);
    // Roles left out of the list stay false, and answersProductID is false only because the entry
    // says so: the plain entry below has it true.
    EXPECT_FALSE(scripted.a2dpSource || scripted.audioSink || scripted.answersProductID);
    EXPECT_EQ(scripted.link.openResult, -536870212);
    EXPECT_EQ(scripted.link.completionDelayMilliseconds, 300u);
    EXPECT_EQ(scripted.link.completionStatus, 4);
    // The list names input before output; the order carries no meaning and each name sets its own
    // flag.
    EXPECT_TRUE(scripted.link.audioOutput && scripted.link.audioInput);
    EXPECT_EQ(scripted.link.audioDelayMilliseconds, 1500u);
    // An empty list: the link comes up and no audio device ever does.
    EXPECT_FALSE(world->bluetooth[1].link.audioOutput || world->bluetooth[1].link.audioInput);
    // Without a script the link opens at once and brings the output.
    const auto& plain = world->bluetooth[2];
    EXPECT_TRUE(plain.answersProductID && plain.link.audioOutput);
    EXPECT_FALSE(plain.a2dpSink || plain.link.audioInput);
    EXPECT_EQ(plain.link.openResult, 0);
    // Both delays are unsigned, so a sum of zero stands for two zeros.
    EXPECT_EQ(plain.link.completionDelayMilliseconds + plain.link.audioDelayMilliseconds, 0u);
}

// Walks through the sources of the current HAL: a path that cannot be read, the empty fallback, a
// variable set to nothing, and no variable at all. Each setCurrent(nullptr) matters, because an
// installed HAL is used as it is and the environment is not consulted again.
TEST(HAL, AWorldThatCannotBeLoadedIsReportedAndLeavesAnEmptySystem)
{
    const std::string missing = "/nonexistent/world.json";
    setenv("TONARA_AUDIO_WORLD", missing.c_str(), 1);
    HAL::setCurrent(nullptr);
    auto loaded = HAL::loadCurrent();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "cannot read the world file \"" + missing + "\": No such file or directory");

    // A program that goes on anyway is told why it sees no devices, in a line that names the program.
    testing::internal::CaptureStderr();
    // Unlike loadCurrent, which returns the error, current() prints it, installs an empty HAL and
    // goes on. The expected line begins with the name of the test executable, so renaming that
    // breaks the comparison.
    std::shared_ptr<HAL> current = HAL::current();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "platform_CoreAudioTests: audio world not loaded, running with no devices: " + loaded.error().message + "\n");
    // Starts at 1 so that the 0 below shows the call wrote the size.
    UInt32 size = 1;
    AudioObjectPropertyAddress devices {kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, 0};
    EXPECT_EQ(current->getPropertyDataSize(kAudioObjectSystemObject, devices, 0, nullptr, size), kAudioHardwareNoError);
    EXPECT_EQ(size, 0u);
    // Succeeds although the variable still names the missing file.
    EXPECT_TRUE(HAL::loadCurrent().ok()) << "the empty system is installed now";

    setenv("TONARA_AUDIO_WORLD", "", 1);
    HAL::setCurrent(nullptr);
    auto empty = HAL::loadCurrent();
    ASSERT_FALSE(empty.ok()) << "only an unset variable means the default world";
    EXPECT_EQ(empty.error().message, "TONARA_AUDIO_WORLD is set but empty (unset it for the default world)");

    // The environment belongs to the whole process, so the variable is taken out before other
    // tests run, and the HAL loaded here is uninstalled after it.
    unsetenv("TONARA_AUDIO_WORLD");
    EXPECT_TRUE(HAL::loadCurrent().ok()) << "the shipped world";
    HAL::setCurrent(nullptr);
}

// Covers three paths that are not readable files, each with its own reason in the message: one
// that does not exist, a directory and a FIFO.
TEST(AudioWorldReader, NamesTheFileItCannotRead)
{
    const std::string missing = "/nonexistent/world.json";
    auto absent = AudioWorldReader::readFile(missing);
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().message, "cannot read the world file \"" + missing + "\": No such file or directory");
    auto directory = AudioWorldReader::readFile("/");
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().message, "cannot read the world file \"/\": Is a directory");
    // Nothing writes to the FIFO: a read that waited for a writer would never end.
    char folder[] = "/tmp/tonara-world-XXXXXX";
    // mkdtemp replaces the X's in place, so folder is a writable array and holds the real path
    // only after this call.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/world.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = AudioWorldReader::readFile(fifo);
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.error().message, "cannot read the world file \"" + fifo + "\": it is a FIFO, not a regular file");
    // Counts what it removes: the FIFO and the folder around it, so 2 also shows that reading left
    // nothing else there.
    ASSERT_EQ(std::filesystem::remove_all(folder), 2u);
}
