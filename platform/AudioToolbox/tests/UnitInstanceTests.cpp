// UnitInstanceTests: the property table, render, parameters, presets and state of version-2 instances of the built-in units.
#include "UnitTestSupport.h"

#include "platform/AudioToolbox/UnitFaults.h"

#include <bit>
#include <csignal>
#include <cstring>
#include <thread>

using namespace platform::audiotoolbox;
using namespace platform::audiotoolbox::testing;
using platform::coreaudio::adoptObjectReference;
using platform::coreaudio::makeObjectReference;
using platform::coreaudio::ObjectReference;
using platform::foundation::Value;

// The unit is never initialised successfully here, so the table holds for an instance that is open
// but not yet ready to render. Only sizes and write access are queried; no property value is read
// or set.
TEST_F(BuiltInUnitsTest, PropertyTableOfTheStereoGain)
{
    AudioUnit gain = open("gain");
    // One query and its expected answer. The size and writable fields count only when status is
    // noErr; the 0 and false in refused rows are fillers that the loop does not compare.
    struct Row {
        const char* name;
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
        UInt32 size;
        bool writable;
    };
    // Sizes are in bytes with 8-byte pointers. ParameterList is 4 because the gain has a single
    // parameter and an identifier takes 4 bytes; SetRenderCallback is 16 for a function pointer
    // plus its context pointer; ClassInfo and FactoryPresets are 8 because one object reference is
    // handed over. The refused rows separate three causes: a wrong scope, a bus that does not
    // exist, and a property or parameter the unit does not have.
    const Row rows[] = {
        {"ClassInfo", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, noErr, 8, true},
        {"ClassInfo on input", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
        {"SampleRate on output", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, noErr, 8, true},
        {"ParameterList", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, noErr, 4, false},
        {"ParameterInfo of the gain", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, noErr, 104, false},
        {"ParameterInfo of no parameter", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 9,
            kAudioUnitErr_InvalidParameter, 0, false},
        {"StreamFormat on input", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, noErr, 40, true},
        {"StreamFormat of bus 1", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1,
            kAudioUnitErr_InvalidElement, 0, false},
        {"Latency", kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, noErr, 8, false},
        {"MaximumFramesPerSlice", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, noErr, 4, true},
        {"ValueStrings of a continuous parameter", kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0,
            kAudioUnitErr_InvalidProperty, 0, false},
        {"ChannelLayout on output", kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0, noErr, 52, true},
        {"SetRenderCallback", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, noErr, 16, true},
        {"SetRenderCallback on output", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Output, 0,
            kAudioUnitErr_InvalidScope, 0, false},
        {"FactoryPresets", kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, noErr, 8, false},
        {"HostCallbacks", kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, noErr, 40, true},
        {"CocoaUI of a unit without an editor", kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
            kAudioUnitErr_InvalidProperty, 0, false},
        {"ParameterClumpName", kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, noErr, 16, false},
        {"PresentPreset", kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, noErr, 16, true},
        {"AUHostIdentifier", kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, noErr, 16, true},
        {"RequestViewController", kAudioUnitProperty_RequestViewController, kAudioUnitScope_Global, 0,
            kAudioUnitErr_InvalidProperty, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UInt32 size = 0;
        Boolean writable = false;
        EXPECT_EQ(AudioUnitGetPropertyInfo(gain, row.id, row.scope, row.element, &size, &writable), row.status);
        // A refused query promises nothing about the two out values, so they are checked on
        // success only.
        if (row.status == noErr) {
            EXPECT_EQ(size, row.size);
            EXPECT_EQ(bool(writable), row.writable);
        }
    }
    // A handle that is no open instance is refused by the control calls.
    int notAUnit = 0;
    EXPECT_EQ(AudioUnitInitialize(reinterpret_cast<AudioUnit>(&notAUnit)), kAudio_ParamError);
}

// Covers the whole path of a version-2 render: the host sets a callback and a parameter,
// initialises, and renders, and the unit pulls its input through Source::pull.
TEST_F(BuiltInUnitsTest, RenderAppliesTheGainInDecibels)
{
    AudioUnit gain = open("gain");
    Source source {{sine(1000, 44100, 512), sine(500, 44100, 512)}};
    connect(gain, source);
    // A gain of 6.0206 dB is a factor of 10^(6.0206/20), which is 2.0 to within float tolerance.
    // The comparison below can therefore use a plain doubling of the source samples.
    ASSERT_EQ(AudioUnitSetParameter(gain, 0, kAudioUnitScope_Global, 0, 6.0206f, 0), noErr);
    Output output(2, 512);
    // Rendering before AudioUnitInitialize must fail even though the input and the parameter are
    // already set. It must also fail before the input is pulled, which the pull count at the end
    // proves.
    EXPECT_EQ(render(gain, output, 512), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(AudioUnitInitialize(gain), noErr);
    ASSERT_EQ(render(gain, output, 512), noErr);
    for (int c = 0; c < 2; ++c) {
        // A step of 37 checks 14 frames per channel, from 0 to 481, spread over different phases
        // of the sine. The two channels carry different frequencies, so swapped channels would
        // show.
        for (int f = 0; f < 512; f += 37)
            EXPECT_NEAR(output.samples[c][f], source.channels[c][f] * 2.0f, 1e-5f);
    }
    // Two render calls were made but only the successful one may pull, and it pulls both channels
    // in a single callback.
    EXPECT_EQ(source.pulls, 1);
}

TEST_F(BuiltInUnitsTest, RenderRefusesWhatDoesNotFit)
{
    AudioUnit gain = open("gain");
    Source source {{sine(1000, 44100, 8192), sine(1000, 44100, 8192)}};
    ASSERT_EQ(AudioUnitInitialize(gain), noErr);
    // The stereo buffers hold 8192 frames, more than any row asks for, so the refusal of 4097
    // frames comes from the unit's slice limit and not from the buffer size.
    Output stereo(2, 8192), mono(1, 512);
    struct Row { const char* name; Output* output; UInt32 frames; UInt32 bus; OSStatus status; };
    // The row without an input has to come first. The callback stays set on the instance once a
    // later row connects it, and there is no step that removes it.
    const Row rows[] = {
        {"no input connected", &stereo, 512, 0, kAudioUnitErr_NoConnection},
        {"more frames than the maximum", &stereo, 4097, 0, kAudioUnitErr_TooManyFramesToProcess},
        {"a bus it has not", &stereo, 512, 1, kAudioUnitErr_InvalidElement},
        {"one buffer for two channels", &mono, 512, 0, kAudio_ParamError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) != "no input connected")
            connect(gain, source);
        AudioTimeStamp stamp;
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(AudioUnitRender(gain, &flags, &stamp, row.bus, row.frames, row.output->list()), row.status);
    }
    // The first three rows share the stereo output, so this one check after the loop covers them
    // together. Output fills its samples with -99, and a sample changed by any of those renders
    // would no longer match.
    EXPECT_EQ(stereo.samples[0][0], -99.0f) << "a refused render leaves the buffers alone";
}

// Runs units with different channel counts through the same steps, including an effect with no
// channels at all and two units that make sound without an input.
TEST_F(BuiltInUnitsTest, ChannelShapesOfTheBuiltInUnits)
{
    // Channel counts per unit, not bus counts. An inputs value of 0 means that no callback is
    // connected before initialising.
    struct Row { const char* subtype; OSType type; OSType maker; UInt32 inputs; UInt32 outputs; };
    const Row rows[] = {
        {"mono", kAudioUnitType_Effect, kBuiltInManufacturer, 1, 1},
        {"1to2", kAudioUnitType_Effect, kBuiltInManufacturer, 1, 2},
        {"zero", kAudioUnitType_Effect, kBuiltInManufacturer, 0, 0},
        {"clik", kAudioUnitType_MusicDevice, kBuiltInManufacturer, 0, 2},
        {"afpl", kAudioUnitType_Generator, kFourCC("appl"), 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtype);
        AudioUnit unit = open(row.subtype, row.type, row.maker);
        // One channel is enough because the units with an input in this table take mono. The
        // source is declared inside the loop and stays alive through the render that pulls from
        // it.
        Source source {{sine(200, 44100, 256)}};
        if (row.inputs)
            connect(unit, source);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
        // For the unit with zero outputs this builds a list with no buffers, and the render must
        // still succeed.
        Output output(row.outputs, 256);
        ASSERT_EQ(render(unit, output, 256), noErr);
        // Starts at 9, which no row expects, so a call that reports success without writing the
        // count fails the comparison.
        UInt32 inputBuses = 9;
        UInt32 size = 4;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &inputBuses, &size),
            noErr);
        // The conditional applies to the whole && expression: 1 for an effect that has input
        // channels, otherwise 0. So mono and 1to2 report one input bus, while zero, clik and afpl
        // report none.
        EXPECT_EQ(inputBuses, row.type == kAudioUnitType_Effect && row.inputs ? 1u : 0u);
        if (row.inputs == 1 && row.outputs == 2) {
            // Compares the complete channels exactly, since a mono input spread to two outputs
            // must give identical samples and not merely similar ones.
            EXPECT_EQ(output.samples[0], output.samples[1]);
        }
    }
}

