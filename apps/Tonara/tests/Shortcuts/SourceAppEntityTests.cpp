// SourceAppEntityTests: a source's volume as a percentage, saved identifiers kept as asked, suggestions and the two
// option sections, the list not loaded, grey icons for the system rows and the source kinds' raw values.
#include "SourceAppEntity.h"

#include <fstream>

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "MWFileRef.h"
#include "ModelsList.h"
#include "SourceAppEntityQuery.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "ShortcutsTestWorld.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

using platform::concurrency::runTask;
using platform::graphics::Bitmap;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// A system-like row (no application) whose volume the test sets.
class RowSource : public TNModelSource {
public:
    // The picture builder is in place before finishBootstrap() and gives an empty image, so a row
    // has no icon until a test sets another builder.
    RowSource() : TNModelSource(true)
    {
        setSourceImageBuilder([] { return SourceImage::empty(32); });
        finishBootstrap();
    }
    std::string className() const override { return "RowSource"; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

// Puts sources into the main source list and reads them back as entities. The members are made
// first, and the constructor then lets the work this queued run out. Tests add applications with
// application() or rows of their own, change them, and call built() for one source or entities()
// and suggested() for the queries; all three run their task to its end on the virtual clock.
class SourceEntity : public shortcuts_test::ShortcutsTest {
protected:
    SourceEntity()
    {
        world.runUntilIdle();
    }
    ~SourceEntity() override
    {
        // The main list isn't owned by the fixture, so sources left in it could show up in the
        // next test. The settings folder is unset last, so that work still pending runs with the
        // test's folder.
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }

    std::shared_ptr<TNAppModelSource> application(const std::string& bundleID, const std::string& name)
    {
        // An empty bundleID becomes nullopt, which means no identifier, rather than an identifier
        // that is empty text.
        auto reference = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + name + ".app"),
            bundleID.empty() ? std::nullopt : std::optional<std::string>(bundleID), std::nullopt);
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, false);
        source->setName(name);
        SourceList::main()->addSubModel(source);
        return source;
    }
    static void setVolume(TNModelSource& source, double volume, bool muted)
    {
        // The getters capture the numbers by value, so the controller can go on giving them after
        // this function returns. Changing the volume in a test means installing a new controller.
        auto controller = std::make_shared<VolumeController>();
        controller->getVolume = [volume] { return volume; };
        controller->getMute = [muted] { return muted; };
        source.setVolumeController(controller);
    }
    // A picture of solid red, as an image asset of the settings folder.
    SourceImage redAsset() const
    {
        auto bitmap = Bitmap::create(16, 16).value();
        {
            // The inner scope ends the drawing context before the bitmap is encoded, so the
            // drawing is finished by then.
            platform::graphics::CairoDrawingContext context(bitmap);
            context.setFillColor(platform::graphics::Color::sRGB(1, 0, 0));
            context.beginPath();
            context.addRect(CGRectMake(0, 0, 16, 16));
            context.fillPath();
        }
        const std::filesystem::path path = devices.settings.path() / "red.png";
        const std::vector<uint8_t> png = bitmap.pngData().value();
        // The temporary stream is closed at the end of this statement, so the file is written out
        // before the asset that names its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return SourceImage {QXAsset {"red", path.string(), ""}, std::nullopt, 32, false};
    }

    SourceAppEntity built(SourcePtr source)
    {
        return finished(runTask([](SourcePtr asked) { return SourceAppEntity::make(std::move(asked)); }, std::move(source)));
    }
    std::vector<SourceAppEntity> entities(std::vector<SourceAppEntityID> ids)
    {
        return finished(runTask([](std::vector<SourceAppEntityID> asked) { return SourceAppEntityQuery().entities(std::move(asked)); },
            std::move(ids)));
    }
    std::vector<SourceAppEntity> suggested()
    {
        return finished(runTask([] { return SourceAppEntityQuery().suggestedEntities(); }));
    }
    static std::vector<std::string> namesOf(const std::vector<SourceAppEntity>& found)
    {
        std::vector<std::string> names;
        for (const SourceAppEntity& each : found)
            names.push_back(each.name);
        return names;
    }

    // The models and presets files go to the test's own folder, named before the list is made.
    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    // Must stay below settingsInScratch: members are initialised in the order of their
    // declaration, and create() has to find the folder already set.
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
};

} // namespace

