// FarunitWrapperUnit: the application's proxy of an Audio Unit that runs in a unit host process.
#pragma once

// The framework registers this class in its own process as an effect
// component ("VelMora: FarunitHostProxy"), so a sub-unit opens it like any
// other component. Behind the instance the unit registers the hosted unit
// with a host through FarunitClient, talks to the host's processor over XPC,
// mirrors what the host reports, sends audio over the audio channel and
// reconnects when the host exits or stops answering.
//
// Threads and locks:
// - `m_lock` (recursive) guards the connection, `valid`, `isReloading`, the
//   handlers and the workgroup port. Connect holds it through its
//   synchronous setRate (up to 5 s).
// - The render thread never takes it: everything it needs (the audio channel,
//   the connection, the scratch buffer, the workgroup port) is published as
//   one immutable link through VLAURenderHandover, so a control thread that
//   replaces the link frees the old one only once no render call can hold it.
//   What the render thread must hand on (priority clearing, a hang report,
//   its debug lines, and the audio channel's own failure work: its lines and
//   setting its port up again) it flags in atomics that a helper thread
//   reads, so the render thread neither waits for a lock, allocates nor logs.
//   The channel's end is tried once a call and never waited for
//   (VLAUMessagePortSend::setDefersFailureWork).
// - A run of failed sends belongs to its link: the render thread keeps its
//   start and the timeout line's throttle per link, so a reconnect starts
//   both afresh without a control thread writing them.
// - The mirrored state (settings, values cache, preset, latency, tree, group
//   names, initial state) sits under `m_stateLock`, which is never held while
//   calling out.

#include "VLAUDescriptor.h"
#include "VLAUInstanceConfig.h"
#include "VLAURenderHandover.h"
#include "VLAUScratchBuffer.h"
#include "VLAUWireTypes.h"

#include "platform/AppKit/ViewController.h"
#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/MachTypes.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class FarunitClient;
class VLAUMessagePortSend;

// What one call from the host carries, decoded as the unit takes it: nothing for a call it does not know or whose
// tree does not decode; group names whose key is no address or whose name is no text are left out.
struct FarunitWrapperHostCall {
    std::string selector;
    platform::foundation::Value settings;
    std::shared_ptr<platform::audiotoolbox::AUParameterTree> tree;
    std::optional<std::map<uint32_t, std::string>> groupNames;
};
std::optional<FarunitWrapperHostCall> FarunitWrapperDecodeHostCall(const std::string& selector,
    const platform::xpc::Arguments& arguments);

struct FarunitWrapperEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

class FarunitWrapperUnit final : public platform::audiotoolbox::AUAudioUnit {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kClassName = "FarunitWrapperUnit";
    static constexpr const char* kComponentName = "VelMora: FarunitHostProxy";
    static constexpr UInt32 kComponentVersion = 1;
    static constexpr uint64_t kRenderReported = ~uint64_t(0);

    using Completion = std::function<void(AudioComponentInstance unit, int32_t status)>;
    using Handler = std::function<void()>;

