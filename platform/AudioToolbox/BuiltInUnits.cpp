// BuiltInUnits: the records of the built-in test units.
#include "platform/AudioToolbox/BuiltInUnits.h"

#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/KernelUnit.h"
#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/AudioToolbox/V3GainUnit.h"

#include <climits>
#include <cmath>
#include <limits>

namespace platform::audiotoolbox {

namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Builds the fixed list of component records that the registry offers as its own test units.
// builtInUnits makes each record with unit, handing it a capability dictionary from configuration,
// and then adds parameters, presets or another factory where an entry needs them. Nothing is
// shared between calls, so each caller gets a fresh list it may change. The records are only data:
// an instance comes into being when someone calls the factory stored in one.
Value configuration(int inputs, int outputs, std::vector<std::pair<int, int>> configurations, bool customView)
{
    Array list;
    // Each pair becomes its own two-element array, so {{1, 2}} ends up as [[1, 2]]. The outer
    // array stays even for a single configuration.
    for (auto [in, out] : configurations)
        list.append(Value(Array {Value(in), Value(out)}));
    return Value(Dictionary {
        {"InitialInputs", Value(Array {Value(inputs)})},
        {"InitialOutputs", Value(Array {Value(outputs)})},
        {"ChannelConfigurations", Value(list)},
        {"HasCustomView", Value(customView)},
    });
}

constexpr UInt32 kWritable = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

ParameterDescription gainParameter()
{
    ParameterDescription gain;
    gain.identifier = 0;
    gain.name = "Gain";
    gain.unit = kAudioUnitParameterUnit_Decibels;
    gain.minimum = -96;
    gain.maximum = 24;
    // 0 dB is a factor of 1, so an untouched unit leaves the level alone. By 10^(dB/20) the top of
    // the range, 24 dB, is a factor of about 15.8.
    gain.defaultValue = 0;
    gain.flags = kWritable | kAudioUnitParameterFlag_HasCFNameString;
    return gain;
}

// Each entry breaks an assumption that a host may make about ranges, names, units or identifiers,
// so a host can be tested against all of them in one unit.
std::vector<ParameterDescription> hostileParameters()
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr UInt32 named = kWritable | kAudioUnitParameterFlag_HasCFNameString;
    std::vector<ParameterDescription> list;
    // The returned reference points into the vector and is valid only until the next add, which
    // may move the elements. Finish changing an entry before adding another, as the custom unit
    // below does.
    auto add = [&](UInt32 id, std::string name, float min, float max, float def, UInt32 flags) -> ParameterDescription& {
        ParameterDescription p;
        p.identifier = id;
        p.name = std::move(name);
        p.minimum = min;
        p.maximum = max;
        p.defaultValue = def;
        // The flag and a nonzero clumpID are set together, since 0 means no clump.
        p.flags = flags | kAudioUnitParameterFlag_HasClump;
        p.clumpID = 1;
        p.clumpName = "Everything";
        list.push_back(p);
        return list.back();
    };
    // Every ordered comparison with NaN is false, so a check such as "value < minimum" never fires
    // and a clamp written that way lets anything through.
    add(0, "Not a number", nan, nan, nan, named);
    add(1, "Infinite", -inf, inf, 0, named);
    // Neighbouring floats near 1e9 are 64 apart, so adding 1 to a value there changes nothing.
    add(2, "Huge", -1e9f, 1e9f, 1e9f, named);
    // A float can't hold 2,147,483,647, so the conversion rounds up to 2,147,483,648. Casting that
    // back to int overflows.
    add(3, "Integer maximum", 0, float(INT_MAX), float(INT_MAX), named);
    // Minimum 10 lies above maximum -10: the span is negative, and std::clamp with these bounds is
    // undefined.
    add(4, "Backwards", 10, -10, 0, named);
    add(5, std::string(60, 'L'), 0, 1, 0.5f, named);  // Longer than the 52-byte C name.
    add(6, "No name string", 0, 1, 0, named).withholdsNameString = true;
    ParameterDescription& custom = add(7, "Custom unit", 0, 100, 50, named);
    custom.unit = kAudioUnitParameterUnit_CustomUnit;
    custom.unitName = "furlongs";
    // The largest UInt32: code that uses identifiers as array indexes, or adds 1 to one and wraps
    // to 0, shows up here.
    add(0xFFFFFFFFu, "Last identifier", 0, 1, 0, named);
    return list;
}

