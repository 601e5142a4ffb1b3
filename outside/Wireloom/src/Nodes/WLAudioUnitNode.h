// WLAudioUnitNode: one use of an Audio Unit effect in a graph, with the unit's identity and settings.
#pragma once

#include <string>
#include <vector>

#include "platform/AudioToolbox/AudioUnit.h"

#include "WLNode.h"

// The key under which an Audio Unit node's preset keeps the unit's settings.
inline constexpr const char* WLAudioUnitNodeSettingsKey = "auSettings";
inline constexpr const char* WLAudioUnitNodeAudioUnitUUIDKey = "audioUnitUUID";

// The unit is named by its component uid ("type.manufacturer.subtype", four
// characters each). prepare() opens an instance of it, hands it the settings
// and initialises it for the rate and channel count; process() renders
// through it, pulling the node's own buffers as the unit's input. A unit that
// cannot be found or opened leaves the signal as it is and says why in
// error(); so does a unit while the node is bypassed. Settings changed while
// the node runs are handed to the live instance (main thread).
class WLAudioUnitNode : public WLNode {
public:
    static constexpr uint32_t kMaxFrames = 4096;
    static constexpr size_t kMaxTextLength = 256;

    WLAudioUnitNode() = default;
    ~WLAudioUnitNode() override;

    std::string className() const override { return "WLAudioUnitNode"; }

    const std::string& auDescriptorUID() const { return m_descriptorUID; }
    void setAUDescriptorUID(const std::string& uid) { (void)setValueForKey("auDescriptorUID", Value(uid)); }
    const std::string& audioUnitUUID() const { return m_audioUnitUUID; }
    void setAudioUnitUUID(const std::string& uuid) { (void)setValueForKey(WLAudioUnitNodeAudioUnitUUIDKey, Value(uuid)); }
    const Value& auSettings() const { return m_settings; }
    void setAUSettings(const Value& settings) { (void)setValueForKey(WLAudioUnitNodeSettingsKey, settings); }
    const std::string& hostServiceLabel() const { return m_hostServiceLabel; }
    void setHostServiceLabel(const std::string& label) { (void)setValueForKey("hostServiceLabel", Value(label)); }
    // The open instance is of the unit the node named when it was prepared.
    bool canUpdateInPlaceTo(const WLNode& wanted) const override
    {
        return static_cast<const WLAudioUnitNode&>(wanted).m_descriptorUID == m_descriptorUID;
    }
    // The unit's channels: the node's channel count, or 2 while it follows the graph.
    uint32_t unitChannelCount() const { return channelCount() == 0 ? 2 : channelCount(); }

    // Seconds, as the open unit reports it; 0 without one.
    double latency() const { return m_latency.load(std::memory_order_relaxed); }
    // Whether silent input is still rendered (a unit with a tail or generator).
    void setWantsToProcessSilence(bool wants) { m_processSilence.store(wants, std::memory_order_relaxed); }
    bool wantsToProcessSilence() const { return m_processSilence.load(std::memory_order_relaxed); }
    // Why the unit does not run; empty while it does.
    const std::string& error() const { return m_error; }
    // The open instance's settings now, or none.
    std::optional<Value> instanceSettings() const;

protected:
    std::vector<std::string> fieldKeys() const override
    {
        return {"auDescriptorUID", WLAudioUnitNodeAudioUnitUUIDKey, WLAudioUnitNodeSettingsKey, "hostServiceLabel"};
    }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    std::vector<std::string> stateKeys() const override { return {"latency", "error"}; }
    std::optional<Value> stateValue(const std::string& key) const override;
    // The unit another process runs: its latency and why it does not run, as this node's own.
    void takeReportedState(const platform::foundation::Dictionary& state) override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    static OSStatus pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
        AudioBufferList* ioData) noexcept;
    void close();
    void applySettingsToInstance();

    std::string m_descriptorUID;
    std::string m_audioUnitUUID;
    Value m_settings = platform::foundation::Dictionary{};
    std::string m_hostServiceLabel;
    std::string m_error;
    std::atomic<double> m_latency{0};
    std::atomic<bool> m_processSilence{false};
    // Opened and closed on the main thread, never while process() runs.
    std::atomic<AudioUnit> m_unit{nullptr};
    uint32_t m_unitChannels = 0;
    // Real-time side, sized by reset().
    float* const* m_input = nullptr;
    uint32_t m_inputChannels = 0;
    std::vector<float> m_output;
    std::vector<uint8_t> m_outputList;
    double m_sampleTime = 0;
};
