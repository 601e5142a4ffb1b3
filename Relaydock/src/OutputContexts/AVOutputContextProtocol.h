// AVOutputContextProtocol: the program's view of the system's output contexts and output devices, and what it derives from them.
#pragma once

// The system's routing classes are private: the output-context class is
// looked up by its name once per process and, once the program's protocol
// has been added to it, used only through the interfaces below. Output
// devices are never made by the program; they come from a context. Output
// devices are compared by the system's equality (isEqual), never by object.
//
// The derived members never fail: missing data gives none, the empty text or
// an empty dictionary. Another process's data (the TXT record bytes among the
// AirPlay properties) is read through the bounded DNS-SD decoder; a TXT value
// that is not UTF-8 is left out of txtRecord() but kept by txtRecordData().
// Any thread.
//
//     auto binding = AVOutputContextBinding::shared();
//     if (auto context = binding ? binding->defaultSharedOutputContext() : nullptr)
//         if (auto routed = context->outputDeviceForRLYDevice(*device)) ...

#include "RLYDeviceIdentity.h"

#include "platform/Foundation/Value.h"
#include "platform/Network/TXTRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXDevice;

namespace platform::routing {
class OutputContext;
class OutputContextClass;
} // namespace platform::routing

inline constexpr const char* AVOutputContextClassName = "AVOutputContext";
inline constexpr const char* AVOutputContextProtocolName = "AVOutputContextProtocol";

class AVOutputDeviceProtocol {
public:
    virtual ~AVOutputDeviceProtocol() = default;

    virtual std::string name() const = 0;
    virtual std::string logicalDeviceID() const = 0;
    virtual std::string identifyingMACAddress() const = 0;
    virtual platform::foundation::Value airPlayProperties() const = 0;
    virtual std::string modelID() const = 0;
    virtual std::string ID() const = 0;
    virtual std::string manufacturer() const = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool supportsBufferedAirPlay() const = 0;
    virtual bool isEqual(const AVOutputDeviceProtocol& other) const = 0;
    // The system's object this view shows; views of one object answer the
    // same, so code that must tell one object from an equal one compares these.
    virtual const void* systemObject() const = 0;

    // The TXT record among the AirPlay properties, values that are UTF-8
    // only; none when the properties are not a non-empty dictionary with
    // text keys or hold no bytes under "AirPlayTXTRecord".
    std::optional<RLYTxtRecord> txtRecord() const;
    // The same record with every value as its bytes.
    std::optional<platform::network::TXTDictionary> txtRecordData() const;
    // "deviceid" of the TXT record, else the ID, in the compatible MAC form.
    std::string vlMACAddress() const;
    // "btaddr" and "pk" of the TXT record; the empty text without them.
    std::string vlBTAddress() const;
    std::string vlPK() const;
    // "tsid" of the TXT record, or none.
    std::optional<std::string> vlTSID() const;
    // The program's device for this receiver: the one the device manager has
    // under the computed UID (its hidden device allowed first), else a
    // placeholder device object named as the receiver, standing for a virtual
    // device that does not exist yet. None only when the manager can make no
    // device object at all (it is not running).
    std::shared_ptr<HDXDevice> hdxDevice() const;
    // RLYDeviceUID of the TXT record (empty without one) and the ID.
    std::string computedDeviceUID() const;
};

class AVOutputContextProtocol {
public:
    virtual ~AVOutputContextProtocol() = default;

    virtual std::shared_ptr<AVOutputDeviceProtocol> outputDevice() const = 0;
    virtual platform::foundation::Value contextID() const = 0;
    virtual std::vector<std::shared_ptr<AVOutputDeviceProtocol>> outputDevices() const = 0;
    virtual void setApplicationProcessID(int32_t pid) = 0;
    virtual platform::foundation::Value ID() const = 0;
    virtual int64_t applicationProcessID() const = 0;
    virtual std::optional<std::string> associatedAudioDeviceID() const = 0;
    virtual bool canSetVolume() const = 0;
    virtual platform::foundation::Value deviceName() const = 0;
    virtual platform::foundation::Value outputContextType() const = 0;
    virtual uint64_t outputDeviceFeatures() const = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool supportsMultipleOutputDevices() const = 0;
    // The object the context's notices are posted with, for observers.
    virtual const void* notificationObject() const = 0;
    // The system's context this view shows, for the system's own classes
    // (the picker) that take one; none for a context of the program's own.
    virtual std::shared_ptr<platform::routing::OutputContext> systemContext() const { return nullptr; }

    // outputDevice, else the first of outputDevices, else none.
    std::shared_ptr<AVOutputDeviceProtocol> routedOutputDevice() const;
    // With an associated audio device: whether hdxDevice() finds it;
    // otherwise whether the context routes to a device.
    bool isRouteConnected() const;
    // The connected output device whose UID is associatedAudioDeviceID; none without one.
    std::shared_ptr<HDXDevice> hdxDevice() const;
    // The first output device whose identity matches the device's; failing
    // that, the first whose name is one of the device's picker names.
    std::shared_ptr<AVOutputDeviceProtocol> deviceMatchForRLYDevice(const HDXDevice& device) const;
    // The first output device whose identity matches the device's.
    std::shared_ptr<AVOutputDeviceProtocol> outputDeviceForRLYDevice(const HDXDevice& device) const;
    // hdxDevice(), else the output device's own.
    std::shared_ptr<HDXDevice> connectedHDXDevice(const AVOutputDeviceProtocol& outputDevice) const;
};

// Whether the system's output device stands for the program's network device:
// the device's UID made from its TXT record and the output device's ID equals
// the output device's computed UID, or the device's MAC is the output
// device's vlMACAddress().
bool identityMatches(const AVOutputDeviceProtocol& outputDevice, const HDXDevice& device);

// The output-context class, bound to the protocol.
class AVOutputContextBinding {
public:
    // This process's binding, made on first use and kept; none when the
    // system has no output-context class under that name, or the class
    // refuses the protocol (then no output context can be had).
    static std::shared_ptr<const AVOutputContextBinding> shared();
    // A fresh look-up, as shared() makes its one.
    static std::shared_ptr<const AVOutputContextBinding> bind();

    std::shared_ptr<AVOutputContextProtocol> sharedAudioPresentationOutputContext() const;
    std::shared_ptr<AVOutputContextProtocol> auxiliaryOutputContext() const;
    std::shared_ptr<AVOutputContextProtocol> defaultSharedOutputContext() const;
    std::shared_ptr<AVOutputContextProtocol> sharedSystemAudioContext() const;
    std::shared_ptr<AVOutputContextProtocol> iTunesAudioContext() const;
    std::shared_ptr<AVOutputContextProtocol> outputContext() const;
    std::shared_ptr<AVOutputContextProtocol> outputContextForID(const platform::foundation::Value& ID) const;
    std::shared_ptr<AVOutputContextProtocol> outputContextForControllingOutputDeviceGroupWithID(const platform::foundation::Value& ID) const;

    // The protocol's view of a context of the system class; none for none.
    static std::shared_ptr<AVOutputContextProtocol> wrap(std::shared_ptr<platform::routing::OutputContext> context);

    explicit AVOutputContextBinding(std::shared_ptr<platform::routing::OutputContextClass> cls);

private:
    std::shared_ptr<platform::routing::OutputContextClass> m_class;
};
