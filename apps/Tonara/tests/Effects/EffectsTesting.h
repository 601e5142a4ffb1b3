// EffectsTesting: a source of the tests' own for effects to live in, and the fixture that resets what effects share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AXAnnounce.h"
#include "EffectMenu.h"
#include "MWErrorWindow.h"
#include "ModelUndoManager.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPopoverAnchorView.h"
#include "QXScope.h"
#include "QXWindow.h"
#include "TNAudioUnitEffectModel.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectModel.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "TNPresetGroupList.h"
#include "VLAUDescriptor.h"
#include "platform/AppKit/Window.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace effectstesting {

// A source: its chain is its sub-models.
class TestHost : public QXModelTree, public TNEffectHost {
public:
    std::string className() const override { return "TestHost"; }
    bool disableEffects() const override { return bypass; }
    bool rowDrawsSelected() const override { return selected; }
    void refreshFXBadge() override { ++badgeRefreshes; }
    void loadDeferredEffects() override { ++deferredLoads; }
    TNEffectList currentEffects() const override
    {
        TNEffectList chain;
        for (const auto& model : subModels()) {
            if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(model))
                chain.push_back(std::move(effect));
        }
        return chain;
    }
    void setEffects(TNEffectList effects) override
    {
        for (const auto& effect : currentEffects()) {
            if (std::find(effects.begin(), effects.end(), effect) == effects.end())
                removeSubModel(effect);
        }
        for (size_t i = 0; i < effects.size(); ++i) {
            if (effects[i]->superModel().get() != this)
                insertSubModel(effects[i], std::min(i, countOfSubModels()));
        }
        // The step a source's undo capture registers for its changed chain.
        if (!capturesUndo)
            return;
        auto& undo = sharedModelUndoManager();
        undo.beginUndoGrouping();
        undo.registerUndo(this, [] { });
        undo.endUndoGrouping();
    }

    void pullVolumeWithin(std::optional<double> ceiling) override
    {
        volume = std::min(volume, ceiling.value_or(rangeMax));
        ++volumePulls;
    }

    bool bypass = false;
    bool selected = false;
    bool capturesUndo = true;  // Off: a source whose chain changes register no undo step.
    double volume = 1;
    double rangeMax = 1;
    int volumePulls = 0;
    int badgeRefreshes = 0;
    int deferredLoads = 0;
};

inline std::shared_ptr<TNEffectModel> effect(const char* uid)
{
    return TNEffectModel::makeEffect(TNEffectDescriptor(uid));
}

// Units made in this process, so that validity can be switched and a kind be missing.
inline const std::shared_ptr<platform::audiotoolbox::ComponentRegistry>& testUnits()
{
    static const auto& registry = *new std::shared_ptr<platform::audiotoolbox::ComponentRegistry>(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    return registry;
}

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::audiotoolbox::ComponentRegistry::setCurrent(testUnits());
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNEffectModel::registerStorableClasses();
        TNPresetGroup::registerStorableClasses();
        TNPreset::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::filesystem::path(settings.path()));
        MWErrorWindow::shared()->removeAllTokens();
        AXAnnouncementRecorder::clear();
        TNEffectEditorHost::install(nullptr);
        QXKeyViewLoops::reset();
        effect_menu_testing::reset();
        EffectMenu::installFavorites();
        TNGenieTargets::reset();
        sharedModelUndoManager().removeAllActions();
    }
    void TearDown() override
    {
        for (const auto& window : anchorWindows)
            window->close();
        anchorWindows.clear();
        world.runUntilIdle();
        TNEffectEditorHost::install(nullptr);
        TNGenieTargets::reset();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        MWErrorWindow::shared()->removeAllTokens();
    }

    // A source with the effects as its chain, and a selection scope.
    std::shared_ptr<TestHost> hostWith(const TNEffectList& chain)
    {
        auto host = std::make_shared<TestHost>();
        host->setEffects(chain);
        scopes.push_back(QXScope::registerScopeForRoot(*host));
        return host;
    }

    // The popover anchor of the effect's row, in a window of its own, as the effect's row in the main popover holds one:
    // its editor opens attached to it.
    std::shared_ptr<QXMarkupPopoverAnchorView> anchorFor(const std::shared_ptr<TNEffectModel>& effect)
    {
        auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 400, 300), platform::appkit::kWindowStyleMaskBorderless);
        window->orderFront();
        auto anchor = std::make_shared<QXMarkupPopoverAnchorView>(CGRectMake(20, 20, 120, 44));
        (void)anchor->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
            {QXMarkupPopoverAnchorView::kControllerKeyInfoKey, platform::foundation::Value("popoverController")}})));
        anchor->vlHelper().setModel(effect);
        window->contentView()->addSubview(anchor);
        anchorWindows.push_back(window);
        return anchor;
    }

    platform::testing::World world;
    std::vector<std::shared_ptr<QXWindow>> anchorWindows;
    platform::defaults::testing::ScratchDirectory settings;
    std::vector<std::shared_ptr<QXScope>> scopes;
};

} // namespace effectstesting
