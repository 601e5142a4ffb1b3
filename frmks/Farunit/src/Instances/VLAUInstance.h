// VLAUInstance: an installed Audio Unit in use, its channels split over identical sub-units.
#pragma once

// The one object through which the system uses a unit: load it for a rate and
// channel count, render through it in place, reconfigure it, and drive its
// parameters, presets and state. When the unit cannot take every channel of
// the stream at once, identical sub-units share them out in channel order;
// state changes of the first reach the others, so they stay identical.
//
// Notices go to the default centre with the instance as object, each twice:
// VLAUInstanceDidChangeNotification with its "type", then the older name
// without user info. "loaded", "invalidated", latency and parameter-list
// notices are posted on the main thread; "parameterChanged" after a state
// change on the thread that reported it.
//
// Threads: the sub-unit list sits under `unitsLock` (readers get copies; the
// render thread only tries it and lets a block pass while the list is being
// replaced); rate, channels and reconfiguration under `audioProcessingLock`;
// a change of rate or channel count seen while rendering is applied on the
// render thread, sub-units made there included. A block whose channel count
// has no split (0, or odd above 1) passes through unprocessed.

#include "VLAUInstanceConfig.h"
#include "VLAUSubUnit.h"

#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"
#include "platform/System/WorkGroup.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VLAUInstanceAudioPorts;

inline constexpr const char* VLAUInstanceDidChangeNotification = "VLAUInstanceDidChangeNotification";
inline constexpr const char* VLAUInstanceLoadedNotification = "VLAUInstanceLoadedNotification";
inline constexpr const char* VLAUInstanceInvalidatedNotification = "VLAUInstanceConnectionInvalidatedNotification";
inline constexpr const char* VLAUInstanceParameterChangedNotification = "VLAUInstanceParameterChangedNotification";
inline constexpr const char* VLAUInstanceParameterListChangedNotification = "VLAUInstanceParameterListChangedNotification";
inline constexpr const char* VLAUInstanceDidChangeTypeUserInfoKey = "type";
inline constexpr const char* VLAUInstanceDidChangeTypeLoaded = "loaded";
inline constexpr const char* VLAUInstanceDidChangeTypeInvalidated = "invalidated";
inline constexpr const char* VLAUInstanceDidChangeTypeParameterChanged = "parameterChanged";
inline constexpr const char* VLAUInstanceDidChangeTypeParameterListChanged = "parameterListChanged";

// The sub-units of one load that have not reported yet; a newer load's token
// makes an older load's completions harmless.
struct VLAUInstanceInitToken {
    std::atomic<int32_t> remainingInit {0};
};

// How many sub-units a stream of `channels` needs, and the channels of each;
// {0, 0} when the count has no split (0, or odd above 1).
struct VLAUChannelSplit {
    uint32_t subUnits = 0;
    uint32_t channelsEach = 0;
};
VLAUChannelSplit VLAUSplitChannels(uint32_t channels, uint32_t maxInputChannels, uint32_t maxOutputChannels, bool wrapped);

