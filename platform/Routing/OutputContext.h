// platform::routing: the system's network-audio routing, simulated: output contexts, their output devices and notices.
#pragma once

// The system keeps what a process (or the whole system) plays to in private
// classes that programs reach only by name. Here the output-context class is
// registered in the object runtime as "AVOutputContext" (OutputContextClass),
// found with ClassRegistry::lookUpClass and used once the program's protocol
// has been added to it. Its contexts and their output devices are whatever a
// test (and later the simulated picker and receivers) puts in them.
//
// An output device is one receiver as the routing sees it: name, the
// system's ID, the MAC it identifies with, its AirPlay properties (the TXT
// record as raw DNS-SD bytes under "AirPlayTXTRecord"), model, maker and a
// volume. Two device objects are equal (isEqual) when they stand for the
// same receiver, that is when their IDs are equal, whatever their volume.
//
// A context posts, on the default notification centre with itself as the
// object, kOutputDevicesDidChangeNotification when its routed devices change
// and kVolumeDidChangeNotification when its volume does.
//
//     auto& routing = OutputContextClass::shared();        // registers "AVOutputContext"
//     auto device = std::make_shared<OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = "AA:BB"});
//     routing.defaultSharedOutputContext()->setOutputDevices({device});
//
// Any thread.

#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::routing {

inline constexpr std::string_view kOutputContextClassName = "AVOutputContext";
inline constexpr std::string_view kAirPlayTXTRecordKey = "AirPlayTXTRecord";
inline constexpr const char* kOutputDevicesDidChangeNotification = "AVOutputContextOutputDevicesDidChangeNotification";
inline constexpr const char* kVolumeDidChangeNotification = "AVOutputContextVolumeDidChangeNotification";

struct OutputDeviceDescription {
    std::string name;
    std::string logicalDeviceID;
    std::string identifyingMACAddress;
    foundation::Value airPlayProperties;   // any value; a dictionary on a real receiver
    std::string modelID;
    std::string ID;
    std::string manufacturer;
    float volume = 1.0f;
    bool supportsBufferedAirPlay = false;
};

// AirPlay properties holding `txtRecord` as bytes under "AirPlayTXTRecord".
foundation::Value airPlayPropertiesWithTXTRecord(std::span<const uint8_t> txtRecord);

class OutputDevice {
public:
    explicit OutputDevice(OutputDeviceDescription description);

    const std::string& name() const { return m_description.name; }
    const std::string& logicalDeviceID() const { return m_description.logicalDeviceID; }
    const std::string& identifyingMACAddress() const { return m_description.identifyingMACAddress; }
    const foundation::Value& airPlayProperties() const { return m_description.airPlayProperties; }
    const std::string& modelID() const { return m_description.modelID; }
    const std::string& ID() const { return m_description.ID; }
    const std::string& manufacturer() const { return m_description.manufacturer; }
    bool supportsBufferedAirPlay() const { return m_description.supportsBufferedAirPlay; }
    float volume() const;
    void setVolume(float volume);

    bool isEqual(const OutputDevice& other) const { return ID() == other.ID(); }

private:
    const OutputDeviceDescription m_description;   // its volume is only the first one
    mutable std::mutex m_mutex;
    float m_volume;                                // Guarded by m_mutex.
};

class OutputContext : public runtime::RuntimeObject, public std::enable_shared_from_this<OutputContext> {
public:
    // `type` is the context's kind ("AVOutputContextTypeSharedSystemAudio", …); its ID is a new UUID text.
    OutputContext(std::shared_ptr<runtime::RuntimeClass> cls, std::string type);