TEST_F(SourceEntity, VolumeReadsAsAPercentageBoostIncluded)
{
    ASSERT_TRUE(models->successfullyLoaded());
    auto row = std::make_shared<RowSource>();
    row->setName("Row");
    SourceList::main()->addSubModel(row);
    struct Case {
        double volume;
        bool muted;
        double percentage;
    };
    // The percentage is the volume times 100, so 2.0 gives 200 with no cap at 100. Muting is
    // reported separately: 0.25 while muted is still 25, not 0.
    for (const Case& each : {Case {1.0, false, 100}, Case {2.0, false, 200}, Case {0.25, true, 25}, Case {0, true, 0}}) {
        SCOPED_TRACE(each.volume);
        setVolume(*row, each.volume, each.muted);
        const SourceAppEntity entity = built(row);
        EXPECT_DOUBLE_EQ(entity.volume, each.percentage);
        EXPECT_EQ(entity.mute, each.muted);
    }
    row->setFaved(true);
    row->setBoost(true);
    const SourceAppEntity entity = built(row);
    EXPECT_TRUE(entity.favorite);
    EXPECT_TRUE(entity.boost);
    ASSERT_TRUE(entity.device.has_value()) << "every source plays somewhere, the placeholder output at least";
    std::vector<std::string> titles;
    for (const auto& property : entity.properties())
        titles.push_back(property.title);
    // The whole vector is compared, so a property that is added, renamed or moved fails here.
    EXPECT_EQ(titles, (std::vector<std::string> {"Name", "Favorite", "Volume", "Mute", "Deraz Uzode", "Effects", "Device"}));
    EXPECT_EQ(SourceAppEntity::typeDisplayRepresentation().name, "Source");
}

TEST_F(SourceEntity, MakingEntitiesLeavesTheDeviceShownWithTheOwnersItHad)
{
    // A copy of the shown device released once too often frees it under its other owners (a placeholder is
    // kept for the process), and a later release corrupts the heap.
    auto row = std::make_shared<RowSource>();
    SourceList::main()->addSubModel(row);
    auto player = application("com.example.player", "Player");
    for (const SourcePtr& source : {SourcePtr(row), SourcePtr(player)}) {
        SCOPED_TRACE(source->name());
        // Follows the choice the entity should show: the selection's display device, or the
        // placeholder output if there is no selection or nothing to display.
        const std::shared_ptr<HDXDevice> selected =
            source->deviceSelection() ? source->deviceSelection()->displayDevice() : nullptr;
        const std::shared_ptr<HDXDevice> shown = selected ? selected : dummySystemOutput();
        ASSERT_NE(shown, nullptr);
        // The two local pointers hold their references through both counts, so they don't disturb
        // the comparison. With three entities made, one release too many for each would leave the
        // count three lower, and a leaked copy would leave it higher.
        const long owners = shown.use_count();
        for (int made = 0; made < 3; ++made)
            EXPECT_TRUE(built(source).device.has_value());
        // The entities are gone by now; this lets queued work drop any reference it still holds
        // before the second count.
        world.runUntilIdle();
        EXPECT_EQ(shown.use_count(), owners);
    }
}