// Initialising fails with the default slice size and succeeds once the host lowers it. The failed
// attempt must leave the instance usable for a second one.
TEST_F(BuiltInUnitsTest, TheUnitThatRefusesFourThousandFramesStaysUninitialised)
{
    AudioUnit unit = open("n4kf");
    EXPECT_EQ(AudioUnitInitialize(unit), kAudioUnitErr_FailedInitialization);
    Output output(2, 16);
    // A failed initialise must not leave the unit half ready: rendering still answers as if
    // AudioUnitInitialize had never been called, even for as few as 16 frames.
    EXPECT_EQ(render(unit, output, 16), kAudioUnitErr_Uninitialized);
    UInt32 frames = 512;
    // The slice size can be changed here because the unit is still uninitialised; the new limit is
    // what the next AudioUnitInitialize sees.
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                  sizeof frames),
        noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
}

// Walks the parameters of a unit with awkward descriptions and compares what the version-2 calls
// return with the registered ParameterDescription entries, in the same order.
TEST_F(BuiltInUnitsTest, HostileParametersArriveBitForBit)
{
    AudioUnit unit = open("host");
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    // The size query comes first because the number of parameters follows from it: each identifier
    // takes 4 bytes, so 12 bytes would mean three parameters.
    std::vector<AudioUnitParameterID> ids(size / 4);
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size), noErr);
    const auto& expected = component("host")->parameters;
    ASSERT_EQ(ids.size(), expected.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const ParameterDescription& p = expected[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(ids[i], p.identifier);
        AudioUnitParameterInfo info;
        UInt32 infoSize = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, ids[i], &info, &infoSize),
            noErr);
        // Floats are compared by their bits because == is false for a NaN compared with itself and
        // true for 0.0 against -0.0. Either would hide or invent a difference here.
        EXPECT_EQ(std::bit_cast<uint32_t>(info.minValue), std::bit_cast<uint32_t>(p.minimum));
        EXPECT_EQ(std::bit_cast<uint32_t>(info.maxValue), std::bit_cast<uint32_t>(p.maximum));
        EXPECT_EQ(std::bit_cast<uint32_t>(info.defaultValue), std::bit_cast<uint32_t>(p.defaultValue));
        EXPECT_EQ(info.clumpID, 1u);
        // The flag is expected for every parameter, including those that withhold the string. A
        // host therefore has to test the reference itself and not rely on the flag alone.
        EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_HasCFNameString);
        // A name that fills the whole field leaves no room for a terminating zero. The std::string
        // is built with an explicit length, since reading up to a terminator would run past the
        // field.
        if (p.name.size() >= sizeof info.name) {
            EXPECT_EQ(std::string(info.name, sizeof info.name), p.name.substr(0, sizeof info.name)) << "unterminated";
        }
        auto name = adoptObjectReference(&info.cfNameString);
        if (p.withholdsNameString) {
            EXPECT_FALSE(name);
        } else {
            ASSERT_TRUE(name && name->string());
            EXPECT_EQ(*name->string(), p.name);
        }
        auto unitName = adoptObjectReference(&info.unitName);
        // A unit name is present exactly when the parameter uses the custom unit; with any other
        // unit the field must come back empty.
        EXPECT_EQ(unitName.has_value(), p.unit == kAudioUnitParameterUnit_CustomUnit);

        // The default is written and read back unchanged, whatever its bits are, so the set and
        // get calls may not clamp, round or normalise it.
        float value = p.defaultValue;
        ASSERT_EQ(AudioUnitSetParameter(unit, ids[i], kAudioUnitScope_Global, 0, value, 0), noErr);
        float back = 0;
        ASSERT_EQ(AudioUnitGetParameter(unit, ids[i], kAudioUnitScope_Global, 0, &back), noErr);
        EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(value));
    }
    float ignored = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 12345, kAudioUnitScope_Global, 0, &ignored), kAudioUnitErr_InvalidParameter);
    // Parameters are addressed in the global scope; the input scope is refused with its own error,
    // distinct from that of an unknown identifier.
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Input, 0, 1, 0), kAudioUnitErr_InvalidScope);

    // Clump 1 is the identifier that each parameter reported above, so this resolves the group
    // name they share.
    AudioUnitParameterNameInfo clump {1, 0, nullptr};
    UInt32 clumpSize = sizeof clump;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &clump, &clumpSize), noErr);
    EXPECT_EQ(*adoptObjectReference(&clump.outName)->string(), "Everything");
}

