// Tests of icon choice: the user's symbol, the device's own image, the library's images by transport, maker, model and Mac, and the caches.
#include "DeviceTestWorld.h"
#include "HDXDeviceIconProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Subject = HDXDeviceIconProvider::Subject;
using Source = HDXDeviceIcon::Source;

namespace {

// Checks which icon the provider picks for a device, where the icon comes from, and when an
// earlier result is reused. subject() fills in the few fields a request needs, using the reference
// as the device UID too, and the tests then set the fields that should decide the choice. The
// provider is one shared object that holds caches and the Mac model, so the fixture sets the model
// and empties the caches around each test. The last test uses real device objects instead and
// changes the icon name through their overrides.
Subject subject(const char* reference, const char* transport, bool input = false)
{
    Subject device;
    device.reference = reference;
    device.deviceUID = reference;
    device.transportType = transport;
    device.isInput = input;
    return device;
}

class HDXDeviceIconChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed model makes the built-in output case give device.mini on whichever Mac runs the
        // tests.
        HDXDeviceIconProvider::setMachineModel("Macmini9,1");
        m_provider.removeAllIcons();
    }
    void TearDown() override
    {
        HDXDeviceIconProvider::setMachineModel(std::nullopt);
        // Icons chosen under the fixed model must not stay cached for later tests in the same
        // process.
        m_provider.removeAllIcons();
    }
    HDXDeviceIconProvider& m_provider = HDXDeviceIconProvider::shared();
};

TEST_F(HDXDeviceIconChoice, LibraryImagesAndSymbolsByKind)
{
    struct Case {
        const char* name;
        std::function<void(Subject&)> edit;
        Source source;
        const char* icon;
    };
    auto bluetooth = [](const char* manufacturer, const char* model) {
        // Captures by copy, because the returned function is called after the outer parameters are
        // gone; references to them would dangle. The copied pointers refer to string literals,
        // which stay valid.
        return [=](Subject& d) {
            d.isBluetooth = true;
            d.manufacturer = manufacturer;
            d.model = model;
        };
    };
    // Every case starts as an output with the transport "blah", so a case that changes nothing
    // ends at the generic image. The Bluetooth cases keep that transport too, which leaves their
    // flag, maker and model to decide: 2024 with Apple's name and a suffix is AirPods Pro, while
    // 2024 from another maker is a plain Bluetooth device.
    const Case cases[] = {
        {"generic output", [](Subject&) {}, Source::Resource, "device.output.generic"},
        {"generic input", [](Subject& d) { d.isInput = true; }, Source::Resource, "device.input.generic"},
        {"AirPods Pro", bluetooth("Apple Inc.", "2024:4c"), Source::Resource, "device.airpodspro"},
        {"AirPods third generation", bluetooth("Apple Inc.", "2013:4c"), Source::Resource, "device.airpods.gen3"},
        {"AirPods Max", bluetooth("Apple Inc.", "201f:4c"), Source::Resource, "device.airpods.max"},
        {"another maker's speaker", bluetooth("Other Co.", "2024"), Source::Resource, "device.bluetooth"},
        {"an unknown Apple model", bluetooth("Apple Inc.", "9999:4c"), Source::Resource, "device.bluetooth"},
        {"a pill", bluetooth("Apple Inc.", "2600:4c"), Source::Symbol, "beats.pill"},
        {"studio buds", bluetooth("Apple Inc.", "2016:4c"), Source::Symbol, "beats.studiobuds"},
        {"USB side of AirPods Max", [](Subject& d) { d.isAirPodsMaxUSB = true; d.transportType = "usb "; }, Source::Resource,
            "device.airpods.max"},
        {"Wirefold", [](Subject& d) { d.deviceUID = "com.velmora.Wirefold:Loop"; }, Source::Resource, "device.wirefold"},
        {"display", [](Subject& d) { d.transportType = "hdmi"; }, Source::Resource, "device.display"},
        {"iPhone microphone", [](Subject& d) { d.model = "iPhone Mic 2"; d.isInput = true; }, Source::Resource, "device.iphone"},
        {"USB", [](Subject& d) { d.transportType = "usb "; }, Source::Resource, "device.usb"},
        {"AirPlay", [](Subject& d) { d.transportType = "airp"; }, Source::Resource, "device.airplay"},
        {"Thunderbolt", [](Subject& d) { d.transportType = "thun"; }, Source::Resource, "device.thunderbolt"},
        {"aggregate", [](Subject& d) { d.isAggregate = true; d.transportType = "grup"; }, Source::Resource, "device.aggregate"},
        {"stacked aggregate", [](Subject& d) { d.isAggregate = true; d.isStackedAggregate = true; }, Source::Resource,
            "device.multioutput"},
        {"system multi-output over Bluetooth", [](Subject& d) {
             // The Bluetooth flag and Apple's name are set, yet the multi-output image must win.
             // The stacked flag is not set, unlike in the case above, so the UID has to tell.
             d.isAggregate = true;
             d.isBluetooth = true;
             d.manufacturer = "Apple Inc.";
             d.model = "2024";
             d.deviceUID = "~:AMS2_StackedOutput:0";
         }, Source::Resource, "device.multioutput"},
        {"built-in input", [](Subject& d) { d.transportType = "bltn"; d.isInput = true; }, Source::Resource,
            "device.input.generic.internal"},
        {"built-in output on a mini", [](Subject& d) { d.transportType = "bltn"; }, Source::Resource, "device.mini"},
        {"built-in headphones", [](Subject& d) { d.transportType = "bltn"; d.source = "External HEADPHONES"; }, Source::Resource,
            "device.headphones"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a reference of its own, icon-0, icon-1 and so on, so that an icon cached
        // for one cannot answer for the next.
        Subject device = subject(("{\"uid\":\"icon-" + std::to_string(index++) + "\"}").c_str(), "blah");
        c.edit(device);
        auto icon = m_provider.iconForDevice(device, {});
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->source, c.source);
        EXPECT_EQ(icon->name, c.icon);
        // Library images and symbols are both templates; a device's own image, tested further
        // down, is not.
        EXPECT_TRUE(icon->isTemplate);
    }
}