TEST_F(SourceEntity, SavedIdentifiersComeBackAsAskedInOrderWithoutTheGoneOnes)
{
    auto player = application("com.example.player", "Player");
    auto radio = application("com.example.radio", "Radio");
    // Saved before the player had a bundle identifier: only its uid and name.
    const SourceAppEntityID older {1, player->uid(), "Player", false, std::nullopt};
    const SourceAppEntityID gone {1, "9A3C5E7F-0000-4000-8000-000000000000", "Gone", false, std::string("com.example.gone")};
    // The UID matches nothing, so Radio can be found only by its bundle identifier.
    const SourceAppEntityID byBundle {1, "not-a-uid", "", false, std::string("com.example.radio")};
    // Without this difference the check on the second result's identifier couldn't tell the
    // requested one from a newly made one.
    ASSERT_NE(sourceAppEntityID(*player), older) << "the player would make another identifier now";

    // Radio is asked for before Player although Player was added first, so the result follows the
    // request and not the list.
    const std::vector<SourceAppEntity> found = entities({byBundle, gone, older});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, byBundle);
    EXPECT_EQ(found[0].name, "Radio");
    EXPECT_EQ(found[1].id, older) << "the requested identifier, not the one the source makes now";
    EXPECT_EQ(found[1].name, "Player");

    EXPECT_EQ(found[1].model(), player);
    EXPECT_EQ(requireSource(gone).error().message, kSourceNoLongerAvailable);
    EXPECT_EQ(requireSource(older).value(), player);
    (void)radio;
}

TEST_F(SourceEntity, AnExcludedApplicationIsNotSuggestedYetFoundAndOfferedThroughTheFilter)
{
    auto shown = application("com.example.shown", "Shown");
    auto excluded = application("com.example.excluded", "Excluded");
    excluded->setIsExcluded(true);

    std::vector<std::string> suggestedNames = namesOf(suggested());
    EXPECT_EQ(std::count(suggestedNames.begin(), suggestedNames.end(), "Shown"), 1);
    EXPECT_EQ(std::count(suggestedNames.begin(), suggestedNames.end(), "Excluded"), 0);
    std::vector<std::string> expectedSystem;
    for (const SourcePtr& device : SourceList::main()->deviceSources())
        expectedSystem.push_back(device->name());
    // An empty expectation would match the start of any list and prove nothing.
    ASSERT_FALSE(expectedSystem.empty());
    EXPECT_EQ(std::vector<std::string>(suggestedNames.begin(), suggestedNames.begin() + long(expectedSystem.size())), expectedSystem)
        << "the system rows first";

    EXPECT_EQ(entities({sourceAppEntityID(*excluded)}).size(), 1u) << "still found by its identifier";

    SourceOptionsProvider onlyApplications;
    // The filter asks only whether a source is an application. It decides in place of the
    // exclusion that suggestions apply, so Excluded is offered, while the system rows are turned
    // down and their section is left empty.
    onlyApplications.filter = [](const TNModelSource& source) { return source.isAppSource(); };
    const auto collection =
        finished(runTask([](SourceOptionsProvider provider) { return provider.results(); }, onlyApplications));
    ASSERT_EQ(collection.sections.size(), 2u);
    EXPECT_EQ(collection.sections[0].title, "System");
    EXPECT_TRUE(collection.sections[0].items.empty()) << "an empty section stays";
    EXPECT_EQ(collection.sections[1].title, "Applications");
    const std::vector<std::string> offered = namesOf(collection.sections[1].items);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Excluded"), 1) << "the filter takes it";
    (void)shown;
}

