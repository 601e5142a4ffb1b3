// VLAUSubUnit: one Audio Unit of an instance, driven through the version-2 interface and rendered in place.
#pragma once

// A sub-unit opens its component (in process, or asynchronously for a
// version-3 unit), sets the stream formats, channel layouts, the input and
// host callbacks up, initialises the unit and renders the caller's channels
// in place. The owning instance observes its keys "settings" (state or a
// parameter changed), "processingLatency" and "parameterTreeUpdated" (the
// parameter list changed).
//
// Threads: units are made on the main thread; the render thread calls
// processSamples() without a lock and owns the render baton and the sample
// time; rate, channel count, `initialized` and the unit reference sit under
// the recursive state lock while (un)initialising. Change listeners run on
// the run loop of the thread that made them.

#include "VLAUEventListener.h"
#include "VLAUInstanceConfig.h"
#include "VLAURemoteViewCoding.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/AudioToolbox/AudioUnit.h"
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

namespace platform::audiotoolbox {
class AUAudioUnit;
}

// The host identity every unit is offered, from the main bundle's name and
// short version ("2.4.1b3": major 2, minor and bug 0x41, stage 2, 3).
struct VLAUHostIdentity {
    std::string hostName;
    uint8_t majorRev = 0;
    uint8_t minorAndBugRev = 0;
    uint8_t stage = 0;
    uint8_t nonRelRev = 0;
    UInt32 packedVersion() const
    {
        return (UInt32(majorRev) << 24) | (UInt32(minorAndBugRev) << 16) | (UInt32(stage) << 8) | nonRelRev;
    }
};
VLAUHostIdentity VLAUHostIdentityFromBundle(const std::string& bundleName, const std::string& shortVersion);

class VLAUSubUnit : public platform::observation::Observable, public std::enable_shared_from_this<VLAUSubUnit> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Completion = std::function<void(AudioUnit unit, int32_t error)>;
    using Handler = std::function<void()>;
    using ParameterBlock = std::function<void(AudioUnit unit, AudioUnitParameterID id, const AudioUnitParameterInfo& info)>;

    static std::shared_ptr<VLAUSubUnit> initWithConfig(std::shared_ptr<VLAUInstanceConfig> config, bool wrapped);
    VLAUSubUnit(PassKey, std::shared_ptr<VLAUInstanceConfig> config, bool wrapped);
    ~VLAUSubUnit() override;

    // The process-wide host identity: the main bundle's "CFBundleName" and
    // "CFBundleShortVersionString", from the look-up the application installs.
    static const VLAUHostIdentity& hostID();
    static void setMainBundleInfoLookup(std::function<std::pair<std::string, std::string>()> lookup);

    // Where a wrapped sub-unit gets its proxy unit; with none installed a
    // wrapped sub-unit opens its unit in process. The proxy calls `handlers`
    // when its unit loaded again and when its host went: they run the
    // sub-unit's own handlers, whichever are set by then.
    struct WrapperHandlers {
        Handler loaded;
        Handler interruption;
    };
    using WrapperInstantiator = std::function<std::shared_ptr<platform::audiotoolbox::AUAudioUnit>(
        const std::shared_ptr<VLAUInstanceConfig>& config, double rate, int32_t channels,
        const std::optional<platform::foundation::Value>& settings, bool wait, WrapperHandlers handlers,
        Completion completion)>;
    static void setWrapperUnitInstantiator(WrapperInstantiator instantiator);

    // The unit's editor: its view and, when a view controller made it, that
    // controller; both null when there is none. The insets and the visualizer
    // mode only matter to an editor shown from the unit host.
    using ViewCompletion = std::function<void(
        std::shared_ptr<platform::appkit::View> view, std::shared_ptr<platform::appkit::ViewController> controller)>;
    using ViewSource = std::function<void(
        VLAUSubUnit& subUnit, ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer)>;
    // Where editors come from; with none installed a request answers no editor at once.
    static void setViewSource(ViewSource source);
    void getViewWithBlock(ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer);

    // 0 when the unit is being made (the completion reports the outcome), else
    // the failure, also given to the completion.
    int32_t initializeWithRate(double rate, int32_t channels, std::optional<platform::foundation::Value> settings,
        bool wait, Completion completion);
    void destroyUnit();

    bool valid() const;
    bool isRemotelyHosted() const;
    // The proxy unit a wrapped sub-unit opened, else null. Main thread.
    const std::shared_ptr<platform::audiotoolbox::AUAudioUnit>& wrapperUnit() const { return m_wrapperUnit; }
    void reload();
    void initialize();
    void uninitialize();

    void setRate(double rate);
    double rate() const;
    void setChannels(uint32_t channels);
    uint32_t channels() const;
    double processingLatency() const;
    uint32_t ch_in() const { return m_ch_in.load(); }
    uint32_t ch_out() const { return m_ch_out.load(); }

    // Real-time for effects: renders `channels` channels of `frames` frames in place.
    void processSamples(float* const* channelData, uint32_t channels, int32_t frames, double rate) noexcept;

    void setRenderWorkgroup(std::shared_ptr<platform::system::WorkGroup> workgroup);
    std::shared_ptr<platform::system::WorkGroup> renderWorkgroup() const;
    void reset();

    // State (ClassInfo).
    void setSettings(const platform::foundation::Value& settings) { setSettings(settings, true); }
    void setSettings(const platform::foundation::Value& settings, bool notify);
    platform::foundation::Value settings();

    // Parameters.
    void forEachParameter(const ParameterBlock& block);
    std::vector<AudioUnitParameterID> parameterIDs();
    std::optional<std::vector<std::string>> valueStringsForParameter(AudioUnitParameterID id);
    std::map<AudioUnitParameterID, std::string> parameterGroupNames();
    float valueForParameter(AudioUnitParameterID id);
    void setValue(float value, AudioUnitParameterID id);

    // Presets.
    void setSelectedPreset(const platform::audiotoolbox::AUAudioUnitPreset& preset);
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> selectedPreset();
    std::vector<platform::audiotoolbox::AUAudioUnitPreset> factoryPresets();

    void setPostsParameterChanges(bool posts);
    bool postsParameterChanges() const { return m_postsParameterChanges; }
    void setPostsParameterListChanges(bool posts);
    bool postsParameterListChanges() const { return m_postsParameterListChanges; }

    AudioUnit audioUnit() const { return m_audioUnit.load(); }
    bool initialized() const { return m_initialized.load() != 0; }
    bool acceptsInput() const { return m_acceptsInput.load(); }
    bool parameterTreeUpdated() const { return false; }
    const std::shared_ptr<VLAUDescriptor>& descriptor() const { return m_config->descriptor(); }
    const std::shared_ptr<VLAUInstanceConfig>& config() const { return m_config; }
    Handler loadedHandler() const;
    void setLoadedHandler(Handler handler);
    Handler interruptionHandler() const;
    void setInterruptionHandler(Handler handler);

    // What the render callbacks see, for tests.
    double absoluteSampleTime() const { return m_absoluteSampleTime; }
    bool hostTransportStateChanged() const { return m_hostTransportStateChanged; }

