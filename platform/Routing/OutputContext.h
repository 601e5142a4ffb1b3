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
// A context archives itself (archive()) as the class its classForKeyedArchiver
// names and the objects its encodeWithCoder writes: by default its ID and its
// type, from which the class makes a fresh context again (contextWithArchive).
// A program may make a subclass at run time (allocateClassPair), give it
// methods that take the place of the superclass's, register it and make
// contexts of it; such a context carries values of the program's own as
// associated objects.
//
//     auto& routing = OutputContextClass::shared();        // registers "AVOutputContext"
//     auto device = std::make_shared<OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = "AA:BB"});
//     routing.defaultSharedOutputContext()->setOutputDevices({device});
//
// Any thread.

#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/AssociatedObjects.h"

#include <cstdint>
#include <functional>
#include <map>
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
inline constexpr const char* kContextIDSerializationKey = "AVOutputContextSerializationKeyContextID";
inline constexpr const char* kContextTypeSerializationKey = "AVOutputContextSerializationKeyContextType";
inline constexpr const char* kSharedSystemAudioContextType = "AVOutputContextTypeSharedSystemAudio";
inline constexpr const char* kSharedAudioPresentationContextType = "AVOutputContextTypeSharedAudioPresentation";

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

// What a context's encodeWithCoder writes: objects under their keys, a later one replacing an earlier.
class OutputContextCoder {
public:
    void encodeObject(foundation::Value object, std::string key) { m_objects[std::move(key)] = std::move(object); }
    const std::map<std::string, foundation::Value>& objects() const { return m_objects; }

private:
    std::map<std::string, foundation::Value> m_objects;
};

// An archived context: the name of the class it was archived as, and its objects.
struct OutputContextArchive {
    std::string className;
    std::map<std::string, foundation::Value> objects;
    bool operator==(const OutputContextArchive&) const = default;
};

class OutputContextClass;

class OutputContext : public runtime::RuntimeObject,
                      public observation::AssociatedObjects,
                      public std::enable_shared_from_this<OutputContext> {
public:
    // `type` is the context's kind ("AVOutputContextTypeSharedSystemAudio", …); its ID is a new UUID text
    // unless one is given.
    OutputContext(std::shared_ptr<runtime::RuntimeClass> cls, std::string type,
        std::optional<foundation::Value> ID = std::nullopt);

    // The context's class as an output-context class; none once it is gone.
    std::shared_ptr<OutputContextClass> contextClass() const;
    // Each answers the method of the context's class (or the nearest
    // superclass that has one) and else the plain one: the context's own
    // class, its ID and type encoded.
    std::shared_ptr<runtime::RuntimeClass> classForCoder() const;
    std::shared_ptr<runtime::RuntimeClass> classForKeyedArchiver() const;
    void encodeWithCoder(OutputContextCoder& coder) const;
    // classForKeyedArchiver's name and what encodeWithCoder wrote.
    OutputContextArchive archive() const;

    // The one device the context routes to, when it routes to exactly one it chose.
    std::shared_ptr<OutputDevice> outputDevice() const;
    std::vector<std::shared_ptr<OutputDevice>> outputDevices() const;
    foundation::Value contextID() const { return m_ID; }
    foundation::Value ID() const { return m_ID; }
    void setApplicationProcessID(int32_t pid);
    int64_t applicationProcessID() const;
    // The UID of the audio device the system plays the route through, if
    // any: the class's method when it has one, else what the system set.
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

// The instance methods a class made at run time puts in place of its
// superclass's; one left empty is inherited. They run on the caller's thread
// with no lock of the context or class held.
struct OutputContextMethods {
    std::function<void(const OutputContext&, OutputContextCoder&)> encodeWithCoder;
    std::function<std::shared_ptr<runtime::RuntimeClass>(const OutputContext&)> classForCoder;
    std::function<std::shared_ptr<runtime::RuntimeClass>(const OutputContext&)> classForKeyedArchiver;
    std::function<std::optional<std::string>(const OutputContext&)> associatedAudioDeviceID;
};

// The class "AVOutputContext": its shared contexts and the look-ups by ID.
// Its class messages ("defaultSharedOutputContext", …) are also sent by name.
class OutputContextClass : public runtime::RuntimeClass, public std::enable_shared_from_this<OutputContextClass> {
public:
    // A new class `name` below `superclass`, not yet registered; none without a superclass or a name.
    static std::shared_ptr<OutputContextClass> allocateClassPair(std::shared_ptr<OutputContextClass> superclass,
        std::string name);
    // None for the system's own class.
    std::shared_ptr<OutputContextClass> superclass() const { return m_superclass; }
    // The methods set here replace those set before; empty ones leave them.
    void addMethods(OutputContextMethods methods);
    // The method of this class or its nearest superclass that has one; empty otherwise.
    template<typename Method>
    Method method(Method OutputContextMethods::*member) const
    {
        for (const OutputContextClass* cls = this; cls; cls = cls->m_superclass.get()) {
            std::lock_guard lock(cls->m_methodsMutex);
            if (const auto& found = cls->m_methods.*member)
                return found;
        }
        return {};
    }

    // What the class makes of an archive: a fresh context of the archived
    // type and ID, of this class; none for an archive of another class or
    // without a text type.
    std::shared_ptr<OutputContext> contextWithArchive(const OutputContextArchive& archive);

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
    OutputContextClass(std::string name, std::shared_ptr<OutputContextClass> superclass);

private:
    std::shared_ptr<OutputContext> sharedContext(size_t index);
    std::shared_ptr<OutputContext> remember(std::shared_ptr<OutputContext> context);

    const std::shared_ptr<OutputContextClass> m_superclass;
    mutable std::mutex m_methodsMutex;
    OutputContextMethods m_methods;                           // Guarded by m_methodsMutex.
    std::mutex m_contextsMutex;
    std::vector<std::shared_ptr<OutputContext>> m_shared;     // Guarded by m_contextsMutex.
    std::vector<std::weak_ptr<OutputContext>> m_handedOut;    // Guarded by m_contextsMutex.
};

} // namespace platform::routing