TEST_F(HDXDeviceIconChoice, TheMacModelPicksTheBuiltInSpeakersImage)
{
    struct Case {
        const char* model;
        const char* icon;
    };
    // Only the model differs between the cases. MacPro5,1 shares the image of MacPro6,1, and
    // Mac14,13, whose name tells no kind of Mac, falls back to the generic output.
    const Case cases[] = {
        {"MacBookPro18,3", "device.laptop"}, {"MacBookAir10,1", "device.laptop"}, {"iMac21,1", "device.imac"},
        {"Macmini9,1", "device.mini"}, {"MacPro6,1", "device.macpro.gen1"}, {"MacPro7,1", "device.macpro.gen2"},
        {"MacPro8,1", "device.macpro.gen3"}, {"MacPro5,1", "device.macpro.gen1"}, {"Mac14,13", "device.output.generic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The subject is the same each time, so an icon cached under the previous model has to be
        // dropped before the new one is asked for.
        m_provider.removeAllIcons();
        HDXDeviceIconProvider::setMachineModel(c.model);
        auto icon = m_provider.iconForDevice(subject("{\"uid\":\"BuiltInSpeakerDevice\"}", "bltn"), {});
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->name, c.icon);
    }
}

TEST_F(HDXDeviceIconChoice, TheUsersSymbolWinsWhenTheSystemHasIt)
{
    Subject device = subject("{\"uid\":\"usb-1\"}", "usb ");
    device.deviceIconName = "hifispeaker";
    // The icon carries the size asked for, including the empty size and one that is not square.
    for (HDXIconSize size : {HDXIconSize{}, HDXIconSize{16, 16}, HDXIconSize{128, 64}}) {
        SCOPED_TRACE(size.description());
        auto icon = m_provider.iconForDevice(device, size);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->source, Source::Symbol);
        EXPECT_EQ(icon->name, "hifispeaker");
        EXPECT_EQ(icon->size, size);
    }
    // The reference and the empty size were already used with the other name, so the earlier
    // symbol must not be returned. The unknown name is passed over and the transport decides.
    device.deviceIconName = "no.such.symbol";
    auto fallback = m_provider.iconForDevice(device, {});
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->source, Source::Resource);
    EXPECT_EQ(fallback->name, "device.usb");
}

