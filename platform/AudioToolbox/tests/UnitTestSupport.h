// UnitTestSupport: opening built-in units and rendering buffers through them, for the instance tests.
#pragma once

#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace platform::audiotoolbox::testing {

// Input a unit pulls: one buffer per channel, handed out by the render callback.
struct Source {
    std::vector<std::vector<float>> channels;
    // Counts callback calls, not frames or channels.
    int pulls = 0;

    // Copies from the start of each channel on every call, so successive pulls deliver the same
    // samples again. Each channel must hold at least the requested number of frames. The loop
    // stops at the smaller of the two channel counts and leaves further buffers untouched.
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
        AudioBufferList* ioData)
    {
        auto* self = static_cast<Source*>(refCon);
        ++self->pulls;
        for (UInt32 c = 0; c < ioData->mNumberBuffers && c < self->channels.size(); ++c)
            std::copy_n(self->channels[c].begin(), frames, static_cast<float*>(ioData->mBuffers[c].mData));
        return noErr;
    }
};

// Output buffers as a buffer list of `channels` non-interleaved buffers.
struct Output {
    // Samples start at -99, far outside what the test signals reach, so unwritten output stands
    // out. The byte block has room for at least one AudioBuffer even with zero channels. The list
    // points into samples, so a copied Output would still refer to the buffers of the original.
    Output(UInt32 channels, UInt32 frames)
        : samples(channels, std::vector<float>(frames, -99.0f))
        , bytes(kAudioBufferListHeaderSize + sizeof(AudioBuffer) * std::max<UInt32>(channels, 1))
    {
        list()->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c)
            list()->mBuffers[c] = {1, UInt32(frames * sizeof(float)), samples[c].data()};
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes.data()); }
    std::vector<std::vector<float>> samples;
    std::vector<uint8_t> bytes;
};

// The amplitude is 0.5, so a doubled signal still peaks at 1.0.
inline std::vector<float> sine(double frequency, double rate, UInt32 frames)
{
    std::vector<float> samples(frames);
    for (UInt32 f = 0; f < frames; ++f)
        samples[f] = float(0.5 * std::sin(2 * M_PI * frequency * f / rate));
    return samples;
}

// A registry of the built-in units, installed while it lives.
class BuiltInUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LV2 plugins are left out, so the results do not depend on what is installed on the
        // machine.
        m_registry = ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}});
        ComponentRegistry::setCurrent(m_registry);
    }
    void TearDown() override
    {
        // Instances are disposed while their registry is still the current one.
        for (AudioUnit unit : m_open)
            (void)AudioComponentInstanceDispose(unit);
        ComponentRegistry::setCurrent(nullptr);
    }

    AudioComponent component(const char* subtype, OSType type = kAudioUnitType_Effect, OSType maker = kBuiltInManufacturer)
    {
        // Zero flags and a zero mask place no condition on the component's flags.
        AudioComponentDescription search {type, kFourCC4(subtype), maker, 0, 0};
        return AudioComponentFindNext(nullptr, &search);
    }

    // Remembers the instance so that TearDown disposes of it. A failed open is recorded as a test
    // failure and returns null.
    AudioUnit open(const char* subtype, OSType type = kAudioUnitType_Effect, OSType maker = kBuiltInManufacturer)
    {
        AudioUnit unit = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(component(subtype, type, maker), &unit), noErr) << subtype;
        if (unit)
            m_open.push_back(unit);
        return unit;
    }

    // The unit keeps the address of the source, which must outlive every render that follows.
    void connect(AudioUnit unit, Source& source)
    {
        AURenderCallbackStruct callback {Source::pull, &source};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                      sizeof callback),
            noErr);
    }

    // Returns the status without checking it, so tests can also expect a refusal. Renders bus 0
    // only.
    static OSStatus render(AudioUnit unit, Output& output, UInt32 frames, double sampleTime = 0)
    {
        AudioTimeStamp stamp;
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(unit, &flags, &stamp, 0, frames, output.list());
    }

    // Puts the first character in the highest byte: "gain" becomes 0x6761696E. The text needs at
    // least four characters. Going through uint8_t keeps a character above 127 from sign-extending
    // into the other bytes.
    static OSType kFourCC4(const char* text)
    {
        return (OSType(uint8_t(text[0])) << 24) | (OSType(uint8_t(text[1])) << 16) | (OSType(uint8_t(text[2])) << 8)
            | OSType(uint8_t(text[3]));
    }

    std::shared_ptr<ComponentRegistry> m_registry;
    std::vector<AudioUnit> m_open;
};

} // namespace platform::audiotoolbox::testing
