// EffectAppEntityTests: a saved effect found through its source in three passes or, for an older identifier, in every
// source; requested identifiers kept in order; the effects offered by source.
#include "EffectAppEntity.h"

#include <gtest/gtest.h>

#include "EffectAppEntityQuery.h"
#include "ModelsList.h"
#include "PXNodeDescriptor.h"
#include "SourceList.h"
#include "TNEffectKinds.h"
#include "TNModelSource.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "ShortcutsTestWorld.h"

using platform::concurrency::runTask;
using EffectPtr = std::shared_ptr<TNEffectModel>;

namespace {

class PlainSource : public TNModelSource {
public:
    PlainSource(std::string name, bool application) : TNModelSource(true), m_application(application)
    {
        setSourceImageBuilder([] { return SourceImage::empty(32); });
        setName(std::move(name));
        finishBootstrap();
    }
    std::string className() const override { return "PlainSource"; }
    bool isAppSource() const override { return m_application; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }

private:
    bool m_application;
};

class EffectEntity : public shortcuts_test::ShortcutsTest {
protected:
    EffectEntity()
    {
        world.runUntilIdle();
        outputEffects = TNModelSource::output()->effects();
    }
    ~EffectEntity() override
    {
        TNModelSource::output()->setEffects(outputEffects);
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }

    std::shared_ptr<PlainSource> listed(const char* name, bool application = true)
    {
        auto source = std::make_shared<PlainSource>(name, application);
        SourceList::main()->addSubModel(source);
        return source;
    }
    static EffectPtr effect(const char* kind, const char* name)
    {
        EffectPtr made = TNEffectModel::makeEffect(TNEffectDescriptor(kind));
        made->setName(name);
        return made;
    }
    std::vector<EffectAppEntity> entities(std::vector<EffectAppEntityID> ids)
    {
        return finished(runTask([](std::vector<EffectAppEntityID> asked) { return EffectAppEntityQuery().entities(std::move(asked)); },
            std::move(ids)));
    }
    platform::appintents::IntentItemCollection<EffectAppEntity> options()
    {
        return finished(runTask([] { return AllEffectOptionsProvider().results(); }));
    }

    // The models and presets files go to the test's own folder, named before the list is made.
    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
    TNEffectList outputEffects;
};

} // namespace

TEST_F(EffectEntity, ASavedEffectIsFoundThroughItsSourceByUIDThenKindAndNameThenPresetGroupAndName)
{
    auto player = listed("Player");
    auto other = listed("Other");
    const EffectPtr warm = effect(kEqualizer10NodeUID, "Warm");
    const EffectPtr bright = effect(kEqualizer10NodeUID, "Bright");
    const EffectPtr phones = effect(kHeadphoneEQNodeUID, "Phones");
    player->setEffects({warm, bright, phones});
    const EffectPtr elsewhere = effect(kEqualizer10NodeUID, "Elsewhere");
    other->setEffects({elsewhere});

    const EffectAppEntityID saved = effectAppEntityID(*bright);
    ASSERT_EQ(saved.sourceUUID, player->uid());
    ASSERT_EQ(bright->name(), "Bright");
    struct Case {
        const char* what;
        std::function<void(EffectAppEntityID&)> change;
        EffectPtr found;
    };
    const Case cases[] = {
        {"by uid", [](EffectAppEntityID&) { }, bright},
        {"by kind and name once the uid changed, not the first of its kind", [](EffectAppEntityID& id) { id.effectUUID = "gone"; }, bright},
        {"by preset group and name once the kind is unknown too",
            [](EffectAppEntityID& id) {
                id.effectUUID = "gone";
                id.descriptorUID = "no.such.kind";
            },
            bright},
        {"another kind by its kind and name",
            [&](EffectAppEntityID& id) {
                id.effectUUID = "gone";
                id.descriptorUID = phones->descriptor()->uid();
                id.name = "Phones";
            },
            phones},
        {"nothing for a name the source lacks",
            [](EffectAppEntityID& id) {
                id.effectUUID = "gone";
                id.name = "Dull";
            },
            nullptr},
        {"only the owner is searched",
            [&](EffectAppEntityID& id) {
                id.effectUUID = elsewhere->uid();
                id.name = "Elsewhere";
            },
            nullptr},
        {"the owner by its uid when the nested source finds none",
            [](EffectAppEntityID& id) { id.sourceEnityID = SourceAppEntityID {1, "gone", "Gone", false, std::nullopt}; }, bright},
    };
    for (const Case& each : cases) {
        EffectAppEntityID id = saved;
        each.change(id);
        EXPECT_EQ(findEffect(id, *models), each.found) << each.what;
    }
}