TEST_F(SourceEntity, SystemRowsShowAGreyShapeAndApplicationsTheirOwnIcon)
{
    auto row = std::make_shared<RowSource>();
    SourceList::main()->addSubModel(row);
    auto player = application("com.example.player", "Player");
    // Both sources get the same red picture, so a difference in colour can only come from the kind
    // of source.
    const SourceImage red = redAsset();
    row->setSourceImageBuilder([red] { return red; });
    player->setSourceImageBuilder([red] { return red; });
    struct Case {
        const char* what;
        SourcePtr source;
        bool grey;
    };
    for (const Case& each : {Case {"a system row", row, true}, Case {"an application", player, false}}) {
        SCOPED_TRACE(each.what);
        const SourceAppEntity entity = built(each.source);
        ASSERT_TRUE(entity.iconData.has_value());
        EXPECT_FALSE(entity.iconIsTemplate);
        const Bitmap icon = Bitmap::fromPNGData(*entity.iconData).value();
        int drawn = 0;
        int greyish = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const auto pixel = icon.pixel(x, y);
                if (pixel.alpha == 0)
                    continue;
                ++drawn;
                // The comparison counts as 1 or 0. A system row must be grey in all its drawn
                // pixels; an application needs at least one coloured pixel to differ.
                greyish += pixel.red == pixel.green && pixel.green == pixel.blue;
            }
        }
        // With nothing drawn both counters would be 0 and equal, and the system row would pass the
        // next check without a picture.
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(greyish == drawn, each.grey) << greyish << " of " << drawn << " drawn pixels grey";
        ASSERT_TRUE(entity.displayRepresentation().image.has_value());
    }
    row->setSourceImageBuilder([] { return SourceImage::empty(32); });
    EXPECT_FALSE(built(row).iconData.has_value()) << "no picture, no image";
}

TEST_F(SourceEntity, NothingIsFoundWhileTheModelsListIsNotLoaded)
{
    auto player = application("com.example.player", "Player");
    const SourceAppEntityID id = sourceAppEntityID(*player);
    // Shows that the identifier works while the list is loaded, so the empty answer later comes
    // from the loading state.
    ASSERT_EQ(entities({id}).size(), 1u);
    // A list whose output groups could not be read is not loaded.
    TNOutputGroupList::shared()->setLoadFailure(platform::Error {"Test", 1, "groups unreadable"});
    // The failure is picked up when the list is created. It is cleared right after so that it
    // doesn't reach other tests, and the new list still stays not loaded.
    models = ModelsList::create(SourceList::main());
    TNOutputGroupList::shared()->setLoadFailure(std::nullopt);
    ASSERT_FALSE(ModelsList::current()->successfullyLoaded());

    EXPECT_TRUE(entities({id}).empty());
    EXPECT_TRUE(suggested().empty());
    SourceAppEntity saved;
    saved.id = id;
    // model() still gives a source, a new one outside the list, whereas requireSource() reports an
    // error. Code that must act on the real source needs the latter.
    const SourcePtr placeholder = saved.model();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, player);
    EXPECT_EQ(placeholder->superModel(), nullptr) << "a fresh source of no list";
    const auto required = requireSource(id);
    ASSERT_FALSE(required);
    EXPECT_EQ(required.error().message, "The source is no longer available.");
}

TEST(SourceTypeAppEnum, RawValuesMapBackExactly)
{
    using platform::appintents::AppEnum;
    struct Case {
        const char* raw;
        std::optional<SourceTypeAppEnum> value;
    };
    // Only the exact raw text maps to a case. application is refused although the title shown for
    // app is Application, since titles aren't raw values.
    for (const Case& each : {Case {"device", SourceTypeAppEnum::device}, Case {"app", SourceTypeAppEnum::app}, Case {"App", std::nullopt},
             Case {"application", std::nullopt}, Case {"", std::nullopt}}) {
        EXPECT_EQ(AppEnum<SourceTypeAppEnum>::fromRawValue(each.raw), each.value) << each.raw;
    }
    EXPECT_EQ(AppEnum<SourceTypeAppEnum>::allCases(), (std::vector<SourceTypeAppEnum> {SourceTypeAppEnum::device, SourceTypeAppEnum::app}));
    EXPECT_EQ(AppEnum<SourceTypeAppEnum>::displayRepresentation(SourceTypeAppEnum::app).title, "Application");
    EXPECT_EQ(AppEnum<SourceTypeAppEnum>::typeDisplayRepresentation().name, "SourceType");
}
