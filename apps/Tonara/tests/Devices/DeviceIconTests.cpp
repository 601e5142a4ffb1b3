// DeviceIconTests: a device icon as an image, the template icons cached per size and dropped on an icon change, drawn
// on whole pixels at two sizes and scales (a picture where TONARA_PICTURE_DIR says), and the icon file of a device.
#include "HDXDevice+TNDevicePresentation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "HDXDevice.h"
#include "HDXDeviceIcon.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;
using platform::graphics::Image;

namespace {

class DeviceIcons : public ::testing::Test {
protected:
    // Looks in the output direction unless told otherwise; the microphone has no output side and
    // needs `input` set to true.
    std::shared_ptr<HDXDevice> device(const char* uid, bool input = false) const { return devices.device(uid, input); }

    devices_test::DeviceTestWorld devices;
};

// Sets the source and the name alone; the other fields keep the defaults of the icon type.
HDXDeviceIcon iconOf(HDXDeviceIcon::Source source, std::string name)
{
    HDXDeviceIcon icon;
    icon.source = source;
    icon.name = std::move(name);
    return icon;
}

} // namespace

TEST(DeviceIconImage, IsTheSymbolTheFileOrTheLibraryImageDrawnFromItsName)
{
    platform::defaults::testing::ScratchDirectory scratch;
    // Despite the variable's name the picture is 20 by 10: unequal sides make a swapped width and
    // height show up.
    auto square = Bitmap::create(20, 10);
    ASSERT_TRUE(square);
    const std::filesystem::path png = scratch.path() / "icon.png";
    // The file has to be on disk before the rows are checked, since the File row expects an image
    // read from this path. The scratch directory is declared first and so outlasts all its uses.
    ASSERT_TRUE(square->writePNG(png));

    struct Row {
        const char* what;
        HDXDeviceIcon icon;
        bool image;
        CGSize size;
    };
    // The symbol and the library image come out at 16 by 16, while the PNG keeps its own 20 by 10.
    // Rows that expect no image leave the size empty, as it is never compared.
    const Row rows[] = {
        {"a symbol the system has", iconOf(HDXDeviceIcon::Source::Symbol, "headphones"), true, {16, 16}},
        {"a symbol it lacks", iconOf(HDXDeviceIcon::Source::Symbol, "no.such.symbol"), false, {}},
        {"a PNG file of the device", iconOf(HDXDeviceIcon::Source::File, png.string()), true, {20, 10}},
        {"a file that is not there", iconOf(HDXDeviceIcon::Source::File, (scratch.path() / "none.png").string()), false, {}},
        {"a library image", iconOf(HDXDeviceIcon::Source::Resource, "device.usb"), true, {16, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<Image> image = deviceIconImage(row.icon);
        ASSERT_EQ(image.has_value(), row.image);
        // Reached without an image just when the row expected none, because the assertion before
        // it ends the test on a mismatch.
        if (!image)
            continue;
        EXPECT_EQ(image->size().width, row.size.width);
        EXPECT_EQ(image->size().height, row.size.height);
        EXPECT_TRUE(image->isTemplate()) << "as the icon says";
    }
}

TEST_F(DeviceIcons, TemplateIconsAreKeptPerSizeUntilTheIconChanges)
{
    const auto speakers = device("Speakers");
    const auto mic = device("Mic", true);
    ASSERT_TRUE(speakers && mic);
    // Both images are held for the whole test, so the later requests are compared with the very
    // ones handed out first.
    const std::optional<Image> small = templateIcon(*speakers, {16, 16});
    const std::optional<Image> large = templateIcon(*speakers, {32, 32});
    ASSERT_TRUE(small && large);
    EXPECT_TRUE(small->isTemplate());
    EXPECT_EQ(small->size().width, 16);
    EXPECT_EQ(large->size().height, 32);
    EXPECT_EQ(templateIcon(*speakers, {16, 16}), small) << "the same image for the same size";
    EXPECT_EQ(templateIcon(*speakers, {32, 32}), large) << "sizes side by side";
    // The two sizes must be separate cache entries: were the size missing from the key, the second
    // request would return the first image.
    EXPECT_NE(small, large);
    EXPECT_NE(templateIcon(*mic, {16, 16}), small) << "each device its own";

    // The device's icon has not really changed here, so a redrawn image looks the same as the old
    // one. The inequality below can hold only because images compare by identity and not by their
    // pixels.
    resetTemplateIcons(*speakers);
    EXPECT_NE(templateIcon(*speakers, {16, 16}), small) << "a new image after the icon changed";
}

// A person can look at the menus' icons: each device's template icon at 16 and 32 points, at scale 1 on the left and
// scale 2 on the right, written where TONARA_PICTURE_DIR says.
TEST_F(DeviceIcons, TemplateIconsAtTwoSizesAndScalesAreAPicture)
{
    const char* uids[] = {"Speakers", devices_test::kUSBUID};
    // Each device has a row of two cells of 96 pixels, so the picture is 192 by 192. In the left
    // cell the 16-point icon covers x 8 to 24 and the 32-point one x 32 to 64, both starting 8
    // pixels below the top of the row.
    constexpr int kCell = 96;
    auto picture = Bitmap::create(kCell * 2, kCell * 2);
    ASSERT_TRUE(picture);
    {
        // The inner scope destroys the drawing context before the pixels are read back and the
        // picture is written.
        CairoDrawingContext context(*picture);
        // The white ground is what the checks rely on: an untouched pixel has a red value of 255,
        // and black ink brings it below 128.
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, kCell * 2, kCell * 2));
        context.fillPath();
        for (int row = 0; row < 2; ++row) {
            const auto shown = device(uids[row]);
            ASSERT_TRUE(shown);
            for (double side : {16.0, 32.0}) {
                const std::optional<Image> icon = templateIcon(*shown, {side, side});
                ASSERT_TRUE(icon);
                const double x = side == 16 ? 8 : 32;
                icon->draw(context, CGRectMake(x, row * kCell + 8, side, side), CompositeOperation::SourceOver, 1, Color::black());
                context.save();
                // The translation comes before the scale so that it counts in whole pixels. In row
                // 1 the 32-point icon's corner (16, 4) lands at 96 + 2 * 16 = 128 and 96 + 2 * 4 =
                // 104; the other way round the cell offset would double to 192 and leave the
                // picture.
                context.translate(kCell, row * kCell);
                context.scale(2, 2);
                icon->draw(context, CGRectMake(x / 2, 4, side, side), CompositeOperation::SourceOver, 1, Color::black());
                // Without the restore the next icon of the left cell would be drawn shifted and
                // doubled.
                context.restore();
            }
        }
    }
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(uids[row]);
        // Something of the icon inside its square, nothing outside it.
        int inked = 0;
        // This window is exactly the 32-point icon at scale 1: x 32 to 63 and y 8 to 39 of the
        // row. Each dark pixel adds one to the count.
        for (int y = row * kCell + 8; y < row * kCell + 40; ++y) {
            for (int x = 32; x < 64; ++x)
                inked += picture->pixel(x, y).red < 128;
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(picture->pixel(70, row * kCell + 4).red, 255);
        EXPECT_EQ(picture->pixel(kCell + 4, row * kCell + 90).red, 255);
    }
    // Without the variable nothing is written and the pixel checks above are the whole test.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "device-template-icons.png"));
    }
}

TEST_F(DeviceIcons, TheIconFileHoldsOneImageOf128Pixels)
{
    const auto speakers = device("Speakers");
    ASSERT_TRUE(speakers);
    const std::optional<std::vector<uint8_t>> file = icnsData(*speakers);
    ASSERT_TRUE(file);
    // The file header and the entry header take 8 bytes each, so more than 16 means that the entry
    // has content. It also keeps the fixed offsets read below inside the data.
    ASSERT_GT(file->size(), 16u);
    EXPECT_EQ(std::string(file->begin(), file->begin() + 4), "icns");
    EXPECT_EQ(std::string(file->begin() + 8, file->begin() + 12), "ic07") << "the entry of a 128-pixel image";
    // The length is stored with its highest byte first: the bytes 00 00 04 10 give 4 * 256 + 16 =
    // 1040. The casts widen the bytes before the shift, so that a high first byte does not run
    // into the sign bit of an int. The stored length counts its own header, hence the comparison
    // with the whole file.
    const uint32_t length = uint32_t(file->at(4)) << 24 | uint32_t(file->at(5)) << 16 | uint32_t(file->at(6)) << 8 | file->at(7);
    EXPECT_EQ(length, file->size());
}
