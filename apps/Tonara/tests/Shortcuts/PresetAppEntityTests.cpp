// PresetAppEntityTests: saved presets found by group, UUID and name, the stand-alone fallbacks, and the 128-pixel icon.
#include "PresetAppEntity.h"

#include <gtest/gtest.h>

#include "EntityIcons.h"
#include "PresetAppEntityQuery.h"
#include "ShortcutsTestWorld.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNPresetSubclasses.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"

using platform::concurrency::runTask;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Image;

namespace {

// Checks how a stored preset identifier leads back to a preset. The constructor empties the group
// registry and sets the test's scratch folder before it asks for the group, then gives warm a
// known UUID and makes it the group's one preset. Tests put identifiers into an entity for
// model(), or pass them to entities(), and compare the outcome with warm. The destructor clears
// the registry and the folder setting while the scratch folder, owned by the base class, still
// exists.
class PresetEntity : public shortcuts_test::ShortcutsTest {
protected:
    PresetEntity()
    {
        TNPresetGroup::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(devices.settings.path());
        group = TNPresetGroupList::group("com.example.group");
        warm->setUuid(kWarmUUID);
        group->replacePresets({warm});
    }
    ~PresetEntity() override
    {
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    std::vector<PresetAppEntity> entities(std::vector<PresetAppEntityID> ids)
    {
        return finished(runTask([](PresetAppEntityQuery query, std::vector<PresetAppEntityID> asked) { return query.entities(std::move(asked)); },
            PresetAppEntityQuery(), std::move(ids)));
    }

    static constexpr const char* kWarmUUID = "A1A1A1A1-0000-4000-8000-000000000001";
    static constexpr const char* kLostUUID = "A1A1A1A1-0000-4000-8000-0000000000FF";
    std::shared_ptr<TNPresetGroup> group;
    std::shared_ptr<TNPreset> warm = TNPreset::make("Warm", {});
};

// The image of PNG bytes, or a test failure.
Bitmap decoded(const std::optional<std::vector<uint8_t>>& png)
{
    // A function that returns a value can't use ASSERT, so failures are only recorded. An empty
    // byte vector and a 1 by 1 bitmap replace what is missing, which lets the caller go on to its
    // own checks.
    EXPECT_TRUE(png);
    auto bitmap = Bitmap::fromPNGData(png ? *png : std::vector<uint8_t>());
    EXPECT_TRUE(bitmap.ok());
    return bitmap.ok() ? std::move(bitmap).value() : std::move(Bitmap::create(1, 1)).value();
}

Image filled(CGSize size)
{
    return Image::drawn(size, false, [](platform::graphics::DrawingContext& context, CGRect rect) {
        context.setFillColor(Color::sRGB(1, 0, 0));
        context.beginPath();
        context.addRect(rect);
        context.fillPath();
        return true;
    }).value();
}

} // namespace

TEST_F(PresetEntity, ASavedPresetIsFoundByGroupThenUUIDThenNameElseAStandAloneOneIsMade)
{
    struct Row {
        const char* name;
        PresetAppEntityID id;
        // What model() gives: the live preset, or a stand-alone one of this class, name and UUID (none: its own).
        bool live;
        const char* className;
        const char* presetName;
        const char* presetUUID;
        // Whether entities() answers for it.
        bool queried;
    };
    // In the first row the UUID finds warm although the stored name is Cosy; in the second the
    // UUID fails and Warm matches by name. The third and the last both give a stand-alone preset,
    // but entities() leaves out the one whose registered group lacks it and answers for the one
    // whose group is unregistered. Text that is no UUID, Nowhere, becomes the name of a
    // TNLegacyPreset.
    const Row rows[] = {
        {"group and UUID, renamed since", {1, kWarmUUID, "com.example.group", "Cosy", false}, true, "", "", "", true},
        {"group and name, its UUID changed", {1, kLostUUID, "com.example.group", "Warm", false}, true, "", "", "", true},
        {"group without the preset", {1, kLostUUID, "com.example.group", "Gone", false}, false, "TNPreset", "Gone", kLostUUID, false},
        {"no group, the UUID in a group", {1, kWarmUUID, "", "", true}, true, "", "", "", true},
        {"no group, an older UUID string", {1, kLostUUID, "", "", true}, false, "TNPreset", "", kLostUUID, true},
        {"no group, an older name string", {1, "Nowhere", "", "Nowhere", true}, false, "TNLegacyPreset", "Nowhere", nullptr, true},
        {"an unregistered group", {1, kLostUUID, "com.example.missing", "Lost", false}, false, "TNPreset", "Lost", kLostUUID, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as warm's entity and only the identifier is replaced, so the rows that expect
        // another preset show that model() works from the identifier.
        PresetAppEntity saved(*warm);
        saved.id = row.id;
        std::shared_ptr<TNPreset> model = saved.model();
        ASSERT_TRUE(model);
        if (row.live) {
            EXPECT_EQ(model, warm);
        } else {
            EXPECT_NE(model, warm);
            EXPECT_EQ(model->className(), row.className);
            EXPECT_EQ(model->name(), row.presetName);
            if (row.presetUUID) {
                EXPECT_EQ(model->uuid(), row.presetUUID);
            }
            EXPECT_TRUE(model->settings().empty());
            EXPECT_EQ(group->presetWithUUID(model->uuid(), false), nullptr) << "belongs to no group";
        }
        const std::vector<PresetAppEntity> found = entities({row.id});
        ASSERT_EQ(found.size(), row.queried ? 1u : 0u);
        // The first row asks with the name Cosy and must get an identifier with Warm back, so the
        // query refreshes a stored identifier.
        if (row.queried && row.live) {
            EXPECT_EQ(found.front().id, PresetAppEntity(*warm).id) << "the preset's identifier of now";
        }
    }
}

TEST_F(PresetEntity, AnIdentifierIsThePresetsUUIDGroupAndName)
{
    const PresetAppEntity entity(*warm);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(entity.id, (PresetAppEntityID {1, kWarmUUID, "com.example.group", "Warm", false}));
    EXPECT_EQ(entity.properties().front().title, "Name");
    EXPECT_EQ(entity.displayRepresentation().title, "Warm");
    EXPECT_EQ(PresetAppEntity::typeDisplayRepresentation().name, "Preset");
}

TEST_F(PresetEntity, TheIconFillsTheSquareOrIsCentredWithItsAspectAndOnlyItsPixelsTakeTheGrey)
{
    const Bitmap square = decoded(greyPNGData(filled(CGSizeMake(20, 20)), PresetAppEntity::kIconSide));
    ASSERT_EQ(square.width(), 128);
    ASSERT_EQ(square.height(), 128);
    // Opposite corners and the centre: 127 is the last index of a 128-pixel side, so a picture
    // that stops short of either corner fails.
    for (const auto& [x, y] : {std::pair {0, 0}, {127, 127}, {64, 64}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const platform::graphics::Pixel pixel = square.pixel(x, y);
        EXPECT_EQ(pixel.alpha, 255);
        EXPECT_EQ(pixel.red, pixel.blue) << "grey, not the image's red";
    }

    const Bitmap wide = decoded(greyPNGData(filled(CGSizeMake(40, 20)), PresetAppEntity::kIconSide));
    struct Row {
        int y;
        uint8_t alpha;
    };
    // The 40 by 20 image is scaled by 128 / 40 = 3.2 to 128 by 64. The 64 rows left over are
    // halved, 32 above and 32 below, so rows 32 to 95 are opaque and the rows on either side stay
    // clear instead of turning grey.
    for (const Row& row : {Row {0, 0}, Row {31, 0}, Row {32, 255}, Row {95, 255}, Row {96, 0}, Row {127, 0}}) {
        SCOPED_TRACE(row.y);
        EXPECT_EQ(wide.pixel(64, row.y).alpha, row.alpha);
        EXPECT_EQ(wide.pixel(0, row.y).alpha, row.alpha) << "the full width";
    }
}
