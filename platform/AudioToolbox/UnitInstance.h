// UnitInstance: one open Audio Unit (version 2): properties by number, initialisation, render, reset and parameters.
#pragma once

// The C functions of AudioUnit.h reach an instance through its handle
// (AudioUnit is the instance). Control calls (properties, initialisation,
// reset, state) may come from any thread and serialise on the instance's
// lock; render and the parameter calls are real-time: they take no lock and
// allocate nothing. Uninitialise, reset and state restores pause rendering
// and wait until a render in progress has left.
//
// Property listeners run synchronously on the thread that made the change,
// with no lock of ours held. Subclasses give the signal processing
// (process()) and what differs per kind of unit.

#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/ComponentRecord.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct OpaqueAudioUnit {
    virtual ~OpaqueAudioUnit() = default;
};

using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
    AudioUnitScope inScope, AudioUnitElement inElement);

namespace platform::audiotoolbox {

class UnitInstance : public OpaqueAudioUnit {
public:
    explicit UnitInstance(const ComponentRecord& record);
    ~UnitInstance() override;
    UnitInstance(const UnitInstance&) = delete;
    UnitInstance& operator=(const UnitInstance&) = delete;

    const ComponentRecord& record() const { return m_record; }

    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* outSize,
        Boolean* outWritable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
        UInt32* ioSize);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
        UInt32 size);
    OSStatus addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    OSStatus removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);

    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset(AudioUnitScope scope, AudioUnitElement element);
    bool isInitialized() const { return m_state.load(std::memory_order_acquire) == State::Initialized; }

    // Real-time.
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
        AudioBufferList* ioData) noexcept;
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
        AudioUnitParameterValue* outValue) const noexcept;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
        AudioUnitParameterValue value) noexcept;

    UInt32 inputChannels() const { return m_inputChannels; }
    UInt32 outputChannels() const { return m_outputChannels; }
    double sampleRate() const { return m_sampleRate; }
    UInt32 maximumFrames() const { return m_maximumFrames; }

protected:
    // Control thread, instance lock held. Prepares for rendering at the
    // current rate, channel counts and maximum frames.
    virtual OSStatus prepare() { return noErr; }
    virtual void unprepare() { }
    // Real-time: `frames` frames from `input` (inputChannels() buffers, or
    // none for a unit without input) into `output` (outputChannels() buffers).
    virtual OSStatus process(const float* const* input, float* const* output, UInt32 frames,
        const AudioTimeStamp& timeStamp) noexcept = 0;
    virtual void resetState() { }
    // The unit's own part of its state, and taking it back; false refuses it.
    virtual foundation::Dictionary saveState() const { return {}; }
    virtual bool restoreState(const foundation::Dictionary&) { return true; }
    // Selects a factory preset's values; false for none of that number.
    virtual bool selectPreset(SInt32 number);
    virtual double latencySeconds() const { return 0; }
    // How many calls of the render callback share one render's frames.
    virtual UInt32 inputPulls() const { return 1; }
    // Extra properties of a kind of unit; kAudioUnitErr_InvalidProperty for none.
    virtual OSStatus extraProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*)
    {
        return kAudioUnitErr_InvalidProperty;
    }

    // Real-time: the parameter's value by its index in parameters().
    float parameterValue(size_t index) const noexcept { return readValue(index); }
    void setParameterValue(size_t index, float value) noexcept { writeValue(index, value); }
    // Where values live: a lock-free table unless a kind of unit keeps its own.
    virtual float readValue(size_t index) const noexcept { return m_values[index].load(std::memory_order_relaxed); }
    virtual void writeValue(size_t index, float value) noexcept { m_values[index].store(value, std::memory_order_relaxed); }
    const std::vector<ParameterDescription>& parameters() const { return m_parameters; }
    // Construction only: a kind of unit whose parameters and presets are its own, not its record's.
    void setDescriptions(std::vector<ParameterDescription> parameters, std::vector<FactoryPreset> presets);
    // Control thread, instance lock held: a kind of unit whose parameters can change after it was opened brings
    // them up to date here; it runs before every property is read, asked about or written.
    virtual void refreshParameters() { }
    // Control thread, instance lock held: the parameters from now on. Rendering pauses meanwhile, and a parameter
    // call that meets the change fails with kAudioUnitErr_CannotDoInCurrentContext rather than wait;
    // `whileStopped` runs once neither can read the old list, for a kind of unit to swap what it keeps beside it.
    void replaceParameters(std::vector<ParameterDescription> parameters, const std::function<void()>& whileStopped);
    std::optional<size_t> parameterIndex(AudioUnitParameterID id) const noexcept;
    const HostCallbackInfo& hostCallbacks() const { return m_hostCallbacks; }
    void propertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    bool hasInput() const { return m_inputChannels > 0 && m_record.description.componentType != kAudioUnitType_MusicDevice
            && m_record.description.componentType != kAudioUnitType_Generator; }

    mutable std::recursive_mutex m_lock;

private:
    enum class State : uint8_t { Uninitialized, Initialized, Paused };
    OSStatus checkScope(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) const;
    // Stops rendering and waits for a render in progress to leave; returns the state to restore.
    State pauseRendering();
    void resumeRendering(State state);
    foundation::Value classInfo() const;
    OSStatus setClassInfo(const foundation::Value& info);

    void resetValues();

    const ComponentRecord& m_record;
    std::vector<ParameterDescription> m_parameters;
    std::vector<FactoryPreset> m_presets;
    std::atomic<State> m_state {State::Uninitialized};
    std::atomic<int> m_inRender {0};
    // Parameter calls in progress, and whether the list is being replaced: each side announces itself before it
    // looks at the other, so a call never reads a list that is being replaced.
    class ParameterCall;
    mutable std::atomic<int> m_inParameterCall {0};
    std::atomic<bool> m_replacingParameters {false};
    double m_sampleRate = 44100;
    UInt32 m_maximumFrames = 4096;
    UInt32 m_inputChannels = 2;
    UInt32 m_outputChannels = 2;
    std::unique_ptr<std::atomic<float>[]> m_values;
    AURenderCallbackStruct m_renderCallback;
    HostCallbackInfo m_hostCallbacks;
    SInt32 m_presentPreset = -1;
    std::string m_presentPresetName = "Untitled";
    std::optional<std::string> m_hostName;
    // Render buffers, made by initialize() for the maximum frames.
    std::vector<float> m_inputStorage;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    std::vector<uint8_t> m_pullList;

    struct Listener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };
    std::mutex m_listenerLock;
    std::vector<Listener> m_listeners;  // Guarded by m_listenerLock.
};

} // namespace platform::audiotoolbox