    // Instantiation, serialised process-wide. Null when the platform made no
    // instance (the completion has had that status); otherwise the unit,
    // whose completion reports the registration's outcome, on the thread the
    // registration answers on (before this returns when `wait` lets it).
    static std::shared_ptr<FarunitWrapperUnit> instantiateWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
        std::optional<std::string> hostServiceLabel, std::optional<std::string> uid, double rate, uint32_t channels,
        std::optional<platform::foundation::Value> settings, bool wait, bool liveParameters, Completion completion);
    static std::shared_ptr<FarunitWrapperUnit> instantiateWithConfig(const std::shared_ptr<VLAUInstanceConfig>& config,
        double rate, uint32_t channels, std::optional<platform::foundation::Value> settings, bool wait,
        Completion completion);

    // The proxy component's descriptor; reading it registers the component once.
    static std::shared_ptr<VLAUDescriptor> audioUnitDescriptor();
    static void setAudioUnitDescriptor(std::shared_ptr<VLAUDescriptor> descriptor);
    // Makes the sub-units of units hosted out of process open this proxy. A
    // process that has a unit host to reach calls it; linking the library
    // alone changes nothing, so a process with no host (the editors' users,
    // their tests) opens such units in process.
    static void install();
    // The client new units register through; FarunitClient::shared() unless a test gives another.
    static void setDefaultManager(std::shared_ptr<FarunitClient> manager);

    FarunitWrapperUnit(PassKey, const AudioComponentDescription& description);
    ~FarunitWrapperUnit() override;

    // The platform's overrides.
    const platform::audiotoolbox::AUAudioUnitBusArray& inputBusses() const override { return m_inputBusses; }
    const platform::audiotoolbox::AUAudioUnitBusArray& outputBusses() const override { return m_outputBusses; }
    bool canProcessInPlace() const override { return true; }
    platform::foundation::Value fullState() const override;
    bool setFullState(const platform::foundation::Value& state) override;
    std::vector<platform::audiotoolbox::AUAudioUnitPreset> factoryPresets() const override;
    void setCurrentPreset(std::optional<platform::audiotoolbox::AUAudioUnitPreset> preset) override;
    // The selected preset, else the host's; nothing without an answer.
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> currentPreset();
    [[nodiscard]] platform::Result<void> allocateRenderResources() override;
    platform::audiotoolbox::AUInternalRenderBlock internalRenderBlock() override;
    void reset() override;
    // The platform's form answers the controller below as an untyped object.
    void requestViewController(ViewControllerCompletion completion) override;
    // The controller of the editor the host draws, on the main queue; null when there is none.
    using EditorControllerCompletion = std::function<void(std::shared_ptr<platform::appkit::ViewController>)>;
    void requestEditorViewController(EditorControllerCompletion completion);

    // The host's tree; a tree set from outside is ignored.
    std::shared_ptr<platform::audiotoolbox::AUParameterTree> parameterTree() const;
    void setParameterTree(std::shared_ptr<platform::audiotoolbox::AUParameterTree>) { }
    std::map<uint32_t, std::string> parameterGroupNames() const;
    void setParameterGroupNames(std::map<uint32_t, std::string> names);
    float getValueForParameter(uint32_t address);
    float getDefaultValueForParameter(uint32_t address) const;
    void setValue(float value, uint32_t address);
    double latency() const;

    void reload();
    void invalidate();
    Handler loadedHandler() const;
    void setLoadedHandler(Handler handler);
    Handler interruptionHandler() const;
    void setInterruptionHandler(Handler handler);
    // Takes over the send right; 0 for none.
    void setRenderWorkgroupPort(platform::mach::PortName port);
    FarunitWrapperEdgeInsets viewInsets() const;
    void setViewInsets(FarunitWrapperEdgeInsets insets);
    bool visualizer() const { return m_visualizer.load(); }
    void setVisualizer(bool visualizer) { m_visualizer.store(visualizer); }
    // Replaces the settings and sends them to the host.
    void setAudioUnitSettings(const platform::foundation::Value& settings);

    // From the host, on the main thread.
    void settingsDidChangeWithPlist(const platform::foundation::Value& plist);
    void parameterTreeUpdatedWithTree(std::shared_ptr<platform::audiotoolbox::AUParameterTree> tree,
        std::optional<std::map<uint32_t, std::string>> groupNames);

    // Connection life.
    void connect(const std::shared_ptr<VLAUInitialState>& state);
    void invalidateConnection();
    void reconnect(bool notifyInterruption);
    void hostMissedDeadline(const std::string& operation, const std::shared_ptr<platform::xpc::Connection>& connection,
        double seconds);
    void hostExited(bool unexpectedly);

    // Synchronous host calls, bounded by their deadlines on the Dispatch clock.
    bool setRateOnHost(double rate, uint32_t channels);
    bool resetOnHost();
    std::optional<double> latencyFromHost();
    std::optional<std::optional<platform::audiotoolbox::AUAudioUnitPreset>> presetFromHost();
    std::optional<float> valueFromHost(uint32_t address);
    void refreshRemoteLatency();

    bool isValid() const;
    bool isReloading() const;
    AudioComponentInstance audioUnit() const;
    const std::shared_ptr<VLAUDescriptor>& descriptor() const { return m_descriptor; }
    std::shared_ptr<VLAURegistration> registration() const;
    std::shared_ptr<VLAUInitialState> initialState() const;
    std::shared_ptr<platform::xpc::Connection> connection() const;
    std::optional<double> remoteLatency() const;
    std::map<uint32_t, float> cachedValues() const;
    std::string description() const;

    // What the render thread keeps, for tests.
    // Of the current link; 0 before its first render call.
    uint64_t renderFailingSince() const
    {
        return m_renderFailingLink.load() == m_publishedGeneration.load() ? m_renderFailingSince.load() : 0;
    }
    int64_t renderBufferFrames() const;
    int64_t renderBufferChannels() const;
    bool hasPendingRenderFollowUps() const { return m_followUps.load() != 0 || m_servicingFollowUps.load(); }
    // The helper thread's turn at what `unit`'s render calls flagged.
    static void serviceRenderFollowUps(FarunitWrapperUnit& unit);

