// VLAUWireTypes: the values the application and the unit host exchange: registration, the host's answer,
// editor window state, sizing policy and the host's editor window.
#pragma once

// Each class codes itself to a keyed archive (VLAUKeyedCoder.h) and decodes
// from one only as far as its class and its required fields allow: a failed
// decode answers null. Values are fixed once made except where a setter says
// otherwise. Any thread.

#include "VLAUKeyedCoder.h"

#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/AudioToolbox/AUParameterTree.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"
#include "platform/XPC/XPCTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VLAUDescriptor;
class VLAUInstanceConfig;

// The class property every wire class answers; nothing in the system sets it.
template<typename Class> struct VLAUSecureCoding {
    static bool supportsSecureCoding() { return s_supports.load(); }
    static void setSupportsSecureCoding(bool supports) { s_supports.store(supports); }

    bool operator==(const VLAUSecureCoding&) const { return true; }

private:
    static inline std::atomic<bool> s_supports {true};
};

// One unit instance that the application registers with a host.
class VLAURegistration : public VLAUSecureCoding<VLAURegistration> {
public:
    static constexpr const char* kClassName = "VLAURegistration";

    VLAURegistration(std::shared_ptr<VLAUDescriptor> descriptor, std::string uid, bool liveParameters = false);
    explicit VLAURegistration(const VLAUInstanceConfig& config);

    const std::shared_ptr<VLAUDescriptor>& descriptor() const { return m_descriptor; }
    // The main bundle's identifier when made, ".farunit.", the uid.
    const std::string& remotePortName() const { return m_remotePortName; }
    bool liveParameters() const { return m_liveParameters; }
    // Whether the unit runs on this machine's architecture, asked once.
    bool isNative() const;
    void setIsNative(bool native);
    std::string uuid() const;
    void setUuid(std::string uuid);
    std::string visualizerTapPortName() const;

    // Equal by uuid alone.
    bool isEqual(const VLAURegistration& other) const { return uuid() == other.uuid(); }
    size_t hash() const;
    std::string description() const;

    VLAUKeyedArchive encodeWithCoder() const;
    // Null for another class, or without a descriptor or uuid the host could act on.
    static std::shared_ptr<VLAURegistration> initWithCoder(const VLAUKeyedArchive& archive);

private:
    struct Decoded { };
    VLAURegistration(Decoded, std::shared_ptr<VLAUDescriptor> descriptor, std::string uuid, std::string remotePortName,
        bool liveParameters);

    const std::shared_ptr<VLAUDescriptor> m_descriptor;
    const std::string m_remotePortName;
    const bool m_liveParameters;
    mutable std::mutex m_mutex;
    std::string m_uuid;                 // Guarded by m_mutex, as the two below.
    mutable std::optional<bool> m_isNative;
};

// Maps of parameter addresses, as they cross: one JSON array [key, value, ...].
using VLAUParameterValues = std::map<uint32_t, float>;
using VLAUParameterGroupNames = std::map<uint32_t, std::string>;
std::string VLAUParameterValuesJSON(const VLAUParameterValues& values);
std::string VLAUParameterGroupNamesJSON(const VLAUParameterGroupNames& names);
// An empty map for text that is not such an array.
VLAUParameterValues VLAUParameterValuesFromJSON(std::string_view text);
VLAUParameterGroupNames VLAUParameterGroupNamesFromJSON(std::string_view text);

// The keyed form of a parameter tree and of a preset.
platform::foundation::Value VLAUParameterTreeArchive(const platform::audiotoolbox::AUParameterTree& tree);
std::shared_ptr<platform::audiotoolbox::AUParameterTree> VLAUParameterTreeFromArchive(const platform::foundation::Value& archive);
platform::foundation::Value VLAUPresetArchive(const platform::audiotoolbox::AUAudioUnitPreset& preset);
std::optional<platform::audiotoolbox::AUAudioUnitPreset> VLAUPresetFromArchive(const platform::foundation::Value& archive);

// The host's answer to a registration.
class VLAUInitialState : public VLAUSecureCoding<VLAUInitialState> {
public:
    static constexpr const char* kClassName = "VLAUInitialState";

