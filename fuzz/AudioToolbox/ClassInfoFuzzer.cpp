// ClassInfoFuzzer: stored unit state, as a property list for a built-in unit or as an LV2 state text, handed to open units.
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

using platform::audiotoolbox::ComponentRegistry;
using platform::foundation::Dictionary;
using platform::foundation::Value;

struct Units {
    AudioUnit builtIn = nullptr;
    AudioUnit plugin = nullptr;  // Null when the LV2 plug-in is not installed.
    Value pluginState;
};

Units& units()
{
    static Units* made = [] {
        auto* u = new Units;
        ComponentRegistry::setCurrent(ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = true, .lv2Path = {}}));
        AudioComponentDescription gain {kAudioUnitType_Effect, kFourCC("gain"), kFourCC("TnTs"), 0, 0};
        (void)AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &gain), &u->builtIn);
        for (AudioComponent c : ComponentRegistry::current()->components()) {
            if (c->lv2URI == "http://drobilla.net/plugins/mda/Delay")
                (void)AudioComponentInstanceNew(c, &u->plugin);
        }
        if (u->plugin) {
            platform::coreaudio::ObjectReference state = nullptr;
            UInt32 size = 8;
            if (AudioUnitGetProperty(u->plugin, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) == noErr)
                u->pluginState = platform::coreaudio::adoptObjectReference(&state).value_or(Value());
        }
        return u;
    }();
    return *made;
}

void setClassInfo(AudioUnit unit, const Value& info)
{
    auto* reference = new Value(info);
    (void)AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &reference, 8);
    delete reference;
}

} // namespace

// A first byte of 0 makes the rest an LV2 state text for the plug-in; any
// other input is a property list for the built-in gain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Units& u = units();
    if (size > 0 && data[0] == 0) {
        if (!u.plugin || !u.pluginState.dictionary())
            return 0;
        Dictionary info = *u.pluginState.dictionary();
        info.set(Value("lv2.state"), Value(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
        setClassInfo(u.plugin, Value(info));
        return 0;
    }
    auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (list.ok())
        setClassInfo(u.builtIn, list.value());
    return 0;
}
