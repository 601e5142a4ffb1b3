// TNDeviceVolumeControllerTests: a device's own volume and mute as a record, per storage context, and read back in order.
#include "TNDeviceVolumeController.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Each test gets a fresh instance of this fixture, so its volumes and devices start anew. The
// member devices is built before the constructor body runs, which puts the reset of the shared
// manager between the world's construction and its start.
class DeviceVolumeTest : public ::testing::Test {
protected:
    DeviceVolumeTest()
    {
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        // The storable class is registered before a test body runs, so the last test can hand a
        // record carrying a type name to StorableModel::make.
        TNDeviceVolumeController::registerStorableClass();
    }

    devices_test::DeviceTestWorld devices;
};

TEST_F(DeviceVolumeTest, TheRecordHoldsTheDeviceAndItsValuesExceptForTheDefaults)
{
    const std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    ASSERT_TRUE(speakers);
    // Read before the controller changes anything, so the later comparison shows that 0.4 and the
    // mute stayed in the controller.
    const double deviceVolume = speakers->volume();
    auto controller = TNDeviceVolumeController::initWithDevice(speakers);
    controller->setVolume(0.4);
    controller->setMuted(true);
    EXPECT_EQ(speakers->volume(), deviceVolume) << "the device itself is left alone";

    struct Row {
        const char* name;
        StorageContexts contexts;
        Value volume;
        bool muted;
    };
    // The controller holds 0.4 and muted in every row. A context set that contains defaults gets
    // volume 1 and unmuted instead, and the third row shows that one such context is enough even
    // when store stands beside it.
    const Row rows[] = {
        {"stored", {StorageContext::store()}, Value(0.4), true},
        {"for the defaults", {StorageContext::defaults()}, Value(int64_t(1)), false},
        {"for the defaults among others", {StorageContext::store(), StorageContext::defaults()}, Value(int64_t(1)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Dictionary record = controller->plist(row.contexts);
        ASSERT_TRUE(record.find("device") && record.find("device")->data());
        // The archive is checked by resolving it through the manager back to the same device
        // object, so the test does not depend on the archive's exact text.
        EXPECT_EQ(devices.manager->deviceFromArchive(record.find("device")->data()->asStringView()), speakers);
        ASSERT_TRUE(record.find("volume"));
        EXPECT_EQ(*record.find("volume"), row.volume);
        EXPECT_EQ(*record.find("muted"), Value(row.muted));
        EXPECT_EQ(*record.find("type"), Value(TNDeviceVolumeController::kStorableClassName));
        EXPECT_EQ(*record.find("version"), Value(int64_t(1)));
    }
    // The drag-and-drop record carries a uuid other than the controller's own, while a record for
    // the store keeps it, as the round trip in the last test relies on.
    EXPECT_NE(*controller->plist({StorageContext::dragndrop()}).find("uuid"), Value(controller->uuid())) << "a copy is another model";
}

TEST_F(DeviceVolumeTest, ADeviceWithoutAnArchiveIsWrittenEmpty)
{
    // With a null device the key is still written, holding empty data. Decoding such data leaves a
    // controller's device as it is, so the two directions fit together.
    TNDeviceVolumeController controller(nullptr);
    const Dictionary record = controller.plist({StorageContext::store()});
    ASSERT_TRUE(record.find("device") && record.find("device")->data());
    EXPECT_TRUE(record.find("device")->data()->empty());
}

TEST_F(DeviceVolumeTest, DecodingAppliesTheVolumeThenTheStoredMute)
{
    const std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    const std::shared_ptr<HDXDevice> usb = devices.device(devices_test::kUSBUID, false);
    ASSERT_TRUE(speakers && usb);
    // The archive text is wrapped as data because that is the form in which a record holds its
    // device.
    const Value usbArchive(Data::fromString(*devices.manager->archiveForDevice(usb)));
    struct Row {
        const char* name;
        Dictionary record;
        std::shared_ptr<HDXDevice> device;
        double volume;
        bool muted;
    };
    // Every row starts from the speakers at 0.6 and unmuted. A volume of 0.0 alone ends muted, but
    // with a stored false beside it the result is 0.0 and unmuted, which works only if the mute is
    // applied after the volume. A volume of 3.0 ends at 1.0, and a value of the wrong type leaves
    // the current one.
    const Row rows[] = {
        {"a silent volume mutes", {{"volume", Value(0.0)}}, speakers, 0.0, true},
        {"a stored unmute wins over the silence", {{"volume", Value(0.0)}, {"muted", Value(false)}}, speakers, 0.0, false},
        {"a stored mute wins over a volume", {{"volume", Value(0.7)}, {"muted", Value(true)}}, speakers, 0.7, true},
        {"no keys keep everything", {}, speakers, 0.6, false},
        {"values of another type keep theirs", {{"volume", Value(std::string("loud"))}, {"muted", Value(int64_t(1))}}, speakers, 0.6, false},
        {"the defaults' unity", {{"volume", Value(int64_t(1))}}, speakers, 1.0, false},
        {"a volume beyond unity", {{"volume", Value(3.0)}}, speakers, 1.0, false},
        {"the stored device", {{"device", usbArchive}}, usb, 0.6, false},
        {"an empty archive keeps the device", {{"device", Value(Data())}}, speakers, 0.6, false},
        {"an archive of nothing keeps the device", {{"device", Value(Data::fromString("HDXDevice:{"))}}, speakers, 0.6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for each row keeps one row's device, volume or mute from reaching the
        // next.
        TNDeviceVolumeController controller(speakers);
        controller.setVolume(0.6);
        // Decoding succeeds in every row, also for wrongly typed values and unreadable archives;
        // those are passed over and do not fail the record.
        ASSERT_TRUE(controller.decode(row.record, {LoadContext::load()}));
        EXPECT_EQ(controller.device(), row.device);
        EXPECT_DOUBLE_EQ(controller.volume(), row.volume);
        EXPECT_EQ(controller.muted(), row.muted);
    }
}

TEST_F(DeviceVolumeTest, ARecordMakesAControllerOfItsDevice)
{
    const std::shared_ptr<HDXDevice> usb = devices.device(devices_test::kUSBUID, false);
    auto original = TNDeviceVolumeController::initWithDevice(usb);
    original->setVolume(0.3);
    // The result holds either the controller or an error, so it is asserted before it is
    // dereferenced, with the error's message shown on failure.
    auto copy = StorableModel::make<TNDeviceVolumeController>(Value(original->plist({StorageContext::store()})), {LoadContext::load()});
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ((*copy)->device(), usb);
    EXPECT_DOUBLE_EQ((*copy)->volume(), 0.3);
    EXPECT_EQ((*copy)->uuid(), original->uuid());
    EXPECT_EQ(TNDeviceVolumeController().device(), dummySystemOutput()) << "a plain one stands on the system output's placeholder";
}

} // namespace