    // The one device the context routes to, when it routes to exactly one it chose.
    std::shared_ptr<OutputDevice> outputDevice() const;
    std::vector<std::shared_ptr<OutputDevice>> outputDevices() const;
    foundation::Value contextID() const { return m_ID; }
    foundation::Value ID() const { return m_ID; }
    void setApplicationProcessID(int32_t pid);
    int64_t applicationProcessID() const;
    // The UID of the audio device the system plays the route through, if any.
    std::optional<std::string> associatedAudioDeviceID() const;
    bool canSetVolume() const;
    foundation::Value deviceName() const;
    foundation::Value outputContextType() const { return foundation::Value(m_type); }
    uint64_t outputDeviceFeatures() const;
    float volume() const;
    void setVolume(float volume);   // posts the volume notice when it changes
    bool supportsMultipleOutputDevices() const;

    // What the system (in tests: the test) routes the context to. Each
    // posts the output-devices notice when the receivers changed (objects
    // equal to the ones before replace them quietly).
    void setOutputDevice(std::shared_ptr<OutputDevice> device);
    void setOutputDevices(std::vector<std::shared_ptr<OutputDevice>> devices);
    void setAssociatedAudioDeviceID(std::optional<std::string> uid);
    void setCanSetVolume(bool canSetVolume);
    void setDeviceName(foundation::Value name);
    void setOutputDeviceFeatures(uint64_t features);
    void setSupportsMultipleOutputDevices(bool supports);

private:
    void post(const char* name);

    const std::string m_type;
    const foundation::Value m_ID;
    mutable std::mutex m_mutex;
    std::shared_ptr<OutputDevice> m_outputDevice;               // Guarded by m_mutex.
    std::vector<std::shared_ptr<OutputDevice>> m_outputDevices;   // Guarded by m_mutex.
    std::optional<std::string> m_associatedAudioDeviceID;       // Guarded by m_mutex.
    int64_t m_applicationProcessID = 0;                         // Guarded by m_mutex.
    bool m_canSetVolume = true;                                 // Guarded by m_mutex.
    foundation::Value m_deviceName;                             // Guarded by m_mutex.
    uint64_t m_outputDeviceFeatures = 0;                        // Guarded by m_mutex.
    float m_volume = 1.0f;                                      // Guarded by m_mutex.
    bool m_supportsMultipleOutputDevices = false;               // Guarded by m_mutex.
};

// The class "AVOutputContext": its shared contexts and the look-ups by ID.
// Its class messages ("defaultSharedOutputContext", …) are also sent by name.
class OutputContextClass : public runtime::RuntimeClass, public std::enable_shared_from_this<OutputContextClass> {
public:
    // Registers the class on first use and keeps it for the process.
    static OutputContextClass& shared();
    // Takes the class out of the registry (a system without it), or puts it back.
    static void setRegistered(bool registered);

    std::shared_ptr<OutputContext> sharedAudioPresentationOutputContext();
    std::shared_ptr<OutputContext> auxiliaryOutputContext();
    std::shared_ptr<OutputContext> defaultSharedOutputContext();
    std::shared_ptr<OutputContext> sharedSystemAudioContext();
    std::shared_ptr<OutputContext> iTunesAudioContext();
    // A new context of its own on each call.
    std::shared_ptr<OutputContext> outputContext();
    // A context handed out before with that ID; none for another.
    std::shared_ptr<OutputContext> outputContextForID(const foundation::Value& ID);
    // None: no device groups are simulated.
    std::shared_ptr<OutputContext> outputContextForControllingOutputDeviceGroupWithID(const foundation::Value& ID);

    // Fresh shared contexts, with nothing routed, for the next test.
    void reset();

    // Another class of that name (a test's); made with make_shared, as its
    // contexts name it as their class.
    OutputContextClass();

private:
    std::shared_ptr<OutputContext> sharedContext(size_t index);
    std::shared_ptr<OutputContext> remember(std::shared_ptr<OutputContext> context);

    std::mutex m_contextsMutex;
    std::vector<std::shared_ptr<OutputContext>> m_shared;     // Guarded by m_contextsMutex.
    std::vector<std::weak_ptr<OutputContext>> m_handedOut;    // Guarded by m_contextsMutex.
};

} // namespace platform::routing