// Follows one instance through preset selection, a manual change and a saved state, then loads
// that state into another instance of the same unit and offers it to a different unit.
TEST_F(BuiltInUnitsTest, PresetsAndStateRoundTrip)
{
    AudioUnit gain = open("gain");
    ObjectReference list = nullptr;
    UInt32 size = 8;
    ASSERT_EQ(AudioUnitGetProperty(gain, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &list, &size), noErr);
    auto presets = adoptObjectReference(&list);
    ASSERT_EQ(presets->count(), 3u);
    EXPECT_EQ(*presets->at(1)->find("presetName")->string(), "Quieter");

    // The preset is chosen by its number, 2, and the name may be null. Its gain of 6 dB is read
    // back through the parameter to show that selecting a preset really applies it.
    AUPreset louder {2, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(gain, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &louder, sizeof louder), noErr);
    float value = 0;
    ASSERT_EQ(AudioUnitGetParameter(gain, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_FLOAT_EQ(value, 6.0f);
    // The unit has three factory presets, so number 7 matches none. The refusal must also leave
    // the earlier selection in place, as the name in the saved state shows.
    AUPreset none {7, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(gain, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &none, sizeof none),
        kAudioUnitErr_InvalidPropertyValue);

    // Moves the parameter away from the preset's 6 dB before saving, so the state has to carry the
    // live value and not just the preset number.
    ASSERT_EQ(AudioUnitSetParameter(gain, 0, kAudioUnitScope_Global, 0, -12.5f, 0), noErr);
    ObjectReference state = nullptr;
    size = 8;
    ASSERT_EQ(AudioUnitGetProperty(gain, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    auto info = adoptObjectReference(&state);
    ASSERT_TRUE(info && info->isDictionary());
    // The state keeps the name of the last preset chosen, although the parameter has since been
    // changed by hand.
    EXPECT_EQ(*info->find("name")->string(), "Louder");

    AudioUnit second = open("gain");
    // The caller keeps ownership of this reference: it is passed to two set calls and deleted at
    // the end. A set call that released it would break the second use.
    ObjectReference handed = makeObjectReference(*info);
    EXPECT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8), noErr);
    float restored = 0;
    ASSERT_EQ(AudioUnitGetParameter(second, 0, kAudioUnitScope_Global, 0, &restored), noErr);
    EXPECT_FLOAT_EQ(restored, -12.5f);

    // Another unit's state is refused and changes nothing.
    AudioUnit mono = open("mono");
    // Set to 3 dB beforehand so that a partial restore would be visible, because the offered state
    // holds -12.5.
    ASSERT_EQ(AudioUnitSetParameter(mono, 0, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    EXPECT_EQ(AudioUnitSetProperty(mono, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8),
        kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(AudioUnitGetParameter(mono, 0, kAudioUnitScope_Global, 0, &restored), noErr);
    EXPECT_FLOAT_EQ(restored, 3.0f);
    delete handed;
}

// Renders about one second in consecutive slices while the host reports the beat position, and
// collects the frame of each non-zero sample.
TEST_F(BuiltInUnitsTest, TheClickInstrumentClicksOnTheHostsBeats)
{
    AudioUnit click = open("clik", kAudioUnitType_MusicDevice);
    // Stands in for the host's transport. The callback returns whatever beat was stored last, so
    // the loop must update it before each render.
    struct Host {
        double beat = 0;
        static OSStatus beatAndTempo(void* data, Float64* beat, Float64* tempo)
        {
            *beat = static_cast<Host*>(data)->beat;
            *tempo = 120;
            return noErr;
        }
    } host;
    HostCallbackInfo callbacks;
    callbacks.hostUserData = &host;
    callbacks.beatAndTempoProc = Host::beatAndTempo;
    ASSERT_EQ(AudioUnitSetProperty(click, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                  sizeof callbacks),
        noErr);
    ASSERT_EQ(AudioUnitInitialize(click), noErr);
    std::vector<UInt32> clicks;
    const UInt32 slice = 512;
    // 87 slices are rendered. The last starts at frame 44032 and ends at 44543, which brings the
    // third beat at frame 44100 into range.
    for (UInt32 start = 0; start < 44100; start += slice) {
        // The beat given is that of the slice's first frame. The slice at 22016 starts at about
        // beat 0.998, so the unit must place the click of beat 1 at offset 34, which is frame
        // 22050.
        host.beat = start * 2.0 / 44100;  // 120 beats a minute.
        Output output(2, slice);
        ASSERT_EQ(render(click, output, slice, start), noErr);
        for (UInt32 f = 0; f < slice; ++f) {
            // Each click must be one single non-zero sample, and silence must be written as exact
            // zeros. Output starts out at -99, so frames the unit left unwritten would be counted
            // as clicks.
            if (output.samples[0][f] != 0)
                clicks.push_back(start + f);
        }
    }
    EXPECT_EQ(clicks, (std::vector<UInt32> {0, 22050, 44100}));
}

TEST_F(BuiltInUnitsTest, TheCustomEditorUnitNamesItsEditor)
{
    AudioUnit unit = open("edit");
    AudioUnitCocoaViewInfo info;
    UInt32 size = sizeof info;
    // A unit with an editor answers this property, whereas the plain gain refuses it with
    // kAudioUnitErr_InvalidProperty.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size), noErr);
    EXPECT_EQ(*adoptObjectReference(&info.mCocoaAUViewBundleLocation)->string(), kBuiltInEditorBundle);
    EXPECT_EQ(*adoptObjectReference(&info.mCocoaAUViewClass[0])->string(), kBuiltInEditorClass);
}

TEST_F(BuiltInUnitsTest, TheHangingUnitBlocksInTheArmedStepUntilReleased)
{
    AudioUnit unit = open("hang");
    // Armed before the thread starts, so the Reset made there cannot slip through.
    UnitFaults::setHangStep(UnitStep::Reset);
    std::atomic<bool> returned {false};
    // The blocking call needs a thread of its own, because this thread has to stay free to release
    // it.
    std::thread caller([&] {
        (void)AudioUnitReset(unit, kAudioUnitScope_Global, 0);
        returned = true;
    });
    // Waits until the call is known to be inside the armed step. Without this, the check that it
    // has not returned could pass merely because the thread had not started.
    while (UnitFaults::hangingCalls() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    // Disarmed first, since the final Reset runs on this thread and would block with nobody left
    // to release it.
    UnitFaults::setHangStep(std::nullopt);
    UnitFaults::releaseHangs();
    caller.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
}

TEST_F(BuiltInUnitsTest, TheCrashingUnitStopsTheProcessInTheArmedStep)
{
    // In this style the death test runs in a freshly started process and not in a plain fork of
    // the current one, which matters once other threads have existed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two good renders, then the third one stops the process.
    auto renderThrice = [this] {
        // The 2 is the number of render calls let through before the crash. It is armed inside the
        // lambda, so the setting takes effect in the child process only.
        UnitFaults::setCrashStep(UnitStep::Render, 2);
        AudioUnit unit = open("crsh");
        Source source {{sine(100, 44100, 64), sine(100, 44100, 64)}};
        connect(unit, source);
        (void)AudioUnitInitialize(unit);
        Output output(2, 64);
        for (int i = 0; i < 2; ++i) {
            // An early failure exits with 3 and a surviving third render with 0. Both are ordinary
            // exits, so neither satisfies the expected SIGSEGV.
            if (render(unit, output, 64) != noErr)
                std::exit(3);
        }
        (void)render(unit, output, 64);
        std::exit(0);
    };
    EXPECT_EXIT(renderThrice(), ::testing::KilledBySignal(SIGSEGV), "");
}
