// EffectPayloadFuzzer: pasteboard bytes as an effect's drop payload, an application reference's and an audio
// device's. A payload is refused or makes an effect of a registered effect class whose record reads back, or names
// one device object that travels again to itself; nothing else is ever made.
#include <cstddef>
#include <cstdint>

#include "HDXDeviceManager.h"
#include "MWErrorWindow.h"
#include "StorableClassRegistry.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "VLAUDescriptor.h"
#include "ZLDebug.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = [] {
        auto* made = new platform::testing::World();
        platform::audiotoolbox::ComponentRegistry::setCurrent(
            platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
        VLAUDescriptor::setEnableFarunitHosting(false);
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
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
    auto device = TNDeviceFromDrop(bytes);
    if (device) {
        platform::check(TNDeviceFromDrop(bytes).value() == *device, "a device payload read twice gave two objects");
        if (auto again = TNEncodeDeviceForDrop(*device))
            platform::check(TNDeviceFromDrop(*again).value() == *device, "a device's own payload named another object");
    }
    world->runUntilIdle();
    MWErrorWindow::shared()->removeAllTokens();
    // The manager logs archives it cannot read, freed by the log's thread later: flushed so no leak is counted.
    ZLLogFlush();
    // A resolved archive stays with its manager for good: start afresh so memory stays bounded.
    if (device) {
        HDXDeviceManager::resetSharedDeviceManager();
        world->runUntilIdle();
        ZLLogFlush();
    }
    return 0;
}
