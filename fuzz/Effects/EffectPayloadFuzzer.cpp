// EffectPayloadFuzzer: pasteboard bytes as an effect's drop payload and as an application reference's. A payload
// is refused or makes an effect of a registered effect class whose record reads back; nothing else is ever made.
#include <cstddef>
#include <cstdint>

#include "MWErrorWindow.h"
#include "StorableClassRegistry.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "VLAUDescriptor.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = [] {
        auto* made = new platform::testing::World();
        platform::audiotoolbox::ComponentRegistry::setCurrent(
            platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNEffectModel::registerStorableClasses();
        return made;
    }();
    const Data bytes(std::span<const uint8_t>(data, size));
    if (auto effect = TNDecodeForDrop<TNEffectModel>(bytes); effect.ok()) {
        platform::check(*effect != nullptr, "a payload made a model outside the effect family");
        platform::check(StorableClassRegistry::shared().isKindOf((*effect)->storableClassName(), TNEffectModel::kStorableClassName),
            "a payload made a class outside the family");
        platform::check(bool(TNEncodeModelForDrop(**effect)), "a decoded effect does not travel again");
    }
    (void)TNApplicationReferenceFromDrop(bytes);
    world->runUntilIdle();
    MWErrorWindow::shared()->removeAllTokens();
    return 0;
}