ComponentRecord unit(OSType type, OSType manufacturer, OSType subtype, std::string name, BuiltInBehaviour behaviour,
    Value info)
{
    ComponentRecord record;
    // The description takes subtype before manufacturer, while this function's arguments come the
    // other way round. All three have the same type, so the compiler won't notice a swap.
    record.description = {type, subtype, manufacturer, 0, 0};
    record.name = std::move(name);
    record.version = 0x00010000;
    record.configurationInfo = std::move(info);
    record.origin = ComponentOrigin::BuiltIn;
    record.behaviour = behaviour;
    record.factory = makeKernelUnit;
    return record;
}

} // namespace

std::vector<ComponentRecord> builtInUnits()
{
    const OSType tnts = kBuiltInManufacturer;
    const OSType appl = kFourCC("appl");
    std::vector<ComponentRecord> units;

    // This reference, like v3 below, dies at the next emplace_back, which may reallocate the
    // vector. Complete the entry before adding another.
    auto& gain = units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("gain"), "Tonara Tests: Stereo Gain",
        BuiltInBehaviour::Gain, configuration(2, 2, {{2, 2}}, false)));
    gain.parameters = {gainParameter()};
    gain.presets = {{0, "Unity", ""}, {1, "Quieter", ""}, {2, "Louder", ""}};

    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("mono"), "Tonara Tests: Mono Gain",
        BuiltInBehaviour::Mono, configuration(1, 1, {{1, 1}}, false)))
        .parameters = {gainParameter()};
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("1to2"), "Tonara Tests: Mono to Stereo",
        BuiltInBehaviour::MonoToStereo, configuration(1, 2, {{1, 2}}, false)));
    units.emplace_back(unit(kAudioUnitType_MusicDevice, tnts, kFourCC("clik"), "Tonara Tests: Click",
        BuiltInBehaviour::ClickInstrument, configuration(0, 2, {{0, 2}}, false)));
    // This manufacturer is one that ComponentRegistry::create reserves, but its test is handed
    // only to the LV2 loader, so built-in records may carry it.
    units.emplace_back(unit(kAudioUnitType_Generator, appl, kFourCC("afpl"), "Apple: File Player",
        BuiltInBehaviour::Generator, configuration(0, 2, {{0, 2}}, true)));

    auto& v3 = units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("v3gn"), "Tonara Tests: Gain v3",
        BuiltInBehaviour::Gain, configuration(2, 2, {{-1, -1}}, true)));
    // Set afterwards because unit fills in zero flags. A search whose mask includes this bit can
    // then tell this gain from the ordinary one.
    v3.description.componentFlags = kAudioComponentFlag_IsV3AudioUnit;
    // Replaces the kernel factory that unit installed, so the record keeps the Gain behaviour but
    // its instances come through the version-3 bridge.
    v3.factory = makeV3BridgeFactory(makeV3GainUnit);

    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("n4kf"), "Tonara Tests: No 4096 Frames",
        BuiltInBehaviour::RefusesMaximumFrames, configuration(2, 2, {{2, 2}}, false)));
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("zero"), "Tonara Tests: Zero Channels",
        BuiltInBehaviour::ZeroChannels, configuration(0, 0, {{0, 0}}, false)));
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("pul2"), "Tonara Tests: Pulls In Halves",
        BuiltInBehaviour::PullsInHalves, configuration(2, 2, {{2, 2}}, false)));
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("host"), "Tonara Tests: Hostile Parameters",
        BuiltInBehaviour::HostileParameters, configuration(2, 2, {{2, 2}}, false)))
        .parameters = hostileParameters();
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("hang"), "Tonara Tests: Hang",
        BuiltInBehaviour::Hangs, configuration(2, 2, {{2, 2}}, false)));
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("crsh"), "Tonara Tests: Crash",
        BuiltInBehaviour::Crashes, configuration(2, 2, {{2, 2}}, false)));
    units.emplace_back(unit(kAudioUnitType_Effect, tnts, kFourCC("edit"), "Tonara Tests: Custom Editor",
        BuiltInBehaviour::CustomEditor, configuration(2, 2, {{2, 2}}, true)))
        .parameters = {gainParameter()};
    units.emplace_back(unit(kAudioUnitType_Effect, appl, kFourCC("raac"), "Apple: Round Trip",
        BuiltInBehaviour::CustomEditor, configuration(2, 2, {{2, 2}}, false)));
    return units;
}

} // namespace platform::audiotoolbox
