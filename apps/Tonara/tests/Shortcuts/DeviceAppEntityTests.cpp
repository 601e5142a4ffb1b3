// DeviceAppEntityTests: a device's snapshot, the devices offered, saved devices found again or replaced by the placeholder.
#include "DeviceAppEntity.h"

#include <gtest/gtest.h>

#include "DeviceAppEntityQuery.h"
#include "EntityIcons.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "IDStore.h"
#include "ShortcutsTestWorld.h"
#include "TNImageHelpers.h"
#include "platform/Foundation/Array.h"

using platform::appintents::entityIdentifierString;
using platform::concurrency::runTask;
using shortcuts_test::DevicePtr;

namespace {

// The fixture runs the entity query as a task to its end, as the system would ask it, and reduces
// the entities to short labels. Whole lists can then be compared by content, order and side.
class DeviceEntity : public shortcuts_test::ShortcutsTest {
protected:
    std::vector<DeviceAppEntity> suggested()
    {
        return finished(runTask([](DeviceAppEntityQuery query) { return query.suggestedEntities(); }, DeviceAppEntityQuery()));
    }
    std::vector<DeviceAppEntity> entities(std::vector<DeviceAppEntityID> ids)
    {
        return finished(runTask([](DeviceAppEntityQuery query, std::vector<DeviceAppEntityID> asked) { return query.entities(std::move(asked)); },
            DeviceAppEntityQuery(), std::move(ids)));
    }
    // Each label names the side, so "Headset out" and "Headset in" stay distinct although the
    // device name is the same.
    static std::vector<std::string> names(const std::vector<DeviceAppEntity>& entities)
    {
        std::vector<std::string> all;
        for (const DeviceAppEntity& entity : entities)
            all.push_back(entity.name + (entity.isInput ? " in" : " out"));
        return all;
    }
};

} // namespace

TEST_F(DeviceEntity, PropertiesAreTheDevicesValuesUnderTheirTitles)
{
    const DeviceAppEntity entity(*device("Speakers"));
    const std::vector<platform::appintents::EntityProperty> properties = entity.properties();
    std::vector<std::string> titles;
    for (const auto& property : properties)
        titles.push_back(property.title);
    // The order matters as well as the titles: the check of properties[6] below counts on
    // "Available Rates" being seventh.
    EXPECT_EQ(titles, (std::vector<std::string> {"Name", "Channels", "Volume", "Muted", "Is Input", "Rate", "Available Rates", "Manufacturer",
                          "Type", "Has Volume", "Has Mute"}));
    EXPECT_EQ(entity.name, "Speakers");
    EXPECT_EQ(entity.channels, 2);
    EXPECT_DOUBLE_EQ(entity.volume, 0.5);
    EXPECT_FALSE(entity.muted);
    EXPECT_FALSE(entity.isInput);
    EXPECT_DOUBLE_EQ(entity.rate, 48000);
    EXPECT_EQ(entity.availableRates, (std::vector<double> {44100, 48000}));
    // Both rates must arrive as separate values in the property, not only in the entity's own
    // field.
    EXPECT_EQ(properties[6].value.count(), 2u);
    EXPECT_EQ(entity.manufacturer, "Maker");
    EXPECT_EQ(entity.type, device("Speakers")->transportType());
    EXPECT_TRUE(entity.hasVolume);
    EXPECT_TRUE(entity.hasMute);
    EXPECT_EQ(entity.displayRepresentation().title, "Speakers");
    // The image is dereferenced on the next line, so the test has to stop here when there is none.
    ASSERT_TRUE(entity.displayRepresentation().image);
    EXPECT_TRUE(entity.displayRepresentation().image->isTemplate);
    EXPECT_EQ(DeviceAppEntity::typeDisplayRepresentation().name, "Device");
}

TEST_F(DeviceEntity, ADeviceBuiltTwiceUnchangedHasEqualIdentifiersAndOneString)
{
    // Two separate entities are built from one device, so equality has to come from the device's
    // values and not from a shared object.
    const DeviceAppEntity first(*device("Headset"));
    const DeviceAppEntity second(*device("Headset"));
    EXPECT_EQ(first.id, second.id);
    EXPECT_FALSE(first.id.isLegacy);
    // The cached string is looked up before anything below asks for one, so it can only have been
    // made while the entities were built.
    EXPECT_TRUE(deviceAppEntityIDStore().cachedString(first.id)) << "the string is made when the entity is built";
    EXPECT_EQ(entityIdentifierString(first.id), entityIdentifierString(second.id));
}

TEST_F(DeviceEntity, SuggestionsOfferEachHardwareOnceAndInputsWithoutAnOutputSide)
{
    const std::vector<std::string> offered = names(suggested());
    for (const char* expected : {"Speakers out", "Dock out", "Headset out", "Microphone in"}) {
        SCOPED_TRACE(expected);
        // Counting instead of searching also catches a device that is offered twice.
        EXPECT_EQ(std::count(offered.begin(), offered.end(), expected), 1);
    }
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Dock in"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Headset in"), 0) << "represented by its output";
}

TEST_F(DeviceEntity, SavedDevicesComeBackInOrderWithoutTheDisconnectedOne)
{
    // The identifiers are taken while all three devices are connected, so the dock's identifier is
    // a real one whose device then disappears.
    const DeviceAppEntityID dock = DeviceAppEntity(*device("Dock-output-Bridge")).id;
    const DeviceAppEntityID headset = DeviceAppEntity(*device("Headset")).id;
    const DeviceAppEntityID speakers = DeviceAppEntity(*device("Speakers")).id;
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Dock-output-Bridge")));
    world.runUntilIdle();

    // The dock is asked for in the middle. The answer closes the gap and keeps the other two in
    // the order asked, with no placeholder in the dock's place.
    EXPECT_EQ(names(entities({headset, dock, speakers})), (std::vector<std::string> {"Headset out", "Speakers out"}));
    EXPECT_EQ(DeviceAppEntity(*device("Headset")).model(), device("Headset"));
    // Only the identifier is replaced; the other fields still describe the connected headset.
    // Getting the placeholder therefore shows that model() goes by the identifier.
    DeviceAppEntity gone(*device("Headset"));
    gone.id = dock;
    EXPECT_EQ(gone.model(), dummySystemOutput()) << "a vanished device resolves to the placeholder system output";
}

TEST_F(DeviceEntity, TheNoRedirectPlaceholdersShowTheirOwnImage)
{
    ASSERT_TRUE(noRedirectIcon()) << "device.noredirect among the bundle's resources";
    // The expected bytes are made from the icon through the template and grey tint helpers, so the
    // comparison is with the finished image data and not with the icon's name.
    const std::optional<std::vector<uint8_t>> own = greyTintedIconData(cachedTemplateImage(*noRedirectIcon()));
    // Without this check, an expectation with no data could match an entity that has no icon
    // either.
    ASSERT_TRUE(own);
    // Both placeholders must show the same icon; the trace names the one that does not.
    for (const DevicePtr& placeholder : {noRedirectDevice(), trackSystemEffectsDevice()}) {
        ASSERT_TRUE(placeholder);
        SCOPED_TRACE(placeholder->displayName());
        EXPECT_EQ(DeviceAppEntity(*placeholder).iconData, own);
    }
    // An ordinary device must differ, otherwise the checks above would also pass if every entity
    // had the same icon.
    EXPECT_NE(DeviceAppEntity(*device("Speakers")).iconData, own);
}