TEST_F(EffectEntity, AnOlderIdentifierIsFoundBySearchingEverySource)
{
    auto player = listed("Player");
    auto radio = listed("Radio");
    const EffectPtr wanted = effect(kEqualizer10NodeUID, "Wanted");
    player->setEffects({effect(kEqualizer10NodeUID, "Wanted")});
    radio->setEffects({wanted});
    const auto legacy = platform::appintents::entityIdentifier<EffectAppEntityID>(wanted->uid());
    ASSERT_TRUE(legacy.has_value());
    ASSERT_TRUE(legacy->sourceUUID.empty());
    EXPECT_EQ(findEffect(*legacy, *models), wanted);
    EXPECT_EQ(findEffect(EffectAppEntityID {1, "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "", "", std::nullopt, "", ""}, *models), nullptr);
}

TEST_F(EffectEntity, EntitiesCarryExactlyTheRequestedIdentifiersInOrder)
{
    auto player = listed("Player");
    const EffectPtr first = effect(kHeadphoneEQNodeUID, "First");
    const EffectPtr second = effect(kEqualizer10NodeUID, "Second");
    player->setEffects({first, second});
    EffectAppEntityID renamed = effectAppEntityID(*first);
    renamed.effectUUID = "gone";  // found by kind and name, and kept as asked
    const EffectAppEntityID missing {1, "gone", "Missing", player->uid(), std::nullopt, "", ""};

    const std::vector<EffectAppEntity> found = entities({effectAppEntityID(*second), missing, renamed});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, effectAppEntityID(*second));
    EXPECT_EQ(found[0].name, "Second");
    EXPECT_EQ(found[1].id, renamed);
    EXPECT_EQ(found[1].name, "First");
    EXPECT_EQ(found[1].enabled, first->enabled());
    EXPECT_EQ(found[1].parameters, first->parameterEntities());
    EXPECT_EQ(found[1].model(), first);

    EffectAppEntity gone = found[0];
    gone.id = missing;
    const EffectPtr placeholder = gone.model();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->superModel(), nullptr) << "a fresh effect of no source";
    EXPECT_EQ(EffectAppEntity::typeDisplayRepresentation().name, "Effect");
}

TEST_F(EffectEntity, OptionsAreTheOutputThenFavouritesThatHostEffectsOneSectionEachWithEffects)
{
    auto favourite = listed("Favourite");
    favourite->setFaved(true);
    favourite->setEffects({effect(kHeadphoneEQNodeUID, "Pan"), effect(kEqualizer10NodeUID, "Warm")});
    auto cannotHost = listed("Cannot Host");
    cannotHost->setFaved(true);
    cannotHost->setEffects({effect(kBalanceNodeUID, "Hidden")});
    cannotHost->hostsFX = false;
    auto empty = listed("Empty");
    empty->setFaved(true);
    empty->setEffects({});
    auto plain = listed("Not a Favourite");
    plain->setEffects({effect(kBalanceNodeUID, "Unoffered")});

    auto titlesOf = [](const platform::appintents::IntentItemCollection<EffectAppEntity>& collection) {
        std::vector<std::string> titles;
        for (const auto& section : collection.sections)
            titles.push_back(section.title);
        return titles;
    };
    // The list's own application rows come and go with the world; the test's rows and the output are what is judged.
    auto judged = [&](std::vector<std::string> titles) {
        std::erase_if(titles, [&](const std::string& title) {
            return title != TNModelSource::output()->name() && title != "Favourite" && title != "Cannot Host" && title != "Empty"
                && title != "Not a Favourite";
        });
        return titles;
    };
    TNModelSource::output()->setEffects({effect(kEqualizer10NodeUID, "Output Equalizer")});
    const auto withOutput = options();
    const std::vector<std::string> titles = titlesOf(withOutput);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), TNModelSource::output()->name()) << "the output comes first";
    EXPECT_EQ(judged(titles), (std::vector<std::string> {TNModelSource::output()->name(), "Favourite"}));
    for (const auto& section : withOutput.sections) {
        EXPECT_FALSE(section.items.empty()) << section.title;
        if (section.title != "Favourite")
            continue;
        ASSERT_EQ(section.items.size(), 2u);
        EXPECT_EQ(section.items[0].name, "Pan") << "in chain order";
        EXPECT_EQ(section.items[1].name, "Warm");
    }

    TNModelSource::output()->setEffects({});
    EXPECT_EQ(judged(titlesOf(options())), (std::vector<std::string> {"Favourite"})) << "the output without effects shows no section";
}

TEST_F(EffectEntity, ThePresetIsTheOneWhoseSettingsAreTheEffectsNow)
{
    auto player = listed("Player");
    const EffectPtr equalizer = effect(kEqualizer10NodeUID, "Mine");
    player->setEffects({equalizer});
    const std::shared_ptr<TNPresetGroup> group = equalizer->presetGroup();
    ASSERT_NE(group, nullptr);
    group->addPresetAndSave(TNPreset::make("As It Is", equalizer->presetSettings()));
    group->addPresetAndSave(TNPreset::make("Elsewhere", platform::foundation::Dictionary {{"unrelated", 1}}));

    const std::vector<EffectAppEntity> found = entities({effectAppEntityID(*equalizer)});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].preset.has_value());
    EXPECT_TRUE(found[0].preset->model()->isEqualToSettings(equalizer->presetSettings(), false))
        << found[0].preset->name << " holds other settings";

    const auto plain = std::make_shared<TNEffectModel>();
    player->setEffects({equalizer, plain});
    const std::vector<EffectAppEntity> none = entities({effectAppEntityID(*plain)});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].preset.has_value()) << "an effect whose group holds no preset has none";
    EXPECT_TRUE(none[0].properties()[1].value.isNull());
}
