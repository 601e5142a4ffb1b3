// HDXDeviceManagerDefaultsTests: default-device changes, their log lines, publication and the two ways of reading them.
#include "HDXDeviceManager.h"

#include "DeviceTestWorld.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devices_test;
using platform::coreaudio::DefaultDevice;
using platform::observation::Observable;

namespace {

// Follows a change of default device from the simulated audio system to the manager's log lines,
// notifier deliveries and observed keys. A test sets a default on test.hal, lets the queues drain
// with runUntilIdle, and then reads the result. The default can be read in two ways: on the
// manager queue defaultOutputDevice gives the device the manager holds, and off the queue it gives
// the device named by the cached identifier. The two can differ while a change is in progress, so
// tests that need the held device read it inside dispatch_sync. Log checks pick records by the
// start of their text.
std::vector<ZLLogCapture::Record> linesStarting(const ZLLogCapture& capture, const std::string& start)
{
    std::vector<ZLLogCapture::Record> found;
    for (const auto& record : capture.records()) {
        if (record.text.starts_with(start))
            found.push_back(record);
    }
    return found;
}

} // namespace

TEST(HDXDeviceManagerDefaults, FirstDefaultsAreLoggedAtInfoWithoutChangedTo)
{
    // The capture is created before the world because the lines under test are written while the
    // world starts.
    ZLLogCapture capture;
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    struct Row {
        const char* logName;
        std::shared_ptr<HDXDevice> device;
    };
    // The speakers fill two roles at once, and each role must still log its own line.
    const Row rows[] = {
        {"Default input", test.device("Mic", true)},
        {"Default output", speakers},
        {"Sound effects", speakers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logName);
        auto lines = linesStarting(capture, row.logName);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, ZLLogLevelInfo);
        // The full text is compared, so both the missing "changed to" and the closing line break
        // are part of the expectation.
        EXPECT_EQ(lines[0].text, std::string(row.logName) + " device " + row.device->description() + "\n");
    }
    EXPECT_TRUE(speakers->isDefault());
    EXPECT_TRUE(test.device("Mic", true)->isDefault());
}

// One change of output must show up once in the log, together for both devices in a single
// delivery, and once for each observed key.
TEST(HDXDeviceManagerDefaults, NewDefaultOutputIsLoggedReportedAndPublished)
{
    DeviceTestWorld test;
    // Here the capture comes after the world, which keeps the startup lines out and lets the test
    // expect exactly one line.
    ZLLogCapture capture;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    auto speakers = test.device("Speakers", false);
    auto usb = test.device(kUSBUID, false);
    std::vector<std::string> changes;
    auto note = [&](const Observable::Change& change) { changes.push_back(change.key); };
    auto speakersDefault = speakers->observe("isDefault", Observable::New, note);
    auto usbDefault = usb->observe("isDefault", Observable::New, note);
    auto managerDefault = test.manager->observe("defaultOutputDevice", Observable::New, note);

    test.hal->setDefaultDevice(DefaultDevice::Output, test.id(kUSBUID));
    test.world.runUntilIdle();

    EXPECT_EQ(test.manager->defaultOutputDevice(), usb);
    auto lines = linesStarting(capture, "Default output");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ZLLogLevelNotice);
    EXPECT_EQ(lines[0].text, "Default output device changed to " + usb->description() + "\n");
    auto deliveries = log.deliveries();
    // Both devices must be in the same delivery: the one that gained the role and the one that
    // lost it.
    EXPECT_TRUE(std::any_of(deliveries.begin(), deliveries.end(),
        [&](const Delivery& d) { return d.updated.contains(speakers) && d.updated.contains(usb); }));
    // Sorted because the order in which the three observers fire is not part of the expectation.
    // isDefault appears twice, once for each device.
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (std::vector<std::string> {"defaultOutputDevice", "isDefault", "isDefault"}));
    EXPECT_TRUE(usb->isDefault());
    EXPECT_FALSE(speakers->isDefault());
    // The speakers keep the sound-effects role, which is no part of isDefault.
    EXPECT_EQ(test.manager->soundEffectsDevice(), speakers);
    EXPECT_FALSE(HDXDeviceManager::isDeviceCurrentDefault(speakers.get(), false));
    // The flag selects the role that is asked about: the USB device is the current default for
    // false but not for true.
    EXPECT_TRUE(HDXDeviceManager::isDeviceCurrentDefault(usb.get(), false));
    EXPECT_FALSE(HDXDeviceManager::isDeviceCurrentDefault(usb.get(), true));
}

