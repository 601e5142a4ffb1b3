// AUEventListenerTests: property and parameter events reach a listener on its run loop, in its mode, and never after disposal.
#include "UnitTestSupport.h"

#include "platform/AudioToolbox/AUEventListener.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::audiotoolbox;
using namespace platform::audiotoolbox::testing;
using platform::dispatch::RunLoop;

namespace {

// Keeps what a listener was told, with entry i of both lists belonging to the same event. The
// callback is a plain function, so the object comes in through userData and must outlive the
// listener's deliveries.
struct Heard {
    std::vector<AudioUnitEventType> types;
    std::vector<float> values;
    static void callback(void* userData, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value)
    {
        auto* heard = static_cast<Heard*>(userData);
        heard->types.push_back(event->mEventType);
        heard->values.push_back(value);
    }
};

AudioUnitEvent propertyEvent(AudioUnit unit, AudioUnitPropertyID id)
{
    AudioUnitEvent event;
    // The type decides which member of mArgument is read, so the two must be set as a pair.
    event.mEventType = kAudioUnitEvent_PropertyChange;
    event.mArgument.mProperty = {unit, id, kAudioUnitScope_Global, 0};
    return event;
}

AudioUnitEvent parameterEvent(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitEvent event;
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
    return event;
}

} // namespace

// Follows one listener from registration to disposal. The count of events heard must reach two and
// then stay there, which is how the later steps show that nothing more was delivered.
TEST_F(BuiltInUnitsTest, EventsArriveOnTheListenersRunLoopOnly)
{
    platform::testing::World world;
    AudioUnit gain = open("gain");
    Heard heard;
    AUEventListenerRef listener = nullptr;
    // The two zeros are the notification interval and the value granularity, so no delay is asked
    // for between notices.
    ASSERT_EQ(AUEventListenerCreate(Heard::callback, &heard, &RunLoop::main(), RunLoop::kDefaultMode, 0, 0, &listener), noErr);
    AudioUnitEvent preset = propertyEvent(gain, kAudioUnitProperty_PresentPreset);
    AudioUnitEvent parameter = parameterEvent(gain, 0);
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &preset), noErr);
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &parameter), noErr);

    AUPreset quieter {1, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(gain, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &quieter, sizeof quieter), noErr);
    // The wildcard stands for the unit's parameters as a whole, so the listener registered for
    // parameter 0 has to hear it.
    AudioUnitParameter any {gain, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &any), noErr);
    EXPECT_TRUE(heard.types.empty()) << "nothing before the run loop runs";

    world.runUntilIdle();
    // Comparing the whole list checks the order, property before parameter as they were caused,
    // and also that neither event came twice.
    EXPECT_EQ(heard.types, (std::vector<AudioUnitEventType> {kAudioUnitEvent_PropertyChange, kAudioUnitEvent_ParameterValueChange}));
    // The notice itself carried no value; the listener is handed the parameter's current one,
    // which preset 1 has set to -6 dB.
    EXPECT_FLOAT_EQ(heard.values.back(), -6.0f);

    // The sender of a notice does not hear its own.
    AudioUnitParameter one {gain, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterListenerNotify(listener, nullptr, &one), noErr);
    world.runUntilIdle();
    EXPECT_EQ(heard.types.size(), 2u);

    // Events queued before disposal are dropped.
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &one), noErr);
    // Disposed while the notice is still waiting: running the loop before this line would deliver
    // it and make the count three.
    ASSERT_EQ(AUListenerDispose(listener), noErr);
    world.runUntilIdle();
    EXPECT_EQ(heard.types.size(), 2u);
    // A second disposal of the same reference must be reported as an error.
    EXPECT_EQ(AUListenerDispose(listener), kAudio_ParamError);
}

// The same notice is offered to the run loop twice, first by the ordinary run and then in the
// modal mode, and may arrive only the second time.
TEST_F(BuiltInUnitsTest, AListenerInAnotherModeWaitsForThatMode)
{
    platform::testing::World world;
    AudioUnit gain = open("gain");
    Heard heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(Heard::callback, &heard, &RunLoop::main(), RunLoop::kModalPanelMode, 0, 0, &listener), noErr);
    AudioUnitEvent parameter = parameterEvent(gain, 0);
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &parameter), noErr);
    AudioUnitParameter one {gain, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &one), noErr);
    world.runUntilIdle();
    EXPECT_TRUE(heard.types.empty());
    // The event must have been kept, not dropped, while the loop ran without this mode.
    RunLoop::main().runReady(RunLoop::kModalPanelMode);
    EXPECT_EQ(heard.types.size(), 1u);
    ASSERT_EQ(AUListenerDispose(listener), noErr);
}
