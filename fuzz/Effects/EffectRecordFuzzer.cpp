// EffectRecordFuzzer: property-list bytes as an effect's record: made into a new effect, and read into effects of
// each class under each load context. Reading never fails, and always leaves a node of a kind the class takes.
#include <cstddef>
#include <cstdint>

#include "MWErrorWindow.h"
#include "PXAUNodeDescriptor.h"
#include "PXVolumeNode.h"
#include "TNAudioUnitEffectModel.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectModel.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "VLAUDescriptor.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Holds an effect to what must be true after any read: it has a node, its class is className, and
// the node suits that class. It then stores the effect and makes a second one from the result.
// Callers that decode into an existing effect pass the class it had before, so a record cannot
// turn it into another.
void checkWorking(const TNEffectModel& effect, const std::string& className)
{
    platform::check(effect.node() != nullptr, "an effect lost its node");
    platform::check(effect.className() == className, "an effect changed its class");
    if (className == TNVolumeOverdriveEffectModel::kStorableClassName)
        platform::check(std::dynamic_pointer_cast<PXVolumeNode>(effect.node()) != nullptr, "a volume effect took another kind");
    // A record can switch the mode, so the mode and the node's uid are compared with each other
    // and not with what the effect started as.
    if (auto stereo = dynamic_cast<const TNBalanceOrTNPanEffectModel*>(&effect)) {
        const char* kind = stereo->currentMode() == TNBalanceOrTNPanEffectModel::BalanceOrPan::pan ? kPanNodeUID : kBalanceNodeUID;
        platform::check(effect.descriptor()->uid() == kind, "a balance-or-pan effect holds a node of the other mode");
    }
    // A unit effect holds a unit, or still the placeholder node it was made with when the record named none.
    if (className == TNAudioUnitEffectModel::kStorableClassName)
        platform::check(std::dynamic_pointer_cast<PXAUNodeDescriptor>(effect.descriptor()) != nullptr
                || effect.descriptor()->uid() == kVolumeNodeUID,
            "a unit effect took a built-in kind");
    // An empty name is accepted only where the descriptor has none to offer either.
    platform::check(!effect.name().empty() || effect.descriptor()->name().empty(), "an effect was left without a name");
    // Only the making of the copy is checked, not that it equals the effect.
    Dictionary again = effect.plist({StorageContext::store()});
    auto copy = StorableModel::make<TNEffectModel>(Value(again), {LoadContext::load()});
    platform::check(bool(copy), "an effect's own record does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs on the first input only, and later inputs share the result. With LV2 plugins left out
    // of the registry, those installed on the machine do not change what a record resolves to.
    static platform::testing::World* world = [] {
        auto* made = new platform::testing::World();
        platform::audiotoolbox::ComponentRegistry::setCurrent(
            platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNEffectModel::registerStorableClasses();
        return made;
    }();
    platform::Result<Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    // Both ways of reading below start from a dictionary, so a list, a number or another kind of
    // value ends here.
    if (!plist || !plist->dictionary())
        return 0;
    const Dictionary record = *plist->dictionary();

    // Making may be refused, as the record itself has to lead to an effect. Only one that was made
    // is checked.
    if (auto made = StorableModel::make<TNEffectModel>(*plist, {LoadContext::load()}))
        checkWorking(**made, (*made)->className());

    const LoadContexts contexts[] = {{LoadContext::load()}, {LoadContext::load({IgnoredConfigSettings::effectSettings})},
        {LoadContext::undoRedo()}};
    // Four kinds under three contexts give twelve reads of the same record. Each gets a new
    // effect, so nothing left by one read can hide a failure in the next.
    for (const char* kind : {kEqualizer10NodeUID, kVolumeNodeUID, kBalanceNodeUID, "aufx.TnTs.gain"}) {
        for (const LoadContexts& context : contexts) {
            auto effect = TNEffectModel::makeEffect(TNEffectDescriptor(kind));
            // Taken before decoding, as a copy, so that checkWorking can tell whether the read
            // changed the class.
            const std::string className = effect->className();
            // Unlike making, decoding into an existing effect has to succeed for any dictionary,
            // even an empty one or one written for another class.
            platform::check(bool(effect->decode(record, context)), "reading an effect's record failed");
            checkWorking(*effect, className);
        }
    }
    // Queued work is run before the tokens are removed, so that whatever it adds to the shared
    // window goes too and does not build up from input to input.
    world->runUntilIdle();
    MWErrorWindow::shared()->removeAllTokens();
    return 0;
}