private:
    struct RenderCallbackBaton {
        uint32_t nch = 0;
        uint32_t ch_step = 0;
        uint32_t nframes = 0;
        uint32_t frame_cursor = 0;
        float* const* bufs = nullptr;
        uint32_t bufCount = 0;  // Pointers in bufs: the render call's channels.
    };

    int32_t finishInitWithUnit(AudioUnit unit);
    void updateChannels();
    OSStatus setupAudioUnit();
    OSStatus setAudioUnitASBD();
    void prepareDryBuffers();
    void updateProcessingLatency();
    void reconfigure();
    void updateListeners();
    void announceAnyParameterChange();
    void sendSettingsChanged();
    std::string unitName() const;

    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
        UInt32 bus, UInt32 frames, AudioBufferList* ioData);
    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo);
    static OSStatus musicalTimeLocation(void* user, UInt32* deltaToNextBeat, Float32* numerator, UInt32* denominator,
        Float64* downBeat);
    static OSStatus transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
        Float64* cycleStart, Float64* cycleEnd);
    static OSStatus transportState2(void* user, Boolean* playing, Boolean* recording, Boolean* changed, Float64* sample,
        Boolean* cycling, Float64* cycleStart, Float64* cycleEnd);
    double callbackRate() const;

    const std::shared_ptr<VLAUInstanceConfig> m_config;
    const bool m_wrapped;
    const bool m_reconfigureOnMain;

    mutable std::recursive_mutex m_stateLock;
    // Written under m_stateLock; the render thread's host callbacks read the rate.
    std::atomic<double> m_rate {44100};
    std::atomic<uint32_t> m_channels {2};
    std::atomic<uint32_t> m_ch_in {2};
    std::atomic<uint32_t> m_ch_out {2};
    std::atomic<double> m_processingLatency {0};
    std::atomic<AudioUnit> m_audioUnit {nullptr};
    std::atomic<int32_t> m_initialized {0};
    std::atomic<bool> m_acceptsInput {false};

    // Render thread.
    double m_absoluteSampleTime = 0;
    bool m_hostTransportStateChanged = false;
    RenderCallbackBaton m_baton;
    std::vector<float> m_dryStorage;          // Instruments: the passing audio, made at set-up.
    std::vector<float*> m_dryChannels;
    uint32_t m_dryFrames = 0;

    mutable std::mutex m_monitor;
    std::shared_ptr<platform::system::WorkGroup> m_renderWorkgroup;  // Guarded by m_monitor.
    Handler m_loadedHandler;                                        // Guarded by m_monitor.
    Handler m_interruptionHandler;                                  // Guarded by m_monitor.

    std::mutex m_settingsLock;
    platform::foundation::Value m_settings;                      // Guarded by m_settingsLock.
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> m_loadPreset;  // Guarded by m_settingsLock.
    bool m_hadSettings = false;                                  // Guarded by m_settingsLock.

    bool m_postsParameterChanges = false;
    bool m_postsParameterListChanges = false;
    std::vector<std::shared_ptr<VLAUEventListener>> m_parameterListeners;
    std::shared_ptr<VLAUEventListener> m_parameterListChanged;
    std::shared_ptr<platform::audiotoolbox::AUAudioUnit> m_wrapperUnit;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_terminationObserver;
};