class VLAUInstance : public platform::observation::Observable, public std::enable_shared_from_this<VLAUInstance> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Completion = std::function<void(AudioUnit unit, int32_t error)>;
    using ObserverBlock = std::function<void(const platform::observation::Notification&)>;
    using ObserverToken = std::shared_ptr<platform::observation::NotificationCenter::Observer>;

    static std::shared_ptr<VLAUInstance> initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor);
    static std::shared_ptr<VLAUInstance> initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
        std::optional<std::string> uid, bool inProcess);
    static std::shared_ptr<VLAUInstance> initWithConfig(std::shared_ptr<VLAUInstanceConfig> config);
    explicit VLAUInstance(PassKey);
    ~VLAUInstance() override;

    void setDescriptor(std::shared_ptr<VLAUDescriptor> descriptor);
    std::shared_ptr<VLAUDescriptor> descriptor() const;
    std::shared_ptr<VLAUInstanceConfig> config() const;
    bool inProcess() const;
    bool liveParameters() const;
    std::string uid() const;
    std::optional<std::string> hostServiceLabel() const;
    // No inside the host process; otherwise whether the unit is reached through a host.
    bool isWrapped() const;
    int32_t ch_in() const { return m_ch_in.load(); }
    int32_t ch_out() const { return m_ch_out.load(); }

    // Loading. Settings count only as a dictionary with entries. The status is
    // 0 while the load goes on (the completion reports its end) or the failure.
    int32_t instantiateAudioUnitWithSettings(const std::optional<platform::foundation::Value>& settings, double rate,
        uint32_t channels, bool wait, Completion completion);
    int32_t instantiateAudioUnitWithSettings(const std::optional<platform::foundation::Value>& settings, double rate);
    void reload();
    void destroyAudioUnit();
    bool valid() const;
    AudioUnit audioUnit() const;
    bool isV3audioUnit() const;
    std::vector<std::shared_ptr<VLAUSubUnit>> units() const;
    void forEachInstance(const std::function<void(AudioUnit)>& block) const;

    // Rendering. Real-time for a block of the instance's rate and channels.
    // The visualizer tap is fed first, then the block is rendered in place.
    float* const* processSamples(float* const* channelData, uint32_t channels, int32_t frames, double rate) noexcept;
    // The same without the tap feed: for the audio the receive ports hand over.
    float* const* renderSamples(float* const* channelData, uint32_t channels, int32_t frames, double rate) noexcept;
    void setRateIfNecessary(double rate, uint32_t channels);
    void reset();
    void setRenderWorkgroup(std::shared_ptr<platform::system::WorkGroup> workgroup);
    std::shared_ptr<platform::system::WorkGroup> renderWorkgroup() const;
    double rate() const;
    uint32_t channels() const;
    double processingLatency() const;
    bool unitAcceptsInput() const { return m_unitAcceptsInput.load(); }

    // State, parameters, presets.
    std::optional<platform::foundation::Value> audioUnitSettings();
    void setAudioUnitSettings(const std::optional<platform::foundation::Value>& settings);
    void setAudioUnitSettings(const std::optional<platform::foundation::Value>& settings, bool ignoreMainInstance);
    void setAudioUnitSettings(const std::optional<platform::foundation::Value>& settings, bool ignoreMainInstance,
        bool notify);
    std::optional<platform::foundation::Value> loadSettings() const;
    platform::foundation::Value parametersValues();
    void setParameterValues(const platform::foundation::Value& values);
    void forEachParameter(const VLAUSubUnit::ParameterBlock& block);
    std::vector<AudioUnitParameterID> parameterIDs();
    std::optional<std::vector<std::string>> valueStringsForParameter(AudioUnitParameterID id);
    float valueForParameter(AudioUnitParameterID id);
    std::map<AudioUnitParameterID, std::string> parameterGroupNames();
    void setValue(float value, AudioUnitParameterID id);
    void selectPreset(const std::optional<platform::audiotoolbox::AUAudioUnitPreset>& preset);
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> selectedPreset();
    std::vector<platform::audiotoolbox::AUAudioUnitPreset> factoryPresets();

    // The receive port of the unit host and the visualizer tap, made with the
    // instance; `destroyAudioUnit` closes both receive ports and clears both names.
    const std::shared_ptr<VLAUInstanceAudioPorts>& audioPorts() const { return m_audioPorts; }
    // The visualizer tap's receive port name, as the audio ports open, re-announce or close it.
    void setVisualizerRecievePortName(const std::optional<std::string>& name);
    std::optional<std::string> visualizerRecievePortName() const;

    // The editor of the first sub-unit (made first, when there is none). Without
    // insets, no visualizer mode; with insets, visualizer mode exactly when a
    // tap receive name is set. A load that fails answers no editor.
    void getViewWithBlock(VLAUSubUnit::ViewCompletion completion);
    void getViewWithBlock(VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets);
    void getViewWithBlock(VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer);

    // Observers of the older-named parameter (list) notices, on the main queue.
    ObserverToken addParameterChangeObserver(ObserverBlock block);
    void removeParameterChangeObserver(const ObserverToken& token);
    ObserverToken addParameterListChangeObserver(ObserverBlock block);
    void removeParameterListChangeObserver(const ObserverToken& token);
    void setParameterChangeObservationsActive(bool active);
    void setParameterListChangeObservationsActive(bool active);

    // The load in progress, for tests.
    std::shared_ptr<VLAUInstanceInitToken> loadToken() const { return std::atomic_load(&m_loadToken); }

