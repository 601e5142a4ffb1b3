// The nodes where audio enters and leaves a graph (source, player, receiver, sender), the level meter and the callback node.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "HDXPlayer.h"
#include "HDXSource.h"
#include "WLNode.h"

// Where a receiver takes its audio from and a sender hands it to: the graph
// that runs the node attaches one while it runs. Real-time: no lock, no allocation.
class WLAudioPort {
public:
    virtual ~WLAudioPort() = default;
    // The receiver side: adds to the channels what has arrived, up to their length.
    virtual void pull(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept = 0;
    // The sender side: hands the channels on.
    virtual void push(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept = 0;
};

// A node whose audio crosses the graph's edge through a port.
class WLPortNode : public WLFieldlessNode {
public:
    // Main thread, while the graph is stopped or between cycles it owns.
    void attachPort(std::shared_ptr<WLAudioPort> port) { std::atomic_store(&m_port, std::move(port)); }
    std::shared_ptr<WLAudioPort> port() const { return std::atomic_load(&m_port); }

protected:
    // Real-time side: the port seen when the cycle began.
    WLAudioPort* livePort() const noexcept { return m_live; }
    void reset(double) override { m_live = port().get(); }

private:
    std::shared_ptr<WLAudioPort> m_port;
    WLAudioPort* m_live = nullptr;
};

// The capture of processes on a device (HDXSource: device, processes,
// muting mode, channel mappings); the graph captures it and this node is
// where that audio enters. "leadout": seconds the capture keeps running
// after its processes fall silent.
class WLSourceNode : public WLNode {
public:
    WLSourceNode() = default;
    explicit WLSourceNode(const HDXSource& source);

    std::string className() const override { return "WLSourceNode"; }
    const HDXSource& source() const { return m_source; }
    void setSource(const HDXSource& source) { (void)setValueForKey("source", Value(source.archive())); }
    double leadout() const { return m_leadout; }

protected:
    std::vector<std::string> fieldKeys() const override { return {"source", "leadout"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double) override { }
    void render(float* const*, uint32_t, uint32_t) noexcept override { }

private:
    HDXSource m_source;
    double m_leadout = 0;
};

// Where the graph's audio leaves for a device (HDXPlayer: device, volume,
// channel mappings, run mode). setPlayer() while the graph runs changes the
// running player.
class WLPlayerNode : public WLNode {
public:
    WLPlayerNode() = default;
    explicit WLPlayerNode(const HDXPlayer& player);

    std::string className() const override { return "WLPlayerNode"; }
    const HDXPlayer& player() const { return m_player; }
    void setPlayer(const HDXPlayer& player) { (void)setValueForKey("player", Value(player.archive())); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"player", "syncOffset"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double) override { }
    void render(float* const*, uint32_t, uint32_t) noexcept override { }

private:
    HDXPlayer m_player;
    double m_syncOffset = 0;
};

// Audio from senders anywhere ("graph://" + graph uid + "/" + node uid), mixed
// into what reaches the node.
class WLReceiverNode : public WLPortNode {
public:
    std::string className() const override { return "WLReceiverNode"; }

protected:
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;
};

// Hands what reaches it to the receiver at its address; passes it on unchanged.
class WLSenderNode : public WLPortNode {
public:
    static constexpr size_t kMaxAddressLength = 1024;

    WLSenderNode() = default;
    explicit WLSenderNode(const std::string& address) { (void)setValueForKey("address", Value(address)); }

    std::string className() const override { return "WLSenderNode"; }
    const std::string& address() const { return m_address; }

protected:
    std::vector<std::string> fieldKeys() const override { return {"address"}; }
    Value fieldValue(const std::string&) const override { return Value(m_address); }
    bool checkField(const std::string&, const Value& value) const override
    {
        return value.string() && value.string()->size() <= kMaxAddressLength;
    }
    void applyField(const std::string&, const Value& value) override { m_address = *value.string(); }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::string m_address;
};

// Per channel: the peak and RMS of the last cycle, and whether a sample
// reached full scale; "falloff" (dB a second) lowers the held peak between
// louder cycles. Written on the real-time thread, read anywhere.
class WLLevelMeterNode : public WLNode {
public:
    std::string className() const override { return "WLLevelMeterNode"; }

    std::vector<float> peakLevels() const;
    std::vector<float> rmsLevels() const;
    std::vector<bool> clipLevels() const;
    // Silence on every channel, for a meter that stops measuring.
    void clearLevels();

protected:
    std::vector<std::string> fieldKeys() const override { return {"falloff"}; }
    Value fieldValue(const std::string&) const override { return Value(m_falloff.load(std::memory_order_relaxed)); }
    bool checkField(const std::string&, const Value& value) const override { return isNumberIn(value, 0, 1000); }
    void applyField(const std::string&, const Value& value) override { m_falloff.store(*value.doubleValue(), std::memory_order_relaxed); }
    std::vector<std::string> stateKeys() const override { return {"peakLevels", "rmsLevels", "clipLevels"}; }
    std::optional<Value> stateValue(const std::string& key) const override;
    // The levels another process measured, as this meter's own.
    void takeReportedState(const platform::foundation::Dictionary& state) override;
    void reset(double) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<double> m_falloff{0};
    std::atomic<uint32_t> m_channels{0};
    std::array<std::atomic<float>, kMaxChannels> m_peak{};
    std::array<std::atomic<float>, kMaxChannels> m_rms{};
    std::array<std::atomic<bool>, kMaxChannels> m_clip{};
};

// Each input buffer handed to code, on the runner's thread. Made in code
// only: its configuration cannot carry the callbacks, so createFromConfig()
// makes none.
struct WLCallBackNodeCallBacks {
    // Real-time: the channels of one cycle, read-only.
    std::function<void(const float* const* channels, uint32_t channelCount, uint32_t frames)> simpleInput;
};

class WLCallBackNode : public WLFieldlessNode {
public:
    explicit WLCallBackNode(WLCallBackNodeCallBacks callbacks) : m_callbacks(std::move(callbacks)) { }

    std::string className() const override { return "WLCallBackNode"; }

protected:
    void reset(double) override { }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    const WLCallBackNodeCallBacks m_callbacks;
};
