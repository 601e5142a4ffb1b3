// WLNode: the processing node one effect stands over, its configuration and the closed table of node classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* WLNodeErrorDomain = "WLNodeErrorDomain";

enum class WLNodeError : int64_t {
    NotADictionary = 1,
    UnknownClass = 2,
    BadValue = 3,
    ClassMismatch = 4,
};

// Configuration keys every node writes beside its own fields.
inline constexpr const char* WLNodeClassKey = "class";
inline constexpr const char* WLNodeUIDKey = "uid";
inline constexpr const char* WLNodeBypassKey = "bypass";
// Written by config(), never read: the digest of what the node does (its
// class, bypass and each field in the type it was given in), so that the same
// settings always sign alike and Int 1 signs apart from Double 1.0.
inline constexpr const char* WLNodeSignatureKey = "signature";
// The channels the node works on, when it does not follow its graph's count.
inline constexpr const char* WLNodeChannelCountKey = "channelCount";
// Named values the graph sets on a node that has no field of that name: kept
// as given (a flag, number or text), written back and signed with the rest.
inline constexpr const char* WLNodeParametersKey = "parameters";

// Fields are set on the main thread and reach process() through atomics, so
// the real-time path takes no lock and allocates nothing. A configuration
// comes from stored files: each value is checked for its kind and range
// before anything is applied, and a damaged one is refused whole.
class WLNode : public std::enable_shared_from_this<WLNode> {
public:
    using Value = platform::foundation::Value;
    using Maker = std::function<std::shared_ptr<WLNode>()>;
    using ChangeHandler = std::function<void(const std::string& key)>;

    // The channels process() works on; further channels pass unchanged.
    static constexpr uint32_t kMaxChannels = 8;

    virtual ~WLNode() = default;
    WLNode(const WLNode&) = delete;
    WLNode& operator=(const WLNode&) = delete;

    virtual std::string className() const = 0;
    // Equal uids mean the same processing node.
    const std::string& uid() const { return m_uid; }
    static constexpr size_t kMaxUIDLength = 512;
    // False, changing nothing, for an empty or overlong uid. Not once in a graph.
    bool setUID(const std::string& uid);
    // 0: the graph's channel count.
    uint32_t channelCount() const { return m_channelCount.load(std::memory_order_relaxed); }
    void setChannelCount(uint32_t count);

    static constexpr size_t kMaxParameters = 32;
    static constexpr size_t kMaxParameterTextLength = 512;
    // Sets the field of that name, or else keeps the value among the node's
    // parameters; false, changing nothing, for a value the field refuses or a
    // parameter that is not a flag, number or short text.
    bool setParameter(const std::string& name, const Value& value);
    const platform::foundation::Dictionary& parameters() const { return m_parameters; }

    bool bypass() const { return m_bypass.load(std::memory_order_relaxed); }
    void setBypass(bool bypass);
    // Prepared for a rate and not yet stopped.
    bool isProcessing() const { return m_processing.load(std::memory_order_relaxed); }

    // Not while process() runs: resets the filters' state for a rate.
    void prepare(double sampleRate);
    void stop() { m_processing.store(false, std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    void process(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept;

    // {"class", "uid", "bypass", "signature"} and every field, each in the
    // type it was last given in while it still holds that value.
    Value config() const;
    // 40 upper-case hexadecimal digits; see WLNodeSignatureKey.
    std::string signature() const;
    // Applies a whole or partial configuration; "class", when given, must be this node's.
    [[nodiscard]] platform::Result<void> updateFromConfig(const Value& config);
    // Whether this node, while it runs, can take `wanted`'s fields in place (a
    // node of the same class). A node that opens something for a field at
    // prepare() (an instance of a unit) answers false
    // when that field differs: the graph then lays itself out again, so the
    // change is opened rather than left beside what runs.
    virtual bool canUpdateInPlaceTo(const WLNode& wanted) const
    {
        (void)wanted;
        return true;
    }
    // The fields a preset keeps: everything but class, uid and bypass.
    Value presetArchive() const;
    // A node of the class the configuration names, from the closed table
    // only, with the configuration's uid: the same node again.
    [[nodiscard]] static platform::Result<std::shared_ptr<WLNode>> createFromConfig(const Value& config);
    // A new node of a class in the table, or none.
    static std::shared_ptr<WLNode> createWithClassName(const std::string& className);
    static bool isKnownClassName(const std::string& className);

    // The keys whose changes the change handler hears, then the read-only
    // state the node reports (levels, latency), read with valueForKey().
    std::vector<std::string> observableKeys() const;
    // "bypass", "uid", the fields and the state; none for a key the node lacks.
    std::optional<Value> valueForKey(const std::string& key) const;
    // False, changing nothing, for a key the node lacks or a value it refuses.
    bool setValueForKey(const std::string& key, const Value& value);

    void setChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }

    // What the process that runs the node's graph reports of it: {"error",
    // "latency" (seconds), and a meter's "peakLevels", "rmsLevels",
    // "clipLevels"}, each as far as it is given; what is missing is cleared.
    // Controlling thread.
    void applyReportedState(const platform::foundation::Dictionary& state);
    const std::optional<std::string>& reportedError() const { return m_reportedError; }
    std::optional<double> reportedLatency() const { return m_reportedLatency; }

protected:
    WLNode();
    void announce(const std::string& key);

    virtual std::vector<std::string> fieldKeys() const = 0;
    virtual Value fieldValue(const std::string& key) const = 0;
    // Whether the value would be taken; nothing is changed.
    virtual bool checkField(const std::string& key, const Value& value) const = 0;
    // Called only after checkField() accepted the value.
    virtual void applyField(const std::string& key, const Value& value) = 0;
    virtual void reset(double sampleRate) = 0;
    virtual void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept = 0;
    // Read-only values the node reports; not part of its configuration.
    virtual std::vector<std::string> stateKeys() const { return {}; }
    virtual std::optional<Value> stateValue(const std::string&) const { return std::nullopt; }
    // A reported state for the node's own state values; the base has kept error and latency already.
    virtual void takeReportedState(const platform::foundation::Dictionary&) { }

    // A finite number in [low, high].
    static bool isNumberIn(const Value& value, double low, double high);

private:
    std::string m_uid;
    std::atomic<uint32_t> m_channelCount{0};
    // The channel count as given, for config() and the signature.
    Value m_givenChannelCount;
    platform::foundation::Dictionary m_parameters;
    std::optional<std::string> m_reportedError;
    std::optional<double> m_reportedLatency;
    std::atomic<bool> m_bypass{false};
    std::atomic<bool> m_processing{false};
    std::atomic<double> m_sampleRate{48000};
    ChangeHandler m_changeHandler;
    // Per field: the value as given, and the field's own value right after;
    // the given form stands in config() while the field still holds the latter.
    std::map<std::string, std::pair<Value, Value>> m_given;

    void remember(const std::string& key, const Value& given);
};

// A node that has no configurable fields of its own.
class WLFieldlessNode : public WLNode {
protected:
    std::vector<std::string> fieldKeys() const override { return {}; }
    Value fieldValue(const std::string&) const override { return Value(); }
    bool checkField(const std::string&, const Value&) const override { return false; }
    void applyField(const std::string&, const Value&) override { }
};