// Sets two failures side by side. An identifier of 0 means the default could not be read, so the
// held device stays. A nonzero identifier with no listed device is a real answer, so the held
// device is cleared.
TEST(HDXDeviceManagerDefaults, HeldDefaultFollowsOnlyListedDevicesAndIgnoresZero)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);

    // An unreadable default reads as 0: the held default stays.
    test.hal->injectStatus(kAudioObjectSystemObject, kFourCC("dOut"), platform::coreaudio::HALCall::GetData, kAudioHardwareUnspecifiedError);
    // The announcement makes the manager read the property again and run into the injected error;
    // the default itself has not been changed.
    test.hal->propertiesChanged(kAudioObjectSystemObject, {{kFourCC("dOut"), kAudioObjectPropertyScopeGlobal, 0}});
    test.world.runUntilIdle();
    EXPECT_EQ(HDXDeviceManager::cachedDefaultDeviceIDAtIndex(1), 0u);
    EXPECT_EQ(test.manager->defaultOutputDevice(), nullptr);   // Off the queue: the cached identifier names no record.
    std::shared_ptr<HDXDevice> held;
    // Read on the queue, so the answer is the held device and not the one named by the cached 0.
    HDXDeviceManager::dispatch_sync([&] { held = test.manager->defaultOutputDevice(); });
    EXPECT_EQ(held, speakers);

    // A device the manager never lists makes the default none.
    platform::coreaudio::DeviceDescription internal = describedDevice("Speakers");
    internal.uid = "HDX:Loopback";
    AudioObjectID internalID = test.hal->addDevice(internal);
    // The audio system knows this device and accepts it as default, although the manager has no
    // entry for it.
    test.hal->setDefaultDevice(DefaultDevice::Output, internalID);
    test.world.runUntilIdle();
    HDXDeviceManager::dispatch_sync([&] { held = test.manager->defaultOutputDevice(); });
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(test.manager->deviceWithDeviceID(internalID, false), nullptr);
    // The speakers lose their flag even though no other listed device took over the role.
    EXPECT_FALSE(speakers->isDefault());
}

// Holds the manager queue still so that the gap between the cached identifier and the held device
// can be seen. Off the queue the new device shows at once; on the queue the old one stays until
// the manager has processed the change.
TEST(HDXDeviceManagerDefaults, OffTheQueueTheCachedDefaultShowsBeforeTheHeldOne)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    auto usb = test.device(kUSBUID, false);
    platform::dispatch::Semaphore release;
    std::shared_ptr<HDXDevice> onQueue;
    // Keeps the manager queue busy while the default-ID queue caches the change.
    HDXDeviceManager::dispatch_async([&] {
        // Blocks the queue until the signal below. The read after it runs before the manager's own
        // update, which was queued behind this block.
        release.wait();
        onQueue = test.manager->defaultOutputDevice();
    });
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id(kUSBUID));
    test.world.runUntilIdle();
    EXPECT_EQ(test.manager->defaultOutputDevice(), usb);
    // The device's own flag follows the cached identifier as well when it is read off the queue.
    EXPECT_TRUE(usb->isDefault());

    release.signal();
    // Draining the queues also makes sure the block has finished with the locals it captured by
    // reference before they are read or destroyed.
    test.world.runUntilIdle();
    EXPECT_EQ(onQueue, speakers);
    std::shared_ptr<HDXDevice> later;
    // This block is queued after the manager's update, so it sees the new device.
    HDXDeviceManager::dispatch_sync([&] { later = test.manager->defaultOutputDevice(); });
    EXPECT_EQ(later, usb);
}