private:
    // What one render call reads: made whole on a control thread and never
    // changed once published.
    struct RenderLink {
        uint64_t generation = 0;
        std::shared_ptr<VLAUMessagePortSend> port;
        std::shared_ptr<platform::xpc::Connection> connection;
        std::shared_ptr<VLAUScratchBuffer> buffer;
        double rate = 44100;
        bool joinsWorkgroup = false;
        platform::mach::PortName workgroupPort = 0;
        uint64_t workgroupGeneration = 0;
    };
    // Render-thread follow-ups, one bit each.
    enum FollowUp : uint32_t {
        kUnthrottle = 1u << 0,
        kHang = 1u << 1,
        kLogTimeout = 1u << 2,
        kLogShape = 1u << 3,
        kLogMissingData = 1u << 4,
        kLogResized = 1u << 5,
        kChannelFailure = 1u << 6,
    };

    static std::shared_ptr<FarunitWrapperUnit> makeForComponent(const AudioComponentDescription& description);
    static void registerComponentIfNeeded();
    // The helper thread that carries out what the unit's render calls flag.
    static void watchRenderFollowUps(const std::shared_ptr<FarunitWrapperUnit>& unit);
    void setUpBusses();
    std::shared_ptr<FarunitClient> manager() const;
    void startRegistration(bool wait, bool validate, bool notifyOnInvalidation,
        std::function<void(std::shared_ptr<VLAUInitialState>, int32_t)> completion);
    // Publishes the link for the current fields; m_lock held.
    void publishRenderLinkLocked();
    void adoptParameterTree(std::shared_ptr<platform::audiotoolbox::AUParameterTree> tree);
    void adoptParameterGroupNames(const std::map<uint32_t, std::string>& names);
    platform::foundation::Value settingsOrEmpty() const;

    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
        platform::audiotoolbox::AUAudioFrameCount frames, AudioBufferList* outputData,
        const platform::audiotoolbox::AURenderPullInputBlock& pullInputBlock) noexcept;
    VLAUScratchBuffer* ensureRenderBuffer(VLAUScratchBuffer* linked, int64_t frames, int64_t channels, double rate) noexcept;
    void unthrottleHost(uint64_t now) noexcept;
    void flag(uint32_t followUps) noexcept;
    // The helper thread's half of the follow-ups.
    void runFollowUps(uint32_t followUps);

    template<typename Answer>
    std::optional<Answer> callHost(const char* operation, double seconds, const std::string& selector,
        platform::xpc::Arguments arguments, std::function<std::optional<Answer>(const platform::xpc::Arguments&)> decode);

    std::shared_ptr<FarunitClient> m_manager;
    platform::audiotoolbox::AUAudioUnitBusArray m_inputBusses;
    platform::audiotoolbox::AUAudioUnitBusArray m_outputBusses;
    std::shared_ptr<VLAUDescriptor> m_descriptor;

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<platform::xpc::Connection> m_connection;  // Guarded by m_lock, as every field down to the next blank.
    std::shared_ptr<VLAURegistration> m_registration;
    std::optional<std::string> m_hostServiceLabel;
    std::shared_ptr<VLAUMessagePortSend> m_remotePort;
    platform::mach::PortName m_workgroupPort = 0;
    uint64_t m_workgroupGeneration = 0;
    bool m_valid = false;
    bool m_isReloading = false;
    // Torn down by its owner: never connected again, whatever exit or registration was under way.
    bool m_tornDown = false;
    Handler m_loadedHandler;
    Handler m_interruptionHandler;
    AudioComponentInstance m_audioUnit = nullptr;
    std::shared_ptr<VLAUScratchBuffer> m_renderBuffer;
    uint64_t m_linkGeneration = 0;

    std::atomic<double> m_rate {44100};
    std::atomic<uint32_t> m_channels {2};
    std::atomic<bool> m_visualizer {false};

    mutable std::mutex m_stateLock;
    platform::foundation::Value m_lastSettings {platform::foundation::Dictionary {}};  // Guarded by m_stateLock, as every field down to the next blank.
    std::shared_ptr<VLAUInitialState> m_initialState;
    std::optional<platform::audiotoolbox::AUAudioUnitPreset> m_selectedPreset;
    FarunitWrapperEdgeInsets m_viewInsets;
    std::optional<double> m_remoteLatency;
    std::shared_ptr<platform::audiotoolbox::AUParameterTree> m_remoteParameterTree;
    std::map<uint32_t, std::string> m_parameterGroupNames;
    std::map<uint32_t, float> m_setValues;

    VLAURenderHandover<RenderLink> m_renderLink;
    // Render thread only; the first two belong to the link `m_failingLink`.
    uint64_t m_failingLink = 0;
    uint64_t m_failingSince = 0;
    int64_t m_loggedRenderTimeout = 0;
    uint64_t m_lastUnthrottle = 0;
    uint64_t m_workgroupSentOnLink = 0;
    uint64_t m_workgroupSentGeneration = 0;
    std::unique_ptr<VLAUScratchBuffer> m_oversizeBuffer;
    // Written by the render thread, read by control threads and the helper.
    std::atomic<uint64_t> m_renderFailingSince {0};
    std::atomic<uint64_t> m_renderFailingLink {0};
    std::atomic<uint64_t> m_publishedGeneration {0};  // Written by publishRenderLinkLocked.
    std::atomic<uint32_t> m_followUps {0};
    std::atomic<bool> m_servicingFollowUps {false};  // The helper's, while it hands them on.
    std::atomic<double> m_hangSeconds {0};
    std::atomic<int64_t> m_lastShapeChannels {0};
    std::atomic<int64_t> m_lastShapeFrames {0};
    std::atomic<int64_t> m_lastMissingChannel {0};
    std::atomic<int64_t> m_resizedFrames {0};
    std::atomic<int64_t> m_resizedChannels {0};
    std::atomic<int64_t> m_resizedFromFrames {0};
    std::atomic<int64_t> m_resizedFromChannels {0};
    // The connection of the last failed or slow send, for the helper: compared with the current one, never
    // dereferenced unless it is that one.
    std::atomic<const platform::xpc::Connection*> m_followUpConnection {nullptr};
};
