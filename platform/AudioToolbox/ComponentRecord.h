// ComponentRecord: what the registry knows of one component, its parameters, presets, faults and factory.
#pragma once

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/Foundation/Value.h"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

class UnitInstance;

// One parameter as its unit describes it. Ranges are copied bit for bit,
// hostile ones included (non-finite, huge, maximum below minimum).
struct ParameterDescription {
    UInt32 identifier = 0;
    std::string name;       // At most 51 bytes reach the fixed C name; the whole text is the name string.
    UInt32 unit = 0;
    std::string unitName;   // For the custom unit.
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    UInt32 flags = 0;       // The platform's parameter flags (writable bit 31, readable bit 30, ...).
    std::vector<std::string> valueStrings;
    UInt32 clumpID = 0;     // 0: in no clump.
    std::string clumpName;
    // A hostile unit's flag: HasCFNameString is set, yet no name string is handed out.
    bool withholdsNameString = false;
    bool operator==(const ParameterDescription&) const = default;
};

struct FactoryPreset {
    SInt32 number = 0;
    std::string name;
    std::string identifier;  // The LV2 preset's URI; empty for built-in units.
    bool operator==(const FactoryPreset&) const = default;
};

// Statuses a test makes a component's queries fail with; 0 answers normally.
struct ComponentFaults {
    OSStatus description = 0;
    OSStatus name = 0;
    OSStatus configurationInfo = 0;
    OSStatus componentURL = 0;
    OSStatus instanceNew = 0;
    // How long the asynchronous instantiation keeps its caller waiting, on
    // the dispatch clock, before it makes the unit on a global queue's thread.
    std::chrono::nanoseconds instantiateDelay{0};
};

enum class ComponentOrigin : uint8_t { BuiltIn, LV2, Runtime };

// How a built-in unit misbehaves, for tests of the code that hosts it.
enum class BuiltInBehaviour : uint8_t {
    Gain,             // Stereo gain in dB, with factory presets.
    Mono,             // One channel in, one out, gain in dB.
    MonoToStereo,     // One channel in, the same on two out.
    ClickInstrument,  // Adds a click on every beat the host callbacks report.
    Generator,        // A steady tone, no input.
    RefusesMaximumFrames,  // Initialisation fails while MaximumFramesPerSlice is 4096.
    ZeroChannels,     // Configured for no channels at all.
    PullsInHalves,    // Stereo gain that pulls its input in two calls per render.
    HostileParameters,
    Hangs,            // Blocks in the step a test names until released.
    Crashes,          // Stops the process in the step a test names.
    CustomEditor,
};

struct ComponentRecord {
    AudioComponentDescription description;
    std::optional<std::string> name;   // "vendor: name"; nothing: CopyName fails.
    UInt32 version = 0x10000;
    std::optional<foundation::Value> configurationInfo;
    std::optional<std::string> bundlePath;  // What CopyComponentURL answers; nothing: no URL.
    ComponentOrigin origin = ComponentOrigin::BuiltIn;
    std::string lv2URI;
    std::vector<ParameterDescription> parameters;
    std::vector<FactoryPreset> presets;
    BuiltInBehaviour behaviour = BuiltInBehaviour::Gain;  // For built-in units.
    ComponentFaults faults;
    // Makes a new instance; null when the component cannot be opened.
    std::function<std::unique_ptr<UnitInstance>(const ComponentRecord&)> factory;

    // "type.manufacturer.subtype" of the description's codes.
    std::string uid() const;
};

} // namespace platform::audiotoolbox