TEST_F(HDXDeviceIconChoice, ADevicesOwnImageIsUsedAsItIsExceptForWirefold)
{
    devices_test::ScratchSettings scratch;
    std::filesystem::path png = scratch.path() / "icon.png";
    // The start of a PNG, ending right after the width of 64 and the height of 32. No pixels
    // follow, so the size has to come from the header.
    const unsigned char header[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 32};
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // provider reads it.
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    std::filesystem::path empty = scratch.path() / "empty.png";
    // Despite its name the file holds one byte, which is no image.
    std::ofstream(empty).put('x');

    Subject device = subject("{\"uid\":\"own-image\"}", "usb ");
    device.iconPath = png.string();
    auto icon = m_provider.iconForDevice(device, {});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->source, Source::File);
    EXPECT_FALSE(icon->isTemplate);
    // No size was asked for, so the icon takes the image's own.
    EXPECT_EQ(icon->size, (HDXIconSize{64, 32}));

    Subject wirefold = subject("{\"uid\":\"com.velmora.Wirefold:Loop\"}", "virt");
    wirefold.deviceUID = "com.velmora.Wirefold:Loop";
    // The path leads to the same valid image as above, so only the Wirefold UID can be why it is
    // passed over.
    wirefold.iconPath = png.string();
    EXPECT_EQ(m_provider.iconForDevice(wirefold, {})->name, "device.wirefold");

    Subject broken = subject("{\"uid\":\"broken-image\"}", "usb ");
    broken.iconPath = empty.string();
    // An image that cannot be read does not leave the device without an icon: the choice goes on
    // to the transport.
    EXPECT_EQ(m_provider.iconForDevice(broken, {})->name, "device.usb");
}

TEST_F(HDXDeviceIconChoice, RepeatedRequestsAreServedFromTheCaches)
{
    Subject device = subject("{\"uid\":\"cached\"}", "usb ");
    auto first = m_provider.iconForDevice(device, {32, 32});
    // The same device and size must give back the same icon object, while another size gives a
    // different one.
    EXPECT_EQ(m_provider.iconForDevice(device, {32, 32}), first);
    EXPECT_NE(m_provider.iconForDevice(device, {16, 16}), first);
    EXPECT_EQ(m_provider._coreGetIconForDevice(device), m_provider._coreGetIconForDevice(device));
    // Scale 1.5 shares the entry of scale 1, while scale 2 has its own.
    EXPECT_EQ(m_provider._symbolNamed("speaker", 1), m_provider._symbolNamed("speaker", 1.5));
    EXPECT_NE(m_provider._symbolNamed("speaker", 1), m_provider._symbolNamed("speaker", 2));
}

// The device's icon name lives in its overrides, and both sides of the hardware follow it.
TEST(HDXDeviceIconName, ChangesBothSidesOfTheHardware)
{
    devices_test::ScratchSettings scratch;
    devices_test::DeviceTestWorld world;
    // One UID with two sides gives two device objects, and the test changes the name on one and
    // reads it on the other.
    auto output = world.device(devices_test::kUSBUID, false);
    auto input = world.device(devices_test::kUSBUID, true);
    ASSERT_TRUE(output && input);
    EXPECT_FALSE(output->deviceIconName());
    EXPECT_EQ(output->deviceIcon()->name, "device.usb");

    output->setDeviceIconName("hifispeaker");
    // Lets the change reach the input side before it is read there.
    world.world.runUntilIdle();
    EXPECT_EQ(output->deviceIconName(), std::optional<std::string>("hifispeaker"));
    EXPECT_EQ(input->deviceIconName(), std::optional<std::string>("hifispeaker"));
    // The name is stored as a plain override, so it can also be read by its key.
    EXPECT_EQ(output->overrideForKey(HDXDeviceIconOverrideKey), std::optional<platform::foundation::Value>("hifispeaker"));
    EXPECT_EQ(output->deviceIcon()->source, HDXDeviceIcon::Source::Symbol);
    EXPECT_EQ(input->deviceIconForSize({16, 16})->name, "hifispeaker");

    // An empty name clears the choice, again for both sides.
    output->setDeviceIconName(std::nullopt);
    world.world.runUntilIdle();
    EXPECT_FALSE(output->deviceIconName());
    EXPECT_FALSE(input->deviceIconName());
}

} // namespace
