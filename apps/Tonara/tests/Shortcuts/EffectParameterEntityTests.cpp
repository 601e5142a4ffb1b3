// EffectParameterEntityTests: saved effect parameters found in the source list or an application's held-back effects, each effect waited for once.
#include "EffectParameterEntityQuery.h"

#include <gtest/gtest.h>

#include "ModelsList.h"
#include "SourceList.h"
#include "StorableModel.h"
#include "TNEffectKinds.h"
#include "TNModelSource.h"
#include "TNPresetGroupList.h"
#include "platform/Concurrency/Task.h"
#include "ShortcutsTestWorld.h"

using platform::concurrency::Async;
using platform::concurrency::runTask;

namespace {

class PlainSource : public TNModelSource {
public:
    explicit PlainSource(bool application) : TNModelSource(true), m_application(application)
    {
        supportedEffects.push_back(TNEffectDescriptor(kBalanceNodeUID));
        finishBootstrap();
    }
    std::string className() const override { return "PlainSource"; }
    bool isAppSource() const override { return m_application; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }

private:
    bool m_application;
};

// An effect that notes each wait for its parameters, and each wait's end, in a shared log.
class NotingEffect : public TNEffectModel {
public:
    explicit NotingEffect(std::vector<std::string>& log) : m_log(log) { setNode(*TNEffectDescriptor(kBalanceNodeUID)->createNode()); }
    Async<void> waitForParameters() override
    {
        m_log.push_back("wait " + uid());
        co_return;
    }

private:
    std::vector<std::string>& m_log;
};

// On the shared test world, whose end also ends the device manager the models list starts.
class EffectParameterQuery : public shortcuts_test::ShortcutsTest {
protected:
    EffectParameterQuery() = default;
    ~EffectParameterQuery() override
    {
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    std::vector<EffectParameterEntity> entities(std::vector<EffectParameterEntityID> ids)
    {
        return finished(runTask(
            [](std::vector<EffectParameterEntityID> asked) { return EffectParameterEntityQuery::defaultQuery().entities(std::move(asked)); },
            std::move(ids)));
    }

    // The models and presets files go to the test's own folder, named before the list is made.
    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
};

} // namespace

TEST_F(EffectParameterQuery, ParametersComeBackInOrderWithEachEffectWaitedForOnce)
{
    std::vector<std::string> log;
    // The models list settles first (its fixed sources), then the test's sources join it.
    world.runUntilIdle();
    auto device = std::make_shared<PlainSource>(false);
    SourceList::main()->addSubModel(device);
    auto live = std::make_shared<NotingEffect>(log);
    device->setEffects({live});
    const std::vector<EffectParameterEntity> own = live->parameterEntities();
    ASSERT_GE(own.size(), 2u) << "a balance effect has two parameters at least";

    // An application source that holds its effect back until it is needed.
    auto application = std::make_shared<PlainSource>(true);
    SourceList::main()->addSubModel(application);
    auto held = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
    application->setDeferredEffects(TNModelSource::DeferredEffects {
        {platform::foundation::Value(held->plist({StorageContext::store()}))}, {LoadContext::load()}});

    const std::string first = own[0].id.parameter;
    const std::string second = own[1].id.parameter;
    const std::vector<EffectParameterEntity> found = entities({
        {1, live->uid(), second},
        {1, "no-such-effect", first},
        {1, live->uid(), first},
        {1, held->uid(), first},
        {1, live->uid(), "no-such-parameter"},
    });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id, (EffectParameterEntityID {1, live->uid(), second}));
    EXPECT_EQ(found[1].id, (EffectParameterEntityID {1, live->uid(), first}));
    EXPECT_EQ(found[2].id, (EffectParameterEntityID {1, held->uid(), first})) << "found among the held-back effects";
    EXPECT_FALSE(application->hasDeferredEffects()) << "loaded to be found";
    EXPECT_EQ(log, (std::vector<std::string> {"wait " + live->uid()})) << "two parameters of one effect, one wait";

    const auto properties = platform::appintents::AppEntityTraits<EffectParameterEntity>::properties(found[0]);
    ASSERT_EQ(properties.size(), 5u);
    EXPECT_EQ(properties[2].title, "Min Value");
    EXPECT_EQ(platform::appintents::AppEntityTraits<EffectParameterEntity>::typeDisplayRepresentation().name, "Effect Parameter");
    EXPECT_EQ(platform::appintents::AppEntityTraits<EffectParameterEntity>::displayRepresentation(found[0]).title, found[0].name);
}