private:
    int32_t createRequiredInstances(uint32_t count, const std::optional<platform::foundation::Value>& settings,
        bool wait, bool notifyOnComplete);
    void finishAudioUnitInit(const std::shared_ptr<VLAUSubUnit>& subUnit, AudioUnit unit, int32_t error,
        const std::shared_ptr<VLAUInstanceInitToken>& token);
    void audioUnitInitialized(AudioUnit unit, int32_t error);
    void updateChannelCounts();
    bool reconfigure(double rate, uint32_t channels);
    void setUnits(std::vector<std::shared_ptr<VLAUSubUnit>> units);
    void updateObservers();
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> observeFirstSubUnit(
        const std::shared_ptr<VLAUSubUnit>& first);
    void post(const char* type, const char* olderName);
    void postOnMain(const char* type, const char* olderName);
    void unitInvalidated(AudioUnit unit);
    void descriptorValidityChanged();
    std::shared_ptr<VLAUSubUnit> firstUnit() const;
    // The counts are guarded by m_fieldsLock.
    ObserverToken addObserverOf(const char* name, ObserverBlock block, int32_t& count, bool reevaluate);
    void removeObserverOf(const ObserverToken& token, int32_t& count);

    mutable std::mutex m_fieldsLock;
    std::shared_ptr<VLAUDescriptor> m_descriptor;    // Guarded by m_fieldsLock.
    std::shared_ptr<VLAUInstanceConfig> m_config;    // Guarded by m_fieldsLock.
    Completion m_completion;                          // Guarded by m_fieldsLock.
    std::optional<platform::foundation::Value> m_loadSettings;  // Guarded by m_fieldsLock.
    std::optional<std::vector<platform::audiotoolbox::AUAudioUnitPreset>> m_factoryPresets;  // Guarded by m_fieldsLock.
    std::shared_ptr<platform::system::WorkGroup> m_renderWorkgroup;  // Guarded by m_fieldsLock.
    int32_t m_parameterChangeObserverCount = 0;       // Guarded by m_fieldsLock.
    int32_t m_parameterListChangeObserverCount = 0;   // Guarded by m_fieldsLock.
    bool m_parameterChangeObservationsActive = false;      // Guarded by m_fieldsLock.
    bool m_parameterListChangeObservationsActive = false;  // Guarded by m_fieldsLock.

    std::atomic<int32_t> m_ch_in {2};
    std::atomic<int32_t> m_ch_out {2};
    std::atomic<double> m_rate {0};
    std::atomic<uint32_t> m_channels {2};
    std::atomic<bool> m_unitAcceptsInput {false};
    std::atomic<bool> m_destroyed {false};

    mutable std::recursive_mutex m_unitsLock;
    std::vector<std::shared_ptr<VLAUSubUnit>> m_units;  // Guarded by m_unitsLock.
    mutable std::recursive_mutex m_audioProcessingLock;

    std::shared_ptr<VLAUInstanceAudioPorts> m_audioPorts;  // Set once, as the instance is made.
    std::shared_ptr<VLAUInstanceInitToken> m_loadToken;  // Atomic.
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> m_subUnitObservations;  // Guarded by m_unitsLock.
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_validityObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_invalidationObserver;  // Guarded by m_fieldsLock.
};
