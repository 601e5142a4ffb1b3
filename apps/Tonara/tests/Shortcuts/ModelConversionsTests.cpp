// ModelConversionsTests: entities turned into live models and back, in order with duplicates kept, no lookup for
// nothing, a deleted effect's substitute, and slow builders keeping their order.
#include "ModelConversions.h"

#include <gtest/gtest.h>

#include "EntityIdentifiers.h"
#include "ModelsList.h"
#include "ShortcutsTestWorld.h"
#include "SourceList.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNPresetGroupList.h"
#include "platform/Concurrency/Sleep.h"

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::concurrency::runTask;

namespace {

// An entity whose model() counts its lookups.
struct CountedEntity {
    using ModelType = int;
    // The target is handed out as it is, so a test can tell from pointer equality that the same
    // object came back.
    std::shared_ptr<int> target;
    std::shared_ptr<int> model() const
    {
        ++lookups;
        return target;
    }
    // The counter is static because model() is const and the entities are copied into vectors. It
    // lives on between tests, so a test sets it to zero before counting.
    static inline int lookups = 0;
};

// A builder that takes longer the smaller the value, and records the order it was called in.
std::vector<int> s_built;
// The delay is 100 ms times four minus the value: 300 ms for 1, 200 ms for 2 and 100 ms for 3. If
// builders ran side by side, the results would finish in another order than the input.
Async<std::string> slowBuilder(std::shared_ptr<int> value)
{
    // The value is noted before the sleep, so the list shows which builders have started, not
    // which have finished.
    s_built.push_back(*value);
    co_await platform::concurrency::sleep(std::chrono::milliseconds(100 * (4 - *value)));
    co_return std::to_string(*value);
}

class ChainSource : public TNModelSource {
public:
    ChainSource() : TNModelSource(true)
    {
        setSourceImageBuilder([] { return SourceImage::empty(32); });
        setName("Player");
        finishBootstrap();
    }
    std::string className() const override { return "ChainSource"; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

class Conversions : public shortcuts_test::ShortcutsTest {
protected:
    // The source list is shared by the process, so the sources are removed first. Pending work
    // then runs while the world and the scratch folder still exist, and only after that is the
    // folder setting cleared.
    ~Conversions() override
    {
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    // Members are initialised in the order they are declared, so the settings folder is set before
    // the models list below is created. The comma expression makes the call and then gives the
    // flag its value.
    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> modelsList = ModelsList::create(SourceList::main());
};

} // namespace

TEST(ModelConversions, EmptyArraysAskNothingAndDuplicatesStayDuplicates)
{
    CountedEntity::lookups = 0;
    EXPECT_TRUE(models(std::vector<CountedEntity> {}).empty());
    EXPECT_EQ(CountedEntity::lookups, 0);

    auto flag = std::make_shared<int>(0);
    auto other = std::make_shared<int>(7);
    const std::vector<std::shared_ptr<int>> found = models(std::vector<CountedEntity> {{flag}, {other}, {flag}});
    EXPECT_EQ(found, (std::vector<std::shared_ptr<int>> {flag, other, flag})) << "order and count kept";
    // Two distinct targets still cost three lookups: each entry is resolved on its own and repeats
    // are not merged.
    EXPECT_EQ(CountedEntity::lookups, 3);
    // A caller toggling each model flips one chosen twice back again.
    for (const std::shared_ptr<int>& each : found)
        *each = !*each;
    // The value went from 0 to 1 at the first entry and back to 0 at the third. Merging the
    // duplicates would have left it at 1.
    EXPECT_EQ(*flag, 0);
}

TEST_F(Conversions, SlowBuildersKeepTheInputOrderAndAnEmptyInputBuildsNothing)
{
    s_built.clear();
    // The template arguments are spelled out because an empty list gives the compiler nothing to
    // deduce them from.
    auto none = runTask([] { return entities<std::string, int>({}, &slowBuilder); });
    world.runUntilIdle();
    ASSERT_TRUE(none.isFinished()) << "no hop, no wait";
    EXPECT_TRUE(none.result().empty());
    EXPECT_TRUE(s_built.empty());

    auto built = runTask([] {
        return entities<std::string, int>({std::make_shared<int>(1), std::make_shared<int>(3), std::make_shared<int>(2)}, &slowBuilder);
    });
    // The first builder ends at 300 ms, so at 299 ms no other may have started. The later two need
    // 100 and 200 ms more, 600 ms in all, well within the next two seconds.
    world.advance(299ms);
    EXPECT_EQ(s_built, (std::vector<int> {1})) << "one builder at a time: the second waits for the slow first";
    world.advance(2s);
    ASSERT_TRUE(built.isFinished());
    EXPECT_EQ(built.result(), (std::vector<std::string> {"1", "3", "2"}));
}

TEST_F(Conversions, ADeletedEffectGivesASubstituteOfNoSource)
{
    auto source = std::make_shared<ChainSource>();
    SourceList::main()->addSubModel(source);
    std::shared_ptr<TNEffectModel> effect = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    effect->setName("Warm");
    source->setEffects({effect});
    EffectAppEntity entity;
    entity.id = effectAppEntityID(*effect);
    // Only the identifier was filled in, so the lookup has to go through the source list to reach
    // the live effect. Asking twice gives the same object twice.
    ASSERT_EQ(models(std::vector<EffectAppEntity> {entity, entity}), (std::vector<std::shared_ptr<TNEffectModel>> {effect, effect}));

    // This deletes the effect from its source while the test still holds a pointer to it. The
    // object is alive, so a lookup that returned it would be caught below.
    source->setEffects({});
    const std::vector<std::shared_ptr<TNEffectModel>> found = models(std::vector<EffectAppEntity> {entity});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found.front());
    EXPECT_NE(found.front(), effect);
    EXPECT_TRUE(source->effects().empty()) << "the substitute belongs to no chain";
    // A caller may change the substitute like any other model. Toggling it must not put it into
    // the source's chain.
    found.front()->setEnabled(!found.front()->enabled());
    EXPECT_TRUE(source->effects().empty());

    const std::vector<DeviceAppEntity> devicesTwice {DeviceAppEntity(*device("Speakers")), DeviceAppEntity(*device("Speakers"))};
    EXPECT_EQ(models(devicesTwice), (std::vector<std::shared_ptr<HDXDevice>> {device("Speakers"), device("Speakers")}));
}
