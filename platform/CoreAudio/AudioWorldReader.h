// AudioWorldReader: reads an audio world from its JSON text, bounded and validated.
#pragma once

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/Foundation/Result.h"

#include <string>
#include <string_view>

namespace platform::coreaudio {

// The world file is a JSON object:
//
//   "devices": [{ "uid", "name", "manufacturer", "modelUID", "modelName",
//       "transport" (four characters, "bltn" when absent), "hidden",
//       "canBeSoundEffects", "sampleRate", "sampleRates" (numbers, or
//       [minimum, maximum] ranges), "bufferFrameSize", "bufferFrameSizeRange",
//       "clockDomain", "icon" (a URL), "configurationApplication",
//       "refuseSampleRate" / "refuseBufferFrameSize" (a status code text, or
//       true for "nope"), "input" / "output" (sides, below), "aggregate"
//       {"subDevices", "main", "composition"}, "properties" (raw properties,
//       below) }]
//   side: { "streams": [{ "channels", "format" ("float32", "int16", "int24",
//       "int32"), "bigEndian", "nonInterleaved", "nonMixable", "terminal",
//       "latency", "active", "startingChannel" }], "latency", "safetyOffset",
//       "layout" (channel labels: numbers or "L", "R", "C", "LFE", "Ls", "Rs",
//       …), "preferredStereo", "volume" (a scalar for the main element, or an
//       object of element → scalar), "volumeDecibelRange", "mute", "pan",
//       "sources" [{"id", "name"}], "source", "channelNames", "canBeDefault" }
//   raw property: { "selector", "scope" ("glob" when absent), "element",
//       exactly one of "value" (any JSON, stored as an object), "hex",
//       "uint32", "float32", "float64"; "settable" }
//   "clockDevices": [{ "uid", "name", "sampleRate", "transport", "clockDomain", "latency" }]
//   "processes": [{ "pid", "bundleID", "input", "output" (device UIDs),
//       "followsDefaultOutput" (plays on the default output and moves with it;
//       then no "output"), "runningInput", "runningOutput", "signal" }]
//   signal: { "kind" ("silence", "tone", "noise", "file", "channels"), "level"
//       (peak or gain in dB relative to full scale, 0 when absent), "frequency"
//       (Hz, tones), "seed" (noise), "file" (a path to mono 32-bit
//       little-endian float samples, looped), "channels" (one signal per
//       output channel, in order, none of kind "channels") }
//   "taps": [{ "uid", "description", "channels", "sampleRate" }]
//   "registry": [{ "name", "class", "superclasses", "parent" (an earlier
//       entry's name), "properties" (strings, integers, booleans; "hex:…" for data) }]
//   "defaults": { "input", "output", "soundEffects" } (device UIDs)
//   "bluetooth": [{ "address" (unique, case aside), "name", "connected",
//       "battery" {"single", "combined", "left", "right"} (percentages),
//       "productID", "answersProductID" (true when absent), "appleDevice",
//       "roles" (of "a2dpSink", "a2dpSource", "audioSink", "handsFreeGateway"),
//       "link" { "openResult" (the IOKit result of opening it, 0 when absent),
//       "completionDelay" (ms), "completionStatus", "audio" (which of
//       "output", "input" appear once it is up; ["output"] when absent),
//       "audioDelay" (ms) } }] (the paired devices)
//
// Unknown keys are errors, so a misspelt key never passes silently. Sizes and
// counts are bounded; an error names the path of the offending value.
class AudioWorldReader {
public:
    static constexpr size_t kMaxTextSize = 4 << 20;
    static constexpr size_t kMaxNesting = 32;
    static constexpr size_t kMaxDevices = 256;
    static constexpr size_t kMaxStreams = 64;
    static constexpr UInt32 kMaxChannels = 256;
    static constexpr size_t kMaxEntries = 1024;
    static constexpr size_t kMaxRawBytes = 65536;

    [[nodiscard]] static Result<AudioWorldDescription> read(std::string_view text);
    [[nodiscard]] static Result<AudioWorldDescription> readFile(const std::string& path);
    // One entry of "devices", as a driver adds a device to a running world.
    // Bounded as a world file is.
    [[nodiscard]] static Result<DeviceDescription> readDevice(std::string_view text);
    // One entry of "taps", as a process makes a tap in a running world.
    [[nodiscard]] static Result<TapDescription> readTap(std::string_view text);
};

} // namespace platform::coreaudio