    // Values that are not finite become 0.
    VLAUInitialState(platform::xpc::Endpoint endpoint, double latency,
        std::shared_ptr<platform::audiotoolbox::AUParameterTree> parameterTree, std::string remotePort,
        const VLAUParameterValues& defaultParameterValues, const VLAUParameterValues& initialParameterValues,
        VLAUParameterGroupNames parameterGroupNames, platform::foundation::Dictionary settings,
        std::vector<platform::audiotoolbox::AUAudioUnitPreset> factoryPresets);

    platform::xpc::Endpoint endpoint;
    double latency = 0;
    std::shared_ptr<platform::audiotoolbox::AUParameterTree> parameterTree;
    std::string remotePortName;
    platform::foundation::Dictionary settings;
    std::vector<platform::audiotoolbox::AUAudioUnitPreset> factoryPresets;
    bool joinsRenderWorkgroup = true;
    bool answersLatency = true;
    bool rendersOverSharedMemory = true;
    std::optional<platform::foundation::Dictionary> configurationInfo;

    const VLAUParameterValues& defaultParameterValues() const { return m_defaultParameterValues; }
    const VLAUParameterValues& initialParameterValues() const { return m_initialParameterValues; }
    const VLAUParameterGroupNames& parameterGroupNames() const { return m_parameterGroupNames; }

    VLAUKeyedArchive encodeWithCoder() const;
    static std::shared_ptr<VLAUInitialState> initWithCoder(const VLAUKeyedArchive& archive);

private:
    VLAUParameterValues m_defaultParameterValues;
    VLAUParameterValues m_initialParameterValues;
    VLAUParameterGroupNames m_parameterGroupNames;
};

// Where and how the application shows a hosted editor.
class VLAUClientWindowState : public VLAUSecureCoding<VLAUClientWindowState> {
public:
    static constexpr const char* kClassName = "VLAUClientWindowState";

    explicit VLAUClientWindowState(CGRect frame = {}, bool isLocked = false)
        : frame(frame), isLocked(isLocked)
    {
    }
    CGRect frame;
    bool isLocked = false;

    bool operator==(const VLAUClientWindowState& other) const
    {
        return frame == other.frame && isLocked == other.isLocked;
    }

    VLAUKeyedArchive encodeWithCoder() const;
    static std::shared_ptr<VLAUClientWindowState> initWithCoder(const VLAUKeyedArchive& archive);
};

// How an editor may be resized.
class VLAUViewSizingPolicy : public VLAUSecureCoding<VLAUViewSizingPolicy> {
public:
    static constexpr const char* kClassName = "VLAUViewSizingPolicy";
    static CGSize unlimitedSize();
    // No resizing either way, not from the corner, zero to unlimited.
    static VLAUViewSizingPolicy fallback();

    VLAUViewSizingPolicy(bool canResizeHorizontally, bool canResizeVertically,
        CGSize minimumSize = {}, CGSize maximumSize = unlimitedSize(),
        bool resizesFromCorner = false);

    bool canResizeHorizontally = false;
    bool canResizeVertically = false;
    CGSize minimumSize;
    CGSize maximumSize;
    bool resizesFromCorner = false;

    bool operator==(const VLAUViewSizingPolicy&) const = default;

    VLAUKeyedArchive encodeWithCoder() const;
    static std::shared_ptr<VLAUViewSizingPolicy> initWithCoder(const VLAUKeyedArchive& archive);
};

// The host's description of the window that carries an editor.
class VLAUServiceWindowInitialState : public VLAUSecureCoding<VLAUServiceWindowInitialState> {
public:
    static constexpr const char* kClassName = "VLAUServiceWindowInitialState";

    VLAUServiceWindowInitialState(CGRect frame, platform::xpc::Endpoint endpoint,
        platform::xpc::Endpoint remoteViewEndpoint, VLAUViewSizingPolicy sizingPolicy)
        : frame(frame), endpoint(std::move(endpoint)), remoteViewEndpoint(std::move(remoteViewEndpoint)),
          sizingPolicy(sizingPolicy)
    {
    }
    CGRect frame;
    platform::xpc::Endpoint endpoint;
    platform::xpc::Endpoint remoteViewEndpoint;
    VLAUViewSizingPolicy sizingPolicy;

    VLAUKeyedArchive encodeWithCoder() const;
    static std::shared_ptr<VLAUServiceWindowInitialState> initWithCoder(const VLAUKeyedArchive& archive);
};
