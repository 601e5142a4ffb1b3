// AUAudioUnit: the base of version-3 units: buses, render resources, the render block, state, presets and the parameter tree.
#pragma once

// A subclass gives its buses, its tree and its internal render block; the
// base keeps the rest. Control members may be called from any thread and are
// not serialised by the base; the internal render block runs on the render
// thread and must neither lock nor allocate. Changes of "parameterTree",
// "fullState" and "latency" are announced to key-value observers.
//
// registerSubclass() makes the unit a component of the current registry,
// seen by this process only; opening it as a version-2 instance wraps a new
// object of the subclass (V3BridgeUnit.h).

#include "platform/AudioToolbox/AUParameterTree.h"
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

using AUAudioFrameCount = UInt32;

class AUAudioUnitBus {
public:
    explicit AUAudioUnitBus(AudioStreamBasicDescription format) : m_format(format) { }
    const AudioStreamBasicDescription& format() const { return m_format; }
    // Fails for more channels than maximumChannelCount() or a format that is not 32-bit float.
    [[nodiscard]] Result<void> setFormat(const AudioStreamBasicDescription& format);
    UInt32 maximumChannelCount() const { return m_maximumChannelCount; }
    void setMaximumChannelCount(UInt32 count) { m_maximumChannelCount = count; }

private:
    AudioStreamBasicDescription m_format;
    UInt32 m_maximumChannelCount = 64;
};

using AUAudioUnitBusArray = std::vector<std::shared_ptr<AUAudioUnitBus>>;

struct AUAudioUnitPreset {
    int64_t number = 0;
    std::string name;
    bool operator==(const AUAudioUnitPreset&) const = default;
};

// Real-time: pulls `frames` of input bus `bus` into `inputData`.
using AURenderPullInputBlock = std::function<OSStatus(AudioUnitRenderActionFlags* actionFlags,
    const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t bus, AudioBufferList* inputData)>;
struct AURenderEvent;
// Real-time: renders `frames` into `outputData` of bus `outputBus`.
using AUInternalRenderBlock = std::function<OSStatus(AudioUnitRenderActionFlags* actionFlags,
    const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t outputBus, AudioBufferList* outputData,
    const AURenderEvent* realtimeEventListHead, const AURenderPullInputBlock& pullInputBlock)>;

// A 32-bit float, non-interleaved format.
AudioStreamBasicDescription standardFormat(double sampleRate, UInt32 channels);

class AUAudioUnit : public observation::Observable, public std::enable_shared_from_this<AUAudioUnit> {
public:
    explicit AUAudioUnit(const AudioComponentDescription& description);
    ~AUAudioUnit() override;

    const AudioComponentDescription& componentDescription() const { return m_description; }
    virtual const AUAudioUnitBusArray& inputBusses() const = 0;
    virtual const AUAudioUnitBusArray& outputBusses() const = 0;

    AUAudioFrameCount maximumFramesToRender() const { return m_maximumFrames; }
    // Only while render resources are not allocated.
    void setMaximumFramesToRender(AUAudioFrameCount frames) { m_maximumFrames = frames; }
    virtual bool canProcessInPlace() const { return false; }

    // Subclasses call the base first. Fails when the buses' formats disagree in rate.
    [[nodiscard]] virtual Result<void> allocateRenderResources();
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const { return m_allocated; }
    virtual AUInternalRenderBlock internalRenderBlock() = 0;

    // The unit's state: its codes, its present preset's name and every parameter's value by address.
    virtual foundation::Value fullState() const;
    // False, changing nothing, for the state of another unit.
    virtual bool setFullState(const foundation::Value& state);

    virtual std::vector<AUAudioUnitPreset> factoryPresets() const { return {}; }
    std::optional<AUAudioUnitPreset> currentPreset() const { return m_currentPreset; }
    // Selecting a factory preset (a number of 0 or more) applies it through selectFactoryPreset().
    virtual void setCurrentPreset(std::optional<AUAudioUnitPreset> preset);

    std::shared_ptr<AUParameterTree> parameterTree() const { return m_parameterTree; }
    void setParameterTree(std::shared_ptr<AUParameterTree> tree);

    double latency() const { return m_latency; }
    virtual void reset() { }

    // The editor's view controller; none by default, delivered at once.
    using ViewControllerCompletion = std::function<void(std::shared_ptr<void> viewController)>;
    virtual void requestViewController(ViewControllerCompletion completion) { completion(nullptr); }

    using Factory = std::function<std::shared_ptr<AUAudioUnit>(const AudioComponentDescription&)>;
    // Adds the subclass as a component of this process; its handle, or null when the description is taken.
    static AudioComponent registerSubclass(Factory factory, const AudioComponentDescription& description,
        std::string name, UInt32 version);

protected:
    virtual void selectFactoryPreset(int64_t number) { (void)number; }
    // Announces a new latency to observers.
    void setLatency(double seconds);

private:
    AudioComponentDescription m_description;
    AUAudioFrameCount m_maximumFrames = 512;
    bool m_allocated = false;
    std::optional<AUAudioUnitPreset> m_currentPreset;
    std::shared_ptr<AUParameterTree> m_parameterTree;
    double m_latency = 0;
};

} // namespace platform::audiotoolbox
